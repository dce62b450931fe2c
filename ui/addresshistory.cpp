/*
 * Turns the history file into a list of lines and back, and reorders such a list in memory.
 * Nothing is kept between calls, so a new address takes read, moveToTop and write in that order;
 * moveToTop alone leaves the file as it was.
 */
#include "ui/addresshistory.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "platform/ansicodepage.h"

#include <QFile>
#include <QStringDecoder>

namespace AddressHistory {
namespace {

QString decode(const QByteArray &bytes)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    // Stateless makes a sequence cut off at the end of the data count as an error. Otherwise the
    // decoder would wait for more bytes and the ANSI fallback below would not be taken.
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    // The decoder drops a byte-order mark by default.
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return decodeAnsi(bytes);
    }
    return text;
}

// Line breaks of any kind: CR LF, LF or a lone CR; a break at the very end adds no empty line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.append(text.mid(start));
    }
    return lines;
}

} // namespace

QStringList read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return splitLines(decode(file.readAll()));
}

void write(const QString &path, const QStringList &lines)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    QString reason;
    if (!writeFileAtomically(path, bytes, {}, &reason)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
}

QStringList moveToTop(QStringList lines, const QString &address)
{
    // Going from the end keeps the indexes still to be visited valid after a removal. The
    // comparison is exact, so addresses that differ only in case both stay.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i) == address) {
            lines.removeAt(i);
        }
    }
    lines.prepend(address);
    return lines;
}

} // namespace AddressHistory
