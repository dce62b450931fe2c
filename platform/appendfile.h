// Whole lines appended to a file that several processes may append to at the same moment.
#pragma once

#include <QByteArray>
#include <QString>

// Appends bytes in one piece under an exclusive advisory lock, creating the file readable by its
// owner only. A piece cut short is taken back out of the file. Returns false with a message in *error when the file
// cannot be opened or written.
bool appendWhole(const QString &path, const QByteArray &bytes, QString *error);
