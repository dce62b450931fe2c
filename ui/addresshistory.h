// history.txt: the browser's address history, newest first, without duplicates.
#pragma once

#include <QString>
#include <QStringList>

namespace AddressHistory {

// The file's lines: read as UTF-8 (or by its byte-order mark); bytes that are not UTF-8 are read in
// the ANSI code page. A missing or unreadable file gives an empty list.
QStringList read(const QString &path);
// UTF-8 with a byte-order mark, CR LF after every line. Throws AppError when it cannot be written.
void write(const QString &path, const QStringList &lines);
// address moved (or added) to the top; every other line equal to it removed.
QStringList moveToTop(QStringList lines, const QString &address);

} // namespace AddressHistory
