// runs.jsonl from the command line: one line per run with each dialect's documented usage counts,
// never the key or the prompt, and whole lines when two processes append at once.
#include "config/apichoice.h"
#include "config/historystore.h"
#include "tests/ai/streamserver.h"
#include "tests/cli/clifixture.h"

#include <csignal>
#include <QDir>
#include <sys/resource.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;
using testsupport::writeFile;

namespace {

// Runs the program and reads back what it adds to runs.jsonl, from ordinary answers to a process
// killed halfway. RunRecordTest takes DialectCase rows: the URL suffix picks the dialect, the body
// is the server's answer and the two counts are what the record must hold. The CliTest tests cover
// runs that end together, runs that fail, and a killed run whose traces the next start removes.
// Two of them lower the program's file size limit through m_childSetup and reset it afterwards, so
// that later starts run without it.
struct DialectCase
{
    const char *name;
    const char *urlSuffix; // chooses the dialect
    std::string body;
    // A QJsonValue rather than a number, so that a row can expect null, for a count not given, as
    // distinct from 0.
    QJsonValue inputTokens;
    QJsonValue outputTokens;
};

void PrintTo(const DialectCase &c, std::ostream *out)
{
    *out << c.name;
}

class RunRecordTest : public CliTest, public ::testing::WithParamInterface<DialectCase>
{
};

TEST_P(RunRecordTest, RunsJsonl_RecordsTheCountsOfTheDialectsUsage)
{
    const DialectCase &c = GetParam();
    LoopbackServer server;
    server.reply(CannedReply{200, c.body});
    // The suffix becomes a path on the loopback address. The host name inside it is enough to
    // choose the dialect, while the request still goes to the local server.
    writeModel(QStringLiteral("Remote"), server.url() + QLatin1StringView(c.urlSuffix));
    const CommandResult result =
        promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                      QStringLiteral("Remote"), QStringLiteral("secret prompt text")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Hi\n");

    // Searches the raw file before parsing it, so the key or prompt is found in whatever field it
    // stands.
    const QByteArray text = testsupport::readFile(file(QStringLiteral("runs.jsonl")));
    EXPECT_FALSE(text.contains("sk-secret-key"));
    EXPECT_FALSE(text.contains("secret prompt text"));
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject &line = lines.front();
    // These are start, origin, task, model, status, elapsedMs, inputTokens, outputTokens, output,
    // error and attempt. A new field in the record changes this number.
    EXPECT_EQ(line.keys().size(), 11);
    EXPECT_TRUE(QDateTime::fromString(line.value(QStringLiteral("start")).toString(), Qt::ISODate).isValid());
    // The time must end in an offset such as +02:00. The check above is not enough, since Qt also
    // accepts an ISO time without one.
    EXPECT_TRUE(line.value(QStringLiteral("start"))
                    .toString()
                    .contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$"))));
    EXPECT_EQ(line.value(QStringLiteral("origin")).toString(), QStringLiteral("cli"));
    // isNull() is false for a missing key, so the field has to be present and hold null.
    EXPECT_TRUE(line.value(QStringLiteral("task")).isNull());
    EXPECT_EQ(line.value(QStringLiteral("model")).toString(), QStringLiteral("Remote"));
    EXPECT_EQ(line.value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    // The default of -1 makes a missing or non-numeric value fail, while 0 passes for a very quick
    // run.
    EXPECT_GE(line.value(QStringLiteral("elapsedMs")).toInteger(-1), 0);
    EXPECT_EQ(line.value(QStringLiteral("inputTokens")), c.inputTokens);
    EXPECT_EQ(line.value(QStringLiteral("outputTokens")), c.outputTokens);
    EXPECT_TRUE(line.value(QStringLiteral("output")).isNull()); // standard output
    EXPECT_TRUE(line.value(QStringLiteral("error")).isNull());
    EXPECT_EQ(line.value(QStringLiteral("attempt")).toInt(), 1);
}

// Input and output counts differ in each row that has them, so swapping them fails. The first body
// also holds nested details and a total, 36 + 87 = 123, which must not be taken for either count.
// ChatCompletions uses other field names, and NoUsage expects null rather than 0.
INSTANTIATE_TEST_SUITE_P(
    Dialects, RunRecordTest,
    ::testing::Values(
        DialectCase{"Responses", "",
                    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hi"}]}],
                        "usage": {"input_tokens": 36, "input_tokens_details": {"cached_tokens": 0},
                                  "output_tokens": 87, "output_tokens_details": {"reasoning_tokens": 0},
                                  "total_tokens": 123}})",
                    36, 87},
        DialectCase{"AnthropicMessages", "/anthropic.com",
                    R"({"type": "message", "content": [{"type": "text", "text": "Hi"}],
                        "usage": {"input_tokens": 2095, "output_tokens": 503}})",
                    2095, 503},
        DialectCase{"ChatCompletions", "/googleapis.com",
                    R"({"choices": [{"index": 0, "message": {"role": "assistant", "content": "Hi"}}],
                        "usage": {"prompt_tokens": 9, "completion_tokens": 12, "total_tokens": 21}})",
                    9, 12},
        DialectCase{"NoUsage", "", R"({"output": [{"type": "message", "content": [{"text": "Hi"}]}]})",
                    QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Null)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CliTest, RunsJsonl_KeepsWholeLinesWhenRunsEndTogether)
{
    LoopbackServer server;
    server.reply(CannedReply{200, ResponsesAnswer});
    writeModel(QStringLiteral("Local"), server.url());
    // The pointers own the processes, so these are destroyed even when the ASSERT below leaves the
    // test early.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 6; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        // All six are started before the first wait, so that their appends can overlap.
        startProgram(*processes.back(), {QStringLiteral("run"), QStringLiteral("--data"), data(),
                                         QStringLiteral("--model"), QStringLiteral("Local"), QStringLiteral("hi")});
    }
    for (const auto &process : processes) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0);
    }
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 6);
    for (const QJsonObject &line : lines) {
        EXPECT_EQ(line.value(QStringLiteral("inputTokens")).toInt(), 11);
    }
}

TEST_F(CliTest, RunsJsonl_FailedRunNamesNoOutputItNeverWrote)
{
    // One piece of text arrives and then the stream is cut off, so this run fails with part of an
    // answer already received.
    testsupport::StreamScript cut;
    cut.pieces = {{"data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"first \"}}]}\n\n", {}}};
    cut.cutOff = true;
    testsupport::StreamServer stream(cut);
    LoopbackServer server;
    server.reply(CannedReply{200, ResponsesAnswer});
    ModelStore store(file(QStringLiteral("models.json")));
    const auto model = [](const QString &name, const QString &url, const QString &key) {
        return TModelConfig{name, url, key, QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 10};
    };
    store.AddModel(model(QStringLiteral("Refused"),
                         QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort()),
                         QStringLiteral("sk-secret-key")));
    // The env: prefix names an environment variable instead of holding the key. This one is
    // expected to be unset, so the run fails for want of a key.
    store.AddModel(model(QStringLiteral("NoKey"), server.url(), QStringLiteral("env:PW_UNSET_KEY_FOR_TEST")));
    store.AddModel(model(QStringLiteral("Local"), server.url(), QStringLiteral("sk-secret-key")));
    TModelConfig streamed = model(QStringLiteral("Cut"), stream.url(), QStringLiteral("sk-secret-key"));
    streamed.Api = ApiChoice::OpenAIChatCompletions;
    streamed.Stream = true;
    store.AddModel(streamed);
    store.SaveModels();
    // The third case may write over this file, so its text shows afterwards whether the failed
    // write did any damage.
    writeFile(file(QStringLiteral("old.txt")), "yesterday\r\n");

    const struct
    {
        const char *model;
        QString output;
        rlim_t fileSizeLimit; // 0: none
    } cases[] = {
        {"Refused", file(QStringLiteral("refused.txt")), 0},
        {"NoKey", file(QStringLiteral("nokey.txt")), 0},
        {"Local", QLatin1Char('!') + file(QStringLiteral("old.txt")), 4}, // a full disk
        {"Cut", file(QStringLiteral("cut.txt")), 0},
    };
    for (const auto &c : cases) {
        m_childSetup = {};
        if (const rlim_t bytes = c.fileSizeLimit) {
            // With SIGXFSZ ignored, a write past the limit returns an error the program can
            // report, where the default action would end it. Ignored signals stay ignored across
            // exec. The limit of 4 bytes is below the 13 of the answer: 11 characters, a carriage
            // return and a line feed.
            m_childSetup = [bytes] {
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit = {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                // Only the soft limit is lowered; the hard one keeps the value just read.
                limit.rlim_cur = bytes;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            };
        }
        // With --json a failed run also prints its result as an object. It arrives through a pipe,
        // which the file size limit does not touch.
        const CommandResult result = promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(),
                                                   QStringLiteral("--model"), QLatin1StringView(c.model),
                                                   QStringLiteral("--retries"), QStringLiteral("0"),
                                                   QStringLiteral("--json"), QStringLiteral("--output"), c.output,
                                                   QStringLiteral("hi")});
        EXPECT_EQ(result.exitCode, 1) << c.model << result.err.toStdString();
        const QJsonObject printed = QJsonDocument::fromJson(result.out).object();
        EXPECT_EQ(printed.value(QStringLiteral("status")).toString(), QStringLiteral("Failed")) << c.model;
        // A path was asked for but no answer was stored there, so output is null here and in the
        // record.
        EXPECT_TRUE(printed.value(QStringLiteral("output")).isNull()) << c.model << result.out.toStdString();
        m_childSetup = {};
        const QList<QJsonObject> lines = records();
        ASSERT_FALSE(lines.isEmpty()) << c.model;
        EXPECT_EQ(lines.last().value(QStringLiteral("status")).toString(), QStringLiteral("Failed")) << c.model;
        EXPECT_TRUE(lines.last().value(QStringLiteral("output")).isNull())
            << c.model << " " << lines.last().value(QStringLiteral("output")).toString().toStdString();
    }
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("old.txt"))), "yesterday\r\n");
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("refused.txt"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("nokey.txt"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("cut.txt"))));
}

TEST_F(CliTest, RunsJsonl_RunKilledWhileWritingItsOutputLeavesNoEmptyReservationBehind)
{
    // An answer larger than the file size limit: the system ends the program (SIGXFSZ) while it writes.
    const std::string text(300000, 'a');
    LoopbackServer server;
    server.reply(CannedReply{
        200, R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": ")" + text + R"("}]}]})"});
    writeModel(QStringLiteral("Local"), server.url());
    // The answer history is made beforehand, so that the limit is met by the output file.
    ASSERT_TRUE(HistoryStore(m_folder.dataFolder()).open());
    // SIGXFSZ keeps its default action here, so passing the limit kills the program with no chance
    // to tidy up. The limit of 100000 bytes leaves room for small files but not for an answer of
    // 300000.
    m_childSetup = [] {
        struct rlimit limit = {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const QString output = file(QStringLiteral("out/k36.txt"));
    const CommandResult killed = promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(),
                                               QStringLiteral("--model"), QStringLiteral("Local"),
                                               QStringLiteral("--output"), output, QStringLiteral("hi")});
    m_childSetup = {};
    ASSERT_EQ(killed.exitCode, -1) << killed.err.toStdString(); // ended by the signal
    // Shows that the kill came in the middle of the write. Without leftovers the checks after the
    // next start would prove nothing.
    ASSERT_EQ(QDir(file(QStringLiteral("out"))).entryList(QDir::Files).size(), 2) // the name and its temporary
        << QDir(file(QStringLiteral("out"))).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();

    // A later start over the same data folder does the tidying: it removes both files and leaves
    // the killed run marked as interrupted. --once lets serve return instead of staying up.
    const CommandResult next =
        promptwright({QStringLiteral("serve"), QStringLiteral("--data"), data(), QStringLiteral("--once")});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_TRUE(QDir(file(QStringLiteral("out"))).entryList(QDir::Files).isEmpty())
        << QDir(file(QStringLiteral("out"))).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    const QList<QJsonObject> lines = records();
    // One line for the killed run, neither missing nor doubled. Its output is null because the
    // file is gone.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("status")).toString(), QStringLiteral("Interrupted"));
    EXPECT_TRUE(lines[0].value(QStringLiteral("output")).isNull());
}

} // namespace
