/*
 * Measures the file under the lock and reads from offset up to that size, so *size and the bytes
 * describe the same state. An offset at or past the end gives empty bytes but still the real size.
 */
#include "platform/sharedread.h"

#include <cerrno>
#include <fcntl.h>
#include <QFile>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> readTailShared(const QString &path, qint64 offset, qint64 *size)
{
    *size = 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the type check then refuses.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    ::flock(fd, LOCK_SH);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    *size = end;
    QByteArray bytes;
    if (end > offset) {
        bytes.resize(qsizetype(end - offset));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), offset + done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += n;
        }
        // A read that stops early yields only the bytes that arrived.
        bytes.truncate(done);
    }
    ::close(fd); // also releases the lock
    return bytes;
}
