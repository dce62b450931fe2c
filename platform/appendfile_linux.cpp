#include "platform/appendfile.h"

#include "base/atomicfile.h"
#include "platform/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

bool appendWhole(const QString &path, const QByteArray &bytes, QString *error, const AppendOptions &options)
{
    // Not blocking on open: a FIFO in the file's place would otherwise wait for a reader forever.
    const int flags =
        O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (options.followLink ? 0 : O_NOFOLLOW);
    const int fd = ::open(QFile::encodeName(path).constData(), flags, options.ownerOnly ? 0600 : 0666);
    if (fd < 0) {
        const int reason = errno;
        if (reason == ELOOP && !options.followLink) {
            *error = symbolicLinkRefusal();
        } else if (reason == ENXIO) {
            *error = notRegularFileRefusal(); // a FIFO without a reader, a device without its driver
        } else {
            *error = systemErrorText(reason);
        }
        return false;
    }
    const auto fail = [fd, error](const QString &reason) {
        *error = reason;
        ::close(fd);
        return false;
    };
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        return fail(systemErrorText(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(notRegularFileRefusal());
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    // O_APPEND puts every write at the end; the lock keeps a long line from interleaving with another
    // process's line when the kernel splits a write.
    if (!lockExclusively(fd, options.lockWaitMs)) {
        return fail(lockRefusal(fd, errno, options.lockWaitMs));
    }
    // Where this line starts: a line cut short (a full disk, a file size limit) is cut back to it, so
    // the file never holds half a line that the next one would be glued to.
    const off_t lineStart = ::lseek(fd, 0, SEEK_END);
    // A file that ends in a line cut short elsewhere (a crash, an editor) gets its line break first, so
    // that this line starts on a line of its own instead of being glued to that one.
    QByteArray piece = bytes;
    char last = '\n';
    if (lineStart > 0 && ::pread(fd, &last, 1, lineStart - 1) == 1 && last != '\n') {
        piece.prepend('\n');
    }
    qsizetype written = 0;
    while (written < piece.size()) {
        const ssize_t n = ::write(fd, piece.constData() + written, size_t(piece.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int reason = n < 0 ? errno : EIO;
            if (written > 0 && lineStart >= 0) {
                static_cast<void>(::ftruncate(fd, lineStart));
            }
            return fail(systemErrorText(reason));
        }
        written += n;
    }
    ::close(fd); // also releases the lock
    return true;
}
