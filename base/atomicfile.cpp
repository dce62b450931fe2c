// The one way the program replaces a file: POSIX calls directly, since QSaveFile (Qt 6.4) buffers
// small writes and commits even when the final flush failed, leaving a short file in the old one's
// place.
#include "base/atomicfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Built flag by flag: ReadOwner, WriteOwner and ReadGroup give 0400 | 0200 | 0040 = 0640. Flags
// outside the table, such as ReadUser, add nothing.
mode_t modeOf(QFileDevice::Permissions permissions)
{
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR}, {QFileDevice::ExeOwner, S_IXUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH}, {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto &[permission, bit] : bits) {
        if (permissions.testFlag(permission)) {
            mode |= bit;
        }
    }
    return mode;
}

// POSIX has no call that only reads the umask, so it is set to 0 and put straight back.
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The file descriptor closed on every path; a failed close of a written file is an error of its own.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool close()
    {
        // The member is cleared first, so that the destructor does not close the same number
        // again, even when this close fails.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A write may take fewer bytes than asked, so the loop goes on from what is written and repeats a
// call that a signal interrupted. On false, errno holds the reason for the caller; empty bytes
// succeed without a write.
bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        // A result of zero sets no errno, and trying again might never end, so EIO is given as the
        // reason.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // some file systems refuse to sync a folder; the rename has happened either way
        ::close(fd);
    }
}

} // namespace

QString systemErrorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool writeFileAtomically(const QString &path, QByteArrayView bytes, const AtomicWriteOptions &options, QString *error)
{
    const auto fail = [error](int errorNumber) {
        *error = systemErrorText(errorNumber);
        return false;
    };
    QString target = path;
    const QFileInfo info(path);
    // A rename replaces the link itself, not what it points to, so the target is worked out first
    // and the link survives.
    if (info.isSymLink()) {
        target = info.symLinkTarget();
    }
    const QByteArray targetName = QFile::encodeName(target);
    QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());

    mode_t mode = 0;
    struct stat old = {};
    if (options.permissions) {
        mode = modeOf(*options.permissions);
    } else if (::stat(targetName.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // With a umask of 022, a new file gets 0666 & ~022 = 0644.
        mode = 0666 & ~currentUmask();
    }

    // The temporary file stands in the target's folder because rename cannot cross file systems.
    // mkostemp overwrites the six X's in place, so temporary then holds the real name.
    QByteArray temporary = targetName + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return fail(errno);
    }
    // The error number arrives by value, so unlink cannot change it before it is reported.
    const auto discard = [&](int errorNumber) {
        ::unlink(temporary.constData());
        return fail(errorNumber);
    };
    // mkostemp creates the file with mode 0600, and fchmod ignores the umask, so the final mode is
    // set in full here.
    if (::fchmod(file.get(), mode) != 0) {
        return discard(errno);
    }
    if (!writeAll(file.get(), bytes)) {
        return discard(errno);
    }
    // The bytes must reach the disk before the rename does, or a crash could leave the new name on
    // an incomplete file.
    if (options.durable && ::fsync(file.get()) != 0) {
        return discard(errno);
    }
    if (!file.close()) {
        return discard(errno);
    }
    if (::rename(temporary.constData(), targetName.constData()) != 0) {
        return discard(errno);
    }
    if (options.durable) {
        syncFolder(folder);
    }
    return true;
}
