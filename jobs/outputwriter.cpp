#include "jobs/outputwriter.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "jobs/markdown.h"

#include <algorithm>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

CrlfEncoder::CrlfEncoder(const QString &text) : m_text(text) {}

bool CrlfEncoder::next(QByteArray &out)
{
    out.clear();
    if (m_position >= m_text.size()) {
        if (m_done) {
            return false;
        }
        m_done = true;
        // A text that ends with a line break has its last line ended already.
        if (m_pendingCr || (!m_text.isEmpty() && !m_endedWithLineBreak)) {
            out = QByteArrayLiteral("\r\n");
            return true;
        }
        return false;
    }
    qsizetype length = std::min(ChunkChars, m_text.size() - m_position);
    // A surrogate pair is never split between two pieces.
    if (m_position + length < m_text.size() && m_text.at(m_position + length - 1).isHighSurrogate()) {
        ++length;
    }
    const QByteArray utf8 = QStringView(m_text).sliced(m_position, length).toUtf8();
    m_position += length;
    if (utf8.isEmpty()) {
        return true;
    }
    // UTF-8 never uses the bytes of CR and LF inside a longer sequence, so line breaks are found
    // bytewise; the text between them is copied whole.
    out.resize(utf8.size() * 2 + 2);
    char *to = out.data();
    const char *from = utf8.constData();
    const char *const end = from + utf8.size();
    if (m_pendingCr) {
        *to++ = '\r';
        *to++ = '\n';
        m_pendingCr = false;
        if (*from == '\n') {
            ++from;
        }
    }
    const char *lineEnd = nullptr; // the next LF at or after from, or end; found again once passed
    while (from < end) {
        if (lineEnd == nullptr || lineEnd < from) {
            const void *lf = std::memchr(from, '\n', size_t(end - from));
            lineEnd = lf != nullptr ? static_cast<const char *>(lf) : end;
        }
        // A CR inside the line: every CR ends a line of its own, a CR LF counts once.
        const char *cr = static_cast<const char *>(std::memchr(from, '\r', size_t(lineEnd - from)));
        const char *breakAt = cr != nullptr ? cr : lineEnd;
        std::memcpy(to, from, size_t(breakAt - from));
        to += breakAt - from;
        if (breakAt == end) {
            break;
        }
        if (*breakAt == '\r' && breakAt + 1 == end) {
            m_pendingCr = true; // its LF may open the next piece
            from = end;
            break;
        }
        *to++ = '\r';
        *to++ = '\n';
        from = breakAt + (*breakAt == '\r' && breakAt[1] == '\n' ? 2 : 1);
    }
    out.truncate(to - out.data());
    const char last = utf8.back();
    m_endedWithLineBreak = last == '\n' || last == '\r';
    return true;
}

QByteArray crlfFileBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() + text.size() / 8 + 2); // CR LF and a few non-ASCII letters fit without growing
    CrlfEncoder encoder(text);
    QByteArray piece;
    while (encoder.next(piece)) {
        bytes += piece;
    }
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

// The page's own small style, which the policy's style-src allows: a readable width, tables with
// borders, code blocks set apart; light or dark as the reader's system is.
const QLatin1StringView PageStyle{
    "<style>:root{color-scheme:light dark}"
    "body{max-width:50em;margin:2em auto;padding:0 1em;font-family:system-ui,sans-serif;line-height:1.5}"
    "table{border-collapse:collapse;margin:1em 0}th,td{border:1px solid #8888;padding:.3em .6em}"
    "th{background:#8882}pre,code{font-family:ui-monospace,monospace;background:#8881}"
    "pre{padding:.7em;overflow:auto;border-radius:4px}pre code{background:none}"
    "img{max-width:100%}blockquote{margin-left:0;padding-left:1em;border-left:3px solid #8886}</style>"};

QString htmlPage(const QString &title, const QString &bodyHtml)
{
    // Sized once: the body of a long answer is copied into the page once, not through temporaries.
    QString head = QStringLiteral("<!DOCTYPE html>\r<html>\r<head>\r<meta charset=\"utf-8\">\r"
                                  "<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                   PagePolicy + QStringLiteral("\">\r<title>") + title.toHtmlEscaped() +
                   QStringLiteral("</title>\r") + PageStyle + QStringLiteral("\r</head>\r<body>\r");
    const QLatin1StringView tail{"</body>\r</html>"};
    QString page;
    page.reserve(head.size() + bodyHtml.size() + tail.size());
    page.append(head).append(bodyHtml).append(tail);
    return page;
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
        QString candidate = n == 1 ? path : path.left(dot) + QStringLiteral(" (%1)").arg(n) + path.mid(dot);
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
    // Piece by piece: a long answer is never held a second time as the file's bytes.
    CrlfEncoder encoder(text);
    AtomicWriteOptions options;
    options.followLink = true; // an output file the user linked elsewhere is written where the link points
    if (!writeFileAtomically(path, [&encoder](QByteArray &piece) { return encoder.next(piece); }, options, &reason)) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
}
