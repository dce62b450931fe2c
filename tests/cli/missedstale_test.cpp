// Missed times and stale tasks through serve: a task that skips its missed times waits for its next one
// and records nothing while one that makes them up runs once, late; a task without a good answer for
// its periods is told once, with the failure command's status Stale.
#include "config/taskstore.h"
#include "tests/cli/clifixture.h"

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::readFile;

namespace {

class MissedStaleTest : public CliTest
{
protected:
    void SetUp() override
    {
        m_server.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_server.url());
    }
    TTaskConfig task(const QString &name, const QString &lastRun) const
    {
        return TTaskConfig{name, QStringLiteral("Local"), QStringLiteral("report"), {},
                           file(name + QStringLiteral(".txt")), 60, lastRun};
    }
    void save(const QList<TTaskConfig> &list)
    {
        TaskStore tasks(file(QStringLiteral("tasks.json")));
        for (const TTaskConfig &t : list) {
            tasks.AddTask(t);
        }
        tasks.SaveTasks();
    }
    CommandResult serveOnce() const
    {
        return promptwright({QStringLiteral("serve"), QStringLiteral("--data"), data(), QStringLiteral("--once"),
                             QStringLiteral("--on-failure"),
                             QStringLiteral(R"(printf '%s|%s|%s\n' "$PROMPTWRIGHT_TASK" "$PROMPTWRIGHT_STATUS" )"
                                            R"("$PROMPTWRIGHT_ERROR" >> hook.txt)")});
    }

    LoopbackServer m_server;
};

} // namespace

TEST_F(MissedStaleTest, Serve_MissedTimes_SkipWaitsForTheNextTimeAndOnceRunsLate)
{
    // Both last ran three and a half hours ago, every hour: three times were missed.
    const QDateTime last = QDateTime::currentDateTime().addSecs(-(3 * 3600 + 1800));
    TTaskConfig skipping = task(QStringLiteral("Skipping"), FormatLastRun(last));
    skipping.Missed = QStringLiteral("skip");
    TTaskConfig once = task(QStringLiteral("Once"), FormatLastRun(last));
    save({skipping, once});

    const CommandResult served = serveOnce();
    EXPECT_EQ(served.exitCode, 0) << served.err.toStdString();
    EXPECT_EQ(m_server.requests().size(), 1u);
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("task")).toString(), QStringLiteral("Once"));
    EXPECT_TRUE(lines[0].value(QStringLiteral("note")).toString().startsWith(QStringLiteral("late by ")));

    TaskStore tasks(file(QStringLiteral("tasks.json")));
    tasks.LoadTasks();
    // The skipped task stands at its last time on the hour's grid, so its next time is the grid's next.
    EXPECT_EQ(tasks.TaskList().at(0).LastRun, FormatLastRun(last.addSecs(3 * 3600)));
    EXPECT_TRUE(tasks.TaskList().at(0).LastResult.isEmpty());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("Skipping.txt"))));

    // Its next time has not come: a second look queues nothing.
    const CommandResult again = serveOnce();
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(records().size(), 1);
}

TEST_F(MissedStaleTest, Serve_TaskWithoutAGoodAnswerForItsPeriods_IsToldOnceWithStatusStale)
{
    testsupport::writeFile(file(QStringLiteral("settings.ini")), "[Settings]\r\nRetries=0\r\n");
    // "Silent" answered well two days ago and fails now; "Fresh" answered well ten minutes ago.
    const auto good = [](const QString &name, const QDateTime &start) {
        return "{\"start\":\"" + start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODate).toUtf8() +
               "\",\"origin\":\"task\",\"task\":\"" + name.toUtf8() +
               "\",\"model\":\"Local\",\"status\":\"Finished\",\"elapsedMs\":5,\"inputTokens\":1,\"outputTokens\":1,"
               "\"output\":null,\"error\":null,\"attempt\":1}\n";
    };
    const QDateTime now = QDateTime::currentDateTime();
    testsupport::writeFile(file(QStringLiteral("runs.jsonl")),
                           good(QStringLiteral("Silent"), now.addDays(-2)) + good(QStringLiteral("Fresh"), now.addSecs(-600)));
    TTaskConfig silent = task(QStringLiteral("Silent"), FormatLastRun(now.addSecs(-1200)));
    silent.StaleAfter = 3;
    silent.Model = QStringLiteral("Gone"); // every run fails: the model is missing
    TTaskConfig fresh = task(QStringLiteral("Fresh"), FormatLastRun(now.addSecs(-600)));
    fresh.StaleAfter = 1;
    TTaskConfig unwatched = task(QStringLiteral("Unwatched"), FormatLastRun(now.addSecs(-1200)));
    save({silent, fresh, unwatched});

    const CommandResult served = serveOnce();
    EXPECT_EQ(served.err.count("has given no answer"), 1) << served.err.toStdString();
    EXPECT_TRUE(served.err.contains("Task \"Silent\" has given no answer for 3 runs")) << served.err.toStdString();
    EXPECT_EQ(readFile(file(QStringLiteral("hook.txt"))), "Silent|Stale|Task \"Silent\" has given no answer for 3 runs\n");
}
