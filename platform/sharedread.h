// Reading the tail of a file that other processes append whole lines to under their advisory lock
// (platform/appendfile.h): the read holds a shared lock, so no line is seen half written.
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

// The bytes from offset to the end, read under a shared lock; nullopt when the file cannot be opened
// (a missing file gives an empty text). *size is the file's size when it was read.
std::optional<QByteArray> readTailShared(const QString &path, qint64 offset, qint64 *size);
