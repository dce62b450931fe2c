#include "platform/appendfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <sys/file.h>
#include <unistd.h>

bool appendWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // O_APPEND puts every write at the end; the lock keeps a long line from interleaving with another
    // process's line when the kernel splits a write.
    ::flock(fd, LOCK_EX);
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
            *error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            if (written > 0 && lineStart >= 0) {
                static_cast<void>(::ftruncate(fd, lineStart));
            }
            ::close(fd);
            return false;
        }
        written += n;
    }
    ::close(fd); // also releases the lock
    return true;
}
