// Portable use beside the program or the per-user data folder, decided by a probe file that no other program
// can collide with.
#include "base/error.h"
#include "config/datafolder.h"
#include "tests/support/testsupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::TempFolder;

// Points $XDG_DATA_HOME somewhere for the lifetime of one test.
class DataHome
{
public:
    // The initialisers read the old value and whether there was one before the body overwrites the
    // variable. Moving the read into the body after qputenv would save the test's own path
    // instead.
    explicit DataHome(const QString &path)
        : m_old(qgetenv("XDG_DATA_HOME")), m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~DataHome()
    {
        // qgetenv gives an empty array for an unset variable as well as for an empty one, so m_had
        // decides: put the saved value back, or remove the variable again.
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

TEST(DataFolder, WritableProgramFolder_IsUsedAndLeavesNoProbeBehind)
{
    TempFolder program;
    EXPECT_TRUE(IsFolderWritable(program.path()));
    EXPECT_FALSE(QFile::exists(program.file(QStringLiteral("chk.tmp"))));
    EXPECT_EQ(ChooseDataFolder(program.path(), QStringLiteral("BRALMEN"), QStringLiteral("Promptwright")),
              program.dataFolder());
    EXPECT_FALSE(QFile::exists(program.file(QStringLiteral("chk.tmp"))));
}

// A chk.tmp of another program (one starting at the same moment, or one left behind) changes nothing:
// every program beside it chooses the same folder.
TEST(DataFolder, AnotherProgramsProbe_LeavesTheProgramFolderChosen)
{
    TempFolder program;
    TempFolder home;
    // Declared after home, so the variable is restored before home is destroyed. Were the program
    // folder refused, the choice would fall under this temporary folder and not under the real
    // user's data.
    const DataHome dataHome(home.path());
    testsupport::writeFile(program.file(QStringLiteral("chk.tmp")), "left behind");
    EXPECT_TRUE(IsFolderWritable(program.path()));
    EXPECT_EQ(ChooseDataFolder(program.path(), QStringLiteral("BRALMEN"), QStringLiteral("Promptwright")),
              program.dataFolder());
    EXPECT_EQ(testsupport::readFile(program.file(QStringLiteral("chk.tmp"))), QByteArray("left behind"));
    // The listing still holds one file, so the probe left nothing behind under another name
    // either.
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Files), QStringList{QStringLiteral("chk.tmp")});

    // Many probes at the same moment all answer yes.
    std::atomic<int> refused = 0;
    std::vector<std::thread> probes;
    // 16 threads with 50 rounds each make 800 probes of one folder. The counter is atomic because
    // the threads raise it concurrently.
    for (int i = 0; i < 16; ++i) {
        probes.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                if (!IsFolderWritable(program.path())) {
                    ++refused;
                }
            }
        });
    }
    for (std::thread &probe : probes) {
        // Joining comes before refused is read and before the vector goes: destroying a thread
        // that is still joinable ends the process.
        probe.join();
    }
    EXPECT_EQ(refused, 0);
}

TEST(DataFolder, UsersFolder_IsCreatedReadableByTheUserAlone)
{
    TempFolder home;
    const DataHome dataHome(home.path());
    // The folder no-program-folder is never created, so the program's place is refused and the
    // choice falls back to $XDG_DATA_HOME.
    const QString chosen = ChooseDataFolder(home.file(QStringLiteral("no-program-folder")), QStringLiteral("BRALMEN"),
                                            QStringLiteral("Promptwright"));
    EXPECT_EQ(chosen, home.path() + QStringLiteral("/BRALMEN/Promptwright/"));
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Both created levels are checked: the outer folder must be as closed as the inner one.
    for (const QString &level : {home.file(QStringLiteral("BRALMEN")), chosen}) {
        // On Unix, Qt reports the current user's own rights as the User flags beside the Owner
        // ones. Masking them off leaves Owner, Group and Other, so equality with ownerOnly means
        // mode 0700.
        const QFileDevice::Permissions all =
            QFileInfo(level).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        EXPECT_EQ(all, ownerOnly) << level.toStdString();
    }
}

// A FIFO (here, or where a link points) in a data file's place is named before anything waits on it;
// a folder there is left to the stores, which report it when they write.
TEST(DataFolder, AFifoInADataFilesPlace_IsRefusedByName)
{
    for (const char *name : {"settings.ini", "models.json", "tasks.json", "runs.jsonl", "taskstate.json"}) {
        TempFolder data;
        // A folder without any data file passes, as on a first start.
        EXPECT_NO_THROW(RequireUsableDataFiles(data.dataFolder()));
        const QString fifo = data.file(QStringLiteral("fifo"));
        // Nothing opens the other end of this FIFO, so a check that opened it for reading in the
        // ordinary blocking way would hang here instead of failing.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(fifo, data.file(QLatin1StringView(name))));
        try {
            RequireUsableDataFiles(data.dataFolder());
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test too.
            ADD_FAILURE() << name << " was not refused";
        } catch (const AppError &error) {
            // The message must hold the data file's own path, that of the link, and not just the
            // FIFO it leads to.
            EXPECT_TRUE(error.message().contains(data.file(QLatin1StringView(name)))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("not a regular file")));
        }
    }
    TempFolder data;
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("tasks.json")));
    EXPECT_NO_THROW(RequireUsableDataFiles(data.dataFolder()));
}

TEST(DataFolder, MissingOrReadOnlyProgramFolder_IsNotWritable)
{
    TempFolder program;
    EXPECT_FALSE(IsFolderWritable(program.file(QStringLiteral("missing"))));
    // Root may write whatever the mode says, so the rest would fail for it. The skip returns from
    // the test, but the check of the missing folder has already run.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop the superuser";
    }
    QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(IsFolderWritable(program.path()));
    // The write right is given back because entries cannot be removed from a folder without it.
    // The check above is an EXPECT, so this line runs even when that check fails.
    QFile::setPermissions(program.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DataFolder, UsersFolderThatCannotBeCreated_IsStillChosenSilently)
{
    TempFolder home;
    // A plain file named BRALMEN makes it impossible to create BRALMEN/Promptwright below it. The
    // expected path is the same as when creation succeeds, and an exception would fail the test.
    testsupport::writeFile(home.file(QStringLiteral("BRALMEN")), "a file where a folder should be");
    const DataHome dataHome(home.path());
    EXPECT_EQ(ChooseDataFolder(home.file(QStringLiteral("missing")), QStringLiteral("BRALMEN"),
                               QStringLiteral("Promptwright")),
              home.path() + QStringLiteral("/BRALMEN/Promptwright/"));
}

} // namespace
