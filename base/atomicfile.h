// Replacing a file whole and atomically: the new bytes go to a temporary file beside it, every write
// and the final flush are checked, the file (and, for data that matters, its folder) is synced, and
// only then does the temporary file take the old one's place. On any failure the old file is left as
// it was and the reason is the system's own ("No space left on device", "File too large").
#pragma once

#include <functional>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

struct AtomicWriteOptions
{
    // The new file's permissions; unset keeps the old file's, or gives a new file the usual ones
    // (read and write for all, less the umask).
    std::optional<QFileDevice::Permissions> permissions;
    // Syncs the file and its folder to the disk before and after the rename, so that a crash or a
    // power cut leaves either the old or the new file, never an empty one. Off for scratch files.
    bool durable = true;
    // Whether a symbolic link at path has its target replaced. Off (the program's own files): a link,
    // or anything else that is not a regular file, is refused and left as it is, with its target.
    // On for a file the user named, whose link is the user's choice.
    bool followLink = false;
};

// Replaces path (a symbolic link's target, when path is one and options allow it) with bytes.
// Returns false with the reason in *error (without the path) when anything fails; the old file is
// then unchanged.
bool writeFileAtomically(const QString &path, QByteArrayView bytes, const AtomicWriteOptions &options, QString *error);

// Hands out the next piece of a file's bytes in piece; false (the piece then unused) when there are no
// more.
using AtomicFilePieces = std::function<bool(QByteArray &piece)>;
// The same, with the bytes written piece by piece as nextPiece hands them out, so that a long file
// never has to be held whole in memory. The same checks, syncs and rename as above.
bool writeFileAtomically(const QString &path, const AtomicFilePieces &nextPiece, const AtomicWriteOptions &options,
                         QString *error);

// The text of an errno value as the system words it.
QString systemErrorText(int errorNumber);

// The reasons given for a path that is not written to: a symbolic link, or a file that is not a
// regular one (a FIFO, a device, a folder). English; translated where they are shown.
QString symbolicLinkRefusal();
QString notRegularFileRefusal();
