// runs.jsonl from the command line: one line per run with each dialect's documented usage counts,
// never the key or the prompt, and whole lines when two processes append at once.
#include "tests/cli/clifixture.h"

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

// One service answer and the counts its record should hold. The suffix is appended to the loopback
// address, so the request stays on this machine while the address text still selects the dialect.
struct DialectCase
{
    const char *name;
    const char *urlSuffix; // chooses the dialect
    std::string body;
    // A QJsonValue and not an int, so that a case can expect null, which is different from a count
    // of 0.
    QJsonValue inputTokens;
    QJsonValue outputTokens;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of DialectCase.
// Failures then show the case name and not the raw bytes of the struct.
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
    writeModel(QStringLiteral("Remote"), server.url() + QLatin1StringView(c.urlSuffix));
    const CommandResult result =
        promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                      QStringLiteral("Remote"), QStringLiteral("secret prompt text")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Hi\n");

    // The raw bytes are searched before any parsing, so a leaked key or prompt is found under
    // whatever field it sits.
    const QByteArray text = testsupport::readFile(file(QStringLiteral("runs.jsonl")));
    EXPECT_FALSE(text.contains("sk-secret-key"));
    EXPECT_FALSE(text.contains("secret prompt text"));
    const QList<QJsonObject> lines = records();
    // An ASSERT, because front() on an empty list is not allowed.
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject &line = lines.front();
    // The 11 keys are the ones checked below, from start to attempt. A new field in the record
    // needs a new number here and a check of its own.
    EXPECT_EQ(line.keys().size(), 11);
    EXPECT_TRUE(QDateTime::fromString(line.value(QStringLiteral("start")).toString(), Qt::ISODate).isValid());
    // The time has to end in a numeric offset such as +02:00. A closing "Z" or a local time
    // without offset does not match.
    EXPECT_TRUE(line.value(QStringLiteral("start"))
                    .toString()
                    .contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$"))));
    EXPECT_EQ(line.value(QStringLiteral("origin")).toString(), QStringLiteral("cli"));
    // A missing key gives an undefined value, for which isNull() is false, so the field must be
    // present and null.
    EXPECT_TRUE(line.value(QStringLiteral("task")).isNull());
    EXPECT_EQ(line.value(QStringLiteral("model")).toString(), QStringLiteral("Remote"));
    EXPECT_EQ(line.value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    // The default of -1 makes a missing or non-numeric value fail. With a default of 0 it would
    // pass.
    EXPECT_GE(line.value(QStringLiteral("elapsedMs")).toInteger(-1), 0);
    // Compared as JSON values: in the NoUsage case null must be written, and neither 0 nor a
    // missing key is equal to it.
    EXPECT_EQ(line.value(QStringLiteral("inputTokens")), c.inputTokens);
    EXPECT_EQ(line.value(QStringLiteral("outputTokens")), c.outputTokens);
    EXPECT_TRUE(line.value(QStringLiteral("output")).isNull()); // standard output
    EXPECT_TRUE(line.value(QStringLiteral("error")).isNull());
    EXPECT_EQ(line.value(QStringLiteral("attempt")).toInt(), 1);
}

// The totals differ from both parts (36 + 87 = 123, 9 + 12 = 21), so reading the wrong usage field
// shows up. The case names become part of the test names, where GoogleTest takes only letters,
// digits and underscores.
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
    std::vector<std::unique_ptr<QProcess>> processes;
    // Six runs are started before any is waited for, so that their records are appended at nearly
    // the same time.
    for (int i = 0; i < 6; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        startProgram(*processes.back(), {QStringLiteral("run"), QStringLiteral("--data"), data(),
                                         QStringLiteral("--model"), QStringLiteral("Local"), QStringLiteral("hi")});
    }
    for (const auto &process : processes) {
        // An ASSERT may leave the test here, and the unique_ptrs then end and free the remaining
        // processes.
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0);
    }
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 6);
    for (const QJsonObject &line : lines) {
        // 11 is the input count in ResponsesAnswer. A record without a readable count would give
        // 0.
        EXPECT_EQ(line.value(QStringLiteral("inputTokens")).toInt(), 11);
    }
}

} // namespace
