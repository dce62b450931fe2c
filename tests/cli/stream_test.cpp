// Streamed answers and keys kept outside models.json, through the built program: run --stream
// writing as the text arrives, output files written once at the end, a cut stream's partial text,
// env: keys and a keyring that is not there.
#include "tests/ai/streamserver.h"
#include "tests/cli/clifixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

using testsupport::StreamScript;
using testsupport::StreamServer;
using namespace std::chrono_literals;

namespace {

// Runs the built program against servers that stream an answer in timed pieces, and against plain
// loopback servers for keys read from the environment or the keyring. The pieces are chat
// completion events; their delays open a window in which a test can look at what the program has
// written before the answer is complete. Tests call run when only the end result matters, or start
// and finish separately when they must look in between. Both ways set up an environment without a
// reachable session bus, so the desktop's real secret store plays no part.
const std::string FirstDelta =
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"first \"},\"finish_reason\":null}]}\n\n";
// Three events, each closed by an empty line: the last text with its finish reason, the token
// counts with an empty choices list, and the end mark. The counts, 3 in and 2 out, turn up again
// in the tests' checks.
const std::string LastDelta =
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"second\"},\"finish_reason\":\"stop\"}]}\n\n"
    "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":2,\"total_tokens\":5}}\n\n"
    "data: [DONE]\n\n";

class StreamCommandTest : public CliTest
{
protected:
    // The stream argument is the model's own setting. With false, only --stream on the command
    // line can turn streaming on.
    void writeChatModel(const QString &url, const QString &key, bool stream)
    {
        ModelStore store(file(QStringLiteral("models.json")));
        TModelConfig model{QStringLiteral("Chat"), url, key, QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 10};
        model.Api = ApiChoice::OpenAIChatCompletions;
        model.Stream = stream;
        store.AddModel(model);
        store.SaveModels();
    }

    // Sets up the process itself, because a test may need to read output while the program is
    // still running. The data folder is also the working folder.
    void start(QProcess &process, const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment env = headless();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // Never the desktop's own secret store: a session bus that is not there.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + file(QStringLiteral("no-bus")));
        // Merged last, so a test's own variables win over those set above.
        env.insert(extra);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(data());
        process.start(QString::fromUtf8(PW_PROGRAM_FILE), arguments);
    }

    CommandResult finish(QProcess &process)
    {
        CommandResult result;
        // A program that hangs is ended here and the result goes back as it was created, without
        // any output, so the caller's checks fail and the test does not block.
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // An exit code means something only after a normal exit; a crash is reported as -1.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out += process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    CommandResult run(const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcess process;
        start(process, arguments, extra);
        // Closing the write channel gives the program an end of input, so it can't wait for text
        // that never comes.
        process.closeWriteChannel();
        return finish(process);
    }

    // The extra options go before the prompt, which stays the last argument.
    QStringList runArguments(const QStringList &more = {}) const
    {
        return QStringList{QStringLiteral("run"), QStringLiteral("--model"), QStringLiteral("Chat"),
                           QStringLiteral("--data"), data()} +
               more + QStringList{QStringLiteral("Say hi")};
    }
};

TEST_F(StreamCommandTest, RunStream_WritesTheTextToStandardOutputAsItArrives)
{
    StreamScript script;
    // The first piece goes out at once and the second 3 s later, which leaves time to see the
    // first one alone.
    script.pieces = {{FirstDelta, 0ms}, {LastDelta, 3000ms}};
    StreamServer server(script);
    writeChatModel(server.url(), QStringLiteral("k"), false);

    QProcess process;
    start(process, runArguments({QStringLiteral("--stream")}));
    process.closeWriteChannel();
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    // Stops when the text is there, after 20 s, or when the program ends, so a failure can't loop
    // for ever. waitForReadyRead is also what lets QProcess take in new output, as no event loop
    // runs here.
    while (!out.contains("first ") && waited.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    // The match is exact: no line end may follow yet, because more text is coming.
    EXPECT_EQ(out, "first ");
    EXPECT_EQ(process.state(), QProcess::Running); // the rest of the answer is still 3 s away

    CommandResult result = finish(process);
    // finish returns only what had not been read, so the part taken in the loop goes back in
    // front.
    result.out.prepend(out);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The closing line end is the program's own, as neither piece has one.
    EXPECT_EQ(result.out, "first second\n");
    // The counts go to standard error, so standard output holds nothing but the answer.
    EXPECT_TRUE(result.err.contains("Input tokens: 3, output tokens: 2")) << result.err.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(server.bodies().at(0))).object();
    EXPECT_TRUE(body.value(QStringLiteral("stream")).toBool());
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("models.json")) + QStringLiteral(".tmp")));
    // The switch applies to this run only and must not find its way into the saved model.
    EXPECT_FALSE(testsupport::readFile(file(QStringLiteral("models.json"))).contains("\"stream\""));
}

TEST_F(StreamCommandTest, StreamedModel_WritesItsOutputFileOnceWholeAtTheEnd)
{
    StreamScript script;
    script.pieces = {{FirstDelta, 0ms}, {LastDelta, 2000ms}};
    StreamServer server(script);
    // Here the model's own setting asks for streaming, and the command line does not.
    writeChatModel(server.url(), QStringLiteral("k"), true);
    const QString output = file(QStringLiteral("answer.txt"));

    QProcess process;
    start(process, runArguments({QStringLiteral("--output"), output}));
    process.closeWriteChannel();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.bodies().empty(); }, 20000));
    // Half a second after the request the first piece has been sent, while the second is due at 2
    // s, so the check below falls in between.
    QThread::msleep(500);
    // The pattern would also find a partial or temporary file whose name begins like the output's.
    EXPECT_TRUE(QDir(data()).entryList({QStringLiteral("answer*")}).isEmpty()); // nothing while it streams

    const CommandResult result = finish(process);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    // The file gets Windows line ends, unlike the same text on standard output.
    EXPECT_EQ(testsupport::readFile(output), "first second\r\n");
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
    EXPECT_EQ(lines.at(0).value(QStringLiteral("outputTokens")).toInt(), 2);
}

TEST_F(StreamCommandTest, StreamCutMidway_FailsAndKeepsWhatArrivedBesideTheOutput)
{
    StreamScript script;
    script.pieces = {{FirstDelta, 0ms}};
    // The stream breaks off after the first piece, without a finish reason or an end mark, so the
    // text can't pass for a complete answer.
    script.cutOff = true;
    StreamServer server(script);
    writeChatModel(server.url(), QStringLiteral("k"), true);
    const QString output = file(QStringLiteral("answer.html"));

    const CommandResult result = run(runArguments({QStringLiteral("--output"), output}));
    EXPECT_EQ(result.exitCode, 1);
    // The whole extension is replaced: answer.html becomes answer.partial.txt, since half a page
    // is kept as plain text.
    const QString partial = file(QStringLiteral("answer.partial.txt"));
    EXPECT_TRUE(result.err.contains(partial.toUtf8())) << result.err.toStdString();
    // The output path stays untouched, so whoever reads it does not get half an answer.
    EXPECT_FALSE(QFile::exists(output));
    // The space at the end of the piece is kept and only the line end is added.
    EXPECT_EQ(testsupport::readFile(partial), "first \r\n");
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
}

// A service that echoes the key in what it streams before the stream breaks: the text kept beside the
// output is masked as every whole answer is.
TEST_F(StreamCommandTest, StreamCutMidway_KeepsWhatArrivedWithTheKeyMasked)
{
    // The same string serves as the model's key and as part of the streamed text, because masking
    // looks for the key in use.
    const std::string key = "sk-echoed-secret-4711";
    StreamScript script;
    script.pieces = {{"data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Your key " + key +
                          " is wrong\"},\"finish_reason\":null}]}\n\n",
                      0ms}};
    script.cutOff = true;
    StreamServer server(script);
    writeChatModel(server.url(), QString::fromStdString(key), true);

    const CommandResult result = run(runArguments({QStringLiteral("--output"), file(QStringLiteral("answer.txt"))}));
    EXPECT_EQ(result.exitCode, 1);
    const QByteArray kept = testsupport::readFile(file(QStringLiteral("answer.partial.txt")));
    // Only the key is replaced; the words around it stay as they came.
    EXPECT_EQ(kept, "Your key *** is wrong\r\n");
    EXPECT_FALSE(result.err.contains(QByteArray::fromStdString(key))) << result.err.toStdString();
}

TEST_F(StreamCommandTest, EnvironmentKey_IsSentFromTheVariableAndNeverShown)
{
    testsupport::LoopbackServer server;
    server.reply({200, R"({"choices": [{"message": {"content": "ok"}}]})"});
    // The saved key is a reference: what follows "env:" names the variable, whose value is read
    // when the model is used.
    writeChatModel(server.url(), QStringLiteral("env:PW_SERVICE_KEY"), false);
    QProcessEnvironment key;
    key.insert(QStringLiteral("PW_SERVICE_KEY"), QStringLiteral("sk-from-the-environment"));

    const CommandResult result = run(runArguments(), key);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(server.onlyRequest().header("Authorization").second, "Bearer sk-from-the-environment");
    EXPECT_EQ(server.onlyRequest().path, "/v1/chat/completions");

    const CommandResult models = run({QStringLiteral("models"), QStringLiteral("--data"), data()}, key);
    // The list shows the reference in place of the value, even though the variable is set for this
    // command too.
    EXPECT_TRUE(models.out.contains("\tchat-completions\tenv:PW_SERVICE_KEY\t-\t-\n")) << models.out.toStdString();
    // The value must be missing from everything either command printed and from the record of the
    // run.
    for (const QByteArray &text : {models.out, models.err, result.out, result.err,
                                   testsupport::readFile(file(QStringLiteral("runs.jsonl")))}) {
        EXPECT_FALSE(text.contains("sk-from-the-environment"));
    }
}

TEST_F(StreamCommandTest, MissingOrEmptyEnvironmentKey_FailsBeforeAnythingIsSent)
{
    testsupport::LoopbackServer server;
    server.reply({200, R"({"choices": [{"message": {"content": "ok"}}]})"});
    writeChatModel(server.url(), QStringLiteral("env:PW_SERVICE_KEY"), false);
    QProcessEnvironment empty;
    empty.insert(QStringLiteral("PW_SERVICE_KEY"), QString());
    // A variable that is absent and one that is empty must fail in the same way, since an empty
    // key would otherwise go out with the request.
    for (const QProcessEnvironment &environment : {QProcessEnvironment(), empty}) {
        const CommandResult result = run(runArguments(), environment);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "promptwright run: The environment variable PW_SERVICE_KEY is not set\n");
    }
    // Checked once after both runs, so it covers the two of them.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(StreamCommandTest, KeyringThatIsNotThere_FailsNamingEnvAsTheWayOut)
{
    testsupport::LoopbackServer server;
    server.reply({200, R"({"choices": [{"message": {"content": "ok"}}]})"});
    // start points the session bus at a path in the data folder where none listens, so the keyring
    // is out of reach even on a desktop that has one.
    writeChatModel(server.url(), QStringLiteral("keyring:"), false);

    const CommandResult result = run(runArguments());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.startsWith("promptwright run: The key of the model \"Chat\" is kept in the system keyring"))
        << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("env:NAME")) << result.err.toStdString();
    EXPECT_TRUE(server.requests().empty());
    // The run is recorded as failed although no request left the program.
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
}

} // namespace
