// Prompt markers, the decoding of source texts, the "[FILE=" source and the browser capture loop.
#include "jobs/promptsource.h"

#include "base/error.h"
#include "platform/ansicodepage.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <thread>

namespace {

// The source between the prefix and the final "]" when the whole prompt has that form.
std::optional<QString> markerSource(const QString &prompt, QLatin1StringView prefix)
{
    if (!prompt.startsWith(prefix) || !prompt.endsWith(QLatin1Char(']'))) {
        return std::nullopt;
    }
    return prompt.mid(prefix.size(), prompt.size() - prefix.size() - 1);
}

// The fallback when the bytes are not UTF-8: a byte-order mark chooses UTF-8 or UTF-16, anything
// else is read in the ANSI code page.
QString decodeFallback(const QByteArray &bytes)
{
    std::optional<QStringConverter::Encoding> encoding;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = QStringConverter::Utf8;
    } else if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
    }
    if (!encoding) {
        return decodeAnsi(bytes);
    }
    // The decoder skips the mark; bytes it cannot map become replacement characters.
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

// Every line break (CR LF, lone CR, lone LF) as CR LF, and a CR LF after the last line.
QString withCrLfLines(const QString &text)
{
    QString result;
    result.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            result.append(QLatin1StringView("\r\n"));
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
        } else {
            result.append(c);
        }
    }
    if (!result.isEmpty() && !result.endsWith(QLatin1StringView("\r\n"))) {
        result.append(QLatin1StringView("\r\n"));
    }
    return result;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Waits without holding up anything else: on the application's own thread its events keep running
// (script results arrive there), on a worker the thread simply sleeps.
void pause(std::chrono::milliseconds delay)
{
    if (QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QEventLoop loop;
        QTimer::singleShot(delay, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        std::this_thread::sleep_for(delay);
    }
}

} // namespace

PromptMarker parsePromptMarker(const QString &prompt)
{
    if (auto source = markerSource(prompt, QLatin1StringView("[FILE="))) {
        return {PromptMarker::Kind::File, *source};
    }
    if (auto source = markerSource(prompt, QLatin1StringView("[URL="))) {
        return {PromptMarker::Kind::Url, *source};
    }
    if (auto source = markerSource(prompt, QLatin1StringView("[BROWSER="))) {
        return {PromptMarker::Kind::Browser, *source};
    }
    return {};
}

QString decodeSourceText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        text = decodeFallback(bytes);
    }
    return withCrLfLines(text);
}

std::optional<QString> readPromptFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        return std::nullopt;
    }
    // A named pipe would block the run until something writes to it, and a device such as /dev/zero
    // never ends: only regular files are read.
    if (!info.isFile()) {
        throw AppError(QStringLiteral("Cannot read file \"%1\". It is not a regular file").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw AppError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    }
    return decodeSourceText(bytes);
}

QString GetURLEdge(const QString &address, const BrowserCaptureSteps &steps, int attempts,
                   std::chrono::milliseconds delay)
{
    steps.clearCapturedPage();
    steps.navigate(address);
    for (int attempt = 0; attempt < attempts && steps.capturedPage().isEmpty(); ++attempt) {
        pause(delay);
        steps.runCaptureScript();
    }
    return steps.capturedPage();
}

std::optional<QString> decodeCapturedResult(const QString &jsonResult)
{
    if (jsonResult == QLatin1StringView("null")) {
        return std::nullopt;
    }
    // Only percent escapes are undone: encodeURI leaves "+" as it is, so a "+" is the page's own.
    const QByteArray input = jsonResult.toUtf8();
    QByteArray bytes;
    bytes.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (input.at(i) != '%') {
            bytes.append(input.at(i));
            continue;
        }
        const int high = i + 2 < input.size() ? hexValue(input.at(i + 1)) : -1;
        const int low = high >= 0 ? hexValue(input.at(i + 2)) : -1;
        if (low < 0) {
            return std::nullopt;
        }
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    QString text = QString::fromUtf8(bytes);
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        text = text.mid(1, text.size() - 2);
    }
    return text;
}
