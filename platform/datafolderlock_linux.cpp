#include "base/error.h"
#include "platform/datafolderlock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <sys/file.h>
#include <unistd.h>

DataFolderLock::DataFolderLock(const QString &dataFolder, int timeoutMs)
{
    // The folder itself carries the lock: no file of its own, and every program that finds the data
    // files finds the lock.
    const QString &path = dataFolder;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw AppError(
            QStringLiteral("Cannot open \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Holders keep the lock for one read and one write; a holder that hangs is not waited for forever.
    const QDeadlineTimer deadline(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            const int error = errno;
            ::close(fd);
            throw AppError(QStringLiteral("Cannot lock \"%1\": %2")
                               .arg(path, error == EWOULDBLOCK
                                              ? QStringLiteral("another program has held it for too long")
                                              : QString::fromLocal8Bit(std::strerror(error))));
        }
        QThread::msleep(2);
    }
    m_fd = fd;
}

DataFolderLock::~DataFolderLock()
{
    ::close(m_fd); // releases the lock
}
