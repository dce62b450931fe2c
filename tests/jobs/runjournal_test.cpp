// The journal of runs in progress as the next start finds it after the program died at the worst
// moments: while appending the run's own line, and after reserving the output name but before the
// answer was in it; and runs.jsonl lines that always start on a line of their own.
#include "jobs/runjournal.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The same record is given to begin and note and is the base of the finished line, so the fields a
// test finds in runs.jsonl differ only where that test or the recovery changed them.
RunRecord someRun()
{
    RunRecord record;
    record.start = QDateTime(QDate(2026, 5, 1), QTime(7, 30));
    record.origin = RunOrigin::Task;
    record.task = QStringLiteral("News");
    record.model = QStringLiteral("Local");
    // No test writes this path. What recovery records as the output comes from the note: null when
    // nothing was written, the written file's path otherwise.
    record.output = QStringLiteral("/nowhere/news.txt");
    return record;
}

// The entry as a program that is gone left it: the same file with a process that no longer runs.
void orphan(const QString &entry)
{
    QByteArray bytes = readFile(entry);
    // Only the first line, which names the process, is replaced; everything from its line break on
    // is kept. Linux gives out no process number as high as 999999999, so no live process can
    // match it. Without this step the entry would still name the test's own running process.
    writeFile(entry, "999999999:1" + bytes.mid(bytes.indexOf('\n')));
}

QList<QJsonObject> lines(const QString &runsFile)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : readFile(runsFile).split('\n')) {
        if (!line.isEmpty()) {
            objects.append(QJsonDocument::fromJson(line).object());
            // Text that does not parse gives an empty object, which is reported here and still
            // counted in the list. EXPECT is needed because the ASSERT macros return without a
            // value and so cannot stand in a function that returns one.
            EXPECT_FALSE(objects.last().isEmpty()) << line.toStdString();
        }
    }
    return objects;
}

// Recovery must tell apart two deaths that leave the same entry: before and after the line reached
// runs.jsonl. It counts only the runs it records itself, so it returns 0 when the line is already
// there and 1 when it has to add it.
TEST(RunJournal, RunThatDiedAppendingItsLine_IsRecordedOnceWhetherOrNotTheLineMadeIt)
{
    for (const bool lineMadeIt : {true, false}) {
        const testsupport::TempFolder data;
        const QString runs = data.file(QStringLiteral("runs.jsonl"));
        const QString entry = RunJournal::begin(data.dataFolder(), someRun());
        ASSERT_FALSE(entry.isEmpty());
        RunRecord finished = someRun();
        // Sets the finished line apart from the record given to begin. In the round where
        // runs.jsonl is empty, 1234 can only come from the line that recordLine kept in the entry.
        finished.elapsedMs = 1234;
        const QByteArray line = runRecordLine(finished);
        // runs.jsonl refuses the line, so the entry stays as it is while a line is being appended.
        ASSERT_TRUE(QDir().mkpath(runs));
        QString error;
        // A folder stands under the name runs.jsonl, so the append fails after the entry has taken
        // the line. That is the state of a program that died between the two steps.
        EXPECT_FALSE(RunJournal::recordLine(data.dataFolder(), entry, line, std::nullopt, &error));
        ASSERT_TRUE(QDir(runs).removeRecursively());
        // Sets up the two outcomes by hand: the whole line arrived, or the file is there but
        // empty.
        writeFile(runs, lineMadeIt ? line : QByteArray());
        orphan(entry);

        EXPECT_EQ(RunJournal::recoverInterrupted(data.dataFolder()), lineMadeIt ? 0 : 1) << lineMadeIt;
        const QList<QJsonObject> recorded = lines(runs);
        ASSERT_EQ(recorded.size(), 1) << lineMadeIt;
        EXPECT_EQ(recorded[0].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
        EXPECT_EQ(recorded[0].value(QStringLiteral("elapsedMs")).toInteger(), 1234);
        // The entry must go in both rounds, or the next start would take up the same run again.
        EXPECT_FALSE(QFile::exists(entry));
    }
}

TEST(RunJournal, RunThatDiedBeforeItsAnswerWasInItsReservedName_LeavesNeitherTheNameNorTheTemporary)
{
    const testsupport::TempFolder data;
    const QString reserved = data.file(QStringLiteral("k36.txt"));
    const QString temporary = reserved + QStringLiteral(".MuP3qm");
    // Begins like the temporary, with the reserved name and a dot, but does not end in six
    // characters as .MuP3qm does. Removing everything with that beginning would delete it.
    const QString neighbour = data.file(QStringLiteral("k36.txt.keep"));
    // A reserved name is an empty file that holds the place until the answer is complete.
    writeFile(reserved, {});
    writeFile(temporary, QByteArray(4096, 'a'));
    writeFile(neighbour, "not the run's");
    const QString entry = RunJournal::begin(data.dataFolder(), someRun());
    RunJournal::OutputNote note;
    // The note gives only the reserved name. The temporary's random ending is not in it, so
    // recovery has to find that file by looking beside the name.
    note.reserved = reserved;
    RunJournal::note(entry, someRun(), note);
    orphan(entry);

    EXPECT_EQ(RunJournal::recoverInterrupted(data.dataFolder()), 1);
    EXPECT_FALSE(QFile::exists(reserved));
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_TRUE(QFile::exists(neighbour));
    const QList<QJsonObject> recorded = lines(data.file(QStringLiteral("runs.jsonl")));
    ASSERT_EQ(recorded.size(), 1);
    // No finished line was kept in this entry, so the run is recorded as Interrupted, unlike the
    // Finished one above.
    EXPECT_EQ(recorded[0].value(QStringLiteral("status")).toString(), QStringLiteral("Interrupted"));
    EXPECT_TRUE(recorded[0].value(QStringLiteral("output")).isNull());
}

TEST(RunJournal, RunThatDiedReplacingItsOutput_KeepsTheOldFileAndNamesTheUnfinishedCopy)
{
    const testsupport::TempFolder data;
    const QString output = data.file(QStringLiteral("daily.txt"));
    const QString temporary = output + QStringLiteral(".Ab12Cd");
    writeFile(output, "yesterday\r\n");
    writeFile(temporary, "half of to");
    const QString entry = RunJournal::begin(data.dataFolder(), someRun());
    RunJournal::OutputNote note;
    // Marks a file that existed before the run. An interrupted run may delete a name it reserved,
    // but never one it was about to replace.
    note.replacing = output;
    RunJournal::note(entry, someRun(), note);
    orphan(entry);

    EXPECT_EQ(RunJournal::recoverInterrupted(data.dataFolder()), 1);
    EXPECT_EQ(readFile(output), "yesterday\r\n");
    EXPECT_TRUE(QFile::exists(temporary)); // another run may be writing it: named, not removed
    const QList<QJsonObject> recorded = lines(data.file(QStringLiteral("runs.jsonl")));
    ASSERT_EQ(recorded.size(), 1);
    // Yesterday's file is still there but is not this run's answer, so it is not recorded as its
    // output.
    EXPECT_TRUE(recorded[0].value(QStringLiteral("output")).isNull());
    EXPECT_EQ(recorded[0].value(QStringLiteral("error")).toString(),
              QStringLiteral("The program running it ended before the run did; an unfinished copy of its output may "
                             "be in ") +
                  temporary);
}

TEST(RunJournal, RunThatDiedAfterWritingItsOutput_NamesItAndKeepsIt)
{
    const testsupport::TempFolder data;
    const QString output = data.file(QStringLiteral("k36.txt"));
    writeFile(output, "the whole answer\r\n");
    const QString entry = RunJournal::begin(data.dataFolder(), someRun());
    RunJournal::OutputNote note;
    // Set once the answer is whole in its place. The run still counts as interrupted, but its file
    // is kept and named.
    note.written = output;
    RunJournal::note(entry, someRun(), note);
    orphan(entry);

    EXPECT_EQ(RunJournal::recoverInterrupted(data.dataFolder()), 1);
    EXPECT_EQ(readFile(output), "the whole answer\r\n");
    const QList<QJsonObject> recorded = lines(data.file(QStringLiteral("runs.jsonl")));
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0].value(QStringLiteral("output")).toString(), output);
}

TEST(RunsJsonl, RecordAfterALineCutShortStartsOnALineOfItsOwn)
{
    const testsupport::TempFolder data;
    const QString runs = data.file(QStringLiteral("runs.jsonl"));
    // A whole line followed by one that breaks off inside a string and has no line break.
    // Appending straight after it would join the new record to the broken one and lose both.
    writeFile(runs, runRecordLine(someRun()) + R"({"start":"2026-05-01T07:31:00+00:00","origin":"ta)");
    QString error;
    ASSERT_TRUE(appendRunRecord(data.dataFolder(), someRun(), &error)) << error.toStdString();
    const QList<QByteArray> written = readFile(runs).split('\n');
    ASSERT_EQ(written.size(), 4); // two whole lines, the cut one, and nothing after the last line break
    // The split took the line break away, so it is put back before comparing with runRecordLine,
    // whose result ends in one.
    EXPECT_EQ(written[2] + '\n', runRecordLine(someRun()));
    EXPECT_TRUE(written[3].isEmpty());
}

} // namespace
