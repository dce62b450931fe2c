// The rows kept for the next start: two windows' rows add up, only one start gets them, and a file
// that is not a list is kept aside rather than lost.
#include "queue/waitingrows.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace {

using testsupport::TempFolder;

QueueEntry row(const QString &prompt, RunStatus status = RunStatus::Waiting)
{
    QueueEntry entry;
    entry.Status = status;
    entry.Model = QStringLiteral("Local");
    entry.Prompt = prompt;
    entry.OutputFile = QStringLiteral("!/out/a.txt");
    entry.Origin = QStringLiteral("task");
    entry.TaskName = QStringLiteral("Digest");
    entry.System = QStringLiteral("Be \"brief\".\r\nPlease.");
    entry.OnlyWhenChanged = true;
    entry.Fallback = {QStringLiteral("Other")};
    return entry;
}

TEST(WaitingRows, RowsOfTwoWindowsAddUpAndOnlyOneStartTakesThem)
{
    TempFolder folder;
    const QString data = folder.path() + QLatin1Char('/');
    keepWaitingRows(data, {row(QStringLiteral("a")), row(QStringLiteral("done"), RunStatus::Finished),
                           row(QStringLiteral("b"), RunStatus::Retrying)});
    keepWaitingRows(data, {row(QStringLiteral("c"))});
    keepWaitingRows(data, {row(QStringLiteral("failed"), RunStatus::Failed)}); // nothing to keep

    const QList<QueueEntry> taken = takeWaitingRows(data);
    ASSERT_EQ(taken.size(), 3);
    EXPECT_EQ(taken.at(0).Prompt, QStringLiteral("a"));
    EXPECT_EQ(taken.at(1).Prompt, QStringLiteral("b"));
    EXPECT_EQ(taken.at(2).Prompt, QStringLiteral("c"));
    QueueEntry expected = row(QStringLiteral("a"));
    EXPECT_EQ(taken.at(0), expected); // every field that a queued row needs comes back
    EXPECT_TRUE(takeWaitingRows(data).isEmpty());
    EXPECT_FALSE(QFile::exists(data + QLatin1StringView(WaitingRowsFile)));
}

TEST(WaitingRows, AFileThatIsNoListIsKeptAside)
{
    TempFolder folder;
    const QString data = folder.path() + QLatin1Char('/');
    testsupport::writeFile(data + QLatin1StringView(WaitingRowsFile), "{ not a list");
    EXPECT_TRUE(takeWaitingRows(data).isEmpty());
    EXPECT_EQ(testsupport::readFile(data + QStringLiteral("waiting.json.unreadable")), "{ not a list");
}

} // namespace
