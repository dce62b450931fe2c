// Whole pieces appended to a file that several processes may append to at the same moment.
#pragma once

#include "platform/filelock.h"

#include <QByteArray>
#include <QString>

struct AppendOptions
{
    // Whether a symbolic link at path is followed (a file the user named). Off for the program's own
    // files: a link is refused and left as it is, with its target.
    bool followLink = false;
    // The permissions of a file that is made: its owner's alone, or the usual ones less the umask.
    bool ownerOnly = true;
    // How long another process's lock on the file is waited for.
    int lockWaitMs = LockWaitMs;
};

// Appends bytes in one piece under an exclusive advisory lock (waited for a bounded time), creating the
// file when it is missing. Only a regular file is written: a FIFO or a device is refused without
// waiting on it. A file ending in a line cut short gets a line break first, so the piece starts on a
// line of its own. A piece cut short (a full disk, a file size limit) is taken back out of the file,
// so it keeps its old length. Returns false with the reason in *error (the system's words, without the
// path) when the file cannot be opened, locked or written.
bool appendWhole(const QString &path, const QByteArray &bytes, QString *error, const AppendOptions &options = {});
