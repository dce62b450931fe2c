// The answer history's store: its bounds, its search words and the previous answer it finds, and the
// settings that bound it.
#include "config/historystore.h"
#include "config/settings.h"
#include "config/textdiff.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QFileInfo>

namespace {

using testsupport::TempFolder;

// Builds a finished entry. The default start is evaluated anew at each call, and the prompt
// repeats the task's name, so the word "prompt" is found in each entry made here.
HistoryEntry entryOf(const QString &task, const QString &answer, const QDateTime &start = QDateTime::currentDateTime())
{
    HistoryEntry entry;
    entry.start = start;
    entry.origin = QStringLiteral("task");
    entry.task = task;
    entry.model = QStringLiteral("Local");
    entry.status = QStringLiteral("Finished");
    entry.prompt = QStringLiteral("prompt of ") + task;
    entry.answer = answer;
    return entry;
}

TEST(HistoryStore, Bounds_DropTheOldestRowsFirst)
{
    TempFolder folder;
    HistoryStore store(folder.dataFolder());
    HistoryLimits size;
    size.maxMB = 1;
    // Forty answers of 100 KiB come to about 3.9 MiB of letters, well over the 1 MB limit, so rows
    // have to go. The number appended to each keeps the answers different.
    const QString big(100 * 1024, QLatin1Char('a'));
    qint64 last = 0;
    for (int i = 0; i < 40; ++i) {
        last = store.record(entryOf(QStringLiteral("Big"), big + QString::number(i)), size);
    }
    const QList<HistoryEntry> kept = store.find({});
    // The limit may not empty the store, and first() needs at least one row. An empty filter asks
    // for all rows, and the newest comes first.
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_LT(kept.size(), 40);
    EXPECT_EQ(kept.first().id, last) << "the newest stays";
    // The file may exceed the limit of 1 MB, but it must stay below 3 MiB, less than the answers
    // amount to as plain letters. Dropping rows therefore has to show in the file's size.
    EXPECT_LT(QFileInfo(HistoryStore::fileName(folder.dataFolder())).size(), 3 * 1024 * 1024);

    HistoryLimits days;
    days.days = 2;
    // Bounds are applied by record(), with the limits given to that call. This entry is three days
    // old but is recorded without a day limit, so it stays until the next record() brings a limit
    // of two days.
    store.record(entryOf(QStringLiteral("Old"), QStringLiteral("old"), QDateTime::currentDateTime().addDays(-3)), {});
    EXPECT_EQ(store.find({QStringLiteral("Old")}).size(), 1);
    store.record(entryOf(QStringLiteral("New"), QStringLiteral("new")), days);
    EXPECT_TRUE(store.find({QStringLiteral("Old")}).isEmpty());
    EXPECT_EQ(store.find({QStringLiteral("New")}).size(), 1);
}

TEST(HistoryStore, Search_FindsWordBeginningsOfPromptsAndAnswers)
{
    TempFolder folder;
    HistoryStore store(folder.dataFolder());
    store.record(entryOf(QStringLiteral("One"), QStringLiteral("Le café est ouvert; see https://example.org/x")), {});
    store.record(entryOf(QStringLiteral("Two"), QStringLiteral("NEAR the (river) AND OR NOT")), {});
    // The expected tasks are in the order find() returns them, newest first: Two was recorded
    // after One. Quotes, brackets and stars typed by the user must neither break the search nor
    // act as its syntax.
    const struct
    {
        const char *search;
        QStringList tasks;
    } cases[] = {
        {"cafe", {QStringLiteral("One")}},      // diacritics do not count
        {"CAF ouv", {QStringLiteral("One")}},   // every word, each a word's beginning
        {"prompt", {QStringLiteral("Two"), QStringLiteral("One")}},
        {"example.org", {QStringLiteral("One")}},
        {"river)", {QStringLiteral("Two")}},
        {"NOT", {QStringLiteral("Two")}},       // a word, not an operator
        {"\"AND", {QStringLiteral("Two")}},
        {"*", {QStringLiteral("Two"), QStringLiteral("One")}}, // no word at all: no search
        {"missing", {}},
    };
    for (const auto &search : cases) {
        HistoryFilter filter;
        filter.search = QString::fromUtf8(search.search);
        QStringList tasks;
        for (const HistoryEntry &entry : store.find(filter)) {
            tasks << entry.task;
        }
        // Comparing the lists checks the order as well as which entries were found.
        EXPECT_EQ(tasks, search.tasks) << search.search;
    }
}

TEST(HistoryStore, PreviousAnswer_IsTheSameTasksLastFinishedAnswer)
{
    TempFolder folder;
    HistoryStore store(folder.dataFolder());
    store.record(entryOf(QStringLiteral("A"), QStringLiteral("first")), {});
    store.record(entryOf(QStringLiteral("B"), QStringLiteral("other task")), {});
    // This failed run lies between the two finished answers of A, so looking back from "second"
    // has to pass over it, and over the row of B, to reach "first".
    HistoryEntry failed = entryOf(QStringLiteral("A"), QStringLiteral("error body"));
    failed.status = QStringLiteral("Failed");
    store.record(failed, {});
    const qint64 id = store.record(entryOf(QStringLiteral("A"), QStringLiteral("second")), {});
    // The entry is read back by the id that record() returned, so previousAnswer() starts from the
    // row as stored.
    const std::optional<HistoryEntry> latest = store.entry(id);
    ASSERT_TRUE(latest);
    const std::optional<HistoryEntry> previous = store.previousAnswer(*latest);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->answer, QStringLiteral("first"));
    EXPECT_EQ(store.lastAnswer(QStringLiteral("A")), QStringLiteral("second"));
    // Nothing finished lies before the first answer, so the result is empty. A step further back
    // would otherwise show the failed run or another task.
    EXPECT_FALSE(store.previousAnswer(*previous));
    // Three rows of A still give its name once.
    EXPECT_EQ(store.tasks(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(HistorySettings, BoundsReadFromSettingsIni)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("settings.ini"));
    // Missing keys, a negative number of days and a size that is no number all give 0, and
    // KeepHistory counts as on when absent. The switch is read in capitals or small letters.
    const struct
    {
        const char *file;
        bool keepText;
        int days;
        int maxMB;
    } cases[] = {
        {"[Settings]\r\n", true, 0, 0},
        {"[Settings]\r\nKeepHistory=OFF\r\nHistoryDays=30\r\nHistoryMaxMB=200\r\n", false, 30, 200},
        {"[Settings]\r\nKeepHistory=on\r\nHistoryDays=-3\r\nHistoryMaxMB=lots\r\n", true, 0, 0},
    };
    for (const auto &c : cases) {
        testsupport::writeFile(path, c.file);
        // The file is rewritten for each case, so a new Settings object is made to read it afresh.
        const HistoryLimits limits = Settings(path).historyLimits();
        EXPECT_EQ(limits.keepText, c.keepText) << c.file;
        EXPECT_EQ(limits.days, c.days) << c.file;
        EXPECT_EQ(limits.maxMB, c.maxMB) << c.file;
    }
}

TEST(TextDiff, UnifiedAndWordDiffs)
{
    // Line ends are not content: CRLF against LF, and a last line with or without its end, still
    // give the two lines a and b on both sides, hence an empty diff.
    EXPECT_EQ(unifiedDiff(QStringLiteral("a\r\nb\r\n"), QStringLiteral("a\nb"), QStringLiteral("x"), QStringLiteral("y")),
              QString());
    EXPECT_EQ(unifiedDiff(QStringLiteral("a\nb\nc\n"), QStringLiteral("a\nB\nc\n"), QStringLiteral("x"), QStringLiteral("y")),
              QStringLiteral("--- x\n+++ y\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"));
    // The changed word gives its removal first and then its addition, between the common pieces.
    // The blanks belong to those: "the " keeps its last one and " fox" its first.
    const QList<DiffPiece> pieces = wordDiff(QStringLiteral("the red fox"), QStringLiteral("the blue fox"));
    // The count must hold before at() is used, since an index out of range stops the program.
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(pieces.at(0).text, QStringLiteral("the "));
    EXPECT_EQ(pieces.at(1).kind, DiffPiece::Removed);
    EXPECT_EQ(pieces.at(1).text, QStringLiteral("red"));
    EXPECT_EQ(pieces.at(2).kind, DiffPiece::Added);
    EXPECT_EQ(pieces.at(2).text, QStringLiteral("blue"));
    EXPECT_EQ(pieces.at(3).text, QStringLiteral(" fox"));
}

} // namespace
