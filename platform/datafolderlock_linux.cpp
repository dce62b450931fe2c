#include "base/error.h"
#include "platform/datafolderlock.h"
#include "platform/filelock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <unistd.h>

DataFolderLock::DataFolderLock(const QString &dataFolder, int timeoutMs)
{
    // The folder itself carries the lock: no file of its own, and every program that finds the data
    // files finds the lock. A file replaced by a rename would leave a waiting process holding the
    // lock of a file that is no longer there.
    const QString &path = dataFolder;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw AppError(
            QStringLiteral("Cannot open \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Holders keep the lock for one read and one write; a holder that hangs is not waited for forever.
    if (!lockExclusively(fd, timeoutMs)) {
        const QString reason = lockRefusal(fd, errno, timeoutMs);
        ::close(fd);
        throw AppError(QStringLiteral("Cannot lock \"%1\": %2").arg(path, reason));
    }
    m_fd = fd;
}

DataFolderLock::~DataFolderLock()
{
    ::close(m_fd); // releases the lock
}
