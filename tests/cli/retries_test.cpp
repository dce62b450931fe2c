// Runs of the built program that recover and speak up: a busy service is asked again after its
// Retry-After, only the last attempt writes the output, every attempt leaves its runs.jsonl line, and
// the on-failure command hears of a run that failed for the last time through its environment only.
#include "config/taskstore.h"
#include "platform/schedulerlock.h"
#include "tests/cli/clifixture.h"

#include <csignal>
#include <QDir>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::readFile;
using testsupport::waitUntil;

namespace {

// The wait is in whole seconds and really takes place in the tested program, so the default of "1"
// keeps the retry tests short. The body text is what the tests later look for in messages, records
// and the output file.
CannedReply busy(int status, const char *retryAfter = "1")
{
    CannedReply reply{status, R"({"error": "busy, try again"})"};
    reply.headers = {{"Retry-After", retryAfter}};
    return reply;
}

// Appends the facts of each call, one per line, and a separator line.
const QString HookScript = QStringLiteral(
    R"(printf '%s\n' "$PROMPTWRIGHT_TASK" "$PROMPTWRIGHT_MODEL" "$PROMPTWRIGHT_STATUS" "$PROMPTWRIGHT_ATTEMPTS" )"
    R"("$PROMPTWRIGHT_OUTPUT" "$PROMPTWRIGHT_ERROR" -- >> hook.txt)");

// Each test talks to its own loopback server through the model "Local". A test queues its failures
// with replyFirst, which are used up one per request before the standing good answer from SetUp is
// given again.
class RetriesTest : public CliTest
{
protected:
    void SetUp() override
    {
        // The standing answer: a request beyond the queued failures succeeds, so one attempt too
        // many shows up as a finished run as well as in the request count.
        m_server.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_server.url());
    }
    // A failed ASSERT leaves the test body early, possibly before it has stopped m_serve. Killing
    // and waiting here keeps that process from outliving the test.
    void TearDown() override
    {
        if (m_serve.state() != QProcess::NotRunning) {
            m_serve.kill();
            m_serve.waitForFinished();
        }
    }

    // The fixed arguments come first, so the model's name is at index 4; a test that swaps the
    // model relies on that position.
    QStringList run(const QStringList &more) const
    {
        return QStringList{QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                           QStringLiteral("Local")} +
               more;
    }

    // The calls of the hook, each as its lines.
    QList<QStringList> hookCalls() const
    {
        QList<QStringList> calls;
        const QString path = file(QStringLiteral("hook.txt"));
        // No file means that the hook has not been called yet. Tests poll this method while the
        // program runs, so that is an ordinary empty result.
        if (!QFile::exists(path)) {
            return calls;
        }
        const QString text = QString::fromUtf8(readFile(path));
        // The script ends each call with a "--" line, so the text splits into one block per call.
        // The loop variable is a copy because it is shortened below.
        for (QString call : text.split(QStringLiteral("--\n"), Qt::SkipEmptyParts)) {
            // Without this the split would yield an empty seventh entry after the six facts. Facts
            // that are empty themselves, such as the task of a plain run, keep their place in the
            // list.
            call.chop(1); // the line break of the last fact
            calls.append(call.split(QLatin1Char('\n')));
        }
        return calls;
    }

    LoopbackServer m_server;
    QProcess m_serve;
};

// One queued failure followed by the standing answer gives two requests, two records and one file.
TEST_F(RetriesTest, Run_AsksABusyServiceAgainAfterItsRetryAfterAndWritesOneFile)
{
    m_server.replyFirst({busy(429)});
    const QString output = file(QStringLiteral("answer.txt"));
    const CommandResult result = promptwright(run({QStringLiteral("--output"), output, QStringLiteral("hi")}));

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(m_server.requests().size(), 2u);
    EXPECT_EQ(readFile(output), "Hello there\r\n");
    // A numbered second file would mean that the failed attempt had written its output too.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("answer (2).txt"))));
    // No --retries is given here, and the count of three attempts is one first try plus two
    // retries. The seconds named are those of the Retry-After header.
    EXPECT_TRUE(result.err.startsWith("promptwright run: attempt 1 of 3 failed: The service answered with an error: "
                                      "{\"error\": \"busy, try again\"}; trying again in 1 s\n"))
        << result.err.toStdString();

    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value(QStringLiteral("attempt")).toInt(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Retrying"));
    // The failed attempt wrote no file, so its record has a null output; the path appears only in
    // the record of the attempt that did.
    EXPECT_TRUE(lines[0].value(QStringLiteral("output")).isNull());
    EXPECT_TRUE(lines[0].value(QStringLiteral("error")).toString().contains(QStringLiteral("busy, try again")));
    EXPECT_EQ(lines[1].value(QStringLiteral("attempt")).toInt(), 2);
    EXPECT_EQ(lines[1].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(lines[1].value(QStringLiteral("output")).toString(), output);
}

TEST_F(RetriesTest, Run_FailsAfterItsLastAttemptWritesTheLastAnswerAndRunsTheHookOnce)
{
    // As many failures as attempts: --retries 2 allows 1 + 2 = 3 requests. With fewer queued, the
    // run would reach the good answer and finish.
    m_server.replyFirst({busy(503), busy(503), busy(503)});
    const QString output = file(QStringLiteral("answer.txt"));
    const CommandResult result =
        promptwright(run({QStringLiteral("--retries"), QStringLiteral("2"), QStringLiteral("--on-failure"), HookScript,
                          QStringLiteral("--output"), output, QStringLiteral("hi")}));

    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    EXPECT_EQ(m_server.requests().size(), 3u);
    // When the attempts are used up, the body of the last error answer is written to the output
    // file although the run failed.
    EXPECT_EQ(readFile(output), "{\"error\": \"busy, try again\"}\r\n");
    // The wildcard also catches numbered copies, so one match means that only one attempt wrote.
    EXPECT_EQ(QDir(data()).entryList({QStringLiteral("answer*")}, QDir::Files).size(), 1);
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].value(QStringLiteral("attempt")).toInt(), i + 1);
        // Attempts 1 and 2 are followed by another and are recorded as Retrying; attempt 3 is the
        // last and closes the run as Failed.
        EXPECT_EQ(lines[i].value(QStringLiteral("status")).toString(),
                  i < 2 ? QStringLiteral("Retrying") : QStringLiteral("Failed"));
    }

    const QList<QStringList> calls = hookCalls();
    ASSERT_EQ(calls.size(), 1) << readFile(file(QStringLiteral("hook.txt"))).toStdString();
    const QStringList &facts = calls.constFirst();
    // The facts are read by index below, in the order in which the script prints them, so the
    // count has to hold first.
    ASSERT_EQ(facts.size(), 6) << facts.join(QLatin1Char('|')).toStdString();
    // A run from the command line belongs to no task, so the hook gets an empty name.
    EXPECT_EQ(facts[0], QString());
    EXPECT_EQ(facts[1], QStringLiteral("Local"));
    EXPECT_EQ(facts[2], QStringLiteral("Failed"));
    EXPECT_EQ(facts[3], QStringLiteral("3"));
    EXPECT_EQ(facts[4], output);
    EXPECT_TRUE(facts[5].contains(QStringLiteral("busy, try again"))) << facts[5].toStdString();
}

// Two reasons to give up after one request: a status that is not retried, and a wait of 601 s, one
// second over the ceiling of ten minutes.
TEST_F(RetriesTest, Run_DoesNotRetryWhatCannotPassNorWaitBeyondTenMinutes)
{
    const struct
    {
        const char *name;
        CannedReply reply;
        const char *message;
    } cases[] = {
        {"BadRequest", CannedReply{400, R"({"error": "bad"})"}, "error status"},
        {"RetryAfterBeyondTheCeiling", busy(503, "601"), "error status"},
    };
    for (const auto &c : cases) {
        // A server for each case keeps the request counts apart; it gives the same answer to each
        // request, so a retry would be counted as a second one.
        LoopbackServer server;
        server.reply(c.reply);
        writeModel(QLatin1StringView(c.name), server.url());
        QStringList arguments = run({QStringLiteral("hi")});
        // Replaces "Local" in the argument list built by run() with the model written for this
        // case.
        arguments[4] = QLatin1StringView(c.name);
        const CommandResult result = promptwright(arguments);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    }
    // Both cases append to the same runs.jsonl, so the last record belongs to the Retry-After
    // case, which therefore has to stay last in the table.
    EXPECT_TRUE(records().last().value(QStringLiteral("error")).toString().contains(QStringLiteral("601 s")))
        << records().last().value(QStringLiteral("error")).toString().toStdString();
}

TEST_F(RetriesTest, Run_RefusesARetryCountOutsideItsRange)
{
    // One above the range, one below it, and one that is no number. Exit code 2 sets a refused
    // command line apart from a failed run, which gives 1.
    for (const char *count : {"11", "-1", "two"}) {
        const CommandResult result =
            promptwright(run({QStringLiteral("--retries"), QLatin1StringView(count), QStringLiteral("hi")}));
        EXPECT_EQ(result.exitCode, 2) << count;
        EXPECT_TRUE(result.err.contains("--retries takes a whole number from 0 to 10")) << result.err.toStdString();
    }
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(RetriesTest, Serve_HandsTheHookATaskNameThatLooksLikeShellCodeUnchanged)
{
    // Were the name pasted into the shell command, the quotes would break it and either form of
    // substitution would create a file. Passed through the environment, it is plain data.
    const QString name = QStringLiteral(R"(Daily "it's" $(touch pwned); echo `touch pwned2` & done)");
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    // With a last run years back and an interval of 60 minutes, the task is due as soon as serve
    // looks.
    tasks.AddTask({name,
                   QStringLiteral("Local"),
                   QStringLiteral("news"),
                   {},
                   file(QStringLiteral("news.txt")),
                   60,
                   QStringLiteral("2020-01-01 00:00")});
    tasks.SaveTasks();
    // Retries=2 gives three attempts, matching the three failures queued below, and
    // PauseAfterFailures=1 pauses the task after its first failed run.
    testsupport::writeFile(file(QStringLiteral("settings.ini")),
                           "\xEF\xBB\xBF[Settings]\r\nRetries=2\r\nPauseAfterFailures=1\r\n");
    m_server.replyFirst({busy(503), busy(503), busy(503)});

    startProgram(m_serve, {QStringLiteral("serve"), QStringLiteral("--data"), data(), QStringLiteral("--on-failure"),
                           HookScript});
    ASSERT_TRUE(m_serve.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return hookCalls().size() == 1; }, 30000))
        << m_serve.readAllStandardError().toStdString();
    ::kill(pid_t(m_serve.processId()), SIGTERM);
    // The program has to be gone before tasks.json and its remaining error output are read, or the
    // checks could see an unfinished state.
    ASSERT_TRUE(m_serve.waitForFinished(30000));
    const QByteArray err = m_serve.readAllStandardError();

    EXPECT_EQ(m_server.requests().size(), 3u);
    const QStringList facts = hookCalls().constFirst();
    ASSERT_EQ(facts.size(), 6) << facts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(facts[0], name);
    EXPECT_EQ(facts[2], QStringLiteral("Failed"));
    EXPECT_EQ(facts[3], QStringLiteral("3"));
    // The hook's own relative hook.txt is found in this folder, so a file made by a relative touch
    // would land here too.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("pwned2"))));

    // The task failed once in a row, which pauses it here; the list says so.
    TaskStore after(file(QStringLiteral("tasks.json")));
    after.LoadTasks();
    ASSERT_EQ(after.TaskList().size(), 1);
    EXPECT_TRUE(after.TaskList().at(0).Paused);
    // Three failed attempts of one run count as a single failure.
    EXPECT_EQ(after.TaskList().at(0).FailuresInRow, 1);
    EXPECT_TRUE(after.TaskList().at(0).LastResult.startsWith(QStringLiteral("Failed: ")));
    EXPECT_TRUE(err.contains("is paused after 1 failures in a row")) << err.toStdString();
    EXPECT_TRUE(err.contains("attempt 2 of 3 failed")) << err.toStdString();
}


// A run that waits for its next attempt is still a run in progress: a stop request gives it its last
// line, and a program killed meanwhile leaves it to the next start, which records it "Interrupted".
class RetryWaitTest : public RetriesTest
{
protected:
    // A run in progress has a .json file in the "running" folder. A folder that does not exist
    // lists as empty and so counts as no run.
    bool runInProgress() const
    {
        return !QDir(file(QStringLiteral("running"))).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty();
    }

    // Starts the program and waits until its first attempt is recorded as "Retrying".
    void startAndWaitForTheRetry(QProcess &program, const QStringList &arguments)
    {
        // The 60 s wait is longer than the 30 s limits in these tests, so the program is still
        // waiting for attempt 2 when it is stopped or killed. A failed ASSERT in here returns from
        // this helper only, not from the calling test.
        m_server.replyFirst({busy(503, "60")});
        startProgram(program, arguments);
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(file(QStringLiteral("runs.jsonl"))) && !records().isEmpty(); },
                              30000))
            << program.readAllStandardError().toStdString();
        ASSERT_EQ(records().constFirst().value(QStringLiteral("status")).toString(), QStringLiteral("Retrying"));
    }
};

TEST_F(RetryWaitTest, StopRequestDuringTheWait_RecordsTheRunAbandoned)
{
    TaskStore tasks(file(QStringLiteral("tasks.json")));
    tasks.AddTask({QStringLiteral("News"), QStringLiteral("Local"), QStringLiteral("news"), {},
                   file(QStringLiteral("news.txt")), 60, QStringLiteral("2020-01-01 00:00")});
    tasks.SaveTasks();
    // The same stop ends both commands normally but with different codes: 1 for the single run
    // that got no answer, 0 for serve, which was asked to end.
    const struct
    {
        const char *label;
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {"run", run({QStringLiteral("--output"), file(QStringLiteral("answer.txt")), QStringLiteral("hi")}), 1},
        {"serve", {QStringLiteral("serve"), QStringLiteral("--data"), data()}, 0},
    };
    for (const auto &c : cases) {
        // Left in place, the records of the first case would satisfy the wait for "Retrying" at
        // once and spoil the count of two lines.
        QFile::remove(file(QStringLiteral("runs.jsonl")));
        QProcess program;
        startAndWaitForTheRetry(program, c.arguments);
        EXPECT_TRUE(runInProgress()) << c.label;

        ::kill(pid_t(program.processId()), SIGTERM);
        // The limit is below the 60 s retry wait, so finishing in time shows that the signal cuts
        // the wait short.
        ASSERT_TRUE(program.waitForFinished(30000)) << c.label;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.label;
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.label << program.readAllStandardError().toStdString();
        const QList<QJsonObject> lines = records();
        ASSERT_EQ(lines.size(), 2) << c.label;
        EXPECT_EQ(lines[1].value(QStringLiteral("status")).toString(), QStringLiteral("Abandoned")) << c.label;
        // The second attempt was never sent, yet the closing line carries its number because it is
        // the one the run was waiting for.
        EXPECT_EQ(lines[1].value(QStringLiteral("attempt")).toInt(), 2) << c.label;
        EXPECT_TRUE(lines[1].value(QStringLiteral("error")).toString().contains(QStringLiteral("next attempt")))
            << c.label;
        EXPECT_TRUE(lines[1].value(QStringLiteral("output")).isNull()) << c.label;
        EXPECT_FALSE(runInProgress()) << c.label;
    }
}

TEST_F(RetryWaitTest, KillDuringTheWait_IsRecordedInterruptedAtTheNextStart)
{
    QProcess program;
    startAndWaitForTheRetry(program,
                            run({QStringLiteral("--output"), file(QStringLiteral("answer.txt")), QStringLiteral("hi")}));
    // On Unix this is SIGKILL, which the program cannot handle, so it has no chance to record an
    // end or to remove its file in "running".
    program.kill();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_TRUE(runInProgress());

    // This test saves no tasks, so the second line expected below can only come from the leftover
    // run.
    const CommandResult next =
        promptwright({QStringLiteral("serve"), QStringLiteral("--data"), data(), QStringLiteral("--once")});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].value(QStringLiteral("status")).toString(), QStringLiteral("Interrupted"));
    EXPECT_EQ(lines[1].value(QStringLiteral("attempt")).toInt(), 2);
    // The line is written by serve but keeps the origin of the killed run, which was started from
    // the command line.
    EXPECT_EQ(lines[1].value(QStringLiteral("origin")).toString(), QStringLiteral("cli"));
    EXPECT_TRUE(lines[1].value(QStringLiteral("output")).isNull());
    // The leftover is cleared once recorded, so a further start would not find it again.
    EXPECT_FALSE(runInProgress());
}

} // namespace
