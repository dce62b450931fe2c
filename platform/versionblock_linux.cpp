// Finds the version block in an ELF program file by its section headers. The file comes from disk
// and may be anything, so every offset and size is checked against the file before it is used.
#include "base/error.h"
#include "platform/versionblock.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <QFile>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// sizeof counts the closing zero, 11 bytes in all, so comparing that many bytes rules out longer
// names that begin the same way.
constexpr char SectionName[] = ".pwversion";

[[noreturn]] void throwSystemError(int error)
{
    throw AppError(QString::fromLocal8Bit(std::strerror(error)));
}

// The whole file mapped read-only for the lifetime of the lookup.
class MappedFile
{
public:
    explicit MappedFile(const QString &path)
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throwSystemError(errno);
        }
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            throwSystemError(error);
        }
        // A directory can be opened for reading, so it has to be sorted out here to get its own
        // error text.
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            throwSystemError(EISDIR);
        }
        // mmap refuses a length of zero, so an empty file is reported here as not being a program
        // file.
        if (!S_ISREG(st.st_mode) || st.st_size <= 0) {
            ::close(fd);
            throwSystemError(ENOEXEC);
        }
        m_size = std::size_t(st.st_size);
        void *data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        // Copied before close(), which may change errno. The mapping itself outlives the
        // descriptor.
        const int error = errno;
        ::close(fd);
        if (data == MAP_FAILED) {
            throwSystemError(error);
        }
        m_data = static_cast<const unsigned char *>(data);
    }
    ~MappedFile() { ::munmap(const_cast<unsigned char *>(m_data), m_size); }
    // A copy would unmap the same range a second time.
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // True when [offset, offset + length) lies inside the file; safe against overflow.
    bool holds(std::uint64_t offset, std::uint64_t length) const
    {
        // Subtracts instead of adding, as a sum could wrap round. In a 100-byte file, offset 90
        // with length 20 fails because 20 is more than the 10 bytes left.
        return offset <= m_size && length <= m_size - offset;
    }

private:
    const unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

// Copies the bytes because an offset from the file need not be aligned for T. There is no range
// check here: the caller must have asked holds() about the same range.
template <typename T> T readAt(const MappedFile &file, std::uint64_t offset)
{
    T value;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return value;
}

// The header fields the lookup needs, wide enough for both ELF classes. name is an offset into the
// string table, not an index.
struct Section
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint32_t link = 0;
};

// The section headers of one ELF class, read through the ELF structures of that class.
template <typename Ehdr, typename Shdr> QByteArray findBlock(const MappedFile &file)
{
    if (!file.holds(0, sizeof(Ehdr))) {
        throwSystemError(ENOEXEC);
    }
    const auto header = readAt<Ehdr>(file, 0);
    if (header.e_shoff == 0 || header.e_shentsize != sizeof(Shdr)) {
        throwSystemError(ENOEXEC);
    }
    auto sectionAt = [&](std::uint64_t index) {
        const std::uint64_t offset = header.e_shoff + index * sizeof(Shdr);
        // With index below 2^32 and headers of at most 64 bytes, the product stays below 2^38, and
        // e_shoff lies within the file, so an offset that passes these tests has not wrapped.
        if (index >= (std::uint64_t(1) << 32) || !file.holds(header.e_shoff, 0) || !file.holds(offset, sizeof(Shdr))) {
            throwSystemError(ENOEXEC);
        }
        const auto shdr = readAt<Shdr>(file, offset);
        return Section{shdr.sh_offset, shdr.sh_size, shdr.sh_name, shdr.sh_type, shdr.sh_link};
    };

    // Very large section counts and string-table indices live in the first section header.
    std::uint64_t count = header.e_shnum;
    std::uint64_t namesIndex = header.e_shstrndx;
    // A count of 0 sends the lookup to the first header's size field, and SHN_XINDEX to its link
    // field.
    if (count == 0 || namesIndex == SHN_XINDEX) {
        const Section first = sectionAt(0);
        if (count == 0) {
            count = first.size;
        }
        if (namesIndex == SHN_XINDEX) {
            namesIndex = first.link;
        }
    }
    // The division limits count before it is multiplied, so the product cannot overflow. A count
    // that is still 0 fails the first test, since no index is below it.
    if (namesIndex >= count || count > file.size() / sizeof(Shdr) ||
        !file.holds(header.e_shoff, count * sizeof(Shdr))) {
        throwSystemError(ENOEXEC);
    }
    const Section names = sectionAt(namesIndex);
    if (names.type != SHT_STRTAB || !file.holds(names.offset, names.size)) {
        throwSystemError(ENOEXEC);
    }

    for (std::uint64_t i = 0; i < count; ++i) {
        const Section s = sectionAt(i);
        // The offset is compared first so that the unsigned subtraction cannot wrap. A name that
        // does not fit in the table cannot be the one sought, so its section is passed over
        // without an error.
        if (s.name >= names.size || names.size - s.name < sizeof(SectionName) ||
            std::memcmp(file.data() + names.offset + s.name, SectionName, sizeof(SectionName)) != 0) {
            continue;
        }
        // A SHT_NOBITS section occupies no bytes in the file, so there would be nothing to read at
        // its offset.
        if (s.type == SHT_NOBITS || !file.holds(s.offset, s.size)) {
            throwSystemError(ENOEXEC);
        }
        // This constructor copies the bytes, which is needed because the mapping ends when
        // readVersionBlock() returns.
        return QByteArray(reinterpret_cast<const char *>(file.data() + s.offset), qsizetype(s.size));
    }
    throwSystemError(ENODATA);
}

} // namespace

QByteArray readVersionBlock(const QString &programFile)
{
    const MappedFile file(programFile);
    // The length is tested before the first bytes are read. Big-endian files are refused, as
    // readAt() does not swap bytes.
    if (!file.holds(0, EI_NIDENT) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
        file.data()[EI_DATA] != ELFDATA2LSB) {
        throwSystemError(ENOEXEC);
    }
    switch (file.data()[EI_CLASS]) {
    case ELFCLASS64:
        return findBlock<Elf64_Ehdr, Elf64_Shdr>(file);
    case ELFCLASS32:
        return findBlock<Elf32_Ehdr, Elf32_Shdr>(file);
    default:
        throwSystemError(ENOEXEC);
    }
}
