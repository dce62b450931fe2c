// The one way the program replaces a file: POSIX calls directly, since QSaveFile (Qt 6.4) buffers
// small writes and commits even when the final flush failed, leaving a short file in the old one's
// place.
#include "base/atomicfile.h"

#include "base/translation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Maps the nine owner, group and other flags to their POSIX bits, so ReadOwner with WriteOwner
// gives 0600. Flags outside the table, such as Qt's separate ReadUser set, add nothing.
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

// POSIX returns the mask only while setting a new one, so it is set to 0 for a moment and put back
// at once.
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
        // The member is cleared before the call, so the destructor does not close the same number
        // again, even when this close reports an error.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Loops because write() may take fewer bytes than offered: if 4 of 10 bytes go out, the next call
// offers the remaining 6 from offset 4. Empty input succeeds without a call. On false, errno holds
// the reason, which replaceFile turns into text.
bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        // A signal arrived before anything was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        // A return of 0 sets no errno, so one is supplied here; carrying on instead could loop
        // forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

// The rename is an entry in the folder, so the folder needs its own sync to survive a power cut.
// Nothing is returned because the new file is already in place by then.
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

QString symbolicLinkRefusal()
{
    return QString::fromUtf8(
        TrNoop("it is a symbolic link, which is not written through; the link and its target are left as they are"));
}

QString notRegularFileRefusal()
{
    return QString::fromUtf8(TrNoop("it is not a regular file, and it is left as it is"));
}

namespace {

// Replaces path with what write(fd) puts in the temporary file; write returns false with errno set.
bool replaceFile(const QString &path, const std::function<bool(int fd)> &write, const AtomicWriteOptions &options,
                 QString *error)
{
    const auto fail = [error](int errorNumber) {
        *error = systemErrorText(errorNumber);
        return false;
    };
    QString target = path;
    struct stat old = {};
    // lstat looks at the link itself, where stat would already have followed it and hidden it from
    // the next check.
    bool exists = ::lstat(QFile::encodeName(path).constData(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        if (!options.followLink) {
            *error = symbolicLinkRefusal();
            return false;
        }
        target = QFileInfo(path).symLinkTarget();
        // From here on, old describes the file behind the link. For a link whose target does not
        // exist, exists turns false and the file is created with the default mode.
        exists = ::stat(QFile::encodeName(target).constData(), &old) == 0;
    }
    if (exists && !S_ISREG(old.st_mode) && !options.followLink) {
        *error = notRegularFileRefusal();
        return false;
    }
    const QByteArray targetName = QFile::encodeName(target);
    QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());

    // Permissions asked for win over the old file's, and those over the default. With a umask of
    // 022 a new file gets 0666 less 022, which is 0644.
    mode_t mode = 0;
    if (options.permissions) {
        mode = modeOf(*options.permissions);
    } else if (exists) {
        mode = old.st_mode & 07777;
    } else {
        mode = 0666 & ~currentUmask();
    }

    // The temporary file sits beside the target because rename() cannot cross file systems.
    // mkostemp overwrites the six X's in this buffer, so afterwards it holds the real name that
    // unlink and rename need.
    QByteArray temporary = targetName + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return fail(errno);
    }
    // Takes errno by value, so the reason is saved before unlink can change it.
    const auto discard = [&](int errorNumber) {
        ::unlink(temporary.constData());
        return fail(errorNumber);
    };
    // mkostemp creates the file for its owner alone, so the mode is always set here; unlike a mode
    // given to open(), it is not reduced by the umask.
    if (::fchmod(file.get(), mode) != 0) {
        return discard(errno);
    }
    bool written = false;
    try {
        written = write(file.get());
    } catch (...) {
        ::unlink(temporary.constData()); // a piece that could not be made leaves no temporary file
        throw;
    }
    if (!written) {
        return discard(errno);
    }
    // The contents must reach the disk before the rename does, or a crash could leave the new name
    // on a file without its data.
    if (options.durable && ::fsync(file.get()) != 0) {
        return discard(errno);
    }
    // Closed before the rename because some file systems, NFS among them, report a failed write
    // only at close; the old file is still in place then.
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

} // namespace

bool writeFileAtomically(const QString &path, QByteArrayView bytes, const AtomicWriteOptions &options, QString *error)
{
    return replaceFile(path, [bytes](int fd) { return writeAll(fd, bytes); }, options, error);
}

bool writeFileAtomically(const QString &path, const AtomicFilePieces &nextPiece, const AtomicWriteOptions &options,
                         QString *error)
{
    return replaceFile(
        path,
        [&nextPiece](int fd) {
            QByteArray piece;
            // Only false ends the file: an empty piece writes nothing and the loop goes on. If the
            // first call already gives false, path is replaced with an empty file.
            while (nextPiece(piece)) {
                if (!writeAll(fd, piece)) {
                    return false;
                }
            }
            return true;
        },
        options, error);
}
