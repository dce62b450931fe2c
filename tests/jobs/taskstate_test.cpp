// taskstate.json beside tasks.json: a file that cannot be read is kept as a copy before it is
// replaced, and a link in its place is never written through.
#include "base/error.h"
#include "jobs/taskstate.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// Each file here has content that is not a JSON object. An update has to start from an empty state
// then, so the old bytes are first set aside under the same name with .unreadable added.
TEST(TaskState, AnUnreadableFile_IsKeptAsACopyBeforeItIsReplaced)
{
    // The rows with NUL bytes pass their length, because QByteArray stops at the first NUL
    // otherwise: the UTF-16 row would shrink to its first three bytes.
    const QList<QByteArray> unreadable{
        "{\"tasks\": {\"Daily\": {\"sourceHash\": \"ab", // cut short
        QByteArray("\xFF\xFE{\0\"\0t\0", 9),             // UTF-16
        QByteArray("{\"tasks\"\0\0\0: {}}", 17),         // NUL bytes
        "[\"not\", \"an\", \"object\"]",
    };
    for (const QByteArray &bytes : unreadable) {
        // A new folder for each row keeps the .unreadable name free; in a shared one the second
        // copy would get a numbered name.
        TempFolder data;
        const QString file = taskStateFile(data.dataFolder());
        writeFile(file, bytes);
        updateTaskState(data.dataFolder(), QStringLiteral("Daily"), {QStringLiteral("1234"), QString()});
        EXPECT_EQ(readFile(file + QStringLiteral(".unreadable")), bytes);
        EXPECT_EQ(readTaskState(data.dataFolder(), QStringLiteral("Daily")).sourceHash, QStringLiteral("1234"));
    }

    // A copy's name taken by a link that points nowhere is passed over, never written through.
    {
        TempFolder data;
        const QString file = taskStateFile(data.dataFolder());
        const QString nowhere = data.file(QStringLiteral("planted"));
        writeFile(file, "not json");
        // QFile::exists answers false for a link whose target is missing, so a check by that alone
        // would take the name as free, and writing to it would create the file called planted.
        ASSERT_TRUE(QFile::link(nowhere, file + QStringLiteral(".unreadable")));
        updateTaskState(data.dataFolder(), QStringLiteral("Daily"), {QStringLiteral("1"), QString()});
        EXPECT_FALSE(QFile::exists(nowhere));
        // The number goes before the last extension, which is .unreadable here, so it follows
        // taskstate.json.
        EXPECT_EQ(readFile(data.file(QStringLiteral("taskstate.json (2).unreadable"))), "not json");
    }

    // A readable file, or an empty one, needs no copy.
    TempFolder data;
    writeFile(taskStateFile(data.dataFolder()), "");
    updateTaskState(data.dataFolder(), QStringLiteral("Daily"), {QStringLiteral("1"), QString()});
    // Updating one task must keep the others: Daily's hash is read back after this call.
    updateTaskState(data.dataFolder(), QStringLiteral("Weekly"), {QString(), QStringLiteral("/tmp/a.txt")});
    EXPECT_EQ(readTaskState(data.dataFolder(), QStringLiteral("Daily")).sourceHash, QStringLiteral("1"));
    EXPECT_EQ(readTaskState(data.dataFolder(), QStringLiteral("Weekly")).lastAnswerFile, QStringLiteral("/tmp/a.txt"));
    // The folder holds the state file alone, which shows that an empty file counts as no state yet
    // and is not copied aside.
    EXPECT_EQ(QDir(data.path()).entryList(QDir::Files), QStringList{QStringLiteral("taskstate.json")});
}

TEST(TaskState, ALinkInItsPlace_IsRefusedByNameAndLeftWithItsTarget)
{
    TempFolder data;
    const QString target = data.file(QStringLiteral("passwd"));
    writeFile(target, "root:x:0:0:root:/root:/bin/sh\n");
    // Readable by everyone, so that a change of permissions made through the link would show in
    // the last check.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString file = taskStateFile(data.dataFolder());
    ASSERT_TRUE(QFile::link(target, file));
    try {
        updateTaskState(data.dataFolder(), QStringLiteral("Daily"), {QStringLiteral("1234"), QString()});
        // ADD_FAILURE, unlike FAIL, lets the test go on, so the checks on the link and its target
        // still run and show what was changed.
        ADD_FAILURE() << "written through the link";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.message().contains(file)) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("symbolic link"))) << error.message().toStdString();
    }
    // The link itself must stay too: replacing it with a regular file would spare the target but
    // is not the refusal expected here.
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(readFile(target), "root:x:0:0:root:/root:/bin/sh\n");
    EXPECT_TRUE(QFileInfo(target).permissions().testFlag(QFileDevice::ReadOther));
}

} // namespace
