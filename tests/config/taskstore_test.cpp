// The task store against real files, and the text form of a task's last start.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLocale>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;
using testsupport::writeFile;

// Runs TaskStore against real files: a test loads or builds a list, changes it in memory, saves
// it, and then checks the bytes or loads them into a second store on the same path. This covers
// the file layout, optional keys, files that can't be used, and saves after another store has
// written in between. Other tests check the file state without loading, the list operations
// without a file, and the text form of the last run. task() gives entries that differ by name
// alone, so the order of a list can be read from its names.
TTaskConfig task(const QString &name)
{
    return TTaskConfig{
        name, QStringLiteral("Ollama"), QStringLiteral("p"), QString(), QStringLiteral("/tmp/o.txt"), 5, QString()};
}

// Joins the names without a separator, so with one-letter names a text such as "ACBD" shows both
// the order and the number of tasks.
QString names(const TaskStore &store)
{
    QString out;
    for (const TTaskConfig &t : store.TaskList()) {
        out += t.Name;
    }
    return out;
}

TEST(TaskStore, NoFile_GivesAnEmptyListAndCreatesNothing)
{
    TempFolder folder;
    TaskStore store(folder.file(QStringLiteral("tasks.json")));
    store.LoadTasks();
    EXPECT_TRUE(store.TaskList().isEmpty());
    // Loading must not create the file, or a missing file could no longer be told from an empty
    // list.
    EXPECT_FALSE(QFile::exists(store.TasksFile()));
}

TEST(TaskStore, NeverRunTask_IsWrittenInTheFileLayout)
{
    TempFolder folder;
    TaskStore store(folder.file(QStringLiteral("tasks.json")));
    store.AddTask(TTaskConfig{QStringLiteral("Daily"), QStringLiteral("Claude"), QStringLiteral("Line 1\r\nLine 2"),
                              QStringLiteral("/img/a b.png"), QStringLiteral("!/out/r.html"), 1440, QString()});
    store.SaveTasks();
    // The line break inside the prompt is written as an escape, so each member stays on one line.
    // "lastRun" is written even when empty, unlike the optional keys, which are absent here.
    EXPECT_EQ(readFile(store.TasksFile()), QByteArray("\xEF\xBB\xBF[\r\n"
                                                      "  {\r\n"
                                                      "    \"name\": \"Daily\",\r\n"
                                                      "    \"model\": \"Claude\",\r\n"
                                                      "    \"prompt\": \"Line 1\\r\\nLine 2\",\r\n"
                                                      "    \"inputImageAudio\": \"/img/a b.png\",\r\n"
                                                      "    \"outputFile\": \"!/out/r.html\",\r\n"
                                                      "    \"minutes\": 1440,\r\n"
                                                      "    \"lastRun\": \"\"\r\n"
                                                      "  }\r\n"
                                                      "]"));
    TaskStore again(store.TasksFile());
    again.LoadTasks();
    EXPECT_EQ(again.TaskList(), store.TaskList());

    store.DeleteTask(0);
    store.SaveTasks();
    // Deleting the last task leaves a file with an empty array, in which the brackets stand on
    // separate lines.
    EXPECT_EQ(readFile(store.TasksFile()), QByteArray("\xEF\xBB\xBF[\r\n]"));
    // This store still holds the task from its first load, so the second load has to replace the
    // list and not add to it.
    again.LoadTasks();
    EXPECT_TRUE(again.TaskList().isEmpty());
}

TEST(TaskStore, ScheduleKeys_AreWrittenOnlyWhenUsedAndSurviveTheRoundTripBothWays)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("tasks.json"));
    // A file of an earlier version, without the keys: read, saved and read again, it stays without them.
    const QByteArray old = "\xEF\xBB\xBF[\r\n"
                           "  {\r\n"
                           "    \"name\": \"Old\",\r\n"
                           "    \"model\": \"Claude\",\r\n"
                           "    \"prompt\": \"p\",\r\n"
                           "    \"inputImageAudio\": \"\",\r\n"
                           "    \"outputFile\": \"/out/r.txt\",\r\n"
                           "    \"minutes\": 30,\r\n"
                           "    \"lastRun\": \"\"\r\n"
                           "  }\r\n"
                           "]";
    writeFile(file, old);
    TaskStore store(file);
    store.LoadTasks();
    ASSERT_EQ(store.TaskList().size(), 1);
    EXPECT_EQ(store.TaskList().at(0).Schedule, QString());
    // Enabled has three states. Without the key it is nullopt, which is neither true nor false,
    // and only that state is left out of the file.
    EXPECT_EQ(store.TaskList().at(0).Enabled, std::nullopt);
    EXPECT_FALSE(store.TaskList().at(0).OnlyWhenChanged);
    EXPECT_EQ(store.TaskList().at(0).System, QString());
    EXPECT_EQ(store.TaskList().at(0).Schema, QString());
    EXPECT_TRUE(store.TaskList().at(0).MoreInputs.isEmpty());
    store.SaveTasks();
    EXPECT_EQ(readFile(file), old);

    // A file with them: every key comes back, and the keys an earlier version knows are read as before.
    TTaskConfig calendar = store.TaskList().at(0);
    calendar.Schedule = QStringLiteral("0 9 * * 1-5");
    // An explicit false has to reach the file. OnlyWhenChanged is a plain flag instead, and its
    // false is the same as a missing key.
    calendar.Enabled = false;
    calendar.OnlyWhenChanged = true;
    // Quotes and line breaks in the text test the escaping: the file must hold them as \" and
    // \r\n.
    calendar.System = QStringLiteral("Answer in \"French\".\r\nBe brief.");
    calendar.Schema = QStringLiteral("@/schemas/weather.json");
    calendar.MoreInputs = {QStringLiteral("/in/second.png"), QStringLiteral("https://example.org/third.jpg")};
    // Starts as a copy, so the members that should be absent for this task are reset one by one
    // below.
    TTaskConfig on = calendar;
    on.Name = QStringLiteral("On");
    // A second form of schedule next to the five-field one. The store has to give back either text
    // unchanged.
    on.Schedule = QStringLiteral("at 07:30 sat,sun");
    on.Enabled = true;
    on.OnlyWhenChanged = false;
    on.System.clear();
    on.Schema = QStringLiteral(R"({"type": "object"})");
    on.MoreInputs.clear();
    store.AddTask(calendar);
    store.AddTask(on);
    store.SaveTasks();
    const QByteArray written = readFile(file);
    // Fixes the order of the optional keys after "lastRun" and the layout of the array, with one
    // element to a line. The closing bracket has no comma because "moreInputs" is the last member
    // of the entry.
    EXPECT_TRUE(written.contains("    \"lastRun\": \"\",\r\n"
                                 "    \"schedule\": \"0 9 * * 1-5\",\r\n"
                                 "    \"enabled\": false,\r\n"
                                 "    \"onlyWhenChanged\": true,\r\n"
                                 "    \"system\": \"Answer in \\\"French\\\".\\r\\nBe brief.\",\r\n"
                                 "    \"schema\": \"@/schemas/weather.json\",\r\n"
                                 "    \"moreInputs\": [\r\n"
                                 "      \"/in/second.png\",\r\n"
                                 "      \"https://example.org/third.jpg\"\r\n"
                                 "    ]\r\n"));
    TaskStore again(file);
    again.LoadTasks();
    EXPECT_EQ(again.TaskList(), store.TaskList());
    // Checks that a written true comes back as a set value and does not fall back to nullopt.
    EXPECT_EQ(again.TaskList().at(2).Enabled, std::optional<bool>(true));
    // Only the seven keys of the first version, read by its rules, still give the same tasks.
    for (const TTaskConfig &t : again.TaskList()) {
        // All three tasks descend from the entry "Old", so they share its 30 minutes and its
        // output file.
        EXPECT_EQ(t.Minutes, 30);
        EXPECT_EQ(t.Destination, QStringLiteral("/out/r.txt"));
    }
}

TEST(TaskStore, ScheduleKeyOfTheWrongKind_MakesTheFileUnusableAndKeepsIt)
{
    // Each text is one member with a value of the wrong JSON type. Null counts as wrong too, and a
    // schema must be given as text, not as an object.
    for (const char *member :
         {R"("enabled": "yes")", R"("onlyWhenChanged": 1)", R"("schedule": [])", R"("system": null)", R"("schema": {})",
          R"("moreInputs": "a.png")", R"("moreInputs": [1])"}) {
        TempFolder folder;
        const QString file = folder.file(QStringLiteral("tasks.json"));
        // The required members are all present and valid, so the member put in at the end is the
        // one thing that can make the load fail.
        const QByteArray text = QByteArray(R"([{"name": "A", "model": "m", "prompt": "p", "inputImageAudio": "",
            "outputFile": "/o", "minutes": 5, "lastRun": "", )") +
                                member + "}]";
        writeFile(file, text);
        TaskStore store(file);
        store.LoadTasks();
        EXPECT_TRUE(store.TaskList().isEmpty()) << member;
        // The load may reject the content but must leave the bytes in place, so the user can still
        // repair the file.
        EXPECT_EQ(readFile(file), text);
    }
}

TEST(TaskStore, AnswerRuleKeys_AreWrittenOnlyWhenUsedAndSurviveTheRoundTripBothWays)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("tasks.json"));
    TaskStore store(file);
    store.AddTask(task(QStringLiteral("Plain")));
    TTaskConfig watch = task(QStringLiteral("Watch"));
    // The rules are grouped in memory, but in the file their keys stand directly in the task's
    // entry, next to "lastRun".
    watch.Rules.deliver = {QStringLiteral("https://hooks.example.org/T/B/x"), QStringLiteral("mailto:a@example.org")};
    // The pattern holds \s, JSON doubles the backslash, and the C++ literal doubles it again,
    // hence the four backslashes in the expected text below.
    watch.Rules.skipIf = QStringLiteral("^\\s*NOTHING\\s*$");
    watch.Rules.skipUnchangedAnswer = true;
    store.AddTask(watch);
    store.SaveTasks();
    const QByteArray written = readFile(file);
    EXPECT_TRUE(written.contains("    \"lastRun\": \"\",\r\n"
                                 "    \"deliver\": [\r\n"
                                 "      \"https://hooks.example.org/T/B/x\",\r\n"
                                 "      \"mailto:a@example.org\"\r\n"
                                 "    ],\r\n"
                                 "    \"skipIf\": \"^\\\\s*NOTHING\\\\s*$\",\r\n"
                                 "    \"skipUnchangedAnswer\": true\r\n"))
        << written.toStdString();
    // The task without them is written as an earlier version wrote it.
    EXPECT_EQ(written.count("deliver"), 1);
    // Comparing whole lists also covers "Plain", whose rules must load as their defaults.
    TaskStore again(file);
    again.LoadTasks();
    EXPECT_EQ(again.TaskList(), store.TaskList());

    // Of the wrong kind, they make the file unusable like any other member.
    for (const char *member : {R"("deliver": "https://x.example")", R"("deliver": [1])", R"("skipIf": true)",
                               R"("skipUnchangedAnswer": "yes")"}) {
        const QByteArray text = QByteArray(R"([{"name": "A", "model": "m", "prompt": "p", "inputImageAudio": "",
            "outputFile": "/o", "minutes": 5, "lastRun": "", )") + member + "}]";
        writeFile(file, text);
        // A new store for each member, so no list or state from the member before it can affect
        // the result.
        TaskStore broken(file);
        broken.LoadTasks();
        EXPECT_TRUE(broken.TaskList().isEmpty()) << member;
    }
}

TEST(TaskStore, UnusableFile_GivesAnEmptyListAndIsKeptByTheNextSave)
{
    const QByteArray entry = R"({"name": "A", "model": "m", "prompt": "p", "inputImageAudio": "",
        "outputFile": "o", "minutes": 5, "lastRun": "2025-03-07 18:05"})";
    // Each content breaks one rule: the first lacks the closing bracket, the third has "lastrun"
    // because key names are matched with their case, and the last has a good entry followed by an
    // array. That one bad element costs the whole list, not just itself.
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"not JSON", "[" + entry},
        {"object at the top", entry},
        {"entry lacks lastRun", QByteArray("[" + entry + "]").replace("\"lastRun\"", "\"lastrun\"")},
        {"minutes as text", QByteArray("[" + entry + "]").replace("\"minutes\": 5", "\"minutes\": \"5\"")},
        {"entry that is no object", "[" + entry + ", []]"},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        TaskStore store(folder.file(QStringLiteral("tasks.json")));
        // Put in before the load to show that a failed load empties the list and does not leave
        // the former tasks in it.
        store.AddTask(task(QStringLiteral("left over")));
        writeFile(store.TasksFile(), c.content);
        store.LoadTasks();
        EXPECT_TRUE(store.TaskList().isEmpty()) << c.name;
        EXPECT_EQ(readFile(store.TasksFile()), c.content) << c.name;

        store.AddTask(task(QStringLiteral("B")));
        store.SaveTasks();
        // The save must put the rejected bytes under this second name before the new list takes
        // their place. Without that step, one save after a failed load would lose the user's
        // tasks.
        EXPECT_EQ(readFile(folder.file(QStringLiteral("tasks.json.unreadable"))), c.content) << c.name;
        store.LoadTasks();
        // The list has only the task added after the failed load, and tasks.json can be read
        // again.
        EXPECT_EQ(names(store), QStringLiteral("B")) << c.name;
    }
}

TEST(DataFileState, TellsAMissingFileFromAnUnreadableOneWithoutTouchingEither)
{
    // The two stores judge the same file by their own required members. An empty array suits both,
    // while the last row is a complete task that lacks what a model needs, so it is Loadable for
    // one and Unreadable for the other.
    const struct
    {
        const char *content; // nullptr: no file
        datafile::FileState tasks;
        datafile::FileState models;
    } cases[] = {
        {nullptr, datafile::FileState::Missing, datafile::FileState::Missing},
        {"[]", datafile::FileState::Loadable, datafile::FileState::Loadable},
        {"[{\"name\": ", datafile::FileState::Unreadable, datafile::FileState::Unreadable},
        {"{}", datafile::FileState::Unreadable, datafile::FileState::Unreadable},
        {"[{\"name\": \"x\"}]", datafile::FileState::Unreadable, datafile::FileState::Unreadable},
        {R"([{"name": "t", "model": "m", "prompt": "p", "inputImageAudio": "", "outputFile": "o", "minutes": 5,
             "lastRun": ""}])",
         datafile::FileState::Loadable, datafile::FileState::Unreadable},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        const QString path = folder.file(QStringLiteral("data.json"));
        if (c.content != nullptr) {
            writeFile(path, c.content);
        }
        // Asks a store that has loaded nothing, so the answer has to come from the file itself.
        EXPECT_EQ(TaskStore(path).TasksFileState(), c.tasks) << (c.content ? c.content : "no file");
        EXPECT_EQ(ModelStore(path).ModelsFileState(), c.models) << (c.content ? c.content : "no file");
        EXPECT_EQ(QFile::exists(path), c.content != nullptr);
        // Counts the files in the folder, so an .unreadable copy made by merely asking for the
        // state would fail the test.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), c.content != nullptr ? 1 : 0);
        if (c.content != nullptr) {
            EXPECT_EQ(readFile(path), QByteArray(c.content));
        }
    }
}

TEST(TaskStore, ListOperations_MoveEntriesAsDescribed)
{
    using Op = void (*)(TaskStore &);
    // Each row starts from A, B, C, D with indexes from 0. Swapping 1 and 2 gives ACBD, and moving
    // 3 to the top gives DABC, with the others keeping their order. Index 4 is one past the end
    // and -1 is before the start; both leave the list alone, as does moving the last task down.
    const struct
    {
        const char *name;
        Op op;
        const char *result;
    } cases[] = {
        {"update keeps the given last run",
         [](TaskStore &s) {
             TTaskConfig t = task(QStringLiteral("X"));
             t.LastRun = QStringLiteral("2025-01-01 00:00");
             s.UpdateTask(0, t);
         },
         "XBCD"},
        {"update out of range", [](TaskStore &s) { s.UpdateTask(4, task(QStringLiteral("X"))); }, "ABCD"},
        {"delete", [](TaskStore &s) { s.DeleteTask(3); }, "ABC"},
        {"swap", [](TaskStore &s) { s.SwapTasks(1, 2); }, "ACBD"},
        {"swap out of range", [](TaskStore &s) { s.SwapTasks(-1, 2); }, "ABCD"},
        {"up", [](TaskStore &s) { s.MoveTaskUp(3); }, "ABDC"},
        {"down on the last", [](TaskStore &s) { s.MoveTaskDown(3); }, "ABCD"},
        {"to top", [](TaskStore &s) { s.MoveTaskToTop(3); }, "DABC"},
        {"to bottom", [](TaskStore &s) { s.MoveTaskToBottom(0); }, "BCDA"},
    };
    for (const auto &c : cases) {
        // The path is never used, because this test neither loads nor saves.
        TaskStore store(QStringLiteral("unused"));
        for (const char *n : {"A", "B", "C", "D"}) {
            store.AddTask(task(QString::fromLatin1(n)));
        }
        c.op(store);
        EXPECT_EQ(names(store), QString::fromLatin1(c.result)) << c.name;
    }
}

TEST(LastRun, TextForm_IgnoresTheRegionalTimeSeparator)
{
    // Holds the current default locale. The default applies to the whole process, so it is put
    // back at the end, or later tests would run with Finnish formats.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland)); // writes times as 18.05
    // Makes sure the locale really uses a dot. With a colon, the checks below would pass without
    // proving anything.
    ASSERT_NE(QLocale().timeFormat(QLocale::ShortFormat).indexOf(QLatin1Char('.')), -1);
    const QDateTime when(QDate(2025, 3, 7), QTime(18, 5, 42));
    EXPECT_EQ(FormatLastRun(when), QStringLiteral("2025-03-07 18:05"));
    // The text stops at the minute, so the 42 seconds are lost and the time comes back as
    // 18:05:00.
    EXPECT_EQ(ParseLastRun(FormatLastRun(when)), QDateTime(QDate(2025, 3, 7), QTime(18, 5)));
    QLocale::setDefault(previous);
}

TEST(LastRun, UnparsableText_CountsAsTheEarliestTime)
{
    // Text that is no date gives a valid time before 1900, which can be compared with other times
    // like any other.
    const QDateTime earliest = ParseLastRun(QStringLiteral("gestern"));
    EXPECT_TRUE(earliest.isValid());
    EXPECT_LT(earliest, QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    EXPECT_EQ(ParseLastRun(QStringLiteral("2025-13-07 18:05")), earliest);
    // An empty text is a case of its own: it gives a null time, not the earliest one, so a task
    // that never ran stays distinct from one with a damaged entry.
    EXPECT_TRUE(ParseLastRun(QString()).isNull());
}

} // namespace

namespace {

TEST(TaskStore, RunOutcomeKeys_AreOptionalAndRoundTrip)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("tasks.json"));
    // A file of an older version: no outcome keys, and a task that never ran keeps the defaults.
    writeFile(file, R"([{"name": "Old", "model": "m", "prompt": "p", "inputImageAudio": "", "outputFile": "o.txt",
                         "minutes": 5, "lastRun": ""}])");
    TaskStore store(file);
    store.LoadTasks();
    ASSERT_EQ(store.TaskList().size(), 1);
    EXPECT_TRUE(store.TaskList().at(0).LastResult.isEmpty());
    EXPECT_EQ(store.TaskList().at(0).FailuresInRow, 0);
    EXPECT_FALSE(store.TaskList().at(0).Paused);
    store.SaveTasks();
    const QByteArray plain = readFile(file);
    // Saving a task whose outcome members still have their defaults must not add their keys.
    EXPECT_FALSE(plain.contains("lastResult") || plain.contains("failuresInRow") || plain.contains("paused"))
        << plain.constData();

    TTaskConfig failing = store.TaskList().at(0);
    failing.LastResult = QStringLiteral("Failed: Connection refused");
    failing.FailuresInRow = 3;
    failing.Paused = true;
    store.UpdateTask(0, failing);
    store.SaveTasks();
    // Fixes the order of the three keys and their place at the end of the entry.
    EXPECT_TRUE(readFile(file).contains("\"lastResult\": \"Failed: Connection refused\",\r\n"
                                        "    \"failuresInRow\": 3,\r\n"
                                        "    \"paused\": true\r\n"))
        << readFile(file).constData();
    TaskStore again(file);
    again.LoadTasks();
    ASSERT_EQ(again.TaskList().size(), 1);
    EXPECT_EQ(again.TaskList().at(0), failing);
}

// These keys are read more leniently than the schedule and rule keys: a bad value costs only
// itself, not the whole list. A text for "paused" and a number for "lastResult" have the wrong
// type, while -2 is a number but below the allowed range; each gives the default.
TEST(TaskStore, RunOutcomeKeysOfAnotherKind_KeepTheDefaultsAndTheTask)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("tasks.json"));
    writeFile(file, R"([{"name": "T", "model": "m", "prompt": "p", "inputImageAudio": "", "outputFile": "o.txt",
                         "minutes": 5, "lastRun": "", "paused": "yes", "failuresInRow": -2, "lastResult": 7}])");
    TaskStore store(file);
    EXPECT_EQ(store.TasksFileState(), datafile::FileState::Loadable);
    store.LoadTasks();
    ASSERT_EQ(store.TaskList().size(), 1);
    EXPECT_FALSE(store.TaskList().at(0).Paused);
    EXPECT_EQ(store.TaskList().at(0).FailuresInRow, 0);
    EXPECT_TRUE(store.TaskList().at(0).LastResult.isEmpty());
}

// What a store writes when it has only loaded the file: every task formatted anew.
QByteArray wholeWrite(const QString &file)
{
    TaskStore fresh(file);
    fresh.LoadTasks();
    // The callback changes nothing, so a difference in the bytes can only come from the writing.
    // Index 0 needs at least one task in the file.
    fresh.ModifyTask(0, [](TTaskConfig &) {});
    fresh.SaveTasks();
    // The save above went to the same path, so callers must read the bytes they want to compare
    // before calling this.
    return readFile(file);
}

TEST(TaskStore, SavesThatRewriteOnlyChangedTasks_GiveTheBytesOfAWholeWriteAndKeepOtherWritersChanges)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("tasks.json"));
    // A hand-written file in another layout comes back in the file layout at the first save.
    writeFile(
        file,
        R"([{"name":"A","model":"m","prompt":"p","inputImageAudio":"","outputFile":"o","minutes":5,"lastRun":""}])");
    TaskStore store(file);
    store.LoadTasks();
    // Quotes, a tab, an umlaut, a character outside the basic plane and, in the prompt, a
    // backslash and a control character: both ways of writing must escape or keep each of them
    // alike.
    TTaskConfig quoted = task(QStringLiteral("B \"quoted\"\tü 😀"));
    quoted.Prompt = QStringLiteral("line 1\r\nline 2 \\ \u0001");
    store.AddTask(quoted);
    store.AddTask(task(QStringLiteral("C")));
    store.SaveTasks();
    QByteArray written = readFile(file);
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF[\r\n  {\r\n    \"name\": \"A\",\r\n")) << written.constData();
    EXPECT_EQ(wholeWrite(file), written);

    // One task changed, the others kept as written.
    store.ModifyTask(1, [](TTaskConfig &t) { t.LastResult = QStringLiteral("Finished"); });
    // The list is A, B, C here, so this stamps C. Together with the change to B, it leaves A as
    // the one task whose text can be kept.
    store.StampTask(2, QStringLiteral("2026-03-07 18:05"));
    store.SaveTasks();
    written = readFile(file);
    EXPECT_TRUE(written.contains("\"lastResult\": \"Finished\"")) << written.constData();
    EXPECT_EQ(wholeWrite(file), written);

    // Another program writes in between: its changes are read and kept.
    TaskStore other(file);
    other.LoadTasks();
    other.DeleteTask(0);
    other.AddTask(task(QStringLiteral("D")));
    other.SaveTasks();
    // This store still has A, B, C in memory, while the file now has B, C, D. Index 2 means C here
    // but D in the file, so the save has to find the task by more than its position, or the time
    // would land on D.
    store.StampTask(2, QStringLiteral("2026-03-08 09:00"));
    store.SaveTasks();
    // The save also updates the list in memory: A is gone and D has arrived, though this store did
    // neither itself.
    EXPECT_EQ(names(store), QStringLiteral("B \"quoted\"\tü 😀CD"));
    written = readFile(file);
    EXPECT_EQ(wholeWrite(file), written);

    // A deletion moves the tasks after it.
    store.DeleteTask(0);
    // With B deleted the list is C, D, so index 1 is now D. Text kept from the last write has to
    // move along with its task, or D's change would be written over the wrong entry.
    store.ModifyTask(1, [](TTaskConfig &t) { t.Paused = true; });
    store.SaveTasks();
    written = readFile(file);
    EXPECT_EQ(wholeWrite(file), written);
    TaskStore again(file);
    again.LoadTasks();
    EXPECT_EQ(again.TaskList(), store.TaskList());
    ASSERT_EQ(again.TaskList().size(), 2);
    // C still has the time stamped before the deletion, now at index 0, and the pause is on D.
    EXPECT_EQ(again.TaskList().at(0).LastRun, QStringLiteral("2026-03-08 09:00"));
    EXPECT_TRUE(again.TaskList().at(1).Paused);
}

} // namespace
