// The one way files are replaced: whole or not at all, the old file's permissions kept unless others
// are asked for, a link written through only when asked, and a failure leaving the old file with the
// system's reason.
#include "base/atomicfile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <sys/stat.h>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

constexpr QFileDevice::Permissions OwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QFileDevice::Permissions unixPermissions(const QString &path)
{
    // Qt adds the "User" flags that mirror the owner's; only the nine Unix bits count here.
    return QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077);
}

TEST(AtomicFile, ReplacesTheFileWholeKeepingOrSettingItsPermissions)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("a.txt"));
    writeFile(path, "old");
    ASSERT_TRUE(QFile::setPermissions(path, OwnerReadWrite | QFileDevice::ReadGroup));
    QString error;
    ASSERT_TRUE(writeFileAtomically(path, "new contents", {}, &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), "new contents");
    EXPECT_EQ(unixPermissions(path), OwnerReadWrite | QFileDevice::ReadGroup);

    AtomicWriteOptions ownerOnly;
    ownerOnly.permissions = OwnerReadWrite;
    ASSERT_TRUE(writeFileAtomically(path, "private", ownerOnly, &error));
    EXPECT_EQ(unixPermissions(path), OwnerReadWrite);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.txt")});
}

// A file the user named may be a link, and its target is replaced; one of the program's own never is:
// the link and its target stay as they were, and so does a FIFO, which is not waited on.
TEST(AtomicFile, ALinkIsFollowedOnlyWhenAskedAndAnythingButARegularFileIsRefused)
{
    TempFolder folder;
    const QString target = folder.file(QStringLiteral("target.txt"));
    const QString link = folder.file(QStringLiteral("link.txt"));
    writeFile(target, "old");
    ASSERT_TRUE(QFile::setPermissions(target, OwnerReadWrite | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::link(target, link));
    QString error;
    EXPECT_FALSE(writeFileAtomically(link, "taken over", {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
    AtomicWriteOptions ownerOnly;
    ownerOnly.permissions = OwnerReadWrite;
    EXPECT_FALSE(writeFileAtomically(link, "taken over", ownerOnly, &error));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(unixPermissions(target), OwnerReadWrite | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    AtomicWriteOptions follow;
    follow.followLink = true;
    ASSERT_TRUE(writeFileAtomically(link, "new", follow, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), "new");

    const QString fifo = folder.file(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(writeFileAtomically(fifo, "x", {}, &error));
    EXPECT_EQ(error, notRegularFileRefusal());
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::System).size(), 3); // no temporary left
}

TEST(AtomicFile, AWriteThatDoesNotFitLeavesTheOldFileAndSaysWhy)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("kept.txt"));
    writeFile(path, "the old contents, 25 byte");
    QString error;
    {
        const testsupport::ScopedFileSizeLimit limit(16);
        // Small and large writes alike: a buffered writer would only fail at its final flush.
        for (const QByteArray &bytes : {QByteArray(20, 'x'), QByteArray(1 << 20, 'y')}) {
            EXPECT_FALSE(writeFileAtomically(path, bytes, {}, &error));
            EXPECT_EQ(error, QStringLiteral("File too large"));
        }
    }
    EXPECT_EQ(readFile(path), "the old contents, 25 byte");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.txt")});

    EXPECT_FALSE(writeFileAtomically(folder.file(QStringLiteral("no/such/folder/f.txt")), "x", {}, &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}

// Bytes handed out in pieces make the same file; a piece that fails to be written, or to be made,
// leaves the old file and no temporary one.
TEST(AtomicFile, PiecesMakeTheSameFileAndAFailureMidwayKeepsTheOldOne)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("pieces.txt"));
    writeFile(path, "old");
    const QList<QByteArray> pieces{"first ", "", QByteArray(100000, 'z'), " last"};
    const auto handOut = [&pieces](qsizetype &next) {
        return [&pieces, &next](QByteArray &piece) {
            if (next == pieces.size()) {
                return false;
            }
            piece = pieces.at(next++);
            return true;
        };
    };
    QString error;
    qsizetype next = 0;
    ASSERT_TRUE(writeFileAtomically(path, handOut(next), {}, &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), pieces.join());

    writeFile(path, "old");
    {
        const testsupport::ScopedFileSizeLimit limit(1000);
        next = 0;
        EXPECT_FALSE(writeFileAtomically(path, handOut(next), {}, &error));
        EXPECT_EQ(error, QStringLiteral("File too large"));
    }
    const AtomicFilePieces failing = [](QByteArray &piece) -> bool {
        piece = "half";
        throw std::runtime_error("no memory for the next piece");
    };
    EXPECT_THROW(writeFileAtomically(path, failing, {}, &error), std::runtime_error);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("pieces.txt")});
}

} // namespace
