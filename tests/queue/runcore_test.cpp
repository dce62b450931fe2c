#include "ai/runstatus.h"
#include "config/settings.h"
#include "config/taskstore.h"
#include "jobs/runrecord.h"
#include "queue/runcore.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QDateTime>
#include <QFile>

namespace {

class RunCoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::writeFile(m_folder.file(QStringLiteral("settings.ini")),
                               "\xEF\xBB\xBF[Settings]\r\nPauseAfterFailures=2\r\n"
                               "OnFailureCommand=echo \"$PROMPTWRIGHT_TASK\" >> hook.txt\r\n");
        TaskStore tasks(m_folder.file(QStringLiteral("tasks.json")));
        TTaskConfig digest;
        digest.Name = QStringLiteral("Digest");
        digest.Model = QStringLiteral("Local");
        digest.Prompt = QStringLiteral("Summarise the day");
        digest.Minutes = 60;
        digest.LastRun = QStringLiteral("2020-01-01 00:00"); // started once, so scheduled
        tasks.AddTask(digest);
        tasks.SaveTasks();
    }

    TTaskConfig storedTask() const
    {
        TaskStore tasks(m_folder.file(QStringLiteral("tasks.json")));
        tasks.LoadTasks();
        return tasks.TaskList().value(0);
    }

    static RunOutcome failedRunOf(const QString &origin)
    {
        RunOutcome outcome;
        outcome.queueId = QStringLiteral("1");
        outcome.origin = origin;
        outcome.task = origin == RunOrigin::Task ? QStringLiteral("Digest") : QString();
        outcome.model = QStringLiteral("Local");
        outcome.status = RunStatus::Failed;
        outcome.error = QStringLiteral("Connection refused");
        return outcome;
    }

    testsupport::TempFolder m_folder;
};

// The outcome of a run goes the same way whichever face reports it: the failure command, the task's
// last result, the pause after the set number of failures, and "Run Task" resuming it.
TEST_F(RunCoreTest, Outcomes_RunTheFailureCommandAndPauseAndResumeTheTask)
{
    RunCore core(m_folder.dataFolder());
    core.tasks().LoadTasks();
    core.applyRunSettings(core.settings());
    core.failureHook().setCommand(QStringLiteral("cd '%1' && ").arg(m_folder.path()) + core.failureHook().command());

    EXPECT_FALSE(core.recordOutcome(failedRunOf(RunOrigin::Window)).has_value());
    const std::optional<TaskOutcomeChange> first = core.recordOutcome(failedRunOf(RunOrigin::Task));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->index, 0);
    EXPECT_FALSE(first->paused);
    const std::optional<TaskOutcomeChange> second = core.recordOutcome(failedRunOf(RunOrigin::Task));
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->paused);
    core.failureHook().waitForAll();

    // Each command runs on its own thread, so the lines come in any order.
    QList<QByteArray> calls = testsupport::readFile(m_folder.file(QStringLiteral("hook.txt"))).split('\n');
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (QList<QByteArray>{"", "", "Digest", "Digest"})); // the last one ends the file
    TTaskConfig task = storedTask();
    EXPECT_TRUE(task.Paused);
    EXPECT_EQ(task.FailuresInRow, 2);
    EXPECT_TRUE(task.LastResult.startsWith(QStringLiteral("Failed: "))) << task.LastResult.toStdString();

    core.stampTaskRunByHand(0, QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
    task = storedTask();
    EXPECT_FALSE(task.Paused);
    EXPECT_EQ(task.FailuresInRow, 0);
    EXPECT_EQ(task.LastRun, FormatLastRun(QDateTime(QDate(2026, 12, 15), QTime(9, 30))));
}

// A due task is queued once, stamped in tasks.json, and a missing model fails its row at dispatch
// without starting a run.
TEST_F(RunCoreTest, DueTask_IsQueuedOnceAndFailsForAMissingModel)
{
    RunCore core(m_folder.dataFolder());
    core.tasks().LoadTasks();
    core.models().LoadModels();
    RunQueue &queue = core.queue();
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(core.queueDueTasks(now), 1);
    EXPECT_EQ(core.queueDueTasks(now), 0);
    ASSERT_EQ(core.rows().rowCount(), 1);
    EXPECT_EQ(storedTask().LastRun, FormatLastRun(now));

    core.attachHost(nullptr, nullptr);
    QStringList missing;
    EXPECT_FALSE(core.dispatch([&](int, const QString &model) { missing << model; }));
    EXPECT_EQ(missing, QStringList{QStringLiteral("Local")});
    EXPECT_EQ(core.rows().entry(0).Status, RunStatus::Failed);
    EXPECT_EQ(queue.workingRow(), -1);
}

} // namespace
