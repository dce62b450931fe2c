#include "jobs/outputwriter.h"

#include "base/atomicfile.h"
#include "config/error.h"
#include "jobs/markdown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

QByteArray crlfFileBytes(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    // Encoded straight into the result, line by line: a long answer is never held twice as characters.
    // The buffer is sized for the worst case (three bytes per character, a line break growing from
    // one to two) but only the bytes written ever take up memory.
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray bytes(qsizetype(encoder.requiredSpace(text.size())) + 2, Qt::Uninitialized);
    char *out = bytes.data();
    const QStringView all(text);
    qsizetype lineStart = 0;
    const auto endLine = [&](qsizetype lineEnd) {
        out = encoder.appendToBuffer(out, all.sliced(lineStart, lineEnd - lineStart));
        *out++ = '\r';
        *out++ = '\n';
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            endLine(i);
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            lineStart = i + 1;
        } else if (c == QLatin1Char('\n')) {
            endLine(i);
            lineStart = i + 1;
        }
    }
    // A text that ends with a line break has its last line ended already.
    if (lineStart < text.size()) {
        endLine(text.size());
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QString lowerExtension(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < nameStart ? QString() : path.mid(dot).toLower();
}

// The page holds what a service wrote, and a prompt the service read may have been written by anyone:
// the policy forbids every script (inline, event attributes, "javascript:" addresses), plugins, frames
// and forms, and still shows pictures, styles, fonts and media from anywhere.
const QLatin1StringView PagePolicy{"default-src 'none'; script-src 'none'; object-src 'none'; frame-src 'none'; "
                                   "form-action 'none'; base-uri 'none'; img-src * data:; media-src * data:; "
                                   "style-src * 'unsafe-inline'; font-src * data:"};

QString htmlPage(const QString &title, const QString &bodyHtml)
{
    return QStringLiteral("<!DOCTYPE html>\r<html>\r<head>\r<meta charset=\"utf-8\">\r"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"") +
           PagePolicy + QStringLiteral("\">\r<title>") + title.toHtmlEscaped() +
           QStringLiteral("</title>\r</head>\r<body>\r") + bodyHtml + QStringLiteral("</body>\r</html>");
}

QString outputFileText(const QString &answer, const QString &outputPath)
{
    const QString extension = lowerExtension(outputPath);
    if (extension != QLatin1StringView(".html") && extension != QLatin1StringView(".htm")) {
        return answer;
    }
    try {
        return htmlPage(QFileInfo(outputPath).completeBaseName(), markdownToHtml(answer));
    } catch (const AppError &) {
        return answer; // the raw answer is still worth having
    }
}

namespace {

void makeFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        throw AppError(QStringLiteral("Unable to create directory"));
    }
}

} // namespace

QString reserveOutputFile(const QString &path)
{
    makeFolder(path);
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart) {
        dot = path.size();
    }
    for (qint64 n = 1;; ++n) {
        const QString candidate = n == 1 ? path : path.left(dot) + QStringLiteral(" (%1)").arg(n) + path.mid(dot);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return candidate;
        }
        // A name that is taken (a file, a folder, a link) moves on to the next number.
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink()) {
            throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(candidate, file.errorString()));
        }
    }
}

QString errorFileName(const QString &outputPath)
{
    const qsizetype nameStart = outputPath.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype dot = outputPath.lastIndexOf(QLatin1Char('.'));
    if (dot <= nameStart) {
        dot = outputPath.size();
    }
    return outputPath.left(dot) + QStringLiteral(".error.txt");
}

void writeOutputFile(const QString &path, const QString &text)
{
    makeFolder(path);
    QString reason;
    if (!writeFileAtomically(path, crlfFileBytes(text), {}, &reason)) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
}
