// The one way files are replaced: whole or not at all, the old file's permissions kept unless others
// are asked for, a link's target replaced, and a failure leaving the old file with the system's reason.
#include "base/atomicfile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

TEST(AtomicFile, ALinkKeepsPointingAtItsReplacedTarget)
{
    TempFolder folder;
    const QString target = folder.file(QStringLiteral("target.txt"));
    const QString link = folder.file(QStringLiteral("link.txt"));
    writeFile(target, "old");
    ASSERT_TRUE(QFile::link(target, link));
    QString error;
    ASSERT_TRUE(writeFileAtomically(link, "new", {}, &error));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), "new");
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

} // namespace
