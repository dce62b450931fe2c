// "promptwright run" as a user runs it: answers on standard output or in a file, the prompt from the
// command line, standard input or a marker, and an exit status with one line of explanation.
#include "tests/cli/clifixture.h"

#include <QDir>
#include <QJsonArray>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

// Runs the program against a loopback server and checks what it prints, sends and leaves on disk.
// SetUp() gives the server an answer and stores a model named Local that points at it; run()
// builds a command for that model, and sentPrompt() reads back the latest request. RunFailureTest
// reuses all this with a table of faults, breaking one thing per case in a working command. It
// edits the list from run() by index, so the order there and the indexes in that test belong
// together.
class RunCommandTest : public CliTest
{
protected:
    void SetUp() override
    {
        m_server.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_server.url());
    }

    // Index 0 is the subcommand, 2 the data folder, 4 the model name, and what the caller passes
    // starts at 5. With "hi" the list has six entries and the prompt is at 5.
    QStringList run(const QStringList &more) const
    {
        return QStringList{QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                           QStringLiteral("Local")} +
               more;
    }

    // Gives the whole JSON body of the newest request, not the prompt alone. The empty check is
    // needed because back() on an empty container is undefined.
    std::string sentPrompt() const
    {
        return m_server.requests().empty() ? std::string() : m_server.requests().back().body;
    }

    LoopbackServer m_server;
};

TEST_F(RunCommandTest, Run_PrintsTheAnswerWithOneLineBreakAndTheTokenCountsAfterIt)
{
    const CommandResult result = promptwright(run({QStringLiteral("Say hello")}));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Hello there\n");
    // Standard error is compared whole, so the counts are its only line: 11 + 4 = 15.
    EXPECT_EQ(result.err, "Input tokens: 11, output tokens: 4, total tokens: 15\n");
    EXPECT_NE(sentPrompt().find("Say hello"), std::string::npos);
}

TEST_F(RunCommandTest, Run_ReadsThePromptFromStandardInputWhenItIsAbsentOrADash)
{
    for (const QStringList &arguments : {run({}), run({QStringLiteral("-")})}) {
        const CommandResult result = promptwright(arguments, "Gr\xc3\xbc\xc3\x9f dich\n");
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, "Hello there\n");
        // The closing quote directly after the last word shows that the line break ending the
        // input was dropped. The raw bytes show that the text goes out as UTF-8, not as escapes.
        EXPECT_NE(sentPrompt().find("\"Gr\xc3\xbc\xc3\x9f dich\""), std::string::npos) << sentPrompt();
    }
}

TEST_F(RunCommandTest, Run_SendsPromptModelAndSystemTextAsTheSameStringsWhateverTheyHold)
{
    const QString model = QString::fromUtf8("tiny \"v2\" C:\\m\u00fc\t");
    ModelStore store(file(QStringLiteral("models.json")));
    store.AddModel(TModelConfig{QStringLiteral("Odd"), m_server.url(), QStringLiteral("k"), model,
                                QStringLiteral("0.5"), 100, 5, 10});
    store.SaveModels();
    const QString prompt = QString::fromUtf8(R"(Say "hi" \n \u0041 \)") + QChar(1) + QChar(0x1f) +
                           QString::fromUtf8("\tGr\u00fc\u00dfe \U0001F600\r\nend");
    const QString system = QString::fromUtf8("Be \"brief\" \\ \u00abok\u00bb\x7f");

    const CommandResult result =
        promptwright({QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("--model"),
                      QStringLiteral("Odd"), QStringLiteral("--system"), system, prompt});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    QJsonParseError error{};
    // Comparing decoded strings leaves the form of escaping open: any valid spelling passes, a
    // changed character does not.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(sentPrompt()), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << sentPrompt();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), model);
    EXPECT_EQ(body.value(QStringLiteral("instructions")).toString(), system);
    const QJsonObject message = body.value(QStringLiteral("input")).toArray().first().toObject();
    EXPECT_EQ(message.value(QStringLiteral("content")).toString(), prompt);
}

TEST_F(RunCommandTest, Run_ResolvesAFileMarkerAsTheWindowDoes)
{
    testsupport::writeFile(file(QStringLiteral("prompt.txt")), "Summarise the minutes");
    const CommandResult result = promptwright(run({QStringLiteral("[FILE=prompt.txt]")}));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_NE(sentPrompt().find("Summarise the minutes"), std::string::npos) << sentPrompt();
}

TEST_F(RunCommandTest, Run_WritesTheAnswerToFilesByTheOutputRules)
{
    // Both rounds name the same path. The first gets out/answer.txt; the second finds it taken and
    // gets out/answer (2).txt. Nothing here makes the folder, so the run has to.
    for (int i = 0; i < 2; ++i) {
        const CommandResult result =
            promptwright(run({QStringLiteral("--output"), QStringLiteral("out/answer.txt"), QStringLiteral("hi")}));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
    // Relative to the current folder, and never over an earlier answer.
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("out/answer.txt"))), "Hello there\r\n");
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("out/answer (2).txt"))), "Hello there\r\n");

    // The leading ! asks to write over an existing file and is no part of the name. The .html
    // ending turns the answer into a page, hence the paragraph tags below.
    const CommandResult page =
        promptwright(run({QStringLiteral("--output"), QStringLiteral("!out/answer.html"), QStringLiteral("hi")}));
    EXPECT_EQ(page.exitCode, 0);
    EXPECT_TRUE(testsupport::readFile(file(QStringLiteral("out/answer.html"))).contains("<p>Hello there</p>"));

    const QList<QJsonObject> lines = records();
    // Records stand in the order of the runs: index 1 is the second text file, index 2 the page.
    // They hold joined paths although the option was relative.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].value(QStringLiteral("output")).toString(),
              QDir(data()).filePath(QStringLiteral("out/answer (2).txt")));
    EXPECT_EQ(lines[2].value(QStringLiteral("output")).toString(),
              QDir(data()).filePath(QStringLiteral("out/answer.html")));
}

// One row per fault. The rows expect status 1 where a request was tried and failed, and 2 where
// the arguments or stored files are refused first.
struct FailureCase
{
    // Picks the branch in the test body, so a new row needs a branch of the same name or the
    // unchanged command runs. It also ends the test's name, where GoogleTest takes only letters,
    // digits and underscores.
    const char *name;
    int exitCode;
    const char *message; // a part of the one line on standard error
};

// GoogleTest finds this by argument type. Without it a parameter would be printed as raw bytes,
// pointers included.
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class RunFailureTest : public RunCommandTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(RunFailureTest, Run_EndsWithItsStatusAndOneLineNamingWhatIsWrong)
{
    const FailureCase &c = GetParam();
    QStringList arguments = run({QStringLiteral("hi")});
    const std::string name = c.name;
    if (name == "ServiceError") {
        m_server.reply(CannedReply{401, R"({"error": "bad key"})"});
    } else if (name == "TransportFailure") {
        writeModel(QStringLiteral("Closed"),
                   QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedLoopbackPort()));
        arguments[4] = QStringLiteral("Closed");
        arguments.insert(5, QStringLiteral("--retries=0")); // a single try
    } else if (name == "UnknownModel") {
        arguments[4] = QStringLiteral("Nobody");
    } else if (name == "MissingModelOption") {
        arguments = QStringList{QStringLiteral("run"), QStringLiteral("--data"), data(), QStringLiteral("hi")};
    } else if (name == "UnknownOption") {
        arguments.append(QStringLiteral("--fast"));
    } else if (name == "UnreadableModels") {
        testsupport::writeFile(file(QStringLiteral("models.json")), "[{\"name\": ");
    } else if (name == "MissingDataFolder") {
        arguments[2] = file(QStringLiteral("no/such/folder"));
    } else if (name == "EmptyPrompt") {
        // Without an argument the prompt comes from standard input, and no input text is passed to
        // promptwright() below.
        arguments.removeLast();
    }
    const CommandResult result = promptwright(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_TRUE(result.err.startsWith("promptwright run: ")) << result.err.toStdString();
    // One line break in all, so neither a usage text nor a second message may follow.
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    if (name == "ServiceError") {
        // The body is still shown, on standard error: standard output is for answers only.
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains("{\"error\": \"bad key\"}")) << result.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, RunFailureTest,
                         ::testing::Values(FailureCase{"ServiceError", 1, "error status"},
                                           FailureCase{"TransportFailure", 1, "connect"},
                                           FailureCase{"UnknownModel", 2, "unknown model \"Nobody\""},
                                           FailureCase{"MissingModelOption", 2, "--model NAME is required"},
                                           FailureCase{"UnknownOption", 2, "unknown option --fast"},
                                           FailureCase{"UnreadableModels", 2, "models.json cannot be read"},
                                           FailureCase{"MissingDataFolder", 2, "does not exist"},
                                           FailureCase{"EmptyPrompt", 2, "the prompt is empty"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RunCommandTest, Run_CapturesABrowserMarkerWithoutADisplay)
{
    // This reply belongs to the path /page, while other requests still get the answer from
    // SetUp(). One server thus plays both the web site and the model service.
    m_server.reply(
        "/page",
        CannedReply{200, "<html><head><title>t</title></head><body>Opening hours 9 to 5</body></html>", "text/html"});
    // The marker as the whole prompt, and on a first line of its own with the text to send after it.
    for (const QString &prompt : {QStringLiteral("[BROWSER=%1/page]").arg(m_server.url()),
                                  QStringLiteral("[BROWSER=%1/page]\nWhen is it open?\n{{source}}").arg(m_server.url())}) {
        const CommandResult result = promptwright(run({prompt}));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, "Hello there\n");
        EXPECT_NE(sentPrompt().find("Opening hours 9 to 5"), std::string::npos) << sentPrompt();
    }
    // After the loop the newest request is that of the second prompt, the only one with the
    // question.
    EXPECT_NE(sentPrompt().find("When is it open?"), std::string::npos) << sentPrompt();
}

TEST_F(RunCommandTest, Help_DescribesEverySubcommand)
{
    for (const char *command : {"run", "serve", "tasks", "models"}) {
        const CommandResult result = promptwright({QLatin1StringView(command), QStringLiteral("--help")});
        EXPECT_EQ(result.exitCode, 0) << command;
        EXPECT_TRUE(result.out.startsWith("Usage: promptwright " + QByteArray(command))) << result.out.toStdString();
    }
}

TEST_F(RunCommandTest, ModelsAndTasks_ListTheStoresWithoutKeys)
{
    testsupport::writeFile(file(QStringLiteral("tasks.json")),
                           R"([{"name": "Daily", "model": "Local", "prompt": "p", "inputImageAudio": "",
                                "outputFile": "o.txt", "minutes": 60, "lastRun": "2030-01-01 10:00"}])");
    const CommandResult models = promptwright({QStringLiteral("models"), QStringLiteral("--data"), data()});
    EXPECT_EQ(models.exitCode, 0);
    // Columns are split by tabs. Where the key would stand, the list says where it is kept, (in
    // models.json), not its value.
    EXPECT_TRUE(models.out.contains("Local\ttiny\t" + m_server.url().toUtf8() +
                                    "\t0.5\t100\t5\t10\tautomatic\t(in models.json)\t-\t-\n"))
        << models.out.toStdString();
    EXPECT_FALSE(models.out.contains("sk-secret-key"));

    const CommandResult tasks = promptwright({QStringLiteral("tasks"), QStringLiteral("--data"), data()});
    EXPECT_EQ(tasks.exitCode, 0);
    // The third column is the next run: the last run at 10:00 plus 60 minutes gives 11:00. The
    // last run itself comes after it.
    EXPECT_TRUE(tasks.out.endsWith("Daily\tevery 60 min\t2030-01-01 11:00\t2030-01-01 10:00\n"))
        << tasks.out.toStdString();
}

} // namespace
