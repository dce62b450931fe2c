// "promptwright serve" on a machine without a display: due tasks run and are stamped, tasks.json edited
// on disk is picked up, SIGTERM waits for the running run, and a second serve on the folder refuses.
#include "config/taskstore.h"
#include "platform/schedulerlock.h"
#include "tests/cli/clifixture.h"

#include <csignal>
#include <QDir>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::waitUntil;

namespace {

// Drives the built program's serve command as a child process on the test's data folder and judges
// it from outside: by its tab-separated lines on standard output, the files it writes, the run
// records and its exit status. A test usually writes tasks.json, calls startServe, which returns
// once the scheduler lock is held, polls with waitUntil for the effect it expects, and ends with
// stop. Model requests go to a loopback server whose canned reply can be slowed, or to a listener
// that stays silent, so a signal can be sent while a run is under way. Standard output can be read
// from the process just once, so outputLines gathers it in m_out and the line checks go through
// it.
class ServeTest : public CliTest
{
protected:
    void SetUp() override
    {
        // The reply for any test that sets no other. A test that needs a slow answer calls reply
        // again before it starts serve.
        m_server.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_server.url());
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test before it reaches stop, so serve may still be running
        // here. Waiting after the kill makes sure the process is gone before the fixture's members
        // are destroyed.
        if (m_serve.state() != QProcess::NotRunning) {
            m_serve.kill();
            m_serve.waitForFinished();
        }
    }

    // A task that is due at once (or never, without a last run).
    void writeTasks(const QString &output, bool due = true)
    {
        // The 2020 stamp is far more than five minutes old, so the task is due as soon as it is
        // read; an empty stamp keeps it from running. The leading "!" that callers put before a
        // path is not part of the file name: "!out/news.txt" is written as out/news.txt. Both
        // values go in with one arg call, so a percent sign in the path is not taken for a second
        // placeholder.
        testsupport::writeFile(file(QStringLiteral("tasks.json")),
                               QStringLiteral(R"([{"name": "Morning news", "model": "Local", "prompt": "news",
                                   "inputImageAudio": "", "outputFile": "%1", "minutes": 5, "lastRun": "%2"}])")
                                   .arg(output, due ? QStringLiteral("2020-01-01 00:00") : QString())
                                   .toUtf8());
    }

    void startServe()
    {
        startProgram(m_serve, {QStringLiteral("serve"), QStringLiteral("--data"), data()});
        ASSERT_TRUE(m_serve.waitForStarted());
        // A started process has not yet taken the folder. Waiting for the lock lets a test edit
        // tasks.json or start a second serve knowing that this one is in charge.
        ASSERT_TRUE(waitUntil([&] { return SchedulerLock::isHeld(data() + QLatin1Char('/')); }, 30000));
    }

    // Standard output read so far, line by line.
    QStringList outputLines()
    {
        // Reading empties the process's buffer, so each call appends to what came earlier and
        // splits the whole text again.
        m_out += m_serve.readAllStandardOutput();
        return QString::fromUtf8(m_out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool hasLine(const QString &status)
    {
        for (const QString &line : outputLines()) {
            // Fields count from zero: time, a number, task, model, status, duration, output. A
            // line with fewer than five gives an empty string from value(4), which matches no
            // status asked for.
            if (line.split(QLatin1Char('\t')).value(4) == status) {
                return true;
            }
        }
        return false;
    }

    // Sends the signal and returns the exit status.
    int stop(int signal = SIGTERM)
    {
        ::kill(pid_t(m_serve.processId()), signal);
        // A process ended by the signal's default action counts as a crash exit, so it gives -1 as
        // a time-out does. A test expecting 0 thereby proves that serve handled the signal and
        // left by itself.
        if (!m_serve.waitForFinished(30000) || m_serve.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return m_serve.exitCode();
    }

    // Whether a run is in progress: its note is in the data folder's journal of runs.
    // A journal entry, not the temporary file it is written through.
    bool runInProgress() const
    {
        // A folder that does not exist yet lists as empty, so this is also false before the first
        // run.
        return !QDir(file(QStringLiteral("running"))).entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty();
    }
    // A task whose service takes the request and never answers.
    void writeSilentTask()
    {
        // The model is swapped by replacing text in the file just written, so the search string
        // must match the spacing used in writeTasks exactly. If it did not, the task would stay
        // with Local and be answered at once.
        writeModel(QStringLiteral("Silent"), m_silent.url());
        writeTasks(QStringLiteral("!out/never.txt"));
        QByteArray tasks = testsupport::readFile(file(QStringLiteral("tasks.json")));
        testsupport::writeFile(file(QStringLiteral("tasks.json")),
                               tasks.replace("\"model\": \"Local\"", "\"model\": \"Silent\""));
    }

    LoopbackServer m_server;
    testsupport::SilentListener m_silent;
    QProcess m_serve;
    QByteArray m_out;
};

TEST_F(ServeTest, Serve_RunsADueTaskWithoutADisplayAndStampsItLikeTheWindow)
{
    writeTasks(QStringLiteral("!out/news.txt"));
    startServe();
    ASSERT_TRUE(waitUntil([&] { return hasLine(QStringLiteral("Finished")); }, 30000)) << m_out.toStdString();

    const QStringList lines = outputLines();
    // One run prints two lines, one when it is queued and one when it ends. With five minutes
    // between runs, no further line is due while the test looks.
    ASSERT_EQ(lines.size(), 2);
    const QStringList queued = lines[0].split(QLatin1Char('\t'));
    const QStringList finished = lines[1].split(QLatin1Char('\t'));
    ASSERT_EQ(queued.size(), 7);
    ASSERT_EQ(finished.size(), 7);
    // The time can't be known beforehand, so only its form is checked; the other six fields are
    // compared whole. The duration is "-" while the row waits and ends in "s" once it has
    // finished.
    EXPECT_TRUE(QDateTime::fromString(queued[0], Qt::ISODate).isValid());
    EXPECT_EQ(queued.mid(1),
              QStringList({QStringLiteral("1"), QStringLiteral("Morning news"), QStringLiteral("Local"),
                           QStringLiteral("Waiting"), QStringLiteral("-"), QStringLiteral("out/news.txt")}));
    EXPECT_EQ(finished.mid(1, 4), QStringList({QStringLiteral("1"), QStringLiteral("Morning news"),
                                               QStringLiteral("Local"), QStringLiteral("Finished")}));
    EXPECT_TRUE(finished[5].endsWith(QLatin1Char('s')));
    EXPECT_EQ(finished[6], QStringLiteral("out/news.txt"));

    // Text output files get Windows line ends and a closing one, which the service's text does not
    // have to bring.
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("out/news.txt"))), "Hello there\r\n");
    const QByteArray tasks = testsupport::readFile(file(QStringLiteral("tasks.json")));
    // writeTasks puts down neither a byte-order mark nor this indentation, so finding both shows
    // that serve saved the file again.
    EXPECT_TRUE(tasks.startsWith("\xEF\xBB\xBF[\r\n  {\r\n")); // saved by the task store, as the window saves it
    EXPECT_FALSE(tasks.contains("2020-01-01 00:00"));
    // Only the first ten characters are compared, the date in a stamp such as "2020-01-01 00:00",
    // because the minute may have moved on since the run.
    EXPECT_TRUE(tasks.contains(FormatLastRun(QDateTime::currentDateTime()).left(10).toUtf8()));

    const QList<QJsonObject> runs = records();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].value(QStringLiteral("origin")).toString(), QStringLiteral("task"));
    EXPECT_EQ(runs[0].value(QStringLiteral("task")).toString(), QStringLiteral("Morning news"));
    EXPECT_EQ(runs[0].value(QStringLiteral("inputTokens")).toInt(), 11);
    EXPECT_EQ(runs[0].value(QStringLiteral("outputTokens")).toInt(), 4);

    EXPECT_EQ(stop(), 0);
}

TEST_F(ServeTest, Serve_PicksUpTasksJsonEditedOnDisk)
{
    // Without a last run the task is not due, so serve starts idle. Only the edited version can
    // lead to out/edited.txt.
    writeTasks(QStringLiteral("!out/news.txt"), false);
    startServe();
    writeTasks(QStringLiteral("!out/edited.txt"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file(QStringLiteral("out/edited.txt"))); }, 30000))
        << m_serve.readAllStandardError().toStdString();
    EXPECT_EQ(stop(), 0);
}

TEST_F(ServeTest, Serve_OnSigtermLetsTheRunningRowFinishThenExitsZero)
{
    // The answer takes 2.5 s, which leaves time for the signal to arrive while the run still waits
    // for it.
    m_server.reply(CannedReply{200, ResponsesAnswer, "application/json", std::chrono::milliseconds(2500)});
    writeTasks(QStringLiteral("!out/slow.txt"));
    startServe();
    // A request at the server proves that the run is under way; a signal sent earlier could find
    // nothing to wait for.
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests().empty(); }, 30000));

    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("out/slow.txt"))), "Hello there\r\n");
    // QProcess keeps unread output after the process has ended, so the last line can still be
    // fetched here.
    EXPECT_TRUE(hasLine(QStringLiteral("Finished"))) << m_out.toStdString();
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records()[0].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
}

TEST_F(ServeTest, Serve_AppendsToOneFileAndSkipsAPageThatDidNotChange)
{
    // This reply belongs to the path /page; model requests still get the reply set in SetUp.
    m_server.reply("/page", CannedReply{200, "<p>Prices: 10</p>", "text/html"});
    // Both tasks due: written again by hand after every round, as a user's edit is picked up.
    const auto makeDue = [&] {
        // "+" adds to the output file and "!" replaces it. Log has a fixed prompt and runs each
        // round, while Watch takes in the page's text and asks the model only when that text has
        // changed. At 60 minutes neither task falls due again by itself, so a new round starts
        // only when this lambda rewrites the old stamps.
        testsupport::writeFile(
            file(QStringLiteral("tasks.json")),
            QStringLiteral(R"([{"name": "Log", "model": "Local", "prompt": "news", "inputImageAudio": "",
                 "outputFile": "+%1", "minutes": 60, "lastRun": "2020-01-01 00:00"},
                {"name": "Watch", "model": "Local", "prompt": "[URL=%2/page]", "inputImageAudio": "",
                 "outputFile": "!%3", "minutes": 60, "lastRun": "2020-01-01 00:00", "onlyWhenChanged": true}])")
                .arg(file(QStringLiteral("out/log.txt")), m_server.url(), file(QStringLiteral("out/watch.txt")))
                .toUtf8());
    };
    const auto ended = [&] {
        int count = 0;
        for (const QString &line : outputLines()) {
            const QString status = line.split(QLatin1Char('\t')).value(4);
            // The whole "or" is the condition of the "?", so either status adds one. Skipped rows
            // must count as well, or a round in which the page is unchanged would never reach two.
            count += status == QStringLiteral("Finished") || status == QStringLiteral("Skipped (unchanged)") ? 1 : 0;
        }
        return count;
    };
    // Page fetches reach the same server, so only the path of the model calls is counted.
    const auto requests = [&] {
        int count = 0;
        for (const auto &request : m_server.requests()) {
            count += request.path == "/v1/responses" ? 1 : 0;
        }
        return count;
    };
    makeDue();
    startServe();
    for (int round = 1; round <= 3; ++round) {
        // The count runs on over all rounds: 2, 4, then 6. Both rows must have ended before the
        // file is written again, so that each round handles each task once.
        ASSERT_TRUE(waitUntil([&] { return ended() == 2 * round; }, 60000)) << m_out.toStdString();
        // No rewrite follows the third round, so the counts below are taken while nothing more is
        // due.
        if (round < 3) {
            makeDue();
        }
    }
    EXPECT_EQ(requests(), 4); // three for the log, one for the page
    EXPECT_TRUE(hasLine(QStringLiteral("Skipped (unchanged)")));
    // Each appended answer brings one such separator, so three of them mean that no round replaced
    // the file.
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("out/log.txt"))).count("----- "), 3);

    m_server.reply("/page", CannedReply{200, "<p>Prices: 12</p>", "text/html"});
    makeDue();
    ASSERT_TRUE(waitUntil([&] { return ended() == 8; }, 60000)) << m_out.toStdString();
    // The fourth round brings the ended rows to 8 and adds two model calls to the 4 before: one
    // for the log and one for the changed page.
    EXPECT_EQ(requests(), 6);
    EXPECT_EQ(stop(), 0);
}

TEST_F(ServeTest, Serve_RefusesASecondServeOnTheSameDataFolder)
{
    startServe();
    const CommandResult second = promptwright({QStringLiteral("serve"), QStringLiteral("--data"), data()});
    EXPECT_EQ(second.exitCode, 2);
    EXPECT_TRUE(second.err.endsWith("\n"));
    EXPECT_TRUE(second.err.contains("promptwright serve: another scheduler already serves"))
        << second.err.toStdString();
    // The refused attempt must leave the first serve running and able to stop normally.
    EXPECT_EQ(stop(), 0);
}

TEST_F(ServeTest, Serve_StartedWhileAWindowSchedulesTakesTheSchedulingOver)
{
    writeTasks(QStringLiteral("!out/news.txt"));
    // The scheduler lock as a window holds it; the window hands it over once serve claims the folder.
    auto window = std::make_unique<SchedulerLock>();
    ASSERT_TRUE(window->tryAcquire(data() + QLatin1Char('/')));
    // startServe won't do here: it waits for the scheduler lock to be held, and the window object
    // already holds it.
    startProgram(m_serve, {QStringLiteral("serve"), QStringLiteral("--data"), data()});
    ASSERT_TRUE(m_serve.waitForStarted());
    // The claim is a lock file apart from the scheduler lock. Once it is held, serve has announced
    // itself and is waiting for the window to let go.
    ASSERT_TRUE(waitUntil([&] { return SchedulerLock::isFileHeld(SchedulerLock::claimFile(data() + QLatin1Char('/'))); },
                          30000));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("out/news.txt")))); // nothing runs before the hand-over
    // Destroying the object releases the lock, which is why it sits in a unique_ptr and not
    // directly on the stack.
    window.reset();

    ASSERT_TRUE(waitUntil([&] { return hasLine(QStringLiteral("Finished")); }, 30000)) << m_out.toStdString();
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("out/news.txt"))));
    EXPECT_TRUE(m_serve.readAllStandardError().contains("taking the scheduled tasks over from the window"));
    EXPECT_EQ(stop(), 0);
}

TEST_F(ServeTest, Serve_OnSighupLetsTheRunningRowFinishLikeSigterm)
{
    m_server.reply(CannedReply{200, ResponsesAnswer, "application/json", std::chrono::milliseconds(1500)});
    writeTasks(QStringLiteral("!out/slow.txt"));
    startServe();
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests().empty(); }, 30000));

    // SIGHUP would end a process that does not handle it, and stop would then return -1.
    EXPECT_EQ(stop(SIGHUP), 0);
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("out/slow.txt"))), "Hello there\r\n");
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records()[0].value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
}

TEST_F(ServeTest, Serve_SecondStopRequestEndsTheRunAtOnceAndRecordsItAbandoned)
{
    writeSilentTask();
    startServe();
    ASSERT_TRUE(waitUntil([&] { return runInProgress(); }, 30000));

    ::kill(pid_t(m_serve.processId()), SIGTERM);
    // The second signal may go out only after serve has reported the first, so that it counts as a
    // second request and not as part of the first.
    ASSERT_TRUE(waitUntil([&] { return m_serve.readAllStandardError().contains("stopping after run"); }, 10000));
    // The model's response time-out is 10 s: ending well before it is ending at once.
    EXPECT_EQ(stop(SIGINT), 0);
    const QList<QJsonObject> runs = records();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].value(QStringLiteral("status")).toString(), QStringLiteral("Abandoned"));
    EXPECT_EQ(runs[0].value(QStringLiteral("task")).toString(), QStringLiteral("Morning news"));
    EXPECT_TRUE(runs[0].value(QStringLiteral("error")).toString().contains(QStringLiteral("stopped at once")));
    EXPECT_GE(runs[0].value(QStringLiteral("elapsedMs")).toInteger(), 0);
    EXPECT_LT(runs[0].value(QStringLiteral("elapsedMs")).toInteger(), 10000);
    // The run's journal entry has to be gone too, or the next start would take the run for an
    // interrupted one.
    EXPECT_FALSE(runInProgress());
}

TEST_F(ServeTest, Serve_RunLostToKillIsRecordedInterruptedAtTheNextStart)
{
    writeSilentTask();
    startServe();
    ASSERT_TRUE(waitUntil([&] { return runInProgress(); }, 30000));
    m_serve.kill(); // SIGKILL: no chance to write anything
    ASSERT_TRUE(m_serve.waitForFinished(30000));
    // The killed process left only its journal entry; the record is still owed.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("runs.jsonl"))));

    // The task is stamped already, so the next serve does not run it again.
    m_out.clear();
    startServe();
    // The existence check comes first, so records is not called before the file is there.
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(file(QStringLiteral("runs.jsonl"))) && !records().isEmpty(); }, 30000));
    const QList<QJsonObject> runs = records();
    ASSERT_EQ(runs.size(), 1);
    // The model never answered and the first process is dead, so these values can only come from
    // the journal entry it left behind.
    EXPECT_EQ(runs[0].value(QStringLiteral("status")).toString(), QStringLiteral("Interrupted"));
    EXPECT_EQ(runs[0].value(QStringLiteral("task")).toString(), QStringLiteral("Morning news"));
    EXPECT_EQ(runs[0].value(QStringLiteral("model")).toString(), QStringLiteral("Silent"));
    // The journal's entry goes just after its record is written, and no new run starts.
    EXPECT_TRUE(waitUntil([&] { return !runInProgress(); }, 10000));
    EXPECT_EQ(records().size(), 1);
    EXPECT_EQ(stop(), 0);
}

TEST_F(ServeTest, Serve_AnswerForAnOutputFolderThatCannotBeMadeIsKeptInUnsaved)
{
    // A plain file stands where the output path needs a folder, so creating the folder fails
    // whatever rights the test runs with.
    testsupport::writeFile(file(QStringLiteral("plain-file")), "x");
    writeTasks(QStringLiteral("plain-file/out/news.txt"));
    startServe();
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(file(QStringLiteral("runs.jsonl"))) && !records().isEmpty(); }, 30000));
    const QJsonObject run = records().constFirst();
    EXPECT_EQ(run.value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
    // The record names the place where the answer was really kept, not the task's own output path;
    // the file name news.txt carries over.
    const QString kept = run.value(QStringLiteral("output")).toString();
    EXPECT_EQ(kept, file(QStringLiteral("unsaved/news.txt")));
    EXPECT_TRUE(run.value(QStringLiteral("error")).toString().contains(kept));
    EXPECT_EQ(testsupport::readFile(kept), "Hello there\r\n");
    EXPECT_EQ(stop(), 0);
}

} // namespace
