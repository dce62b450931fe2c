// What runs cost: the price of a model's tokens in runs.jsonl and on run's token line.
#include "tests/cli/clifixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <sqlite3.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

// Runs models with and without prices against a loopback server that gives one fixed answer, and
// checks the cost where the program reports it: standard error, runs.jsonl, the --json answer and
// the history. The tests write models.json first and then start the built program on the same data
// folder, so the files there carry the prices in and the records out. Prices are per million
// tokens: 11 input tokens at 2 and 4 output tokens at 8 cost (22 + 32) / 1000000 = 0.000054.
class CostTest : public CliTest
{
protected:
    // Lets writeModel() make the entry, then loads models.json, sets the two prices on it and
    // saves again. Prices are texts, and an empty one adds nothing to the cost.
    void writePricedModel(const QString &name, const QString &url, const QString &input, const QString &output)
    {
        writeModel(name, url);
        ModelStore store(file(QStringLiteral("models.json")));
        store.LoadModels();
        // This is a copy, so the prices reach the store only through UpdateModel(), and the file
        // only through SaveModels(), which must come before the program is started.
        TModelConfig model = store.ModelList().at(store.FindModelIndex(name));
        model.PricePerMillionInput = input;
        model.PricePerMillionOutput = output;
        store.UpdateModel(store.FindModelIndex(name), model);
        store.SaveModels();
    }
};

} // namespace

TEST_F(CostTest, Run_PricedModel_RecordsTheCostAndShowsItOnTheTokenLine)
{
    LoopbackServer server;
    server.reply(CannedReply{200, ResponsesAnswer}); // 11 input and 4 output tokens
    writePricedModel(QStringLiteral("Priced"), server.url(), QStringLiteral("2"), QStringLiteral("8"));
    // Both models use the same server and get the same answer, so the prices are the one thing
    // that can make their results differ.
    writeModel(QStringLiteral("Free"), server.url());
    for (const char *model : {"Priced", "Free"}) {
        const CommandResult result = promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(),
                                                   QStringLiteral("--model"), QString::fromUtf8(model),
                                                   QStringLiteral("hello")});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        // Checks both ways at once: the cost must be there for Priced and must be missing for
        // Free.
        EXPECT_EQ(result.err.contains("cost: 0.000054"), QByteArrayView(model) == "Priced") << result.err.toStdString();
    }
    const QList<QJsonObject> lines = records();
    // The lines stand in the order of the runs, Priced first. The count is taken before the --json
    // runs below add theirs.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_DOUBLE_EQ(lines[0].value(QStringLiteral("cost")).toDouble(), 0.000054);
    EXPECT_FALSE(lines[1].contains(QStringLiteral("cost")));
    // The raw text is checked because parsed JSON would hide two things: that the cost follows the
    // output tokens, and that it is written as a plain decimal and not as 5.4e-05.
    const QByteArray text = testsupport::readFile(file(QStringLiteral("runs.jsonl")));
    EXPECT_TRUE(text.contains("\"outputTokens\":4,\"cost\":0.000054,")) << text.toStdString();

    // --json carries the same cost, and no cost key for a model without prices.
    for (const char *model : {"Priced", "Free"}) {
        const CommandResult result = promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(),
                                                   QStringLiteral("--model"), QString::fromUtf8(model),
                                                   QStringLiteral("--json"), QStringLiteral("hello")});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QJsonObject answer = QJsonDocument::fromJson(result.out).object();
        // Text that is not JSON parses to an empty object, which has no cost key either, so
        // without this check the Free case would pass on broken output.
        ASSERT_FALSE(answer.isEmpty()) << result.out.toStdString();
        if (QByteArrayView(model) == "Priced") {
            EXPECT_DOUBLE_EQ(answer.value(QStringLiteral("cost")).toDouble(), 0.000054) << result.out.toStdString();
        } else {
            EXPECT_FALSE(answer.contains(QStringLiteral("cost"))) << result.out.toStdString();
        }
    }
}

TEST_F(CostTest, HistoryCost_SumsPerTaskAndModelWithTheFilters)
{
    LoopbackServer server;
    server.reply(CannedReply{200, ResponsesAnswer}); // 11 input and 4 output tokens
    writePricedModel(QStringLiteral("Priced"), server.url(), QStringLiteral("2"), QStringLiteral("8")); // 0.000054
    // With no output price only the input counts: 11 × 1000 / 1000000 = 0.011.
    writePricedModel(QStringLiteral("Dear"), server.url(), QStringLiteral("1000"), QString());          // 0.011
    writeModel(QStringLiteral("Free"), server.url());
    const CommandResult added = promptwright({QStringLiteral("tasks"), QStringLiteral("add"), QStringLiteral("Digest"),
                                              QStringLiteral("--data"), data(), QStringLiteral("-m"),
                                              QStringLiteral("Dear"), QStringLiteral("-p"), QStringLiteral("news"),
                                              QStringLiteral("-o"), QStringLiteral("!") + file(QStringLiteral("d.txt"))});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // An ASSERT needs a function that returns nothing, and it leaves only this lambda: after a
    // failed run the test still goes on to the sums.
    const auto run = [&](const QStringList &more) {
        const CommandResult result = promptwright(QStringList{QStringLiteral("run"), QStringLiteral("--data"), data()} + more);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    };
    // Priced runs twice so that its row has to be a sum: 2 × 0.000054 = 0.000108.
    for (const char *model : {"Priced", "Priced", "Free"}) {
        run({QStringLiteral("--model"), QString::fromUtf8(model), QStringLiteral("hi")});
    }
    // The run names no model; it takes Dear from the task, which gives the table a row with a task
    // name.
    run({QStringLiteral("--task"), QStringLiteral("Digest")});
    const auto history = [&](const QStringList &more) {
        return promptwright(QStringList{QStringLiteral("history"), QStringLiteral("--data"), data(), QStringLiteral("--cost")} +
                            more);
    };

    const CommandResult all = history({});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    // Four runs were made but three are counted: the Free run has no cost, so it has no row and is
    // missing from the total too. 0.000108 + 0.011 = 0.011108.
    EXPECT_EQ(all.out, "TASK\tMODEL\tRUNS\tCOST\n"
                       "-\tPriced\t2\t0.000108\n"
                       "Digest\tDear\t1\t0.011\n"
                       "total\t\t3\t0.011108\n");
    EXPECT_EQ(history({QStringLiteral("--task"), QStringLiteral("Digest")}).out,
              "TASK\tMODEL\tRUNS\tCOST\nDigest\tDear\t1\t0.011\ntotal\t\t1\t0.011\n");
    // Starting from tomorrow no run matches, and the table still has its heading and a total of 0
    // runs.
    EXPECT_EQ(history({QStringLiteral("--since"), QDate::currentDate().addDays(1).toString(Qt::ISODate)}).out,
              "TASK\tMODEL\tRUNS\tCOST\ntotal\t\t0\t0\n");
    const CommandResult listed = promptwright({QStringLiteral("history"), QStringLiteral("--data"), data(),
                                               QStringLiteral("--json"), QStringLiteral("--model"), QStringLiteral("Dear")});
    // The same filter without --cost lists single runs, and each carries its own cost.
    const QJsonArray rows = QJsonDocument::fromJson(listed.out).array();
    ASSERT_EQ(rows.size(), 1) << listed.out.toStdString();
    EXPECT_DOUBLE_EQ(rows[0].toObject().value(QStringLiteral("cost")).toDouble(), 0.011);
}

TEST_F(CostTest, HistoryOfTheFirstVersion_KeepsItsRowsAndTakesCostsFromThenOn)
{
    // history.db as the first version of the store made it: no cost column.
    sqlite3 *db = nullptr;
    // The file is made before the program first runs here, so the program finds an existing store
    // instead of creating its own.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file(QStringLiteral("history.db"))).constData(), &db), SQLITE_OK);
    // The old row is written without a cost, and startUtc is the moment of start in seconds:
    // 1796119200 is 10:00 UTC on 2026-12-01. The user_version of 1 marks the layout of the tables.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE runs(id INTEGER PRIMARY KEY AUTOINCREMENT, start TEXT NOT NULL, startUtc INTEGER "
                           "NOT NULL, origin TEXT NOT NULL DEFAULT '', task TEXT NOT NULL DEFAULT '', model TEXT NOT NULL "
                           "DEFAULT '', status TEXT NOT NULL DEFAULT '', elapsedMs INTEGER NOT NULL DEFAULT 0, inputTokens "
                           "INTEGER, outputTokens INTEGER, output TEXT NOT NULL DEFAULT '', error TEXT NOT NULL DEFAULT '', "
                           "note TEXT NOT NULL DEFAULT '', attempt INTEGER NOT NULL DEFAULT 1, input TEXT NOT NULL DEFAULT "
                           "'', prompt TEXT, system TEXT, answer TEXT, source TEXT, imported INTEGER NOT NULL DEFAULT 0);"
                           "CREATE VIRTUAL TABLE runs_text USING fts5(prompt, answer, content='runs', content_rowid='id');"
                           "INSERT INTO runs(start, startUtc, model, status) VALUES ('2026-12-01T10:00:00+00:00', "
                           "1796119200, 'Old', 'Finished');"
                           "PRAGMA user_version=1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the program starts, so that this connection holds nothing on the file while
    // the program opens and changes it.
    sqlite3_close(db);

    LoopbackServer server;
    server.reply(CannedReply{200, ResponsesAnswer});
    writePricedModel(QStringLiteral("Priced"), server.url(), QStringLiteral("2"), QStringLiteral("8"));
    const CommandResult ran = promptwright(
        {QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"), QStringLiteral("Priced"),
         QStringLiteral("hi")});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.toStdString();
    const CommandResult listed =
        promptwright({QStringLiteral("history"), QStringLiteral("--data"), data(), QStringLiteral("--json")});
    const QJsonArray rows = QJsonDocument::fromJson(listed.out).array();
    ASSERT_EQ(rows.size(), 2) << listed.out.toStdString() << listed.err.toStdString();
    // Row 0 is the run just made, row 1 the one that was there before. The new one proves that a
    // cost can be stored in the old file.
    EXPECT_DOUBLE_EQ(rows[0].toObject().value(QStringLiteral("cost")).toDouble(), 0.000054);
    EXPECT_EQ(rows[1].toObject().value(QStringLiteral("model")).toString(), QStringLiteral("Old"));
    // isNull() is false for a missing key, so the old row must have a cost key that holds null,
    // not 0 and not nothing.
    EXPECT_TRUE(rows[1].toObject().value(QStringLiteral("cost")).isNull());
}
