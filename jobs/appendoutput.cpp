/*
 * Adds one answer to an output file, in one of two ways chosen by the extension. A text file gets
 * a block of bytes at its end; an HTML page is read, split before its closing tags and written
 * again as a whole with a new section in between. Both ways share one heading, and both look at
 * the file only once the folder's lock is held. Failures leave as AppError.
 */
#include "jobs/appendoutput.h"

#include "base/atomicfile.h"
#include "base/error.h"
#include "jobs/markdown.h"
#include "jobs/outputwriter.h"
#include "platform/appendfile.h"
#include "platform/datafolderlock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// The slash stays on the result: "/home/a/out.txt" gives "/home/a/". A bare "out.txt" gives an
// empty text, which appendOutputFile refuses.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Opened without text mode, so line breaks come back as stored and the kept parts of a page are
// written back byte for byte.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

void replaceWhole(const QString &path, const QByteArray &bytes)
{
    QString reason;
    AtomicWriteOptions options;
    options.followLink = true; // an output file the user linked elsewhere is written where the link points
    if (!writeFileAtomically(path, bytes, options, &reason)) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    }
}

// The block lands whole or not at all: a full disk leaves the file at its old length.
void appendBytes(const QString &path, const QByteArray &bytes)
{
    AppendOptions options;
    options.followLink = true;
    options.ownerOnly = false;
    QString reason;
    if (!appendWhole(path, bytes, &reason, options)) {
        throw AppError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    }
}

// Where a page made by this program ends its body: the position of its last "</body>" when only
// "</html>" and line breaks follow; -1 for any other file.
qsizetype bodyEnd(const QByteArray &page)
{
    if (!page.startsWith("<!DOCTYPE html>")) {
        return -1;
    }
    const qsizetype end = page.lastIndexOf("</body>");
    if (end < 0) {
        return -1;
    }
    // 7 is the length of "</body>". A page ending in "</body>\r\n</html>\r\n" leaves "</html>"
    // after trimming and is accepted; anything more after the body gives -1.
    const QByteArray rest = page.mid(end + 7).trimmed();
    return rest == "</html>" ? end : -1;
}

QString htmlSection(const QString &heading, const QString &answer)
{
    QString body;
    // An answer that cannot be converted is still kept, as escaped preformatted text.
    try {
        body = markdownToHtml(answer);
    } catch (const AppError &) {
        body = QStringLiteral("<pre>") + answer.toHtmlEscaped() + QStringLiteral("</pre>\n");
    }
    return QStringLiteral("<section>\n<h2>") + heading.toHtmlEscaped() + QStringLiteral("</h2>\n") + body +
           QStringLiteral("</section>\n");
}

} // namespace

QString appendHeading(const PathValues &values)
{
    // The C locale keeps the digits and form of the date the same whatever the user's regional
    // settings.
    QStringList parts{QLocale::c().toString(values.when, QStringLiteral("yyyy-MM-dd HH:mm"))};
    if (!values.task.isEmpty()) {
        parts.append(values.task);
    }
    parts.append(values.model);
    return parts.join(QStringLiteral(" | "));
}

void appendOutputFile(const QString &path, const QString &answer, const PathValues &values)
{
    const QString folder = folderOf(path);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        throw AppError(QStringLiteral("Unable to create directory"));
    }
    const QString heading = appendHeading(values);
    const QString extension = lowerExtension(path);
    const bool page = extension == QLatin1StringView(".html") || extension == QLatin1StringView(".htm");

    // Taken before the existence check and held until return: otherwise two runs could both find
    // the file missing, and the second would replace the first one's answer.
    const DataFolderLock lock(folder);
    const bool exists = QFileInfo::exists(path);
    if (!page) {
        // The heading, the answer, and an empty line before the next heading.
        const QByteArray block =
            crlfFileBytes(QStringLiteral("----- ") + heading + QStringLiteral(" -----\n") + answer) + "\r\n";
        if (exists) {
            appendBytes(path, block);
        } else {
            replaceWhole(path, block);
        }
        return;
    }
    const QByteArray section = crlfFileBytes(htmlSection(heading, answer));
    if (!exists) {
        replaceWhole(path, crlfFileBytes(htmlPage(QFileInfo(path).completeBaseName(), htmlSection(heading, answer))));
        return;
    }
    const QByteArray old = readWhole(path);
    const qsizetype end = bodyEnd(old);
    if (end < 0) {
        throw AppError(QStringLiteral("Cannot append to \"%1\": it is not a page made by this program, and it "
                                      "is left as it was")
                           .arg(path));
    }
    QByteArray updated = old.left(end);
    // Only a page whose body does not already end in a line break gets one, so repeated appends
    // add no blank lines here.
    if (!updated.endsWith('\n')) {
        updated += "\r\n";
    }
    updated += section;
    updated += old.mid(end);
    replaceWhole(path, updated);
}
