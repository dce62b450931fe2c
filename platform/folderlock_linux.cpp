#include "platform/folderlock.h"

#include "base/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <sys/file.h>
#include <unistd.h>

FolderLock::FolderLock(const QString &folder)
{
    // The folder itself is locked, not a file in it: a file replaced by a rename would leave a waiting
    // process holding the lock of a file that is no longer there.
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        throw AppError(QStringLiteral("Cannot open folder \"%1\". %2")
                           .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    }
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(m_fd);
            m_fd = -1;
            throw AppError(QStringLiteral("Cannot lock folder \"%1\". %2")
                               .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
        }
    }
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}
