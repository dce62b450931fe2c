#include "config/modelstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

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
        int started = -1;
        queue.dispatch(
            models, [&](int, const QString &name) { missing ? missing->append(name) : void(); },
            [&](int row, const TModelConfig &) { started = row; });
        return started;
    }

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
    queue.setOutcome(0, QueueStatus::Finished);
    EXPECT_EQ(rows.entry(0).ImageName, QueueImage::Check);
    EXPECT_EQ(queue.workingRow(), -1);

    QStringList missing;
    EXPECT_EQ(dispatch(&missing), 2);
    EXPECT_EQ(missing, QStringList{QStringLiteral("M")});
    EXPECT_EQ(rows.entry(1).Status, QueueStatus::Failed);
    queue.failWorkingRows();
    EXPECT_EQ(rows.entry(2).ImageName, QueueImage::Exclamation);
    EXPECT_EQ(dispatch(), -1);
}

TEST_F(QueueFixture, RowsAreFoundByIdAfterRowsAboveThemWereRemoved)
{
    for (int i = 0; i < 5; ++i) {
        queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});
    }
    queue.setOutcome(0, QueueStatus::Finished);
    queue.setOutcome(1, QueueStatus::Failed);
    EXPECT_EQ(dispatch(), 2);
    rows.removeEntry(0);
    rows.removeEntry(0);
    EXPECT_EQ(queue.findRow(QStringLiteral("3")), 0);
    EXPECT_EQ(queue.workingRow(), 0);
    EXPECT_EQ(queue.findRow(QStringLiteral("5")), 2);
    for (const char *absent : {"1", "6", "03", "", "x"}) {
        EXPECT_EQ(queue.findRow(QString::fromLatin1(absent)), -1) << absent;
    }
    // IDs are never reused.
    queue.AddQueueEntry(QStringLiteral("m"), {}, {}, {});
    EXPECT_EQ(rows.entry(3).ID, QStringLiteral("6"));
}

} // namespace
