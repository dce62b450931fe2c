// A task's optional keys for unattended runs in tasks.json: written only when set, read back the same,
// and a value of the wrong kind makes the file unusable rather than being dropped by the next save.
#include "config/taskpolicy.h"
#include "config/taskstore.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

using testsupport::TempFolder;

TEST(TaskPolicy, TasksJson_RoundTripsTheKeysAndLeavesThemOutWhenUnset)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("tasks.json"));
    TaskStore store(path);
    TTaskConfig plain{QStringLiteral("Plain"), QStringLiteral("A"), QStringLiteral("p"), {}, QStringLiteral("/o.txt"),
                      30, {}};
    TTaskConfig careful = plain;
    careful.Name = QStringLiteral("Careful");
    careful.Fallback = {QStringLiteral("B"), QStringLiteral("C")};
    careful.Missed = MissedRuns::Skip;
    careful.StaleAfter = 3;
    store.AddTask(plain);
    store.AddTask(careful);
    store.SaveTasks();
    const QByteArray text = testsupport::readFile(path);
    EXPECT_EQ(text.count("\"fallback\""), 1);
    EXPECT_TRUE(text.contains("\"missed\": \"skip\",\r\n    \"staleAfter\": 3")) << text.toStdString();

    TaskStore reread(path);
    reread.LoadTasks();
    ASSERT_EQ(reread.TaskList().size(), 2);
    EXPECT_EQ(reread.TaskList().at(0), plain);
    EXPECT_EQ(reread.TaskList().at(1), careful);
    reread.UpdateTask(1, careful);
    reread.SaveTasks();
    EXPECT_EQ(testsupport::readFile(path), text);
}

TEST(TaskPolicy, TasksJson_AKeyOfTheWrongKindMakesTheListUnusable)
{
    const char *bad[] = {R"("fallback": "B")", R"("fallback": ["B", 3])", R"("missed": true)", R"("staleAfter": -1)",
                         R"("staleAfter": "3")"};
    for (const char *member : bad) {
        TempFolder folder;
        const QString path = folder.file(QStringLiteral("tasks.json"));
        testsupport::writeFile(path, QByteArray(R"([{"name": "T", "model": "A", "prompt": "p", "inputImageAudio": "",
            "outputFile": "/o.txt", "minutes": 30, "lastRun": "", )") + member + "}]");
        TaskStore store(path);
        store.LoadTasks();
        EXPECT_TRUE(store.TaskList().isEmpty()) << member;
        EXPECT_EQ(store.TasksFileState(), datafile::FileState::Unreadable) << member;
    }
    // A "missed" value a later version may write is kept, and means the default here.
    TTaskConfig task;
    task.Missed = QStringLiteral("catch-up");
    EXPECT_FALSE(skipsMissedRuns(task));
    EXPECT_EQ(modelNameList(QStringLiteral(" B ,, C,")), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
}
