/*
 * A lock is held by keeping a descriptor open on the file with an exclusive flock on it, and
 * closing the descriptor gives it up. The folder calls only build a path for the file calls, so
 * the lock and the claim follow the same rules. A file's mere presence says nothing about a
 * holder, since it is created on demand and not removed here.
 */
#include "base/error.h"
#include "platform/schedulerlock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <sys/file.h>
#include <unistd.h>

QString SchedulerLock::lockFile(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("scheduler.lock");
}

QString SchedulerLock::claimFile(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("scheduler.claim");
}

SchedulerLock::~SchedulerLock()
{
    release();
}

void SchedulerLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // releases the lock; the file stays for the next holder
        m_fd = -1;
    }
}

bool SchedulerLock::tryAcquire(const QString &dataFolder)
{
    return tryAcquireFile(lockFile(dataFolder));
}

bool SchedulerLock::tryAcquireFile(const QString &path)
{
    // One object holds one lock: while it does, asking for a different path also answers true
    // without opening that file.
    if (m_fd >= 0) {
        return true;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw AppError(
            QStringLiteral("Cannot open \"%1\". %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // flock belongs to the open file, so a second holder in this very process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool SchedulerLock::isHeld(const QString &dataFolder)
{
    return isFileHeld(lockFile(dataFolder));
}

bool SchedulerLock::isFileHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A shared request conflicts only with an exclusive holder, so two probes do not take each
    // other for one.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
