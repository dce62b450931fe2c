/*
 * Opens a path first and judges the opened file afterwards, so that the type check and the read
 * concern the same file even if the path is replaced in between.
 */
#include "base/regularfile.h"

#include "base/atomicfile.h"

#include <cerrno>
#include <fcntl.h>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

FileRead readRegularFile(const QString &path, QByteArray *bytes, QString *error)
{
    // Opened without blocking, so that a FIFO does not wait for a writer before it can be refused.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A link whose target is gone also ends here; *error is left untouched.
        if (errno == ENOENT) {
            return FileRead::Missing;
        }
        *error = systemErrorText(errno);
        return FileRead::Failed;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = notRegularFileRefusal();
        return FileRead::NotRegular;
    }
    // On success QFile owns the descriptor and closes it on return; if open fails, it is still
    // ours to close.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return FileRead::Failed;
    }
    *bytes = file.readAll();
    // readAll returns whatever it got, so only the error state tells a failed read from an empty
    // or shorter file.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return FileRead::Failed;
    }
    return FileRead::Read;
}

bool isSpecialFile(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}
