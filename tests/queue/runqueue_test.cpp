#include "config/modelstore.h"
#include "jobs/runjournal.h"
#include "queue/queuemodel.h"
#include "queue/queuerunner.h"
#include "queue/runqueue.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct QueueFixture : ::testing::Test
{
    QueueFixture() : models(folder.file(QStringLiteral("models.json"))), queue(rows)
    {
        TModelConfig model;
        model.Name = QStringLiteral("m");
        model.Temperature = QStringLiteral("1");
        models.AddModel(model);
    }

    // Starts the next row and returns its position, or -1.
    int dispatch(QStringList *missing = nullptr)
    {
        // Stays -1 when no row could be started, because the start callback is then not called.
        int started = -1;
        queue.dispatch(
            models, [&](int, const QString &name) { missing ? missing->append(name) : void(); },
            [&](int row, const TModelConfig &) { started = row; });
        return started;
    }

    // Members are built in this order and destroyed in reverse: models needs the folder's path and
    // queue is given rows, so both must stay below what they use.
    testsupport::TempFolder folder;
    ModelStore models;
    QueueModel rows;
    RunQueue queue;
};

TEST_F(QueueFixture, RowsStartInListOrderOneAtATimeAndMissingModelsFailOnTheWay)
{
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});
    queue.AddQueueEntry(QStringLiteral("M"), {}, {}, {}); // names match with their letter case
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});

    EXPECT_EQ(dispatch(), 0);
    EXPECT_EQ(queue.workingRow(), 0);
    queue.setOutcome(0, RunStatus::Finished);
    EXPECT_EQ(rows.entry(0).ImageName, QueueImage::Check);
    EXPECT_EQ(queue.workingRow(), -1);

    QStringList missing;
    // One call fails row 1, since "M" is not "m", and goes on to start row 2.
    EXPECT_EQ(dispatch(&missing), 2);
    EXPECT_EQ(missing, QStringList{QStringLiteral("M")});
    EXPECT_EQ(rows.entry(1).Status, RunStatus::Failed);
    queue.failWorkingRows();
    EXPECT_EQ(rows.entry(2).ImageName, QueueImage::Exclamation);
    EXPECT_EQ(dispatch(), -1);
}

TEST_F(QueueFixture, RowsAreFoundByIdAfterRowsAboveThemWereRemoved)
{
    for (int i = 0; i < 5; ++i) {
        queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});
    }
    queue.setOutcome(0, RunStatus::Finished);
    queue.setOutcome(1, RunStatus::Failed);
    EXPECT_EQ(dispatch(), 2);
    rows.removeEntry(0);
    // Rows move up after a removal, so index 0 is removed twice; IDs 3, 4 and 5 then sit in rows
    // 0, 1 and 2.
    rows.removeEntry(0);
    EXPECT_EQ(queue.findRow(QStringLiteral("3")), 0);
    EXPECT_EQ(queue.workingRow(), 0);
    EXPECT_EQ(queue.findRow(QStringLiteral("5")), 2);
    // An ID must match as written: "03" does not find the row with ID 3.
    for (const char *absent : {"1", "6", "03", "", "x"}) {
        EXPECT_EQ(queue.findRow(QString::fromLatin1(absent)), -1) << absent;
    }
    // IDs are never reused.
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});
    EXPECT_EQ(rows.entry(3).ID, QStringLiteral("6"));
}

} // namespace

namespace {

struct RetryQueueFixture : QueueFixture
{
    RetryQueueFixture()
    {
        // The lambda reads now when it is called, so adding to now later moves the queue's clock.
        queue.steadyMs = [this] { return now; };
    }
    qint64 now = 1000;
};

TEST_F(RetryQueueFixture, ARowWaitingForItsNextAttemptLetsTheRowsBelowItRun)
{
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});
    ASSERT_EQ(dispatch(), 0);
    QueueEntry first = rows.entry(0);
    first.Attempts = 3;
    rows.setEntry(0, first);
    // The wait ends at 1000 + 20000 = 21000 on the test clock.
    queue.scheduleRetry(0, 20000, QStringLiteral("busy"));

    EXPECT_EQ(rows.entry(0).Status, RunStatus::Retrying);
    EXPECT_EQ(QueueModel::field(rows.entry(0), QueueModel::StatusColumn), QStringLiteral("Retrying in 20 s (2 of 3)"));
    EXPECT_EQ(queue.workingRow(), -1);
    ASSERT_EQ(dispatch(), 1);
    EXPECT_EQ(queue.workingRow(), 1); // found below the row that waits
    queue.setOutcome(1, RunStatus::Finished);

    now += 15500;
    queue.refreshRetryTexts();
    // At 16500 there are 4500 ms left, shown rounded up to 5 s.
    EXPECT_EQ(QueueModel::field(rows.entry(0), QueueModel::StatusColumn), QStringLiteral("Retrying in 5 s (2 of 3)"));
    ASSERT_EQ(dispatch(), 2); // still waiting: the next row goes first
    queue.setOutcome(2, RunStatus::Finished);
    EXPECT_EQ(dispatch(), -1);

    // 16500 + 4500 is exactly 21000, and a row is ready at that very millisecond.
    now += 4500;
    ASSERT_EQ(dispatch(), 0);
    EXPECT_EQ(rows.entry(0).Status, RunStatus::Working);
    EXPECT_EQ(QueueModel::field(rows.entry(0), QueueModel::StatusColumn), runStatusWord(RunStatus::Working));
    EXPECT_EQ(rows.entry(0).Attempt, 2);
}

TEST_F(RetryQueueFixture, FailedRowsTellWhyAndWhatWasWrittenInTheirTooltip)
{
    // The leading "!" is part of the stored output setting but not of the path, so the tooltip
    // leaves it out.
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, QStringLiteral("!/tmp/out.txt"));
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, QStringLiteral("/tmp/other.txt"));
    QueueEntry written = rows.entry(0);
    written.Status = RunStatus::Failed;
    written.Attempt = 3;
    written.Reason = QStringLiteral("The service answered with an error: overloaded");
    written.OutputWritten = true;
    rows.setEntry(0, written);
    QueueEntry none = rows.entry(1);
    // Attempt keeps its default here, so the tooltip says "Failed" without a count.
    none.Status = RunStatus::Failed;
    none.Reason = QStringLiteral("Connection refused");
    rows.setEntry(1, none);

    const QString tip = rows.data(rows.index(0, QueueModel::StatusColumn), Qt::ToolTipRole).toString();
    EXPECT_EQ(tip, QStringLiteral("Failed after 3 attempts: The service answered with an error: overloaded\n"
                                  "Written to /tmp/out.txt"));
    const QString other = rows.data(rows.index(1, QueueModel::ModelColumn), Qt::ToolTipRole).toString();
    EXPECT_EQ(other, QStringLiteral("m\nFailed: Connection refused\nNo output file was written"));
    EXPECT_EQ(queue.failedCount(), 2);
}

} // namespace

namespace {

TEST_F(RetryQueueFixture, ARowRemovedWhileItWaitsForItsNextAttemptEndsItsRunAsAbandoned)
{
    QueueRunner runner(queue, nullptr, nullptr, folder.dataFolder(), {});
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, QStringLiteral("/o/x.txt"), QStringLiteral("task"),
                        QStringLiteral("News"));
    ASSERT_EQ(dispatch(), 0);
    queue.scheduleRetry(0, 20000, QStringLiteral("busy"));
    QueueEntry waiting = rows.entry(0);
    RunRecord noted;
    noted.model = QStringLiteral("m");
    waiting.Journal = RunJournal::begin(folder.dataFolder(), noted); // as the attempt left it
    rows.setEntry(0, waiting);

    rows.removeEntry(0);
    const QList<QByteArray> lines = testsupport::readFile(folder.file(QStringLiteral("runs.jsonl"))).split('\n');
    ASSERT_EQ(lines.size(), 2); // one line and the end of it
    const QJsonObject line = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(line.value(QStringLiteral("status")).toString(), QStringLiteral("Abandoned"));
    EXPECT_EQ(line.value(QStringLiteral("task")).toString(), QStringLiteral("News"));
    EXPECT_EQ(line.value(QStringLiteral("attempt")).toInt(), 2);
    EXPECT_TRUE(line.value(QStringLiteral("output")).isNull());
    EXPECT_EQ(line.value(QStringLiteral("error")).toString(),
              QStringLiteral("Removed from the list while it waited for its next attempt"));
    EXPECT_TRUE(QDir(folder.file(QStringLiteral("running"))).entryList(QDir::Files).isEmpty());
}

} // namespace
