// The answer history through the built program: every run recorded once, even many at once; the
// listing, show, diff, search and export; runs.jsonl taken in on first use; a damaged, linked or
// locked history.db never failing a run; {{last_answer}} and the source variables read from it.
#include "tests/cli/clifixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>
#include <csignal>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using testsupport::CannedReply;
using testsupport::LoopbackServer;

// Builds a reply body in which the text sits at output[0].content[0].text. Going through
// QJsonDocument escapes newlines and quotes, so a test can pass a text of several lines. The usage
// numbers are fixed at 7 and 3; tests check them later as inputTokens, outputTokens and the "7/3"
// column.
std::string answerOf(const std::string &text)
{
    const QJsonObject object{{QStringLiteral("output"),
                              QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                                     {QStringLiteral("content"),
                                                      QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("output_text")},
                                                                             {QStringLiteral("text"), QString::fromStdString(text)}}}}}}},
                             {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), 7},
                                                                   {QStringLiteral("output_tokens"), 3}}}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Thin wrappers that start the built program on the fixture's data folder, so that run() writes to
// the same history.db that history() and historyCommand() read back.
class HistoryTest : public CliTest
{
protected:
    // Returns the rows as `history --json` prints them, narrowed by the filters. The check is an
    // EXPECT because a googletest ASSERT can't be used in a function that returns a value. Output
    // that is no JSON array gives an empty array, so a caller's size check fails instead of
    // reading nonsense.
    QJsonArray history(const QStringList &filters = {})
    {
        const CommandResult listed =
            promptwright(QStringList{QStringLiteral("history"), QStringLiteral("--json"), QStringLiteral("-d"), data()} + filters);
        EXPECT_EQ(listed.exitCode, 0) << listed.err.constData();
        return QJsonDocument::fromJson(listed.out).array();
    }

    // Runs one prompt against the model "Local", which the test must have set up with writeModel()
    // first. Options in `more` go before the prompt, which stays the last argument.
    CommandResult run(const QString &prompt, const QStringList &more = {})
    {
        return promptwright(QStringList{QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("-m"),
                                        QStringLiteral("Local"), QStringLiteral("-q")} +
                            more + QStringList{prompt});
    }

    // The arguments come straight after "history", so a subcommand such as show or diff is in its
    // place before the data folder; an empty list gives the plain listing. The exit code is left
    // to the caller, since several tests expect 1 or 2.
    CommandResult historyCommand(const QStringList &arguments)
    {
        return promptwright(QStringList{QStringLiteral("history")} + arguments + QStringList{QStringLiteral("-d"), data()});
    }
};

TEST_F(HistoryTest, TwentyRunsAtOnce_LeaveTwentyRowsWithTheirTexts)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("Hello there")});
    writeModel(QStringLiteral("Local"), server.url());
    // QProcess can be neither copied nor moved, so the vector holds pointers; each process keeps
    // its address while the vector grows.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 20; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        startProgram(*processes.back(), {QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("-m"),
                                         QStringLiteral("Local"), QStringLiteral("prompt %1").arg(i)});
    }
    // The processes run side by side, so waiting for them in order costs about as long as the
    // slowest one, not the sum.
    for (const auto &process : processes) {
        ASSERT_TRUE(process->waitForFinished(90000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().constData();
    }
    // A limit above 20 lets a run that was recorded twice show up as a 21st row instead of being
    // cut off.
    const QJsonArray rows = history({QStringLiteral("-n"), QStringLiteral("100")});
    ASSERT_EQ(rows.size(), 20);
    QSet<QString> prompts;
    // Starting at the largest value lets the first row pass. After it each id must be strictly
    // smaller than the one before, which checks the order and also that no id comes twice.
    qint64 lastId = std::numeric_limits<qint64>::max();
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        EXPECT_EQ(object.value(QStringLiteral("answer")).toString(), QStringLiteral("Hello there"));
        EXPECT_EQ(object.value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
        EXPECT_EQ(object.value(QStringLiteral("origin")).toString(), QStringLiteral("cli"));
        EXPECT_EQ(object.value(QStringLiteral("inputTokens")).toInt(), 7);
        EXPECT_LT(object.value(QStringLiteral("id")).toInteger(), lastId) << "newest first";
        lastId = object.value(QStringLiteral("id")).toInteger();
        prompts.insert(object.value(QStringLiteral("prompt")).toString());
    }
    // The prompts are "prompt 0" to "prompt 19". Twenty different ones among twenty rows mean that
    // no run is missing behind a duplicate of another.
    EXPECT_EQ(prompts.size(), 20);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(file(QStringLiteral("history.db"))).constData(), &info), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group and others, as the store holds prompts and answers.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(records().size(), 20) << "runs.jsonl stays as it was";
}

// The three runs are made one after the other, so they get the three replies in order and the ids
// 1, 2 and 3, which the checks below name directly. Adding a run in between would shift them.
TEST_F(HistoryTest, ListingShowDiffSearchAndExport_FindWhatTheyShould)
{
    LoopbackServer server;
    server.replyFirst({CannedReply{200, answerOf("alpha\nbravo\ncharlie\n")},
                       CannedReply{200, answerOf("alpha\nbeta zulu\ncharlie\n")},
                       CannedReply{200, answerOf("other words")}});
    writeModel(QStringLiteral("Local"), server.url(), QStringLiteral("sk-secret-key-123"));
    ASSERT_EQ(run(QStringLiteral("Say the letters")).exitCode, 0);
    ASSERT_EQ(run(QStringLiteral("Say the letters")).exitCode, 0);
    ASSERT_EQ(run(QStringLiteral("Something else")).exitCode, 0);

    const CommandResult listing = historyCommand({});
    ASSERT_EQ(listing.exitCode, 0) << listing.err.constData();
    // Without trimmed() the last line break would give a fourth, empty element.
    const QList<QByteArray> lines = listing.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // Fields are separated by tabs: field 0 is the id, field 5 the input and output tokens as
    // "7/3", and field 6 the answer. The first line is the newest run, so it holds the third
    // reply.
    const QList<QByteArray> newest = lines.first().split('\t');
    ASSERT_EQ(newest.size(), 7);
    EXPECT_EQ(newest.at(0), "3");
    EXPECT_EQ(newest.at(3), "Local");
    EXPECT_EQ(newest.at(4), "Finished");
    EXPECT_EQ(newest.at(5), "7/3");
    EXPECT_EQ(newest.at(6), "other words");

    // The break at the end is the one show prints: the export check further down finds the same
    // answer stored without it.
    EXPECT_EQ(historyCommand({QStringLiteral("show"), QStringLiteral("1")}).out, "alpha\nbravo\ncharlie\n");
    EXPECT_EQ(historyCommand({QStringLiteral("show"), QStringLiteral("1"), QStringLiteral("--prompt")}).out,
              "Say the letters\n");

    // With one id, diff looks for an earlier answer to compare with. Run 2 has the same prompt as
    // run 1, so run 1 becomes the old side: its "bravo" is the removed line and "beta zulu" the
    // added one.
    const CommandResult diff = historyCommand({QStringLiteral("diff"), QStringLiteral("2")});
    EXPECT_EQ(diff.exitCode, 0) << diff.err.constData();
    EXPECT_TRUE(diff.out.contains("\n-bravo\n+beta zulu\n")) << diff.out.constData();
    EXPECT_TRUE(diff.out.startsWith("--- run 1 ")) << diff.out.constData();
    EXPECT_EQ(historyCommand({QStringLiteral("diff"), QStringLiteral("2"), QStringLiteral("2")}).out, "")
        << "the same answer: nothing printed";
    // Having nothing to compare with ends in 1, while an id that doesn't exist ends in 2 on the
    // next line; the two codes are kept apart.
    EXPECT_EQ(historyCommand({QStringLiteral("diff"), QStringLiteral("1")}).exitCode, 1) << "no earlier answer";
    EXPECT_EQ(historyCommand({QStringLiteral("show"), QStringLiteral("99")}).exitCode, 2);

    // Each case pairs filters with the ids they must find. "charl" finds "charlie" in runs 1 and
    // 2, so the start of a word is enough. "zulu charlie" needs both words: run 1 has "charlie"
    // but no "zulu" and drops out.
    const struct
    {
        QStringList filters;
        // In the order of the listing, newest first; the lists are compared element by element, so
        // {1, 2} would not pass for {2, 1}.
        QList<int> ids;
    } searches[] = {
        {{QStringLiteral("--search"), QStringLiteral("charl")}, {2, 1}},
        {{QStringLiteral("--search"), QStringLiteral("zulu charlie")}, {2}},
        {{QStringLiteral("--search"), QStringLiteral("\"else")}, {3}},          // a prompt's word; quotes are no syntax
        {{QStringLiteral("--search"), QStringLiteral("NOT OR AND")}, {}},       // operators are words here
        {{QStringLiteral("--status"), QStringLiteral("failed")}, {}},
        {{QStringLiteral("-n"), QStringLiteral("1")}, {3}},
        {{QStringLiteral("--since"), QStringLiteral("1d"), QStringLiteral("-m"), QStringLiteral("Local")}, {3, 2, 1}},
        {{QStringLiteral("--since"), QStringLiteral("2999-01-01")}, {}},
    };
    for (const auto &search : searches) {
        QList<int> ids;
        for (const QJsonValue &row : history(search.filters)) {
            ids.append(row.toObject().value(QStringLiteral("id")).toInt());
        }
        EXPECT_EQ(ids, search.ids) << search.filters.join(QLatin1Char(' ')).toStdString();
    }
    // A --since value that can't be read as a time is an error with exit code 2, not a filter that
    // is silently dropped. "1d" and "2999-01-01" above show two accepted forms.
    EXPECT_EQ(historyCommand({QStringLiteral("--since"), QStringLiteral("yesterday")}).exitCode, 2);

    // Without --format the export is one JSON object per line, again newest first, so the last
    // line is run 1.
    const CommandResult jsonl = historyCommand({QStringLiteral("export")});
    ASSERT_EQ(jsonl.exitCode, 0);
    const QList<QByteArray> exported = jsonl.out.trimmed().split('\n');
    ASSERT_EQ(exported.size(), 3);
    EXPECT_EQ(QJsonDocument::fromJson(exported.last()).object().value(QStringLiteral("answer")).toString(),
              QStringLiteral("alpha\nbravo\ncharlie"));
    // The filters apply to an export too: "other" occurs in the third answer alone, so nothing of
    // the two "alpha" runs may appear. The prompt is put in a code fence, the answer is written as
    // it is.
    const CommandResult markdown =
        historyCommand({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("md"),
                        QStringLiteral("--search"), QStringLiteral("other")});
    ASSERT_EQ(markdown.exitCode, 0);
    EXPECT_TRUE(markdown.out.contains("### Prompt\n\n```\nSomething else\n```\n")) << markdown.out.constData();
    EXPECT_TRUE(markdown.out.contains("### Answer\n\nother words\n")) << markdown.out.constData();
    EXPECT_FALSE(markdown.out.contains("alpha"));
}

// The old file has a finished task run, a line that is no JSON, and a failed run with null fields.
// The bad line stands between the good ones to show that it is passed over without ending the
// import.
TEST_F(HistoryTest, FirstUse_TakesInRunsJsonlOnceWithoutTexts)
{
    QFile lines(file(QStringLiteral("runs.jsonl")));
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    lines.write(R"({"start":"2026-05-01T10:00:00+02:00","origin":"task","task":"Old","model":"M","status":"Finished","elapsedMs":900,"inputTokens":5,"outputTokens":6,"output":"/tmp/a.txt","error":null,"attempt":1})"
                "\n"
                "not json\n"
                R"({"start":"2026-05-02T10:00:00+02:00","origin":"cli","task":null,"model":"M","status":"Failed","elapsedMs":10,"inputTokens":null,"outputTokens":null,"output":null,"error":"boom","attempt":2,"note":"late by 3 min"})"
                "\n");
    // Closing writes out what QFile still buffers; the program started below must find the
    // complete file.
    lines.close();
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("new")});
    writeModel(QStringLiteral("Local"), server.url());
    // This run makes the store and also adds its own line to runs.jsonl. If that line were taken
    // in as an old one as well, there would be four rows instead of three.
    ASSERT_EQ(run(QStringLiteral("hi")).exitCode, 0);

    const QJsonArray rows = history();
    ASSERT_EQ(rows.size(), 3) << "the two old lines once, and the new run once";
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("answer")).toString(), QStringLiteral("new"));
    const QJsonObject failed = rows.at(1).toObject();
    EXPECT_EQ(failed.value(QStringLiteral("error")).toString(), QStringLiteral("boom"));
    EXPECT_EQ(failed.value(QStringLiteral("note")).toString(), QStringLiteral("late by 3 min"));
    EXPECT_EQ(failed.value(QStringLiteral("attempt")).toInt(), 2);
    // isNull() is false for a key that isn't there, so this asks for the key to be present with
    // the value null.
    EXPECT_TRUE(failed.value(QStringLiteral("answer")).isNull());
    const QJsonObject old = rows.at(2).toObject();
    EXPECT_EQ(old.value(QStringLiteral("task")).toString(), QStringLiteral("Old"));
    // Compared as points in time, so the program may print the start with another UTC offset than
    // the +02:00 of the old line.
    EXPECT_EQ(QDateTime::fromString(old.value(QStringLiteral("start")).toString(), Qt::ISODate),
              QDateTime::fromString(QStringLiteral("2026-05-01T10:00:00+02:00"), Qt::ISODate));
    EXPECT_EQ(old.value(QStringLiteral("outputTokens")).toInt(), 6);
    EXPECT_TRUE(old.value(QStringLiteral("prompt")).isNull());
    // A row taken in from runs.jsonl can be found by its task name like one recorded directly.
    EXPECT_EQ(history({QStringLiteral("-t"), QStringLiteral("Old")}).size(), 1);
}

// The setting must be on disk before the run starts. The run still gets its row, with its token
// count, but prompt and answer are null.
TEST_F(HistoryTest, KeepHistoryOff_KeepsTheFactsWithoutTexts)
{
    QFile settings(file(QStringLiteral("settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Settings]\r\nKeepHistory=OFF\r\n");
    settings.close();
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("secret answer")});
    writeModel(QStringLiteral("Local"), server.url());
    ASSERT_EQ(run(QStringLiteral("private prompt")).exitCode, 0);
    const QJsonArray rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.at(0).toObject().value(QStringLiteral("answer")).isNull());
    EXPECT_TRUE(rows.at(0).toObject().value(QStringLiteral("prompt")).isNull());
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("outputTokens")).toInt(), 3);
    // Searching the raw bytes also catches a copy outside the answer column, such as one left in
    // the search tables.
    EXPECT_FALSE(testsupport::readFile(file(QStringLiteral("history.db"))).contains("secret answer"));
}

TEST_F(HistoryTest, DamagedOrLinkedStore_NeverFailsARun)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("still answered")});
    writeModel(QStringLiteral("Local"), server.url());

    // Damaged: kept aside, and a new store takes the run.
    const QByteArray garbage(8192, 'x');
    // 8192 times 'x' lacks the header an SQLite file starts with, so this can't be opened as a
    // database. The bytes are compared again below: the file set aside must be the same one,
    // unchanged.
    testsupport::writeFile(file(QStringLiteral("history.db")), garbage);
    const CommandResult damaged = run(QStringLiteral("hi"));
    EXPECT_EQ(damaged.exitCode, 0) << damaged.err.constData();
    EXPECT_EQ(damaged.out, "still answered\n");
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("history.db.unreadable"))), garbage);
    ASSERT_EQ(history().size(), 1);

    // A link: left alone and refused, said once, the run goes on.
    QFile::remove(file(QStringLiteral("history.db")));
    testsupport::writeFile(file(QStringLiteral("elsewhere.db")), "mine");
    // The first argument is the target, the second the name of the link, so history.db now points
    // to elsewhere.db. Were the link followed, the run would write into a file outside its own;
    // the check for "mine" below shows that it doesn't.
    ASSERT_TRUE(QFile::link(file(QStringLiteral("elsewhere.db")), file(QStringLiteral("history.db"))));
    const CommandResult linked = run(QStringLiteral("hi"));
    EXPECT_EQ(linked.exitCode, 0) << linked.err.constData();
    EXPECT_EQ(linked.out, "still answered\n");
    EXPECT_EQ(linked.err.count("answer history"), 1) << linked.err.constData();
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("elsewhere.db"))), "mine");
    // The history command has nothing to show without the store and fails with 2, whereas a run
    // with the same link ends with 0 because its answer doesn't depend on it.
    EXPECT_EQ(historyCommand({}).exitCode, 2);
}

TEST_F(HistoryTest, DamageInTheMiddleOfTheStore_IsKeptAsideByTheRunThatMeetsIt)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("still answered")});
    writeModel(QStringLiteral("Local"), server.url());
    // Each prompt is longer than one page of 16384 bytes, so the store grows to enough pages for
    // the overwritten ones to hold rows.
    for (const char letter : {'a', 'b', 'c'}) {
        ASSERT_EQ(run(QString(20000, QLatin1Char(letter))).exitCode, 0);
    }
    // The header and the list of tables read well, so opening finds nothing wrong; two pages of rows
    // and their index do not.
    {
        // The inner block closes the file, and so writes out its buffer, before the next program
        // opens the store.
        QFile store(file(QStringLiteral("history.db")));
        ASSERT_TRUE(store.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so offset 3 * 16384 = 49152 is the start of page 4; the
        // write covers pages 4 and 5 and leaves the first three as they were.
        ASSERT_TRUE(store.seek(16384 * 3));
        store.write(QByteArray(16384 * 2, '\xff'));
    }
    // The same prompt is run twice: the first run meets the damage, replaces the store and must
    // still be recorded in the new one, the second must run without any message.
    for (int i = 0; i < 2; ++i) {
        const CommandResult damaged = run(QStringLiteral("hi"));
        EXPECT_EQ(damaged.exitCode, 0) << damaged.err.constData();
        EXPECT_EQ(damaged.out, "still answered\n");
        // Said by the first run only: the second one finds a good store.
        EXPECT_EQ(damaged.err.count("kept as"), i == 0 ? 1 : 0) << damaged.err.constData();
    }
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("history.db.unreadable"))));
    // The new store took in runs.jsonl, and each run after the damage has its row with its answer; the
    // runs before it, all of the same second, stay rows of their own.
    const QJsonArray rows = history();
    // Three runs taken in from runs.jsonl and the two runs after the damage make five. A row too
    // many would mean that a run was both taken in and recorded directly.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("answer")).toString(), QStringLiteral("still answered"));
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("answer")).toString(), QStringLiteral("still answered"));
}

TEST_F(HistoryTest, DamageToTheSearchTablesOnly_IsKeptAsideAndSearchWorksAgain)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("still answered")});
    writeModel(QStringLiteral("Local"), server.url());
    for (const char *prompt : {"alpha", "bravo"}) {
        ASSERT_EQ(run(QString::fromLatin1(prompt)).exitCode, 0);
    }
    // Every page of the search tables' shadow tables is overwritten; the runs table and the schema are not.
    std::vector<qint64> pages;
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file(QStringLiteral("history.db"))).constData(), &db), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        // dbstat lists the pages of the database with the table or index each belongs to. The
        // subquery adds indexes of the shadow tables, whose own names needn't start with
        // runs_text_. SQLite offers dbstat only when built with it; otherwise this prepare fails
        // and the test stops here.
        ASSERT_EQ(sqlite3_prepare_v2(db,
                                     "SELECT pageno FROM dbstat WHERE name LIKE 'runs_text_%' OR name IN "
                                     "(SELECT name FROM sqlite_master WHERE tbl_name LIKE 'runs_text_%')",
                                     -1, &statement, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            pages.push_back(sqlite3_column_int64(statement, 0));
        }
        // A statement still open would keep sqlite3_close() from closing the connection, and the
        // file is about to be changed beneath SQLite.
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    // With no page found nothing would be damaged, and the checks below would be testing a healthy
    // store.
    ASSERT_FALSE(pages.empty());
    {
        QFile store(file(QStringLiteral("history.db")));
        ASSERT_TRUE(store.open(QIODevice::ReadWrite));
        for (const qint64 page : pages) {
            // Page numbers start at 1, so page 3 begins at 2 * 16384 = 32768. Without the -1 each
            // write would hit the page after the intended one, perhaps one of the runs table.
            ASSERT_TRUE(store.seek((page - 1) * 16384));
            store.write(QByteArray(16384, '\xff'));
        }
    }
    const CommandResult damaged = run(QStringLiteral("charlie"));
    EXPECT_EQ(damaged.exitCode, 0) << damaged.err.constData();
    EXPECT_EQ(damaged.err.count("kept as"), 1) << damaged.err.constData();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("history.db.unreadable"))));
    const CommandResult after = run(QStringLiteral("delta"));
    EXPECT_EQ(after.err.count("answer history"), 0) << after.err.constData();
    // The new store took in runs.jsonl (lines without their prompts) and has this run's row; search
    // finds the runs again.
    EXPECT_EQ(history().size(), 4);
    // The answers don't contain "charlie", so the hit comes from the prompt: the run that met the
    // damage was recorded in the new store with its text.
    EXPECT_EQ(history({QStringLiteral("--search"), QStringLiteral("charlie")}).size(), 1);
    EXPECT_EQ(history({QStringLiteral("--search"), QStringLiteral("delta")}).size(), 1);
}

TEST_F(HistoryTest, SearchTableThatCannotBeOpened_IsKeptAsideAndSearchWorksAgain)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("still answered")});
    writeModel(QStringLiteral("Local"), server.url());
    // Shadow tables whose pages read well but whose content the search module refuses.
    for (const char *damage :
         {"UPDATE runs_text_config SET v = 99 WHERE k = 'version'", "DROP TABLE runs_text_data"}) {
        // Each kind of damage starts from an empty history. The -wal and -shm files belong to the
        // database being removed and must go with it; a runs.jsonl left behind would be taken in
        // and spoil the count of three below.
        for (const char *name : {"history.db", "history.db-wal", "history.db-shm", "history.db.unreadable", "runs.jsonl"}) {
            QFile::remove(file(QString::fromLatin1(name)));
        }
        ASSERT_EQ(run(QStringLiteral("alpha")).exitCode, 0);
        {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(file(QStringLiteral("history.db"))).constData(), &db), SQLITE_OK);
            // The damage is done through SQL, so the file remains a well-formed database and a
            // check of its pages alone would find nothing. The first statement sets a format
            // version the search table doesn't accept, the second removes the table with its index
            // data.
            ASSERT_EQ(sqlite3_exec(db, damage, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
        const CommandResult damaged = run(QStringLiteral("charlie"));
        EXPECT_EQ(damaged.exitCode, 0) << damaged.err.constData();
        EXPECT_EQ(damaged.err.count("kept as"), 1) << damage << damaged.err.constData();
        EXPECT_TRUE(QFile::exists(file(QStringLiteral("history.db.unreadable")))) << damage;
        const CommandResult after = run(QStringLiteral("delta"));
        EXPECT_EQ(after.err.count("answer history"), 0) << damage << after.err.constData();
        // "alpha" taken in from runs.jsonl, then "charlie" and "delta" recorded directly.
        EXPECT_EQ(history().size(), 3) << damage;
        EXPECT_EQ(history({QStringLiteral("--search"), QStringLiteral("charlie")}).size(), 1) << damage;
        EXPECT_EQ(history({QStringLiteral("--search"), QStringLiteral("delta")}).size(), 1) << damage;
    }
}

TEST_F(HistoryTest, LockedStore_NeverFailsARun)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("answered anyway")});
    writeModel(QStringLiteral("Local"), server.url());
    ASSERT_EQ(run(QStringLiteral("first")).exitCode, 0);

    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file(QStringLiteral("history.db"))).constData(), &db), SQLITE_OK);
    // The open transaction holds the write lock while the next run, a process of its own, tries to
    // record itself. The inserted row is never committed, so the rollback removes it and it
    // doesn't count below.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE; INSERT INTO runs(start, startUtc) VALUES ('x', 0);", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    const CommandResult locked = run(QStringLiteral("second"));
    EXPECT_EQ(locked.exitCode, 0) << locked.err.constData();
    EXPECT_EQ(locked.out, "answered anyway\n");
    EXPECT_TRUE(locked.err.contains("answer history")) << locked.err.constData();
    // The lock has to be gone before the third run, which must be able to record itself again.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The line in runs.jsonl is written although the store could not be, so the second run is
    // missing from the history but not from the log.
    EXPECT_EQ(records().size(), 2);
    ASSERT_EQ(run(QStringLiteral("third")).exitCode, 0);
    EXPECT_EQ(history().size(), 2) << "the first and the third";
}

TEST_F(HistoryTest, StoreHeldByAnotherProgram_DelaysARunByTheShortWaitsOnly)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("answered anyway")});
    writeModel(QStringLiteral("Local"), server.url());
    ASSERT_EQ(run(QStringLiteral("first")).exitCode, 0);

    // Held as a backup tool or a sqlite3 shell in exclusive locking mode holds it: not even read.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file(QStringLiteral("history.db"))).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                               "INSERT INTO runs(start, startUtc) VALUES ('x', 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    QElapsedTimer took;
    took.start();
    const CommandResult locked = run(QStringLiteral("second"));
    // Read before the rollback and close, so it measures just the run made under the lock.
    const qint64 elapsed = took.elapsed();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(locked.exitCode, 0) << locked.err.constData();
    EXPECT_EQ(locked.out, "answered anyway\n");
    EXPECT_EQ(locked.err.count("answer history"), 1) << locked.err.constData();
    // Opening and recording each give up after the 2 s a write waits (the long wait is for a store
    // being made, and came twice).
    EXPECT_LT(elapsed, 12000);
    // Two waits of 2 s make about 4 s; the rest of the 12 s above is room for a slow machine. The
    // second run still has its line in runs.jsonl.
    EXPECT_EQ(records().size(), 2);
}

TEST_F(HistoryTest, LastAnswerOfAnAppendingTask_IsThePreviousAnswerNotTheFile)
{
    LoopbackServer server;
    server.replyFirst({CannedReply{200, answerOf("first line")}, CannedReply{200, answerOf("second line")},
                       CannedReply{200, answerOf("third line")}});
    writeModel(QStringLiteral("Local"), server.url());
    const QString log = file(QStringLiteral("log.txt"));
    // The "+" before the path makes the task append, so by the third run log.txt holds the first
    // and the second answer. That is what tells the previous answer apart from the contents of the
    // file.
    ASSERT_EQ(promptwright({QStringLiteral("tasks"), QStringLiteral("add"), QStringLiteral("Log"), QStringLiteral("-d"),
                            data(), QStringLiteral("-m"), QStringLiteral("Local"), QStringLiteral("-p"),
                            QStringLiteral("Since: {{last_answer}}"), QStringLiteral("-o"), QStringLiteral("+") + log})
                  .exitCode,
              0);
    for (int i = 0; i < 3; ++i) {
        const CommandResult ran = promptwright(
            {QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("--task"), QStringLiteral("Log")});
        ASSERT_EQ(ran.exitCode, 0) << ran.err.constData();
    }
    const std::vector<testsupport::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The quote is the one that closes the JSON string in the request body. Right after "Since: "
    // it shows that the variable is empty on the first run; after "second line" it shows that
    // nothing follows the answer.
    EXPECT_TRUE(QByteArray::fromStdString(requests.at(0).body).contains("Since: \""));
    EXPECT_TRUE(QByteArray::fromStdString(requests.at(2).body).contains("Since: second line\""))
        << requests.at(2).body;
    EXPECT_FALSE(QByteArray::fromStdString(requests.at(2).body).contains("first line"));
}

TEST_F(HistoryTest, SourceDiff_ComparesWithTheSourceOfTheTasksLastSuccessfulRun)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("noted")});
    writeModel(QStringLiteral("Local"), server.url());
    const QString page = file(QStringLiteral("page.txt"));
    testsupport::writeFile(page, "one\ntwo\nthree\n");
    // The prompt asks for the diff and for the whole earlier source. The page is changed between
    // the two runs from "two" to "2", so each variable has an exact expected text.
    ASSERT_EQ(promptwright({QStringLiteral("tasks"), QStringLiteral("add"), QStringLiteral("Watch"), QStringLiteral("-d"),
                            data(), QStringLiteral("-m"), QStringLiteral("Local"), QStringLiteral("-p"),
                            QStringLiteral("[FILE=%1]\nWhat changed:\n{{source_diff}}\nBefore:\n{{previous_source}}").arg(page),
                            QStringLiteral("-o"), QStringLiteral("!") + file(QStringLiteral("out.txt"))})
                  .exitCode,
              0);
    const auto runTask = [this] {
        return promptwright({QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("--task"), QStringLiteral("Watch")});
    };
    ASSERT_EQ(runTask().exitCode, 0);
    testsupport::writeFile(page, "one\n2\nthree\n");
    ASSERT_EQ(runTask().exitCode, 0);
    const std::vector<testsupport::RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const QJsonArray rows = history({QStringLiteral("-t"), QStringLiteral("Watch")});
    ASSERT_EQ(rows.size(), 2);
    // The recorded prompt has neither the [FILE=...] line nor the page's text, so the first run
    // leaves just the two headings with nothing after them.
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("prompt")).toString(), QStringLiteral("What changed:\n\nBefore:\n"))
        << "empty on a first run";
    const QString second = rows.at(0).toObject().value(QStringLiteral("prompt")).toString();
    // The line breaks around the pair make sure that these are whole diff lines, not parts of
    // longer ones.
    EXPECT_TRUE(second.contains(QStringLiteral("\n-two\n+2\n"))) << qPrintable(second);
    // The page was written with plain \n, but the earlier source comes back with \r\n between its
    // lines.
    EXPECT_TRUE(second.contains(QStringLiteral("Before:\none\r\ntwo\r\nthree"))) << qPrintable(second);
}

TEST_F(HistoryTest, ServeOnce_RecordsEachRunOnceAndASkippedRunToo)
{
    LoopbackServer server;
    server.reply(CannedReply{200, answerOf("served")});
    writeModel(QStringLiteral("Local"), server.url());
    const QString page = file(QStringLiteral("page.txt"));
    testsupport::writeFile(page, "same text\n");
    // The page stays the same in both rounds. The first round runs the task; the second finds it
    // due but its source unchanged, so onlyWhenChanged makes it a skipped run, which still gets a
    // row.
    for (int i = 0; i < 2; ++i) {
        // Due (again): its last run long ago.
        testsupport::writeFile(file(QStringLiteral("tasks.json")),
                               QStringLiteral(R"([{"name": "Watch", "model": "Local", "prompt": "[FILE=%1]",
                                   "inputImageAudio": "", "outputFile": "!%2", "minutes": 5,
                                   "lastRun": "2020-01-01 00:00", "onlyWhenChanged": true}])")
                                   .arg(page, file(QStringLiteral("watch.txt")))
                                   .toUtf8());
        const CommandResult served = promptwright({QStringLiteral("serve"), QStringLiteral("--once"), QStringLiteral("-d"), data()});
        ASSERT_EQ(served.exitCode, 0) << served.err.constData();
    }
    const QJsonArray rows = history();
    ASSERT_EQ(rows.size(), 2) << QJsonDocument(rows).toJson().constData();
    // Row 0 is the newer, second round. The status is compared by its beginning, so text after
    // "Skipped" is allowed.
    EXPECT_TRUE(rows.at(0).toObject().value(QStringLiteral("status")).toString().startsWith(QStringLiteral("Skipped")));
    EXPECT_TRUE(rows.at(0).toObject().value(QStringLiteral("answer")).isNull());
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("origin")).toString(), QStringLiteral("task"));
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("answer")).toString(), QStringLiteral("served"));
    EXPECT_EQ(rows.size(), records().size()) << "one row for each line of runs.jsonl";
}

TEST_F(HistoryTest, RunStoppedAtOnce_IsKeptAsAbandoned)
{
    LoopbackServer server;
    // The reply is held back for 6 s, far longer than the 300 ms between the signals, so the run
    // is still waiting for its answer when it is stopped.
    server.reply(CannedReply{200, answerOf("late"), "application/json", std::chrono::milliseconds(6000)});
    writeModel(QStringLiteral("Local"), server.url());
    testsupport::writeFile(file(QStringLiteral("tasks.json")),
                           QStringLiteral(R"([{"name": "Slow", "model": "Local", "prompt": "take your time",
                               "inputImageAudio": "", "outputFile": "!%1", "minutes": 5, "lastRun": "2020-01-01 00:00"}])")
                               .arg(file(QStringLiteral("slow.txt")))
                               .toUtf8());
    QProcess serve;
    startProgram(serve, {QStringLiteral("serve"), QStringLiteral("-d"), data()});
    // A request at the server proves that the task has started. A signal sent earlier could end
    // serve before there was a run to abandon.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.requests().empty(); }, 30000));
    ::kill(pid_t(serve.processId()), SIGTERM);
    // A standard signal that is already pending isn't queued again, so two sent back to back could
    // arrive as one and the run would not be cut short.
    QThread::msleep(300); // two signals, not one
    ::kill(pid_t(serve.processId()), SIGTERM); // the second one ends the run at once
    ASSERT_TRUE(serve.waitForFinished(30000));
    const QJsonArray rows = history();
    // The run is ended from outside and must still be recorded exactly once, in the history and in
    // runs.jsonl alike, under the same status.
    ASSERT_EQ(rows.size(), 1) << QJsonDocument(rows).toJson().constData();
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("Abandoned"));
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("task")).toString(), QStringLiteral("Slow"));
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().at(0).value(QStringLiteral("status")).toString(), QStringLiteral("Abandoned"));
}

} // namespace
