#include "ai/runstatus.h"
#include "base/error.h"
#include "config/modelstore.h"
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

// A save of tasks.json that fails (here: the data folder is gone for a moment) keeps the task's change
// for the next save, which applies it after the next run's: each with the outcome it was made for.
// Under the sanitizers a change that pointed into the first call's finished frame is reported.
TEST_F(RunCoreTest, AFailedSaveOfTheOutcome_IsAppliedWithTheNextOneAndRefersToNothingGone)
{
    RunCore core(m_folder.dataFolder());
    core.tasks().LoadTasks();
    core.applyRunSettings(core.settings());
    core.failureHook().setCommand(QString());
    const QString away = m_folder.path() + QStringLiteral(".away");
    const auto record = [&core](RunStatus status) {
        RunOutcome outcome = failedRunOf(RunOrigin::Task);
        outcome.status = status;
        outcome.error = status == RunStatus::Failed ? QStringLiteral("Connection refused") : QString();
        return core.recordOutcome(outcome);
    };
    ASSERT_TRUE(QFile::rename(m_folder.path(), away));
    EXPECT_THROW(record(RunStatus::Finished), AppError);
    ASSERT_TRUE(QFile::rename(away, m_folder.path()));
    const std::optional<TaskOutcomeChange> next = record(RunStatus::Failed);
    ASSERT_TRUE(next.has_value());
    EXPECT_FALSE(next->paused);

    const TTaskConfig task = storedTask();
    EXPECT_EQ(task.FailuresInRow, 1);
    EXPECT_FALSE(task.Paused);
    EXPECT_EQ(task.LastResult, QStringLiteral("Failed: Connection refused"));
    EXPECT_FALSE(core.tasks().TaskList().at(0).Paused);
}

// The failure command gets the program's environment without the variables that models' keys are
// read from, whichever model failed.
TEST_F(RunCoreTest, FailureCommand_DoesNotSeeTheVariablesThatHoldKeys)
{
    ModelStore models(m_folder.file(QStringLiteral("models.json")));
    for (const char *key : {"env:PW_TEST_KEY_ONE", "env:PW_TEST_KEY_TWO", "sk-in-the-file-itself"}) {
        TModelConfig model;
        model.Name = QString::fromLatin1(key);
        model.APIURL = QStringLiteral("http://127.0.0.1:9");
        model.APIKey = QString::fromLatin1(key);
        model.Model = QStringLiteral("local-model");
        model.Temperature = QStringLiteral("0.5");
        model.MaxTokens = 100;
        model.ConnectionTimeout = 5;
        model.ResponseTimeout = 5;
        models.AddModel(model);
    }
    models.SaveModels();
    qputenv("PW_TEST_KEY_ONE", "secret-one");
    qputenv("PW_TEST_KEY_TWO", "secret-two");
    qputenv("PW_TEST_NOT_A_KEY", "plain");
    RunCore core(m_folder.dataFolder());
    core.models().LoadModels();
    core.failureHook().setCommand(QStringLiteral("cd '%1' && env > hook-env.txt").arg(m_folder.path()));
    core.recordOutcome(failedRunOf(RunOrigin::Window));
    core.failureHook().waitForAll();
    qunsetenv("PW_TEST_KEY_ONE");
    qunsetenv("PW_TEST_KEY_TWO");
    qunsetenv("PW_TEST_NOT_A_KEY");

    const QByteArray environment = testsupport::readFile(m_folder.file(QStringLiteral("hook-env.txt")));
    EXPECT_FALSE(environment.contains("secret-one"));
    EXPECT_FALSE(environment.contains("secret-two"));
    EXPECT_TRUE(environment.contains("PW_TEST_NOT_A_KEY=plain"));
    EXPECT_TRUE(environment.contains("PROMPTWRIGHT_STATUS=Failed"));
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
