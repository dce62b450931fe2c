/*
 * Finds a free name by probing the disk with rising numbers; it creates nothing, so the name is
 * not reserved.
 */
#include "jobs/uniquefilename.h"

#include <QFileInfo>

QString UniqueFileName(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        return path;
    }
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is no extension: in "/a.b/c" the dot at 2 lies before nameStart 5,
    // giving "/a.b/c (2)".
    if (dot < nameStart) {
        dot = path.size();
    }
    const QString stem = path.left(dot);
    const QString extension = path.mid(dot);
    for (qint64 n = 2;; ++n) {
        QString candidate = stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        if (!QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
}
