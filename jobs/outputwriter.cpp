#include "jobs/outputwriter.h"

#include "base/atomicfile.h"
#include "config/error.h"
#include "jobs/markdown.h"

#include <QDir>
#include <QFileInfo>

QByteArray crlfFileBytes(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    QString lines;
    lines.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            lines += QLatin1StringView("\r\n");
        } else if (c == QLatin1Char('\n')) {
            lines += QLatin1StringView("\r\n");
        } else {
            lines += c;
        }
    }
    // A text that ends with a line break has its last line ended already.
    if (!lines.endsWith(QLatin1Char('\n'))) {
        lines += QLatin1StringView("\r\n");
    }
    return lines.toUtf8();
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

void writeOutputFile(const QString &path, const QString &text)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        throw AppError(QStringLiteral("Unable to create directory"));
    }
    QString reason;
    if (!writeFileAtomically(path, crlfFileBytes(text), {}, &reason)) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
}
