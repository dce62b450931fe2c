// Two writers of one data folder: a save applies this store's own change to tasks.json or models.json
// as it is on disk, so what the other writer did in the meantime survives, and no task becomes due twice.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "tests/support/testsupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcess>

namespace {

using testsupport::TempFolder;

// Plays two programs that share one data folder by opening two stores on the same file. In most
// tests "window" holds a list that has become outdated because "other" has saved in between;
// window then changes something and saves, and the file must contain both changes. Results are
// read back through a fresh store, so they show the disk and not a cached list. The last test
// replaces the second store with real child processes that write at the same time.
TTaskConfig taskNamed(const QString &name, const QString &lastRun = QStringLiteral("2030-01-01 10:00"))
{
    return TTaskConfig{
        name, QStringLiteral("Local"), QStringLiteral("p"), QString(), QStringLiteral("/tmp/o.txt"), 60, lastRun};
}

// The key is a parameter so that a test can change it alone and tell whose version of a model was
// saved.
TModelConfig modelNamed(const QString &name, const QString &key = QStringLiteral("k"))
{
    return TModelConfig{
        name, QStringLiteral("http://127.0.0.1:1"), key, QStringLiteral("m"), QStringLiteral("0.5"), 10, 5, 10};
}

// Keeps the list order, so comparing the names also checks positions.
QStringList taskNames(const QList<TTaskConfig> &tasks)
{
    QStringList out;
    for (const TTaskConfig &t : tasks) {
        out.append(t.Name);
    }
    return out;
}

QList<TTaskConfig> onDisk(const QString &file)
{
    TaskStore reader(file);
    reader.LoadTasks();
    return reader.TaskList();
}

TEST(SharedTaskStore, AnotherWritersChangeSurvivesASaveOfADifferentTask)
{
    const QString stamp = QStringLiteral("2030-01-01 12:33");
    const struct
    {
        const char *name;
        // Runs on the second store after both have loaded A, B and C, and is saved before the
        // window saves.
        std::function<void(TaskStore &other)> change;
        QStringList expectedNames; // after the window renamed B to "B edited"
        // Left empty where the names already prove the result; the loop tests it before calling,
        // since calling an empty std::function throws.
        std::function<void(const QList<TTaskConfig> &)> check;
    } cases[] = {
        {"stamped a task",
         [&](TaskStore &other) { other.StampTask(0, stamp); },
         {QStringLiteral("A"), QStringLiteral("B edited"), QStringLiteral("C")},
         [&](const QList<TTaskConfig> &tasks) { EXPECT_EQ(tasks.at(0).LastRun, stamp); }},
        {"added a task",
         [](TaskStore &other) { other.AddTask(taskNamed(QStringLiteral("D"))); },
         {QStringLiteral("A"), QStringLiteral("B edited"), QStringLiteral("C"), QStringLiteral("D")},
         {}},
        {"deleted a task",
         [](TaskStore &other) { other.DeleteTask(0); },
         {QStringLiteral("B edited"), QStringLiteral("C")},
         {}},
        {"moved a task",
         [](TaskStore &other) { other.MoveTaskToBottom(0); },
         {QStringLiteral("B edited"), QStringLiteral("C"), QStringLiteral("A")},
         {}},
        {"stamped the task saved here",
         [&](TaskStore &other) { other.StampTask(1, stamp); },
         {QStringLiteral("A"), QStringLiteral("B edited"), QStringLiteral("C")},
         [&](const QList<TTaskConfig> &tasks) { EXPECT_EQ(tasks.at(1).LastRun, stamp); }},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        const QString file = folder.file(QStringLiteral("tasks.json"));
        {
            TaskStore seed(file);
            for (const char *name : {"A", "B", "C"}) {
                seed.AddTask(taskNamed(QLatin1StringView(name)));
            }
            seed.SaveTasks();
        }
        // Both stores must load before either one changes anything. If the window loaded after the
        // other's save, it would hold the new state and there would be nothing to merge.
        TaskStore window(file);
        window.LoadTasks();
        TaskStore other(file);
        other.LoadTasks();
        c.change(other);
        other.SaveTasks();

        // This copy still carries the LastRun of 10:00 from loading. In the row where the other
        // writer stamps B with 12:33, the save must take name and prompt from here but keep the
        // later stamp from disk.
        TTaskConfig edited = window.TaskList().at(1);
        edited.Name = QStringLiteral("B edited");
        edited.Prompt = QStringLiteral("new prompt");
        // Index 1 counts in the window's own list. After the other writer deleted or moved A, B is
        // at index 0 on disk, so writing by position would hit C.
        window.UpdateTask(1, edited);
        window.SaveTasks();

        const QList<TTaskConfig> saved = onDisk(file);
        EXPECT_EQ(taskNames(saved), c.expectedNames) << c.name;
        EXPECT_EQ(taskNames(window.TaskList()), c.expectedNames) << c.name; // the window shows the file
        // The index refers to the merged list: in the delete row the edited task moves from 1 to
        // 0, and the caller can still find it.
        EXPECT_EQ(saved.at(window.lastChangedTask()).Prompt, QStringLiteral("new prompt")) << c.name;
        if (c.check) {
            c.check(saved);
        }
        // Nothing is due again: no task went back to an earlier LastRun than it had on disk.
        for (const TTaskConfig &t : saved) {
            EXPECT_GE(*LastRunWallSeconds(t.LastRun), *LastRunWallSeconds(QStringLiteral("2030-01-01 10:00")))
                << c.name;
        }
    }
}

TEST(SharedTaskStore, AnEditOfATaskDeletedElsewhereIsAddedAgainAndALaterStampIsKept)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("tasks.json"));
    TaskStore window(file);
    window.AddTask(taskNamed(QStringLiteral("A"), QStringLiteral("2030-01-01 09:00")));
    window.SaveTasks();
    TaskStore other(file);
    other.LoadTasks();
    other.DeleteTask(0);
    other.SaveTasks();

    // The values equal those already saved, yet the call counts as an edit, so the task comes back
    // although the file no longer has it.
    window.UpdateTask(0, taskNamed(QStringLiteral("A"), QStringLiteral("2030-01-01 09:00")));
    window.SaveTasks();
    EXPECT_EQ(taskNames(onDisk(file)), QStringList{QStringLiteral("A")});

    // The scheduler elsewhere stamps at 12:00; a stamp here from before that does not undo it.
    other.LoadTasks();
    other.StampTask(0, QStringLiteral("2030-01-01 12:00"));
    other.SaveTasks();
    // The window has not loaded the stamp of 12:00. On saving, the later of the two times wins, so
    // 11:00 is dropped.
    window.StampTask(0, QStringLiteral("2030-01-01 11:00"));
    window.SaveTasks();
    EXPECT_EQ(onDisk(file).at(0).LastRun, QStringLiteral("2030-01-01 12:00"));
}

TEST(SharedModelStore, AnotherWritersModelSurvivesASaveOfADifferentModel)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("models.json"));
    ModelStore window(file);
    window.AddModel(modelNamed(QStringLiteral("A")));
    window.AddModel(modelNamed(QStringLiteral("B")));
    window.SaveModels();
    ModelStore other(file);
    other.LoadModels();
    // Touches model A and adds C, while the window later renames only B. The window's outdated
    // copy of A, with the key "k", must not replace the new key.
    other.UpdateModel(0, modelNamed(QStringLiteral("A"), QStringLiteral("new key")));
    other.AddModel(modelNamed(QStringLiteral("C")));
    other.SaveModels();

    window.UpdateModel(1, modelNamed(QStringLiteral("B2")));
    window.SaveModels();

    ModelStore reader(file);
    reader.LoadModels();
    // Stops the test here on a wrong size, because the at() calls below need three entries.
    ASSERT_EQ(reader.ModelList().size(), 3);
    EXPECT_EQ(reader.ModelList().at(0).APIKey, QStringLiteral("new key"));
    EXPECT_EQ(reader.ModelList().at(1).Name, QStringLiteral("B2"));
    EXPECT_EQ(reader.ModelList().at(2).Name, QStringLiteral("C"));
    // Saving also brings the merged result into the window's own list, including the new key of A
    // and the added C.
    EXPECT_EQ(window.ModelList(), reader.ModelList());
}

TEST(SharedTaskStore, ReloadIfChanged_ReadsOnlyAFileChangedElsewhere)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("tasks.json"));
    TaskStore window(file);
    window.AddTask(taskNamed(QStringLiteral("A")));
    window.SaveTasks();
    EXPECT_FALSE(window.ReloadIfChanged()); // its own save is no change
    TaskStore other(file);
    other.LoadTasks();
    other.AddTask(taskNamed(QStringLiteral("B")));
    other.SaveTasks();
    // The return value tells the caller that the list was replaced; the window itself has no
    // change of its own pending here.
    EXPECT_TRUE(window.ReloadIfChanged());
    EXPECT_EQ(taskNames(window.TaskList()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// Run as a child process by the test below: adds its tasks one save at a time.
TEST(SharedTaskStoreWriter, AddsTasks)
{
    // The variable is set only by the parent test, so an ordinary run of the whole suite skips
    // this one.
    const QByteArray file = qgetenv("PW_SHARED_TASKS_FILE");
    if (file.isEmpty()) {
        GTEST_SKIP() << "only run as a writer process of ConcurrentWriters";
    }
    const QString prefix = QString::fromUtf8(qgetenv("PW_SHARED_TASKS_PREFIX"));
    TaskStore store(QString::fromUtf8(file));
    for (int i = 0; i < 20; ++i) {
        // Loading afresh narrows the gap but does not close it: another process can save between
        // this load and the save below, and that save has to be merged too.
        store.LoadTasks();
        store.AddTask(taskNamed(prefix + QString::number(i)));
        store.SaveTasks();
    }
}

TEST(SharedTaskStore, ConcurrentWriterProcesses_EveryAddedTaskSurvives)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("tasks.json"));
    constexpr int writers = 4;
    QList<QProcess *> processes;
    for (int w = 0; w < writers; ++w) {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PW_SHARED_TASKS_FILE"), file);
        // Gives each process its own names, from w0-0 to w3-19, so no two writers add a task of
        // the same name.
        env.insert(QStringLiteral("PW_SHARED_TASKS_PREFIX"), QStringLiteral("w%1-").arg(w));
        process->setProcessEnvironment(env);
        // Starts this same test program again, limited to the writer test. All four are started
        // before the first is waited for, so that their saves overlap.
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=SharedTaskStoreWriter.AddsTasks")});
        processes.append(process);
    }
    for (QProcess *process : processes) {
        // Also false if the process never started or is still running after 60 seconds.
        EXPECT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardOutput().toStdString();
        delete process;
    }
    const QList<TTaskConfig> saved = onDisk(file);
    // 4 writers with 20 tasks each make 80; one save that overwrote another's would leave fewer.
    EXPECT_EQ(saved.size(), writers * 20);
}

} // namespace
