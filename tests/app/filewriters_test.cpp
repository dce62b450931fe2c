// Every writer of the program on a disk that is full (a file size limit on this process, its signal
// ignored): the file it would replace keeps its old contents, and the error names the system's own
// reason. Before, a final flush that failed went unnoticed and a short file replaced the old one.
#include "base/error.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "config/taskstore.h"
#include "jobs/outputwriter.h"
#include "platform/autostart.h"
#include "platform/restartscript.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"
#include "ui/addresshistory.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// Runs each writer against an existing file under the same limit and then compares message,
// contents and folder. A new writer is covered by adding a row with its path and a call that
// writes to that path.
TEST(FileWriters, OnAFullDiskEveryWriterKeepsTheOldFileAndReportsTheReason)
{
    TempFolder folder;
    // One value of this length makes each written file far larger than the 64 bytes allowed below,
    // so the write has to fail.
    const QString big(4096, QLatin1Char('w'));
    const struct
    {
        const char *label;
        QString path;
        // The calls hold folder and big by reference and run later, inside the loop, so both must
        // outlive the table.
        std::function<void()> write;
    } cases[] = {
        {"output file", folder.file(QStringLiteral("out.txt")),
         [&] { writeOutputFile(folder.file(QStringLiteral("out.txt")), big); }},
        {"models.json", folder.file(QStringLiteral("models.json")),
         [&] {
             // The store is built inside the call, so it reads the old list after the limit is
             // set. That works because the limit stops writing, not reading.
             ModelStore store(folder.file(QStringLiteral("models.json")));
             store.AddModel(TModelConfig{QStringLiteral("M"), QStringLiteral("http://127.0.0.1:9"), big,
                                         QStringLiteral("m"), QStringLiteral("1"), 10, 5, 5});
             store.SaveModels();
         }},
        {"tasks.json", folder.file(QStringLiteral("tasks.json")),
         [&] {
             TaskStore store(folder.file(QStringLiteral("tasks.json")));
             store.AddTask(
                 TTaskConfig{QStringLiteral("T"), QStringLiteral("M"), big, {}, QStringLiteral("/o.txt"), 5, {}});
             store.SaveTasks();
         }},
        {"settings.ini", folder.file(QStringLiteral("settings.ini")),
         [&] {
             IniFile ini(folder.file(QStringLiteral("settings.ini")));
             ini.WriteString(QStringLiteral("Settings"), QStringLiteral("OutputFile"), big);
             // WriteString() alone is not enough for this case: the row includes UpdateFile() so
             // that the file is written while the limit holds.
             ini.UpdateFile();
         }},
        {"address history", folder.file(QStringLiteral("history.txt")),
         [&] { AddressHistory::write(folder.file(QStringLiteral("history.txt")), {big}); }},
        {"autostart entry", folder.file(QStringLiteral("autostart/Promptwright.desktop")),
         [&] { Autostart(QStringLiteral("Promptwright"), folder.path()).write(big); }},
        {"restart script", folder.file(QStringLiteral("start.sh")),
         [&] { writeRestartScript(folder.dataFolder(), big); }},
    };
    for (const auto &c : cases) {
        // The stores read the file they change: theirs holds a list, so that it is not set aside as unreadable.
        const QByteArray before = c.path.endsWith(QStringLiteral(".json")) ? QByteArray("[\r\n]\r\n")
                                                                           : QByteArray("[Settings]\r\nkept=the old contents\r\n");
        // The autostart entry lies in a subfolder that a new temporary folder does not have, and
        // the old file must exist before the writer runs.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.path).path()));
        writeFile(c.path, before);
        QString message;
        {
            // The limit covers the whole process, so its block holds nothing but the writer's
            // call. The old file is written before it, and the comparisons and their output come
            // after it.
            const testsupport::ScopedFileSizeLimit limit(64);
            // A writer that reports nothing leaves message empty, and the check for the reason
            // then fails. An exception of another type is not caught here and fails the test as
            // well.
            try {
                c.write();
            } catch (const AppError &error) {
                message = error.message();
            }
        }
        // This is the system's own text for EFBIG, the error a write gets when it passes the file
        // size limit.
        EXPECT_TRUE(message.contains(QStringLiteral("File too large"))) << c.label << ": " << message.toStdString();
        EXPECT_EQ(readFile(c.path), before) << c.label;
        // Looks for temporary files left beside the target, such as tasks.json followed by a dot
        // and a suffix. The pattern needs that further dot, so the target itself is not listed.
        const QStringList left = QDir(QFileInfo(c.path).path())
                                     .entryList({QFileInfo(c.path).fileName() + QStringLiteral(".*")}, QDir::Files);
        EXPECT_EQ(left, QStringList()) << c.label;
    }
}

TEST(FileWriters, TasksJsonIsReadableByItsOwnerOnly)
{
    TempFolder folder;
    TaskStore store(folder.file(QStringLiteral("tasks.json")));
    store.AddTask(TTaskConfig{
        QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("p"), {}, QStringLiteral("/o.txt"), 5, {}});
    store.SaveTasks();
    // The mask keeps Qt's owner (0x7000), group (0x0070) and other (0x0007) bits. It leaves out
    // 0x0700, which repeats the rights of the current user. What must remain is 0x6000: read and
    // write for the owner, which is mode 0600.
    EXPECT_EQ(QFileInfo(folder.file(QStringLiteral("tasks.json"))).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace
