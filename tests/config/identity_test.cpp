// The identity texts read back from the version block of the built program and of small program
// files written by the test itself.
#include "base/error.h"
#include "config/identity.h"
#include "tests/support/testsupport.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>

namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// Builds tiny ELF images in memory, writes them to a temporary folder and checks what
// GetEXEVersionData and AppIdentity make of them. A version block is assembled first, wrapped as a
// named section, and saved as a file. Structures are appended as their raw bytes in host order,
// which fits the little-endian marking of the image only on a little-endian machine. Failures are
// compared as message texts: the one carried by AppError against the system's own text for an
// errno value. The real program file is read as well, so its built-in identity is pinned to fixed
// texts.
template <typename T> void put(QByteArray &out, const T &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof(T));
}

// A minimal 64-bit ELF file with a section-name table and one section of the given name and content.
QByteArray elfWithSection(const QByteArray &sectionName, const QByteArray &content)
{
    // The explicit length 11 keeps the embedded NULs. Offset 0 is the empty name, .shstrtab starts
    // at 1 and the wanted section's name at 11, which are the sh_name values used below.
    const QByteArray names = QByteArray("\0.shstrtab\0", 11) + sectionName + '\0';
    // The file is laid out as ELF header, names, content, section headers. These offsets must
    // match the order in which the parts are appended to out.
    const std::uint64_t namesOffset = sizeof(Elf64_Ehdr);
    const std::uint64_t contentOffset = namesOffset + std::uint64_t(names.size());
    const std::uint64_t headersOffset = contentOffset + std::uint64_t(content.size());

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shoff = headersOffset;
    header.e_shentsize = sizeof(Elf64_Shdr);
    // Three section headers follow: the null one, the name table and the wanted section.
    // e_shstrndx is the name table's index, so it has to stay second when the headers are written.
    header.e_shnum = 3;
    header.e_shstrndx = 1;

    // ELF reserves section index 0 for an all-zero header.
    Elf64_Shdr none{};
    Elf64_Shdr nameTable{};
    nameTable.sh_name = 1;
    nameTable.sh_type = SHT_STRTAB;
    nameTable.sh_offset = namesOffset;
    nameTable.sh_size = std::uint64_t(names.size());
    Elf64_Shdr section{};
    section.sh_name = 11;
    section.sh_type = SHT_PROGBITS;
    section.sh_offset = contentOffset;
    section.sh_size = std::uint64_t(content.size());

    QByteArray out;
    put(out, header);
    out += names + content;
    put(out, none);
    put(out, nameTable);
    put(out, section);
    return out;
}

// Writes the 16-byte mark with its NUL, then path NUL value NUL for each pair, and one more NUL
// that ends the list where the next path would start.
QByteArray block(const QList<std::pair<QByteArray, QByteArray>> &pairs)
{
    QByteArray out("PWVERSIONBLOCK1\0", 16);
    for (const auto &[path, value] : pairs) {
        out += path + '\0' + value + '\0';
    }
    return out + '\0';
}

// Returns a text that matches no expected system message when nothing is thrown, so a missing
// error shows up as a failed comparison.
QString errorOf(const QString &path)
{
    try {
        GetEXEVersionData(path);
    } catch (const AppError &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

// strerror answers in the encoding of the current locale, hence the local 8-bit conversion.
QString osText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

TEST(Identity, ProgramFile_CarriesTheProgramsIdentity)
{
    const TEXEVersionData data = GetEXEVersionData(QStringLiteral(PW_PROGRAM_FILE));
    EXPECT_EQ(data.CompanyName, QStringLiteral("BRALMEN"));
    EXPECT_EQ(data.ProductName, QStringLiteral("Promptwright"));
    EXPECT_EQ(data.FileVersion, QStringLiteral("1.0.0.0"));
    EXPECT_EQ(data.ProductVersion, QStringLiteral("1.0.0.0"));
    EXPECT_EQ(data.InternalName, QStringLiteral("promptwright"));
    EXPECT_EQ(data.OriginalFileName, QStringLiteral("promptwright"));
    EXPECT_FALSE(data.FileDescription.isEmpty());
    EXPECT_FALSE(data.LegalCopyright.isEmpty());
    EXPECT_FALSE(data.Comments.isEmpty());
    EXPECT_TRUE(data.PrivateBuild.isEmpty());
    EXPECT_TRUE(data.SpecialBuild.isEmpty());

    const AppIdentity identity = AppIdentity::fromProgramFile(QStringLiteral(PW_PROGRAM_FILE));
    EXPECT_EQ(identity.AppTitle, QStringLiteral("BRALMEN - Promptwright"));
    EXPECT_EQ(identity.AppVersion, QStringLiteral("1.0"));
}

// The translation 0407 04e4 selects the string table 040704e4. Comments exists only under
// 040904b0, so it must stay empty instead of being taken from the other table.
TEST(Identity, BlockWithoutComments_LeavesCommentsEmptyAndFillsTheRest)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("fixture"));
    writeFile(file, elfWithSection(".pwversion", block({
                                                     {"\\FixedFileInfo\\FileVersion", "2.7.3.1"},
                                                     {"\\VarFileInfo\\Translation", "0407 04e4"},
                                                     {"\\StringFileInfo\\040704e4\\CompanyName", "Firma"},
                                                     {"\\StringFileInfo\\040704e4\\ProductName", "Produkt"},
                                                     {"\\StringFileInfo\\040904b0\\Comments", "other table"},
                                                 })));
    const TEXEVersionData data = GetEXEVersionData(file);
    EXPECT_EQ(data.CompanyName, QStringLiteral("Firma"));
    EXPECT_EQ(data.ProductName, QStringLiteral("Produkt"));
    EXPECT_TRUE(data.Comments.isEmpty());
    const AppIdentity identity = AppIdentity::fromProgramFile(file);
    EXPECT_EQ(identity.AppTitle, QStringLiteral("Firma - Produkt"));
    EXPECT_EQ(identity.AppVersion, QStringLiteral("2.7"));
}

TEST(Identity, UnusableFiles_RaiseTheOperatingSystemsError)
{
    TempFolder folder;
    const QByteArray program = elfWithSection(".pwversion", block({{"\\VarFileInfo\\Translation", "0409 04b0"}}));
    QByteArray badOffset = program;
    // The largest signed 64-bit offset: adding the 192 bytes of three headers to it would leave
    // the signed range, so a plain end-of-table sum could wrap round. data() detaches the copy,
    // leaving program intact.
    reinterpret_cast<Elf64_Ehdr *>(badOffset.data())->e_shoff = 0x7fffffffffffffffULL;
    QByteArray hugeCount = program;
    // 65534 headers of 64 bytes each would need about 4 MB, far more than the file holds.
    reinterpret_cast<Elf64_Ehdr *>(hugeCount.data())->e_shnum = 0xfffe;
    const struct
    {
        const char *name;
        QByteArray content;
        // ENODATA stands for a well-formed ELF file without a usable version block, ENOEXEC for
        // content that cannot be read as a complete ELF file. Cutting 10 bytes damages the last
        // section header.
        int error;
    } cases[] = {
        {"no translation table",
         elfWithSection(".pwversion", block({{"\\StringFileInfo\\040904b0\\CompanyName", "X"}})), ENODATA},
        {"malformed translation", elfWithSection(".pwversion", block({{"\\VarFileInfo\\Translation", "en"}})), ENODATA},
        {"no version block", elfWithSection(".text", block({{"\\VarFileInfo\\Translation", "0409 04b0"}})), ENODATA},
        {"foreign block", elfWithSection(".pwversion", "something else"), ENODATA},
        {"not a program file", "#!/bin/sh\necho hello\n", ENOEXEC},
        {"empty file", "", ENOEXEC},
        {"truncated program file", program.left(program.size() - 10), ENOEXEC},
        {"section headers past the end", badOffset, ENOEXEC},
        {"section count past the end", hugeCount, ENOEXEC},
    };
    for (const auto &c : cases) {
        const QString file = folder.file(QString::fromLatin1(c.name));
        writeFile(file, c.content);
        EXPECT_EQ(errorOf(file), osText(c.error)) << c.name;
    }
    // A missing path and a folder keep the system's own errors and are not reported as bad program
    // files.
    EXPECT_EQ(errorOf(folder.file(QStringLiteral("missing"))), osText(ENOENT));
    EXPECT_EQ(errorOf(folder.path()), osText(EISDIR));
}

} // namespace
