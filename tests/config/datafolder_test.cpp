// Portable use beside the program or the per-user data folder, decided by the chk.tmp probe.
#include "config/datafolder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

using testsupport::TempFolder;

// Points $XDG_DATA_HOME somewhere for the lifetime of one test.
class DataHome
{
public:
    // Reads the old value before the body overwrites it. qgetenv gives an empty array both for an
    // unset and for an empty variable, so m_had is needed to tell the two apart later.
    explicit DataHome(const QString &path)
        : m_old(qgetenv("XDG_DATA_HOME")), m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~DataHome()
    {
        // An unset variable has to be removed again, because setting it to the empty m_old would
        // leave it present for later tests.
        if (m_had) {
            qputenv("XDG_DATA_HOME", m_old);
        } else {
            qunsetenv("XDG_DATA_HOME");
        }
    }

private:
    QByteArray m_old;
    bool m_had;
};

// A writable program folder wins, and chk.tmp must be gone after each of the two calls, since a
// leftover would make the next check fail.
TEST(DataFolder, WritableProgramFolder_IsUsedAndLeavesNoProbeBehind)
{
    TempFolder program;
    EXPECT_TRUE(IsFolderWritable(program.path()));
    EXPECT_FALSE(QFile::exists(program.file(QStringLiteral("chk.tmp"))));
    EXPECT_EQ(ChooseDataFolder(program.path(), QStringLiteral("BRALMEN"), QStringLiteral("Promptwright")),
              program.dataFolder());
    EXPECT_FALSE(QFile::exists(program.file(QStringLiteral("chk.tmp"))));
}

// A chk.tmp that already exists counts as not writable even though the folder itself is. The file
// belongs to somebody else, so its content must survive the check untouched.
TEST(DataFolder, ExistingProbeFile_MovesTheDataToTheUsersFolder)
{
    TempFolder program;
    TempFolder home;
    // Declared after home, so the variable is restored before the folder it names is destroyed.
    const DataHome dataHome(home.path());
    testsupport::writeFile(program.file(QStringLiteral("chk.tmp")), "left behind");
    EXPECT_FALSE(IsFolderWritable(program.path()));
    const QString chosen = ChooseDataFolder(program.path(), QStringLiteral("BRALMEN"), QStringLiteral("Promptwright"));
    EXPECT_EQ(chosen, home.path() + QStringLiteral("/BRALMEN/Promptwright/"));
    EXPECT_TRUE(QDir(chosen).exists());
    EXPECT_EQ(testsupport::readFile(program.file(QStringLiteral("chk.tmp"))), QByteArray("left behind"));
}

TEST(DataFolder, UsersFolder_IsCreatedReadableByTheUserAlone)
{
    TempFolder program;
    TempFolder home;
    const DataHome dataHome(home.path());
    testsupport::writeFile(program.file(QStringLiteral("chk.tmp")), "");
    const QString chosen = ChooseDataFolder(program.path(), QStringLiteral("BRALMEN"), QStringLiteral("Promptwright"));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Both the company folder and the product folder inside it are created by the call, so both
    // levels are checked.
    for (const QString &level : {home.file(QStringLiteral("BRALMEN")), chosen}) {
        // Qt reports the current user's own access in the User bits besides the Owner bits.
        // Masking them off leaves owner, group and others, so a 0700 folder compares equal to
        // ownerOnly.
        const QFileDevice::Permissions all =
            QFileInfo(level).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        EXPECT_EQ(all, ownerOnly) << level.toStdString();
    }
}

TEST(DataFolder, MissingOrReadOnlyProgramFolder_IsNotWritable)
{
    TempFolder program;
    EXPECT_FALSE(IsFolderWritable(program.file(QStringLiteral("missing"))));
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(IsFolderWritable(program.path()));
    // Gives back write permission, without which nothing inside the folder could be created or
    // removed.
    QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// BRALMEN exists here as a plain file, so no folder can be made below it. The path is returned all
// the same and no exception is raised.
TEST(DataFolder, UsersFolderThatCannotBeCreated_IsStillChosenSilently)
{
    TempFolder home;
    testsupport::writeFile(home.file(QStringLiteral("BRALMEN")), "a file where a folder should be");
    const DataHome dataHome(home.path());
    EXPECT_EQ(ChooseDataFolder(home.file(QStringLiteral("missing")), QStringLiteral("BRALMEN"),
                               QStringLiteral("Promptwright")),
              home.path() + QStringLiteral("/BRALMEN/Promptwright/"));
}

} // namespace
