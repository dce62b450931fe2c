#include "base/error.h"
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "queue/scheduler.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace {

// The name is worked into model, prompt and destination, so a queued row shows which task it came
// from and that no fields were swapped.
TTaskConfig task(const char *name, qint32 minutes, const char *lastRun)
{
    TTaskConfig t;
    t.Name = QString::fromUtf8(name);
    t.Model = QStringLiteral("m-") + t.Name;
    t.Prompt = QStringLiteral("p-") + t.Name;
    t.Destination = QStringLiteral("/o/") + t.Name;
    t.Minutes = minutes;
    t.LastRun = QString::fromUtf8(lastRun);
    return t;
}

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

TEST(Scheduler, DueRuleCountsWholeIntervalsFromTheStampedMinute)
{
    const QList<TTaskConfig> tasks = {
        task("never", 1, ""),
        task("half-hour", 30, "2024-05-01 14:30"),
        task("not-a-date", 30, "soon"),
        task("huge", 999999999, "2024-05-01 14:30"),
    };
    // An unreadable last run counts as due at once, while an empty one is not due. The half-hour
    // task is due at 14:30 + 30 min = 15:00:00 and not a second earlier. The huge interval is
    // about 60 billion seconds, beyond 32 bits, and must not wrap round to an early time.
    EXPECT_EQ(dueTasks(tasks, at("2024-05-01T14:59:59")), (QList<int>{2}));
    EXPECT_EQ(dueTasks(tasks, at("2024-05-01T15:00:00")), (QList<int>{1, 2}));
}

TEST(Scheduler, ATaskOfLessThanOneMinuteIsNeverDue)
{
    const QList<TTaskConfig> tasks = {
        task("zero", 0, "2024-05-01 14:30"),
        task("negative", -5, "2024-05-01 14:30"),
        task("one", 1, "2024-05-01 14:30"),
    };
    for (const char *now : {"2024-05-01T14:30:00", "2024-05-01T14:31:00", "2030-01-01T00:00:00"}) {
        const QList<int> due = dueTasks(tasks, at(now));
        EXPECT_FALSE(due.contains(0)) << now;
        EXPECT_FALSE(due.contains(1)) << now;
    }
    EXPECT_EQ(dueTasks(tasks, at("2024-05-01T14:31:00")), (QList<int>{2}));
}

TEST(Scheduler, PhaseStampsSavesOnceAndQueuesInListOrder)
{
    testsupport::TempFolder folder;
    TaskStore store(folder.file(QStringLiteral("tasks.json")));
    store.AddTask(task("a", 5, "2024-05-01 10:00"));
    store.AddTask(task("b", 5, ""));
    store.AddTask(task("c", 1, "2024-05-01 10:00"));
    QueueModel rows;
    RunQueue queue(rows);
    // This row takes ID 1, so the queued tasks must get 2 and 3 below it.
    queue.AddQueueEntry(QStringLiteral("earlier"), {}, {}, {});
    int refreshed = 0;

    EXPECT_EQ(runSchedulerPhase(store, queue, at("2024-05-01T11:00:30"), [&] { ++refreshed; }), 2);

    EXPECT_EQ(refreshed, 1);
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.entry(1).ID, QStringLiteral("2"));
    EXPECT_EQ(rows.entry(1).Model, QStringLiteral("m-a"));
    EXPECT_EQ(rows.entry(1).Prompt, QStringLiteral("p-a"));
    EXPECT_EQ(rows.entry(1).OutputFile, QStringLiteral("/o/a"));
    EXPECT_EQ(rows.entry(2).ID, QStringLiteral("3"));
    EXPECT_EQ(rows.entry(2).Model, QStringLiteral("m-c"));
    EXPECT_EQ(rows.entry(2).Status, RunStatus::Waiting);

    // A second store reads the file back, so the stamps are checked on disk and not just in
    // memory.
    TaskStore reread(store.TasksFile());
    reread.LoadTasks();
    EXPECT_EQ(reread.TaskList().at(0).LastRun, QStringLiteral("2024-05-01 11:00"));
    EXPECT_EQ(reread.TaskList().at(1).LastRun, QString());
    EXPECT_EQ(reread.TaskList().at(2).LastRun, QStringLiteral("2024-05-01 11:00"));
    // Nothing is due again in the same minute.
    EXPECT_EQ(runSchedulerPhase(store, queue, at("2024-05-01T11:00:50"), [] {}), 0);
}

TEST(Scheduler, FailedSaveStillQueuesTheRunsAndReportsAfter)
{
    testsupport::TempFolder folder;
    // tasks.json cannot be written where a folder has its name.
    QDir(folder.path()).mkdir(QStringLiteral("tasks.json"));
    TaskStore store(folder.file(QStringLiteral("tasks.json")));
    store.AddTask(task("a", 5, "2024-05-01 10:00"));
    QueueModel rows;
    RunQueue queue(rows);
    EXPECT_THROW(runSchedulerPhase(store, queue, at("2024-05-01T11:00:00"), [] {}), AppError);
    // The row and the stamp in memory both outlast the exception; only the file lacks the new
    // time.
    EXPECT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(store.TaskList().at(0).LastRun, QStringLiteral("2024-05-01 11:00"));
}

TEST(Scheduler, NewIntervalTaskRunsOneIntervalAfterTheMinuteItWasFirstSeenAndThenFromItsStamp)
{
    testsupport::TempFolder folder;
    TaskStore store(folder.file(QStringLiteral("tasks.json")));
    TTaskConfig fresh = task("fresh", 3, "");
    fresh.Enabled = true;
    store.AddTask(fresh);
    QueueModel rows;
    RunQueue queue(rows);
    SchedulerMemory memory;
    const auto runsAt = [&](const char *when) { return runSchedulerPhase(store, queue, at(when), [] {}, &memory); };

    EXPECT_EQ(runsAt("2024-05-01T10:00:50"), 0); // saved and first seen at 10:00:50
    EXPECT_EQ(runsAt("2024-05-01T10:02:59"), 0);
    EXPECT_EQ(runsAt("2024-05-01T10:03:00"), 1); // three minutes after the minute it was first seen
    EXPECT_EQ(store.TaskList().at(0).LastRun, QStringLiteral("2024-05-01 10:03"));
    EXPECT_EQ(runsAt("2024-05-01T10:03:50"), 0);
    EXPECT_EQ(runsAt("2024-05-01T10:05:59"), 0);
    EXPECT_EQ(runsAt("2024-05-01T10:06:00"), 1);
    EXPECT_EQ(rows.rowCount(), 2);
}
