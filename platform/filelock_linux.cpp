/*
 * Takes flock locks by polling and puts a failed attempt into words. lockExclusively leaves its
 * reason in errno, which the caller passes to lockRefusal before another call can change it. When
 * the time ran out, lockRefusal has lockHolderOf search the kernel's lock table for the file
 * behind fd, so fd must still be open then.
 */
#include "base/translation.h"
#include "platform/filelock.h"

#include <cerrno>
#include <cstring>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

bool lockExclusively(int fd, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // LOCK_NB keeps a try from blocking past the deadline. The try comes before the check, so a
    // timeout of 0 still makes one.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            // A signal during the last try is reported as time run out, so that lockRefusal names
            // the holder.
            if (errno == EINTR) {
                errno = EWOULDBLOCK;
            }
            return false;
        }
        QThread::msleep(2);
    }
    return true;
}

QString lockHolderOf(int fd)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        return {};
    }
    // /proc/locks names each lock's file as "major:minor:inode" (two hexadecimal digits at least for
    // the device numbers) beside the process that took it; a waiter's line carries "->".
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(qulonglong(info.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A holder's line splits like "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF": field 4 is
        // the process, field 5 the file.
        if (fields.size() < 6 || fields.at(1) == "->" || fields.at(5) != file) {
            continue;
        }
        bool ok = false;
        const qlonglong pid = fields.at(4).toLongLong(&ok);
        if (!ok || pid <= 0) {
            return {};
        }
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString name =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll().trimmed()) : QString();
        // The process may have ended meanwhile; its number alone is then given.
        return name.isEmpty() ? QString::fromUtf8(TrNoop("process %1")).arg(pid)
                              : QString::fromUtf8(TrNoop("process %1 (%2)")).arg(pid).arg(name);
    }
    return {};
}

QString lockRefusal(int fd, int errorNumber, int timeoutMs)
{
    if (errorNumber != EWOULDBLOCK) {
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    }
    const QString holder = lockHolderOf(fd);
    return QString::fromUtf8(TrNoop("%1 has held its lock for more than %2 seconds"))
        .arg(holder.isEmpty() ? QString::fromUtf8(TrNoop("another program")) : holder)
        .arg((timeoutMs + 999) / 1000);
}
