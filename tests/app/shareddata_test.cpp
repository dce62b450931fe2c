// The window sharing its data folder with other programs: it shows what they write to tasks.json and
// models.json without losing the editor's work, never writes back a stamp older than one the real
// "promptwright serve" made, and leaves a runs.jsonl line for every row when it is closed.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "platform/schedulerlock.h"
#include "queue/runqueue.h"
#include "tests/ai/loopbackserver.h"
#include "tests/app/appfixture.h"
#include "ui/modelstab.h"
#include "ui/reportlist.h"
#include "ui/taskrows.h"
#include "ui/taskstab.h"

#include <csignal>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

namespace {

using testsupport::child;

using testsupport::CannedReply;
using testsupport::cellText;
using testsupport::readFile;
using testsupport::rowCount;
using testsupport::waitUntil;

// Carries no token usage; these tests look only at the runs and their records.
const std::string SharedDataAnswer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "done"}]}]})";

// Has the window and a second writer work on one data folder. The writer is either a store opened
// by the test (addTask, addModel) or the real serve process in m_serve. Outcomes are checked from
// disk with tasksOnDisk and records, because the window's own copy could hide a lost update.
class SharedDataTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        m_server.reply(CannedReply{200, SharedDataAnswer});
        addModel(QStringLiteral("Local"), m_server.url());
    }
    void TearDown() override
    {
        // Serve is still running here only when a test stopped early at a failed assertion. It is
        // killed and waited for before the base class tears down.
        if (m_serve.state() != QProcess::NotRunning) {
            m_serve.kill();
            m_serve.waitForFinished();
        }
        AppFormTest::TearDown();
    }

    void addModel(const QString &name, const QString &url)
    {
        ModelStore store(dataFile("models.json"));
        // On the first call, from SetUp, there is no file to load yet. Later calls load it, so the
        // models already there stay in the list.
        if (QFile::exists(store.ModelsFile())) {
            store.LoadModels();
        }
        store.AddModel(
            TModelConfig{name, url, QStringLiteral("key"), QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 10});
        store.SaveModels();
    }

    // Adds a task the way another program does: through the store, under the data folder's lock.
    void addTask(const QString &name, const QString &lastRun, const QString &output = QStringLiteral("!out.txt"))
    {
        // A new store for each call starts from what is on disk at that moment, so changes saved
        // by the window or by serve are kept. lastRun decides whether the task is due: with a
        // 60-minute interval a stamp in 2020 is due at once, and one in 2030 lies ahead and is
        // not.
        TaskStore other(dataFile("tasks.json"));
        other.LoadTasks();
        other.AddTask(TTaskConfig{name, QStringLiteral("Local"), QStringLiteral("prompt of ") + name, QString(),
                                  m_folder.file(output), 60, lastRun});
        other.SaveTasks();
    }

    QList<TTaskConfig> tasksOnDisk() const
    {
        TaskStore reader(dataFile("tasks.json"));
        reader.LoadTasks();
        return reader.TaskList();
    }

    QList<QJsonObject> records() const
    {
        QList<QJsonObject> objects;
        for (const QByteArray &line : readFile(dataFile("runs.jsonl")).split('\n')) {
            // The piece after the final line break is empty and would otherwise count as a record
            // without fields.
            if (!line.isEmpty()) {
                objects.append(QJsonDocument::fromJson(line).object());
            }
        }
        return objects;
    }

    static QStringList listed(const QTreeView *list)
    {
        QStringList names;
        for (int i = 0; i < rowCount(list); ++i) {
            names.append(cellText(list, i, 0));
        }
        return names;
    }

    testsupport::LoopbackServer m_server;
    QProcess m_serve;
};

TEST_F(SharedDataTest, ChangesByAnotherProgram_ShowUpKeepingTheSelectionAndTheUnsavedEdit)
{
    addTask(QStringLiteral("A"), QStringLiteral("2030-01-01 10:00"));
    addTask(QStringLiteral("B"), QStringLiteral("2030-01-01 10:00"));
    auto form = start();
    child<QTimer>(form, "Timer1")->stop();
    TasksTab *tasks = child<TasksTab>(form, "TabSheetTasks");
    // Row 1 is B. The unsaved edit below belongs to it.
    ReportList::selectRow(child<QTreeView>(tasks, "ListViewS"), 1);
    child<QPlainTextEdit>(tasks, "Memo2")->setPlainText(QStringLiteral("an edit not saved yet"));
    const QString homeModel = cellText(child<QTreeView>(form, "ListView1"), 0, 0);

    // Another program puts a task before B and a model before Local.
    {
        TaskStore other(dataFile("tasks.json"));
        other.LoadTasks();
        other.AddTask(TTaskConfig{QStringLiteral("New"), QStringLiteral("Local"), QStringLiteral("p"), QString(),
                                  QStringLiteral("/tmp/x.txt"), 5, QString()});
        // The new task is appended at index 2 behind A and B, and moving it to the top gives New,
        // A, B. B thus goes from row 1 to row 2, which a selection kept by row number would miss.
        other.MoveTaskToTop(2);
        other.SaveTasks();
    }
    addModel(QStringLiteral("Other"), m_server.url());
    {
        ModelStore other(dataFile("models.json"));
        other.LoadModels();
        // Local is 0 and Other is 1, so this puts Other first and shifts the model chosen in the
        // editor.
        other.MoveModelToTop(1);
        other.SaveModels();
    }

    // No tick is called here, so the window has to notice the changed file without Timer1.
    ASSERT_TRUE(waitUntil([&] { return listed(child<QTreeView>(tasks, "ListViewS")).size() == 3; }, 10000));
    EXPECT_EQ(listed(child<QTreeView>(tasks, "ListViewS")),
              (QStringList{QStringLiteral("New"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(tasks->selectedTask(), 2); // still B
    EXPECT_EQ(child<QPlainTextEdit>(tasks, "Memo2")->toPlainText(), QStringLiteral("an edit not saved yet"));
    ASSERT_TRUE(waitUntil([&] { return rowCount(child<QTreeView>(form, "ListView1")) == 2; }, 10000));
    EXPECT_EQ(listed(child<QTreeView>(form, "ListView1")), (QStringList{QStringLiteral("Other"), homeModel}));
    EXPECT_EQ(child<QComboBox>(tasks, "ComboBox2")->currentText(), homeModel); // the editor's model choice is kept

    // Saving now writes the edit into B, and leaves the other program's task alone.
    child<QPushButton>(tasks, "ButtonSaveTask")->click();
    const QList<TTaskConfig> saved = tasksOnDisk();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].Name, QStringLiteral("New"));
    EXPECT_EQ(saved[2].Name, QStringLiteral("B"));
    // The edit went to B at its new place, index 2. Saving by the old row number would have put it
    // into A.
    EXPECT_EQ(saved[2].Prompt, QStringLiteral("an edit not saved yet"));
}

TEST_F(SharedDataTest, WindowSavingBesideARealServe_RunsEachDueTaskOnce)
{
    // Hourly is due as soon as serve looks at it; Other is not due and serves as the task edited
    // in the window.
    addTask(QStringLiteral("Hourly"), QStringLiteral("2020-01-01 00:00"), QStringLiteral("hourly.txt"));
    addTask(QStringLiteral("Other"), QStringLiteral("2030-01-01 10:00"), QStringLiteral("other.txt"));
    auto form = start();
    // With the window's timer stopped, serve is the only one that runs tasks, so each record of
    // Hourly comes from it.
    child<QTimer>(form, "Timer1")->stop();
    TasksTab *tasks = child<TasksTab>(form, "TabSheetTasks");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the child process run without a display; the rest of its environment is inherited.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_serve.setProcessEnvironment(env);
    m_serve.start(QString::fromUtf8(PW_PROGRAM_FILE),
                  {QStringLiteral("serve"), QStringLiteral("--data"), m_folder.dataFolder()});
    // The output file shows that serve ran the task. Its stamp reaches the window separately, so
    // that is waited for next.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(m_folder.file(QStringLiteral("hourly.txt"))); }, 30000));
    // The window learns of serve's stamp...
    ASSERT_TRUE(waitUntil(
        [&] {
            return cellText(child<QTreeView>(tasks, "ListViewS"), 0, TaskRows::LastExecutedColumn) !=
                   QStringLiteral("2020-01-01 00:00");
        },
        10000));

    // ...and its save of another task keeps it.
    ReportList::selectRow(child<QTreeView>(tasks, "ListViewS"), 1);
    child<QPlainTextEdit>(tasks, "Memo2")->setPlainText(QStringLiteral("edited in the window"));
    child<QPushButton>(tasks, "ButtonSaveTask")->click();
    // Saving Other writes the whole task list. If the window still held Hourly's stamp from 2020,
    // the save would put it back and serve would find the task due a second time.
    EXPECT_NE(tasksOnDisk().at(0).LastRun, QStringLiteral("2020-01-01 00:00"));

    // A task due at once, added after the save, marks a tick of serve that came after it.
    addTask(QStringLiteral("Marker"), QStringLiteral("2020-01-01 00:00"), QStringLiteral("marker.txt"));
    // Marker's output proves that serve read the tasks again after the window's save. Without it,
    // a count of one could simply mean that serve had not looked yet.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(m_folder.file(QStringLiteral("marker.txt"))); }, 30000));
    ::kill(pid_t(m_serve.processId()), SIGTERM);
    // Waiting for the exit means serve writes nothing more while the records are counted.
    ASSERT_TRUE(m_serve.waitForFinished(30000));

    int hourlyRuns = 0;
    for (const QJsonObject &record : records()) {
        hourlyRuns += record.value(QStringLiteral("task")).toString() == QStringLiteral("Hourly") ? 1 : 0;
    }
    EXPECT_EQ(hourlyRuns, 1);
    // Other is at index 1. Its new prompt also had to survive the stamps serve wrote after the
    // window's save.
    EXPECT_EQ(tasksOnDisk().at(1).Prompt, QStringLiteral("edited in the window"));
}

TEST_F(SharedDataTest, ClosingTheWindow_RecordsTheRunningRowAbandonedAndTheWaitingOnesNotRun)
{
    testsupport::SilentListener silent;
    // The rows use this model and not Local, whose canned reply would let the first one finish
    // before the window closes.
    addModel(QStringLiteral("Silent"), silent.url());
    auto form = start();
    child<QTimer>(form, "Timer1")->stop();
    for (const char *output : {"a.txt", "b.txt", "c.txt"}) {
        form->runQueue().AddQueueEntry(QStringLiteral("Silent"), QStringLiteral("p"), QString(),
                                       m_folder.file(QLatin1StringView(output)));
    }
    // One tick starts the first row and leaves the other two waiting.
    form->Timer1Timer();
    // A file in the running folder is the sign that the run has really begun; closing earlier
    // could find no row running.
    ASSERT_TRUE(waitUntil(
        [&] { return !QDir(m_folder.file(QStringLiteral("running"))).entryList(QDir::Files).isEmpty(); }, 10000));

    // Destroying the window closes it, so the records must be complete by the time this returns.
    form.reset();

    const QList<QJsonObject> runs = records();
    ASSERT_EQ(runs.size(), 3);
    QStringList statuses;
    for (const QJsonObject &run : runs) {
        statuses.append(run.value(QStringLiteral("status")).toString());
        EXPECT_FALSE(run.value(QStringLiteral("error")).toString().isEmpty());
    }
    // Sorted so that the order in which the rows are recorded does not matter: one running and two
    // waiting rows make one "Abandoned" and two "Not run".
    statuses.sort();
    EXPECT_EQ(statuses,
              (QStringList{QStringLiteral("Abandoned"), QStringLiteral("Not run"), QStringLiteral("Not run")}));
    // The abandoned run must not leave its file behind in the running folder.
    EXPECT_TRUE(QDir(m_folder.file(QStringLiteral("running"))).entryList(QDir::Files).isEmpty());
}

} // namespace
