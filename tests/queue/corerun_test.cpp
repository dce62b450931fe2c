// A run through the run core with a face of the test's own: the loopback service answers, the core
// starts the run, and each way a run can end leaves its row, its runs.jsonl line and its history row.
#include "ai/runstatus.h"
#include "config/historystore.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "jobs/runhost.h"
#include "jobs/runrecord.h"
#include "queue/runcore.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

namespace {

using testsupport::CannedReply;
using testsupport::waitUntil;

const std::string Answer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hello"}]}],
  "usage": {"input_tokens": 3, "output_tokens": 2, "total_tokens": 5}})";

// The face: keeps the row up to date as a face does and remembers which steps it was asked for.
class FakeHost final : public QObject, public RunHost
{
public:
    explicit FakeHost(RunQueue &queue) : m_queue(queue) {}

    void showBrowserAddress(const QString &) override {}
    BrowserCaptureSteps browserCapture() override { return {}; }
    ConsoleLog consoleLog() override
    {
        // Hands back a callable that drops its text, so the run can log without checking for a
        // console.
        return [](const QString &) {};
    }
    // Looks the row up by its id at each call, since a row number may no longer fit; a row that is
    // gone gives no file.
    std::optional<QString> answerFile(const QString &queueId) override
    {
        const int row = m_queue.findRow(queueId);
        return row < 0 ? std::nullopt : std::optional<QString>(m_queue.rows().entry(row).OutputFile);
    }
    // Notes the step before looking for the row, so a call is remembered even when the row is
    // gone. The status set here is the one runToEnd waits for.
    void finish(const QString &queueId, const TOpenAIResponse &response) override
    {
        steps.append(QStringLiteral("finish ") + runStatusWord(response.FStatus));
        const int row = m_queue.findRow(queueId);
        if (row >= 0) {
            m_queue.setOutcome(row, response.FStatus);
        }
    }

    // Filled from two sides, the runStarted connection made in SetUp and finish(), so the order of
    // start and end can be checked in one list.
    QStringList steps;

private:
    void change(const QString &queueId, const std::function<void(QueueEntry &)> &edit)
    {
        const int row = m_queue.findRow(queueId);
        if (row >= 0) {
            QueueEntry entry = m_queue.rows().entry(row);
            edit(entry);
            m_queue.rows().setEntry(row, entry);
        }
    }

    RunQueue &m_queue;
};

// Each test gets its own data folder, loopback service and core. A test sets the replies, lets the
// core run the queued prompt, then compares four traces of it: the row, the outcomes gathered from
// attemptEnded, the lines of runs.jsonl and the history rows.
class CoreRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One retry means two attempts at most: a first 503 leaves the row Retrying, a second one
        // makes it Failed. The tests' expected attempt numbers rest on this value.
        testsupport::writeFile(m_folder.file(QStringLiteral("settings.ini")),
                               "[Settings]\r\nRetries=1\r\n");
        m_core = std::make_unique<RunCore>(m_folder.dataFolder());
        TModelConfig model;
        model.Name = QStringLiteral("Local");
        model.APIURL = m_server.url();
        model.APIKey = QStringLiteral("key");
        model.Model = QStringLiteral("tiny");
        model.Temperature = QStringLiteral("0.5");
        model.MaxTokens = 100;
        model.ConnectionTimeout = 5;
        model.ResponseTimeout = 5;
        m_core->models().AddModel(model);
        // Has no QObject parent, so the fixture owns it and must delete it, after detachHost().
        m_host = new FakeHost(m_core->queue());
        // The same object is passed twice because it is both a QObject and a RunHost.
        QueueRunner &runner = m_core->attachHost(m_host, m_host);
        // The host is the connection's context object, so deleting it also ends the connection.
        // The lambda keeps its own copy of the pointer and does not depend on m_host, which one
        // test sets to null.
        QObject::connect(m_core.get(), &RunCore::runStarted, m_host,
                         [host = m_host](const QString &) { host->steps.append(QStringLiteral("started")); });
        m_core->applyRunSettings(m_core->settings());
        // Set after applyRunSettings, so that call cannot replace it. With no back-off a retry is
        // due at once and fits into the time runToEnd allows.
        runner.retryPolicy.backoffMs = [](int) { return qint64(0); };
        QObject::connect(m_core.get(), &RunCore::attemptEnded, m_core.get(),
                         [this](const RunOutcome &outcome, const std::optional<TaskOutcomeChange> &, const QString &) {
                             m_outcomes.append(outcome);
                         });
    }

    void TearDown() override
    {
        // Detached before deletion so the core lets go of the host while it still exists. After
        // the test that drops the host itself, this is a second detach and the delete of a null
        // pointer does nothing.
        m_core->detachHost();
        delete m_host;
    }

    // Queues a prompt to out.txt and dispatches until the row has settled (or the wait runs out).
    void runToEnd()
    {
        m_core->queue().AddQueueEntry(QStringLiteral("Local"), QStringLiteral("Say hello"), {}, output());
        // A timeout here fails the test but returns only from this helper; the checks after the
        // call still run.
        ASSERT_TRUE(waitUntil(
            [&] {
                // Dispatches again whenever no run is held, which is what starts a retry. With a
                // 503 and then a 200, one pass starts attempt 1, a later one finds the runner free
                // and the row Retrying, and starts attempt 2.
                if (m_core->runner().runner() == nullptr) {
                    m_core->dispatch([](int, const QString &) {});
                }
                const RunStatus status = m_core->rows().entry(0).Status;
                // Retrying is not an end, so the wait goes on between attempts; the runner must
                // also have let go of the run before the files are read.
                return m_core->runner().runner() == nullptr &&
                       (status == RunStatus::Finished || status == RunStatus::Failed);
            },
            15000));
    }

    QString output() const { return m_folder.file(QStringLiteral("out.txt")); }

    // runs.jsonl as status words and attempts, in order.
    QStringList records() const
    {
        QStringList lines;
        for (const QByteArray &line : testsupport::readFile(m_folder.file(QStringLiteral("runs.jsonl"))).split('\n')) {
            // Splitting at line feeds leaves an empty piece after the last line, which is no
            // record.
            if (!line.trimmed().isEmpty()) {
                const QJsonObject record = QJsonDocument::fromJson(line).object();
                // A record without an attempt number counts as attempt 1.
                lines.append(record.value(QStringLiteral("status")).toString() + QLatin1Char(' ') +
                             QString::number(record.value(QStringLiteral("attempt")).toInt(1)));
            }
        }
        return lines;
    }

    // The answer history's rows, oldest first, as status and attempt.
    QStringList historyRows()
    {
        QStringList rows;
        for (const HistoryEntry &entry : m_core->history().find({})) {
            // The search gives the newest row first; prepending turns the list round so it lines
            // up with records().
            rows.prepend(entry.status + QLatin1Char(' ') + QString::number(entry.attempt));
        }
        return rows;
    }

    testsupport::TempFolder m_folder;
    testsupport::LoopbackServer m_server;
    std::unique_ptr<RunCore> m_core;
    FakeHost *m_host = nullptr;
    QList<RunOutcome> m_outcomes;
};

TEST_F(CoreRunTest, AFinishedRun_WritesItsAnswerAndLeavesItsRecordAndHistoryRow)
{
    m_server.reply(CannedReply{200, Answer});
    runToEnd();
    EXPECT_EQ(m_core->rows().entry(0).Status, RunStatus::Finished);
    EXPECT_EQ(m_core->rows().entry(0).Length, QStringLiteral("9")); // "Say hello"
    EXPECT_EQ(testsupport::readFile(output()).trimmed(), "Hello");
    EXPECT_EQ(m_host->steps, QStringList({QStringLiteral("started"), QStringLiteral("finish Finished")}));
    ASSERT_EQ(m_outcomes.size(), 1);
    EXPECT_EQ(m_outcomes[0].status, RunStatus::Finished);
    EXPECT_EQ(m_outcomes[0].output, output());
    EXPECT_EQ(records(), QStringList{QStringLiteral("Finished 1")});
    EXPECT_EQ(historyRows(), QStringList{QStringLiteral("Finished 1")});
}

TEST_F(CoreRunTest, AFailureThatMayPass_IsTriedAgainAndEachAttemptIsRecorded)
{
    // The 503 is served once, then the 200 set below answers the second attempt.
    m_server.replyFirst({CannedReply{503, R"({"error": {"message": "busy"}})"}});
    m_server.reply(CannedReply{200, Answer});
    runToEnd();
    EXPECT_EQ(m_core->rows().entry(0).Status, RunStatus::Finished);
    EXPECT_EQ(m_core->rows().entry(0).Attempt, 2);
    EXPECT_EQ(testsupport::readFile(output()).trimmed(), "Hello");
    ASSERT_EQ(m_outcomes.size(), 2);
    EXPECT_EQ(m_outcomes[0].status, RunStatus::Retrying);
    EXPECT_EQ(m_outcomes[1].status, RunStatus::Finished);
    EXPECT_EQ(records(), QStringList({QStringLiteral("Retrying 1"), QStringLiteral("Finished 2")}));
    EXPECT_EQ(historyRows(), QStringList({QStringLiteral("Retrying 1"), QStringLiteral("Finished 2")}));
}

TEST_F(CoreRunTest, AFailureOfTheLastAttempt_FailsTheRowWithTheServicesReason)
{
    // This reply stands for every request, so the retry meets the same 503 and no attempt is left.
    m_server.reply(CannedReply{503, R"({"error": {"message": "busy"}})"});
    runToEnd();
    const QueueEntry &row = m_core->rows().entry(0);
    EXPECT_EQ(row.Status, RunStatus::Failed);
    EXPECT_TRUE(row.Reason.contains(QStringLiteral("busy"))) << row.Reason.toStdString();
    ASSERT_EQ(m_outcomes.size(), 2);
    EXPECT_EQ(m_outcomes[1].status, RunStatus::Failed);
    EXPECT_EQ(records(), QStringList({QStringLiteral("Retrying 1"), QStringLiteral("Failed 2")}));
    EXPECT_EQ(historyRows(), QStringList({QStringLiteral("Retrying 1"), QStringLiteral("Failed 2")}));
}

TEST_F(CoreRunTest, ARunStoppedMidway_IsRecordedAbandonedAndWritesNothing)
{
    // The reply is held back for 1.5 seconds, which keeps the request open while the run is being
    // abandoned.
    m_server.reply(CannedReply{200, Answer, "application/json", std::chrono::milliseconds(1500)});
    m_core->queue().AddQueueEntry(QStringLiteral("Local"), QStringLiteral("Say hello"), {}, output());
    ASSERT_TRUE(m_core->dispatch([](int, const QString &) {}));
    // Waits until the service has the request; otherwise the run could be abandoned before
    // anything was sent.
    ASSERT_TRUE(waitUntil([&] { return m_server.requests().size() == 1; }));
    // The face goes away while the request is in progress.
    m_core->detachHost();
    delete m_host;
    // Keeps TearDown from deleting the host a second time.
    m_host = nullptr;
    m_core->runner().abandon(QStringLiteral("the window was closed"), 5000);
    EXPECT_EQ(m_core->runner().runner(), nullptr);
    EXPECT_FALSE(QFile::exists(output()));
    // An abandoned run sends no attemptEnded, yet its record and its history row are still
    // written, without any host attached.
    EXPECT_TRUE(m_outcomes.isEmpty());
    EXPECT_EQ(records(), QStringList{QStringLiteral("Abandoned 1")});
    EXPECT_TRUE(testsupport::readFile(m_folder.file(QStringLiteral("runs.jsonl"))).contains("the window was closed"));
    EXPECT_EQ(historyRows(), QStringList{QStringLiteral("Abandoned 1")});
}

} // namespace
