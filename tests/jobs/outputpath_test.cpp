// Output paths with placeholders, "~/" and their marks, answers appended to text files and to pages
// made by the program (also from several threads at once), prompt variables, and what is remembered
// of a task's runs.
#include "base/error.h"
#include "jobs/appendoutput.h"
#include "jobs/outputpath.h"
#include "jobs/promptvariables.h"
#include "jobs/taskstate.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <thread>
#include <vector>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// Saturday, 7 March 2026, 18:05.
const QDateTime When(QDate(2026, 3, 7), QTime(18, 5, 42));

} // namespace

// expandPlaceholders works on the path as plain text and opens no file. Names are matched exactly
// as typed, so "{Date}" stays, and so does "{date.txt", which is never closed. With doubled braces
// the inner pair is the placeholder: "{{date}}" becomes "{2026-03-07}" with the outer pair left
// over.
TEST(OutputPath, PlaceholdersAreFilledAndUnknownBracesStay)
{
    // The slash in the task name is deliberate: written into a path as it is, it would add a
    // folder level. It comes out as a hyphen, "Daily-report". The 42 seconds of When appear in
    // none of the results.
    const PathValues values{When, QStringLiteral("Daily/report"), QStringLiteral("Local")};
    const struct
    {
        const char *typed;
        const char *expanded;
    } cases[] = {
        {"/out/{date}.txt", "/out/2026-03-07.txt"},
        {"/out/{time}.txt", "/out/18-05.txt"},
        {"/out/{datetime}.md", "/out/2026-03-07_18-05.md"},
        {"/out/{weekday}/{task}-{model}.html", "/out/Saturday/Daily-report-Local.html"},
        {"/out/{Date} {unknown} {date.txt", "/out/{Date} {unknown} {date.txt"},
        {"/out/{{date}}.txt", "/out/{2026-03-07}.txt"},
        {"/out/plain.txt", "/out/plain.txt"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(expandPlaceholders(QString::fromUtf8(c.typed), values), QString::fromUtf8(c.expanded)) << c.typed;
    }
    // A name cannot lead out of the folder it is written in.
    EXPECT_EQ(expandPlaceholders(QStringLiteral("/out/{task}.txt"), {When, QStringLiteral(".."), {}}),
              QStringLiteral("/out/__.txt"));
}

// The mark is the first character of the typed path, and splitOutputMode takes it off, so
// "+/o/a.txt" yields Append with the path "/o/a.txt". Without a mark the mode is NewFile.
TEST(OutputPath, MarksAndTheHomeFolder)
{
    EXPECT_EQ(splitOutputMode(QStringLiteral("!/o/a.txt")).mode, OutputMode::Overwrite);
    EXPECT_EQ(splitOutputMode(QStringLiteral("+/o/a.txt")).mode, OutputMode::Append);
    EXPECT_EQ(splitOutputMode(QStringLiteral("+/o/a.txt")).path, QStringLiteral("/o/a.txt"));
    // A file whose name begins with "+" is still reachable.
    EXPECT_EQ(splitOutputMode(QStringLiteral("./+a.txt")).mode, OutputMode::NewFile);
    // This is the way back from splitOutputMode: joining the mode and the bare path gives the
    // typed form again, mark first.
    EXPECT_EQ(withOutputMode(OutputMode::Append, QStringLiteral("/o/a.txt")), QStringLiteral("+/o/a.txt"));

    TempFolder home;
    // HOME belongs to the whole process, so the old value is kept and put back after the last
    // check. The checks between are EXPECT and not ASSERT, because a failing ASSERT would leave
    // the test before the value is restored.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    // Braces pass through expandHome untouched, so the home folder and the placeholders can be
    // filled in by separate steps.
    EXPECT_EQ(expandHome(QStringLiteral("~/notes/{date}.txt")), home.path() + QStringLiteral("/notes/{date}.txt"));
    // Just a leading "~/" stands for the home folder. A tilde further inside the path, or one
    // followed by a user name as in the next check, is an ordinary character.
    EXPECT_EQ(expandHome(QStringLiteral("/a/~/b")), QStringLiteral("/a/~/b"));
    EXPECT_EQ(expandHome(QStringLiteral("~user/b")), QStringLiteral("~user/b"));
    qputenv("HOME", oldHome);
}

// Both files are appended to in turn with the same values, so one loop shows the two forms of a
// section: a dashed heading line in the text file and an h2 inside a section element in the page.
// The path's extension decides which form is written.
TEST(AppendOutput, ThreeAnswersMakeThreeSectionsOfATextFileOrAPage)
{
    TempFolder folder;
    const QString text = folder.file(QStringLiteral("logs/log.txt"));
    const QString page = folder.file(QStringLiteral("logs/log.html"));
    // Counting from 1 moves each answer one day past When, so the three headings read 8, 9 and 10
    // March. Different dates and numbers let the order of the sections be checked as well as their
    // count.
    for (int i = 1; i <= 3; ++i) {
        const PathValues values{When.addDays(i), QStringLiteral("Daily"), QStringLiteral("Local")};
        appendOutputFile(text, QStringLiteral("answer %1\nsecond line").arg(i), values);
        appendOutputFile(page, QStringLiteral("# Answer %1").arg(i), values);
    }
    // A text section is the heading, the answer with its breaks turned into CR LF, and one blank
    // line to set it apart from the next. The whole file is compared, so a missing or doubled
    // break between sections fails here.
    EXPECT_EQ(readFile(text), "----- 2026-03-08 18:05 | Daily | Local -----\r\nanswer 1\r\nsecond line\r\n\r\n"
                              "----- 2026-03-09 18:05 | Daily | Local -----\r\nanswer 2\r\nsecond line\r\n\r\n"
                              "----- 2026-03-10 18:05 | Daily | Local -----\r\nanswer 3\r\nsecond line\r\n\r\n");
    const QByteArray html = readFile(page);
    EXPECT_TRUE(html.startsWith("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"));
    EXPECT_EQ(html.count("<title>log</title>"), 1);
    // Three sections but a single title and a single closing body tag mean that later answers go
    // inside the existing page, ahead of its closing tags, and not after them as a second
    // document.
    EXPECT_EQ(html.count("<section>"), 3);
    EXPECT_EQ(html.count("</body>"), 1);
    EXPECT_TRUE(html.endsWith("</section>\r\n</body>\r\n</html>\r\n"));
    const qsizetype first = html.indexOf("<h2>2026-03-08 18:05 | Daily | Local</h2>\r\n<h1>Answer 1</h1>");
    const qsizetype third = html.indexOf("<h2>2026-03-10 18:05 | Daily | Local</h2>\r\n<h1>Answer 3</h1>");
    // indexOf gives -1 for text that is not found, so this also proves that the first section
    // exists. A missing third section would likewise fail the next check, since -1 is not greater
    // than first.
    EXPECT_GT(first, 0);
    EXPECT_GT(third, first);
}

// A refused append must be all or nothing: it throws AppError and the file keeps its bytes, with
// no half-written section in it.
TEST(AppendOutput, APageNotMadeByTheProgramIsLeftAsItWas)
{
    TempFolder folder;
    const QString page = folder.file(QStringLiteral("theirs.html"));
    // This is valid HTML, yet it ends in a comment after the closing html tag and uses bare LF,
    // whereas a page of the program ends with its closing body and html tags, each followed by CR
    // LF.
    const QByteArray theirs = "<html><body><p>mine</p></body></html>\n<!-- trailer -->\n";
    writeFile(page, theirs);
    EXPECT_THROW(appendOutputFile(page, QStringLiteral("x"), {When, {}, QStringLiteral("Local")}), AppError);
    EXPECT_EQ(readFile(page), theirs);
    // A path that names no folder is refused with the same error type, here for a text file.
    EXPECT_THROW(appendOutputFile(QStringLiteral("nofolder.txt"), QStringLiteral("x"), {When, {}, {}}), AppError);
}

// Four threads append ten answers each to one text file and one page. The text file shows whether
// answers stay in one piece, the page whether an append overwrites another thread's section.
TEST(AppendOutput, AppendsAtTheSameMomentNeverInterleaveNorGetLost)
{
    TempFolder folder;
    const QString text = folder.file(QStringLiteral("shared.txt"));
    const QString page = folder.file(QStringLiteral("shared.html"));
    constexpr int Threads = 4, Each = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop changes it while the threads already run. The
        // paths are captured by reference, which holds because they outlive the join below.
        writers.emplace_back([&, t] {
            // Long answers, so that a write split by the kernel would show.
            const QString answer(200000, QChar(u'a' + t));
            const QString shorter(5000, QChar(u'a' + t));
            for (int i = 0; i < Each; ++i) {
                appendOutputFile(text, answer, {When, QStringLiteral("T%1").arg(t), QStringLiteral("m")});
                appendOutputFile(page, shorter, {When, QStringLiteral("T%1").arg(t), QStringLiteral("m")});
            }
        });
    }
    // The files may be read only after every writer has finished. Destroying a std::thread that is
    // still joinable would also end the process.
    for (std::thread &writer : writers) {
        writer.join();
    }
    // The answers consist of the letters a to d, so hyphens occur in headings alone. Splitting
    // there cuts a heading into short pieces and leaves each answer as one block: the CR LF that
    // ends the heading, 200000 letters, then the closing breaks.
    const QList<QByteArray> blocks = readFile(text).split('-');
    int whole = 0;
    for (const QByteArray &block : blocks) {
        const qsizetype start = block.indexOf("\r\n");
        if (block.contains(" | m ")) {
            continue; // the heading's own part
        }
        // This passes over the empty pieces between neighbouring hyphens and the pieces of the
        // date, such as "03".
        if (start < 0 || block.size() < 200000) {
            continue;
        }
        const QByteArray body = block.mid(start + 2, 200000);
        // Every byte must equal the first one. A piece of another thread's answer in the middle
        // would bring in a different letter and lower the count.
        EXPECT_EQ(body.count(body.at(0)), 200000);
        ++whole;
    }
    // All 4 * 10 = 40 answers must be found whole. The loop skips short blocks silently, so an
    // answer that was cut or lost shows up here.
    EXPECT_EQ(whole, Threads * Each);
    EXPECT_EQ(readFile(page).count("<section>"), Threads * Each);
}

TEST(PromptVariables, AreReplacedWhenTheRunStartsAndUnknownNamesStay)
{
    int reads = 0;
    // The fourth member is a function, so the previous answer can be fetched on demand. Its text
    // contains "{{date}}" to show that inserted text is not searched for variables again.
    const PromptValues values{When, QStringLiteral("Daily"), QStringLiteral("Local"), [&] {
                                  ++reads;
                                  return QStringLiteral("yesterday said {{date}}");
                              }};
    // Dates in prompts are written for reading, "2026-03-07 18:05", where paths use
    // "2026-03-07_18-05". Single braces and names with blanks inside the braces are left alone, so
    // "{date}" works in a path but not in a prompt.
    const struct
    {
        const char *typed;
        const char *expanded;
    } cases[] = {
        {"Today is {{weekday}}, {{date}} at {{time}}.", "Today is Saturday, 2026-03-07 at 18:05."},
        {"{{datetime}} {{task}} {{model}}", "2026-03-07 18:05 Daily Local"},
        {"Compare with: {{last_answer}}", "Compare with: yesterday said {{date}}"},
        {"{{unknown}} {{ date }} {date} {{date", "{{unknown}} {{ date }} {date} {{date"},
        {"no variables", "no variables"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(expandPromptVariables(QString::fromUtf8(c.typed), values), QString::fromUtf8(c.expanded));
    }
    // Five prompts were expanded and just one of them names last_answer, hence exactly one call.
    EXPECT_EQ(reads, 1); // the previous answer is read only when asked for
}

TEST(TaskState, KeepsEachTasksHashAndLastAnswerAcrossUpdates)
{
    TempFolder folder;
    // A task with no stored state reads as an empty one and not as an error, so a first run needs
    // no special case.
    EXPECT_EQ(readTaskState(folder.dataFolder(), QStringLiteral("A")).sourceHash, QString());
    updateTaskState(folder.dataFolder(), QStringLiteral("A"), {sourceHash(QStringLiteral("page")), QStringLiteral("/o/a.txt")});
    updateTaskState(folder.dataFolder(), QStringLiteral("B"), {{}, QStringLiteral("/o/b.txt")});
    // An empty hash in an update means "keep the stored one": the file name changes to "a (2).txt"
    // while the hash written two updates earlier survives. Task B was stored in between, and its
    // entry must stay as it was.
    updateTaskState(folder.dataFolder(), QStringLiteral("A"), {{}, QStringLiteral("/o/a (2).txt")});
    const TaskState a = readTaskState(folder.dataFolder(), QStringLiteral("A"));
    EXPECT_EQ(a.sourceHash, sourceHash(QStringLiteral("page")));
    // One trailing blank is enough to change the hash, so the text is hashed without trimming.
    EXPECT_NE(a.sourceHash, sourceHash(QStringLiteral("page ")));
    EXPECT_EQ(a.lastAnswerFile, QStringLiteral("/o/a (2).txt"));
    EXPECT_EQ(readTaskState(folder.dataFolder(), QStringLiteral("B")).lastAnswerFile, QStringLiteral("/o/b.txt"));
}
