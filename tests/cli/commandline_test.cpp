// The command line as scripts and people use it, each case through the built program: the version,
// unknown commands, help, the checks made before anything is sent, standard input and output, the
// options of one run, saved tasks, serve --once, the default model and the scripted set-up commands.
#include "config/taskstore.h"
#include "tests/cli/clifixture.h"

#include <functional>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

// Declared ahead because the two types need each other: CommandCase holds callbacks that take the
// fixture by reference, and the fixture takes CommandCase as its parameter type. An incomplete
// type is enough for the callback signatures.
class CommandLineTest;

// One row of the table that Command_BehavesAsAScriptExpects works through: prepare, run the
// program, compare the exit code and the two streams, then check. Rows are filled by position, so
// a new member belongs at the end with a default value; put in between, it would shift the values
// of the rows. Rows that need no callbacks simply stop early.
struct CommandCase
{
    // Also the last part of the test's name, through the generator at the end of the table.
    // GoogleTest demands that these names are unique and made of letters, digits and underscores.
    const char *name;
    // "$DATA" stands for the data folder, "$URL" for the loopback service's address.
    QStringList arguments;
    // Written to the program's standard input, which is then closed; left empty, the program sees
    // the end of its input at once.
    QByteArray input;
    // In the table 0 is success, 1 a run that was started and failed, and 2 arguments or stored
    // data that the program refuses.
    int exitCode;
    const char *out = nullptr;     // standard output exactly; nullptr: not checked
    const char *errPart = nullptr; // a part of standard error; "" : standard error is empty
    // Called after SetUp and before the program starts, so it can replace the stored files, the
    // environment or the server's reply.
    std::function<void(CommandLineTest &)> prepare = {};
    // Called last, even when an earlier expectation has failed. An ASSERT inside it leaves the
    // callback only, which is enough because nothing follows it.
    std::function<void(CommandLineTest &, const CommandResult &)> check = {};
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter in its
// messages. Without it the struct would be shown as raw bytes.
void PrintTo(const CommandCase &c, std::ostream *out)
{
    *out << c.name;
}

// Uses WithParamInterface rather than TestWithParam, since CliTest already derives from
// ::testing::Test and a second Test base would be ambiguous. The using declarations make protected
// members of CliTest public, because the callbacks in the table are plain lambdas and not members
// of the fixture.
class CommandLineTest : public CliTest, public ::testing::WithParamInterface<CommandCase>
{
public:
    using CliTest::data;
    using CliTest::m_environment;
    using CliTest::file;
    using CliTest::promptwright;
    using CliTest::records;
    using CliTest::writeModel;

    // Gives each case the model Local and a server that answers 200 to whatever is asked. A
    // prepare callback runs later, so a reply it sets replaces this one.
    void SetUp() override
    {
        m_server.reply(CannedReply{200, ResponsesAnswer});
        writeModel(QStringLiteral("Local"), m_server.url());
    }

    // The body of the latest request, or an empty string when none arrived, because back() on an
    // empty container is undefined.
    std::string sentBody() const
    {
        return m_server.requests().empty() ? std::string() : m_server.requests().back().body;
    }
    QJsonObject sentJson() const { return QJsonDocument::fromJson(QByteArray::fromStdString(sentBody())).object(); }
    // The text of the request's first user message.
    QString sentPrompt() const
    {
        // Reads the last item of input and accepts content in two shapes: a plain string, or a
        // list of parts, of which the first one's text is taken.
        const QJsonValue content =
            sentJson().value(QStringLiteral("input")).toArray().last().toObject().value(QStringLiteral("content"));
        return content.isString() ? content.toString()
                                  : content.toArray().first().toObject().value(QStringLiteral("text")).toString();
    }
    int requestCount() const { return int(m_server.requests().size()); }

    // Writes the file as text instead of through TaskStore, so the task has no "enabled" entry at
    // all, which is neither on nor off. An empty lastRun leaves the task waiting for its first
    // run, while a time long past makes it due. The output path goes into the JSON unescaped, so
    // it must not contain quotes or backslashes.
    void writeTask(const QString &output, const QString &lastRun = QString())
    {
        testsupport::writeFile(file(QStringLiteral("tasks.json")),
                               QStringLiteral(R"([{"name": "Digest", "model": "Local", "prompt": "Summarise the day",
                                   "inputImageAudio": "", "outputFile": "%1", "minutes": 60, "lastRun": "%2"}])")
                                   .arg(output, lastRun)
                                   .toUtf8());
    }
    // Reads the file anew on each call, because the program under test changes it from another
    // process. A list fetched before a command does not show what that command did.
    QList<TTaskConfig> tasks() const
    {
        TaskStore store(file(QStringLiteral("tasks.json")));
        store.LoadTasks();
        return store.TaskList();
    }
    // Like tasks(), a fresh look at the disk, in the order in which the models are stored: Local
    // from SetUp is first unless a case removes it.
    QList<TModelConfig> models() const
    {
        ModelStore store(file(QStringLiteral("models.json")));
        store.LoadModels();
        return store.ModelList();
    }

    LoopbackServer m_server;
};

TEST_P(CommandLineTest, Command_BehavesAsAScriptExpects)
{
    const CommandCase &c = GetParam();
    // Has to come before the program starts, as it decides which files and replies the program
    // will meet.
    if (c.prepare) {
        c.prepare(*this);
    }
    QStringList arguments;
    // Placeholders are filled in here because the folder and the port do not exist yet when the
    // table is built. Each argument is copied, since replace changes its string and the parameter
    // is const.
    for (QString argument : c.arguments) {
        arguments.append(
            argument.replace(QStringLiteral("$DATA"), data()).replace(QStringLiteral("$URL"), m_server.url()));
    }
    const CommandResult result = promptwright(arguments, c.input);
    // EXPECT instead of ASSERT lets the comparisons of the two streams run as well, so one failure
    // shows the whole picture.
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
    if (c.out != nullptr) {
        EXPECT_EQ(result.out.toStdString(), c.out);
    }
    // The empty string needs a branch of its own: contains("") is true for any text, so it would
    // accept messages where none are allowed.
    if (c.errPart != nullptr && *c.errPart == 0) {
        EXPECT_EQ(result.err.toStdString(), "");
    } else if (c.errPart != nullptr) {
        EXPECT_TRUE(result.err.contains(c.errPart)) << result.err.toStdString();
    }
    if (c.check) {
        c.check(*this, result);
    }
}

// The common start of a run with the model Local. It returns the placeholder and not a path,
// because it is called while the table is built, when there is no fixture to ask.
QStringList run(const QStringList &more)
{
    return QStringList{QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("$DATA"), QStringLiteral("-m"),
                       QStringLiteral("Local")} +
           more;
}

// Lets a row be written with plain literals. The conversion from UTF-8 matters for the row whose
// schedule contains an en dash.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList arguments;
    for (const char *item : items) {
        arguments.append(QString::fromUtf8(item));
    }
    return arguments;
}

// Starts with the eight signature bytes of a PNG file. It contains no zero byte, so building a
// QByteArray from the pointer takes the text whole.
const char *const Png = "\x89PNG\r\n\x1a\nnot really an image";

// Each row becomes a test of its own with fresh folders and a fresh server, so rows cannot
// influence each other and their order is free. The rows are evaluated before any fixture exists,
// which is why anything that needs the folder or the server sits in a placeholder or a callback.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandCase{"Version", list({"--version"}), {}, 0, "Promptwright 1.0.0.0\n", ""},
        CommandCase{"VersionShort", list({"-V"}), {}, 0, "Promptwright 1.0.0.0\n", ""},
        CommandCase{"UnknownCommand",
                    list({"rnu"}),
                    {},
                    2,
                    "",
                    "unknown command 'rnu'; the commands are run, serve, tasks, models, history, help"},
        CommandCase{"UnknownTopOption", list({"--frobnicate"}), {}, 2, "", "unknown option '--frobnicate'"},
        CommandCase{"HelpCommand",
                    list({"help", "run"}),
                    {},
                    0,
                    nullptr,
                    "",
                    {},
                    [](CommandLineTest &t, const CommandResult &result) {
                        // Runs the program a second time to prove that both ways of asking give
                        // the same bytes. The next line makes sure that the equal texts are not
                        // both empty.
                        EXPECT_EQ(result.out, t.promptwright({QStringLiteral("run"), QStringLiteral("--help")}).out);
                        EXPECT_TRUE(result.out.contains("--max-tokens N"));
                    }},
        CommandCase{"HelpOfAnAction",
                    list({"tasks", "add", "--help"}),
                    {},
                    0,
                    nullptr,
                    "",
                    {},
                    [](CommandLineTest &, const CommandResult &result) {
                        // The usage line has to name the action itself, which shows that --help
                        // after two words is not answered with the general help of tasks.
                        EXPECT_TRUE(result.out.startsWith("Usage: promptwright tasks add NAME"));
                        EXPECT_TRUE(result.out.contains("--minutes N"));
                    }},
        CommandCase{"MissingInputFile",
                    run({QStringLiteral("-i"), QStringLiteral("/nonexistent.png"), QStringLiteral("Describe")}),
                    {},
                    2,
                    "",
                    "the input file \"/nonexistent.png\" does not exist",
                    {},
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_EQ(t.requestCount(), 0); }},
        CommandCase{"InputIsAFolder",
                    run({QStringLiteral("-i"), QStringLiteral("$DATA"), QStringLiteral("Describe")}),
                    {},
                    2,
                    "",
                    "is not a file"},
        CommandCase{"InputFromStandardInput",
                    run({QStringLiteral("--input"), QStringLiteral("-"), QStringLiteral("Describe")}),
                    QByteArray(Png),
                    0,
                    "Hello there\n",
                    nullptr,
                    {},
                    [](CommandLineTest &t, const CommandResult &) {
                        // The image must arrive byte for byte. Any conversion as text, such as of
                        // its line ends, would change the Base64 form searched for here.
                        EXPECT_NE(t.sentBody().find(QByteArray(Png).toBase64().toStdString()), std::string::npos)
                            << t.sentBody();
                        // With -i - the piped bytes are the input file, so they must not also be
                        // appended to the prompt as piped text is in ArgumentThenPipedText.
                        EXPECT_EQ(t.sentPrompt(), QStringLiteral("Describe"));
                    }},
        CommandCase{"InputFromStandardInputNeedsAPrompt", run({QStringLiteral("-i"), QStringLiteral("-")}),
                    QByteArray(Png), 2, "", "give the prompt as an argument"},
        CommandCase{"OutputDashIsStandardOutput",
                    run({QStringLiteral("-o"), QStringLiteral("-"), QStringLiteral("hi")}),
                    {},
                    0,
                    "Hello there\n",
                    nullptr,
                    {},
                    [](CommandLineTest &t, const CommandResult &) {
                        // A lone dash must not be taken for a file name; the program's working
                        // directory is the data folder, so that is where such a file would appear.
                        EXPECT_FALSE(QFile::exists(t.file(QStringLiteral("-"))));
                    }},
        CommandCase{"ArgumentThenPipedText",
                    run({QStringLiteral("Review this diff")}),
                    "-old\n+new\n",
                    0,
                    "Hello there\n",
                    nullptr,
                    {},
                    [](CommandLineTest &t, const CommandResult &) {
                        // The argument comes first, then a blank line, then the piped text without
                        // its final line end: "Review this diff", two line feeds, "-old", "+new".
                        EXPECT_EQ(t.sentPrompt(), QStringLiteral("Review this diff\n\n-old\n+new"));
                    }},
        CommandCase{"Quiet", run({QStringLiteral("-q"), QStringLiteral("hi")}), {}, 0, "Hello there\n", ""},
        CommandCase{"Json",
                    run({QStringLiteral("--json"), QStringLiteral("hi")}),
                    {},
                    0,
                    nullptr,
                    "",
                    {},
                    [](CommandLineTest &, const CommandResult &result) {
                        // Together with the count below, this requires the whole object on a
                        // single line, so a script can read one result per line.
                        ASSERT_TRUE(result.out.endsWith("}\n"));
                        EXPECT_EQ(result.out.count('\n'), 1);
                        const QJsonObject object = QJsonDocument::fromJson(result.out).object();
                        EXPECT_EQ(object.value(QStringLiteral("text")).toString(), QStringLiteral("Hello there"));
                        EXPECT_EQ(object.value(QStringLiteral("model")).toString(), QStringLiteral("Local"));
                        EXPECT_EQ(object.value(QStringLiteral("status")).toString(), QStringLiteral("Finished"));
                        // The answer went to standard output and not to a file, so the key is
                        // there with the value null.
                        EXPECT_TRUE(object.value(QStringLiteral("output")).isNull());
                        // The default of -1 makes a missing key fail the comparison instead of
                        // passing as zero.
                        EXPECT_GE(object.value(QStringLiteral("elapsed")).toDouble(-1), 0.0);
                        const QJsonObject tokens = object.value(QStringLiteral("tokens")).toObject();
                        // The three numbers come from the usage part of ResponsesAnswer: 11 + 4 =
                        // 15.
                        EXPECT_EQ(tokens.value(QStringLiteral("input")).toInt(), 11);
                        EXPECT_EQ(tokens.value(QStringLiteral("output")).toInt(), 4);
                        EXPECT_EQ(tokens.value(QStringLiteral("total")).toInt(), 15);
                    }},
        CommandCase{
            "JsonOfAServiceError",
            run({QStringLiteral("--json"), QStringLiteral("-o"), QStringLiteral("a.txt"), QStringLiteral("hi")}),
            {},
            1,
            nullptr,
            "error status",
            [](CommandLineTest &t) {
                // Takes the place of the 200 reply from SetUp, so the run gets a refusal.
                t.m_server.reply(CannedReply{401, R"({"error": "bad key"})"});
            },
            [](CommandLineTest &t, const CommandResult &result) {
                // A failed run still prints its JSON object on standard output, next to the
                // message on standard error and the exit code 1.
                const QJsonObject object = QJsonDocument::fromJson(result.out).object();
                EXPECT_EQ(object.value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
                // The relative a.txt is reported as a full path. Data folder and working directory
                // are the same here, so the case does not tell which of them it is resolved
                // against.
                EXPECT_EQ(object.value(QStringLiteral("output")).toString(),
                          QDir(t.data()).filePath(QStringLiteral("a.txt")));
                EXPECT_TRUE(object.value(QStringLiteral("error")).toString().contains(QStringLiteral("bad key")));
            }},
        CommandCase{"SystemInstructions",
                    run({QStringLiteral("-s"), QStringLiteral("Answer in French."), QStringLiteral("--max-tokens=42"),
                         QStringLiteral("hi")}),
                    {},
                    0,
                    "Hello there\n",
                    nullptr,
                    {},
                    [](CommandLineTest &t, const CommandResult &) {
                        const QJsonObject body = t.sentJson();
                        // For a Responses request the system text travels in instructions and not
                        // as a message, so the prompt checked below stays plain "hi".
                        EXPECT_EQ(body.value(QStringLiteral("instructions")).toString(),
                                  QStringLiteral("Answer in French."));
                        // The option was given as --max-tokens=42; RunSettingsOfAnthropic covers
                        // the form with a space.
                        EXPECT_EQ(body.value(QStringLiteral("max_output_tokens")).toInt(), 42);
                        EXPECT_EQ(t.sentPrompt(), QStringLiteral("hi"));
                        EXPECT_EQ(t.models().first().MaxTokens, 100); // the model itself is unchanged
                    }},
        CommandCase{"RunSettingsOfAnthropic",
                    list({"run", "-d", "$DATA", "-m", "Claude", "--system", "Be brief.", "--temperature", "0.7",
                          "--max-tokens", "42", "hi"}),
                    {},
                    0,
                    nullptr,
                    nullptr,
                    [](CommandLineTest &t) {
                        // The model's protocol is left at its default, so the service name within
                        // the path is what leads to the Anthropic form of the request.
                        t.writeModel(QStringLiteral("Claude"), t.m_server.url() + QStringLiteral("/anthropic.com"));
                    },
                    [](CommandLineTest &t, const CommandResult &) {
                        const QJsonObject body = t.sentJson();
                        // The same options as in SystemInstructions under other keys: system
                        // instead of instructions, max_tokens instead of max_output_tokens.
                        EXPECT_EQ(body.value(QStringLiteral("system")).toString(), QStringLiteral("Be brief."));
                        EXPECT_EQ(body.value(QStringLiteral("temperature")).toDouble(), 0.7);
                        EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 42);
                        // Claude was added after Local, so it is the last entry. Its stored 0.5
                        // must survive a run made with 0.7.
                        EXPECT_EQ(t.models().last().Temperature, QStringLiteral("0.5"));
                    }},
        CommandCase{"SystemMessageOfChatCompletions",
                    list({"run", "-d", "$DATA", "-m", "Gemini", "-s", "Be \"brief\".", "hi"}),
                    {},
                    1,
                    nullptr,
                    nullptr,
                    [](CommandLineTest &t) {
                        // Only the request matters in this case: the server keeps its
                        // Responses-shaped answer, and the expected exit code is 1.
                        t.writeModel(QStringLiteral("Gemini"), t.m_server.url() + QStringLiteral("/googleapis.com"));
                    },
                    [](CommandLineTest &t, const CommandResult &) {
                        const QJsonArray messages = t.sentJson().value(QStringLiteral("messages")).toArray();
                        // Stops before the indexing below if a message is missing, and prints the
                        // body that was sent.
                        ASSERT_EQ(messages.size(), 2) << t.sentBody();
                        EXPECT_EQ(messages[0].toObject().value(QStringLiteral("role")).toString(),
                                  QStringLiteral("system"));
                        // The quotation marks must come back unchanged, which fails if the system
                        // text is put into the JSON without escaping.
                        EXPECT_EQ(messages[0].toObject().value(QStringLiteral("content")).toString(),
                                  QStringLiteral("Be \"brief\"."));
                        EXPECT_EQ(messages[1].toObject().value(QStringLiteral("content")).toString(),
                                  QStringLiteral("hi"));
                    }},
        CommandCase{"BadTemperature",
                    run({QStringLiteral("--temperature"), QStringLiteral("warm"), QStringLiteral("hi")}),
                    {},
                    2,
                    "",
                    "--temperature: 'warm' is not a valid floating point value"},
        CommandCase{
            "Timeout",
            // A time-out is tried again by default; one attempt shows the limit alone.
            run({QStringLiteral("--timeout"), QStringLiteral("1"), QStringLiteral("--retries"), QStringLiteral("0"),
                 QStringLiteral("hi")}),
            {},
            1,
            "",
            nullptr,
            [](CommandLineTest &t) {
                // The reply is held back for four seconds against a limit of one second, so the
                // run can only end early by giving up.
                t.m_server.reply(CannedReply{200, ResponsesAnswer, "application/json", std::chrono::seconds(4)});
            },
            [](CommandLineTest &t, const CommandResult &) {
                const QList<QJsonObject> lines = t.records();
                ASSERT_EQ(lines.size(), 1);
                // The bound lies between the 1 s limit and the 4 s reply: below 3500 ms the
                // program cannot have waited for the answer, and a slow machine still has 2.5 s to
                // spare.
                EXPECT_LT(lines[0].value(QStringLiteral("elapsedMs")).toInt(), 3500);
            }},
        CommandCase{"UnknownModelBeforeStandardInput", list({"run", "-d", "$DATA", "-m", "Nobody"}), "never read", 2,
                    "", "unknown model \"Nobody\""},
        CommandCase{"ListingModelsNeverWrites",
                    list({"models", "-d", "$DATA"}),
                    {},
                    0,
                    nullptr,
                    "",
                    [](CommandLineTest &t) { QFile::remove(t.file(QStringLiteral("models.json"))); },
                    [](CommandLineTest &t, const CommandResult &result) {
                        // With no models.json the list shows built-in entries such as OpenAI. The
                        // line feed before the name ties the match to the start of a row.
                        EXPECT_TRUE(result.out.contains("\nOpenAI\t")) << result.out.toStdString();
                        EXPECT_FALSE(QFile::exists(t.file(QStringLiteral("models.json"))));
                        // Looks for hidden files too, so a lock or temporary file left behind by a
                        // mere listing would also fail the case.
                        EXPECT_TRUE(QDir(t.data()).entryList(QDir::Files | QDir::Hidden).isEmpty());
                    }},
        CommandCase{"ListingAnEmptyModelListNeverWrites",
                    list({"models", "list", "-d", "$DATA"}),
                    {},
                    0,
                    nullptr,
                    "",
                    [](CommandLineTest &t) { testsupport::writeFile(t.file(QStringLiteral("models.json")), "[]"); },
                    [](CommandLineTest &t, const CommandResult &result) {
                        // A stored but empty list is shown like a missing one, with the built-in
                        // models, while the file itself must stay exactly as it was.
                        EXPECT_TRUE(result.out.contains("\nClaude\t"));
                        EXPECT_EQ(testsupport::readFile(t.file(QStringLiteral("models.json"))), "[]");
                    }},
        CommandCase{"RunATask",
                    list({"run", "-d", "$DATA", "--task", "Digest", "-q"}),
                    {},
                    0,
                    "",
                    "",
                    [](CommandLineTest &t) { t.writeTask(t.file(QStringLiteral("digest.txt"))); },
                    [](CommandLineTest &t, const CommandResult &) {
                        EXPECT_EQ(t.sentPrompt(), QStringLiteral("Summarise the day"));
                        // The output file ends its line with CR LF, whereas the same answer on
                        // standard output ends with a single LF.
                        EXPECT_EQ(testsupport::readFile(t.file(QStringLiteral("digest.txt"))), "Hello there\r\n");
                        EXPECT_FALSE(t.tasks().first().LastRun.isEmpty()); // stamped as Run Task stamps
                        EXPECT_EQ(t.tasks().first().LastResult, QStringLiteral("Finished"));
                        const QList<QJsonObject> lines = t.records();
                        ASSERT_EQ(lines.size(), 1);
                        // The origin tells that a saved task was run, although it was started by
                        // the run command and not by serve.
                        EXPECT_EQ(lines[0].value(QStringLiteral("origin")).toString(), QStringLiteral("task"));
                        EXPECT_EQ(lines[0].value(QStringLiteral("task")).toString(), QStringLiteral("Digest"));
                    }},
        CommandCase{"RunATaskToStandardOutput",
                    list({"run", "-d", "$DATA", "--task", "Digest", "-o", "-"}),
                    {},
                    0,
                    "Hello there\n",
                    nullptr,
                    [](CommandLineTest &t) { t.writeTask(t.file(QStringLiteral("digest.txt"))); }},
        CommandCase{
            "UnknownTask", list({"run", "-d", "$DATA", "--task", "Nothing"}), {}, 2, "", "unknown task \"Nothing\""},
        CommandCase{"ServeOnce",
                    list({"serve", "--once", "-d", "$DATA"}),
                    {},
                    0,
                    nullptr,
                    "",
                    [](CommandLineTest &t) {
                        // With an interval of 60 minutes and a last run in 2020, the task is long
                        // overdue.
                        t.writeTask(t.file(QStringLiteral("digest.txt")), QStringLiteral("2020-01-01 00:00"));
                    },
                    [](CommandLineTest &t, const CommandResult &result) {
                        // Thousands of hourly times were missed since 2020, yet they are made up
                        // for by one run, not one each.
                        EXPECT_EQ(t.requestCount(), 1);
                        EXPECT_TRUE(result.out.contains("\tFinished\t")) << result.out.toStdString();
                        // The new time must be saved, otherwise the next serve would find the same
                        // task due again.
                        EXPECT_NE(t.tasks().first().LastRun, QStringLiteral("2020-01-01 00:00"));
                    }},
        CommandCase{"ServeOnceSendsATasksSystemInstructions",
                    list({"serve", "--once", "-d", "$DATA"}),
                    {},
                    0,
                    nullptr,
                    "",
                    [](CommandLineTest &t) {
                        // writeTask has no field for the system text, so the file is written out
                        // here, with a last run in the past to make the task due.
                        testsupport::writeFile(t.file(QStringLiteral("tasks.json")),
                                               QStringLiteral(R"([{"name": "Digest", "model": "Local", "prompt": "p",
                                                    "inputImageAudio": "", "outputFile": "%1", "minutes": 60,
                                                    "lastRun": "2020-01-01 00:00", "system": "Answer in French."}])")
                                                   .arg(t.file(QStringLiteral("digest.txt")))
                                                   .toUtf8());
                    },
                    [](CommandLineTest &t, const CommandResult &) {
                        EXPECT_EQ(t.requestCount(), 1);
                        EXPECT_EQ(t.sentJson().value(QStringLiteral("instructions")).toString(),
                                  QStringLiteral("Answer in French."));
                    }},
        CommandCase{"ServeOnceWithAFailedRun",
                    list({"serve", "--once", "-d", "$DATA"}),
                    {},
                    1,
                    nullptr,
                    "bad key",
                    [](CommandLineTest &t) {
                        // The order of these two calls is free, as both only have to be done
                        // before the program starts.
                        t.writeTask(t.file(QStringLiteral("digest.txt")), QStringLiteral("2020-01-01 00:00"));
                        t.m_server.reply(CannedReply{401, R"({"error": "bad key"})"});
                    }},
        CommandCase{"ServeOnceMasksAKeyFromTheEnvironmentInTheServicesError",
                    list({"serve", "--once", "-d", "$DATA"}),
                    {},
                    1,
                    nullptr,
                    "bad key ***",
                    [](CommandLineTest &t) {
                        // SetUp has already stored Local with a literal key, and writeModel adds
                        // to a file that exists. Without the removal the list would get a second
                        // Local beside the first.
                        QFile::remove(t.file(QStringLiteral("models.json")));
                        t.writeModel(QStringLiteral("Local"), t.m_server.url(), QStringLiteral("env:PW_TEST_SERVICE_KEY"));
                        // models.json holds just the reference env:PW_TEST_SERVICE_KEY; the value
                        // itself reaches the program through its environment.
                        t.m_environment.insert(QStringLiteral("PW_TEST_SERVICE_KEY"), QStringLiteral("sk-from-env-42"));
                        t.writeTask(t.file(QStringLiteral("digest.txt")), QStringLiteral("2020-01-01 00:00"));
                        // The service repeats the key in its error text, which is how a key could
                        // end up in messages and logs.
                        t.m_server.reply(CannedReply{401, R"({"error": "bad key sk-from-env-42"})"});
                    },
                    [](CommandLineTest &, const CommandResult &result) {
                        // The row already expects "bad key ***" on standard error; this adds that
                        // the key does not appear in any other place there.
                        EXPECT_FALSE(result.err.contains("sk-from-env-42")) << result.err.toStdString();
                    }},
        CommandCase{"ServeOnceWithNothingDue",
                    list({"serve", "--once", "-d", "$DATA"}),
                    {},
                    0,
                    "",
                    "",
                    [](CommandLineTest &t) { t.writeTask(t.file(QStringLiteral("digest.txt"))); },
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_EQ(t.requestCount(), 0); }},
        CommandCase{
            "DefaultModel",
            list({"models", "-d", "$DATA", "--default", "Local"}),
            {},
            0,
            "",
            "",
            {},
            [](CommandLineTest &t, const CommandResult &) {
                EXPECT_TRUE(
                    testsupport::readFile(t.file(QStringLiteral("settings.ini"))).contains("DefaultModel=Local"));
                // A second process without -m proves that the stored choice is really used, not
                // merely written to settings.ini.
                const CommandResult run =
                    t.promptwright({QStringLiteral("run"), QStringLiteral("-d"), t.data(), QStringLiteral("hi")});
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                EXPECT_EQ(run.out, "Hello there\n");
            }},
        CommandCase{"DefaultModelMustExist",
                    list({"models", "-d", "$DATA", "--default", "Nobody"}),
                    {},
                    2,
                    "",
                    "unknown model \"Nobody\""},
        CommandCase{"NoModelAndNoDefault", list({"run", "-d", "$DATA", "hi"}), {}, 2, "", "--model NAME is required"},
        CommandCase{"TasksAdd",
                    list({"tasks", "add", "Weekly", "-d", "$DATA", "-m", "Local", "-p", "-", "-o", "w.txt", "--minutes",
                          "10080"}),
                    "Plan the week\n",
                    0,
                    "",
                    "",
                    {},
                    [](CommandLineTest &t, const CommandResult &) {
                        const QList<TTaskConfig> list = t.tasks();
                        ASSERT_EQ(list.size(), 1);
                        // Switched on, as the tab saves a new task: counted from now, not waiting for Run Task.
                        TTaskConfig expected{QStringLiteral("Weekly"), QStringLiteral("Local"),
                                             QStringLiteral("Plan the week"), QString(),
                                             QDir(t.data()).filePath(QStringLiteral("w.txt")), 10080, QString()};
                        // Set separately, because a task built from these fields alone has no
                        // value for Enabled and would not be equal to the stored one.
                        expected.Enabled = true;
                        EXPECT_EQ(list[0], expected);
                        const CommandResult listed = t.promptwright(
                            {QStringLiteral("tasks"), QStringLiteral("--json"), QStringLiteral("-d"), t.data()});
                        const QJsonObject shown = QJsonDocument::fromJson(listed.out).array().first().toObject();
                        EXPECT_TRUE(shown.value(QStringLiteral("enabled")).toBool());
                        // A time for the next run is known although the task has never run, and
                        // the next line shows that it still lies ahead: the first run comes one
                        // interval after adding.
                        EXPECT_FALSE(shown.value(QStringLiteral("nextRun")).isNull());
                        EXPECT_FALSE(shown.value(QStringLiteral("due")).toBool());
                    }},
        CommandCase{"TasksAddWithAScheduleSwitchesAndSystemInstructions",
                    list({"tasks", "add", "Morning", "-d", "$DATA", "-m", "Local", "-p", "news", "-o", "m.txt",
                          "--schedule", "at 07:30 mon-fri", "--only-when-changed", "-s", "Be brief."}),
                    {},
                    0,
                    "",
                    "",
                    {},
                    [](CommandLineTest &t, const CommandResult &) {
                        const QList<TTaskConfig> list = t.tasks();
                        ASSERT_EQ(list.size(), 1);
                        EXPECT_EQ(list[0].Schedule, QStringLiteral("at 07:30 mon-fri"));
                        // Compared as an optional, since a task can be on, off or without any
                        // setting; a plain truth test would mix up the last two.
                        EXPECT_EQ(list[0].Enabled, std::optional<bool>(true));
                        EXPECT_TRUE(list[0].OnlyWhenChanged);
                        EXPECT_EQ(list[0].System, QStringLiteral("Be brief."));
                        // Checks the text on disk besides the loaded value, so the name of the key
                        // in the file is covered as well.
                        EXPECT_TRUE(testsupport::readFile(t.file(QStringLiteral("tasks.json")))
                                        .contains("\"system\": \"Be brief.\""));
                    }},
        CommandCase{"TasksEditTakesTheSchedulesAsTheListShowsThem",
                    list({"tasks", "edit", "Digest", "-d", "$DATA", "--schedule", "09:00 Mon\u2013Fri", "--disabled"}),
                    {},
                    0,
                    "",
                    "",
                    [](CommandLineTest &t) { t.writeTask(QStringLiteral("d.txt")); },
                    [](CommandLineTest &t, const CommandResult &) {
                        // The form shown to people, with a capitalised day range and an en dash,
                        // is accepted and stored as the plain rule "at 09:00 mon-fri".
                        EXPECT_EQ(t.tasks().at(0).Schedule, QStringLiteral("at 09:00 mon-fri"));
                        EXPECT_EQ(t.tasks().at(0).Enabled, std::optional<bool>(false));
                        // What is typed, the rule expected in the file and the minutes. A daily
                        // time or a cron line leaves the 60 minutes from writeTask alone, while an
                        // interval empties the rule and sets the minutes. The interval has to stay
                        // last: it changes Minutes to 45, and the earlier rows expect 60. Coming
                        // after a cron line, it also shows that an old rule is cleared.
                        const struct
                        {
                            const char *given;
                            const char *rule;
                            qint32 minutes;
                        } kinds[] = {{"09:00 daily", "at 09:00", 60},
                                     {"30 7 * * 1-5", "30 7 * * 1-5", 60},
                                     {"every 45 min", "", 45}};
                        for (const auto &kind : kinds) {
                            // The edits are applied one after another to the same task. --enabled
                            // in the first round has to undo the --disabled of the row's own
                            // command.
                            const CommandResult edited = t.promptwright(
                                {QStringLiteral("tasks"), QStringLiteral("edit"), QStringLiteral("Digest"),
                                 QStringLiteral("-d"), t.data(), QStringLiteral("--schedule"),
                                 QString::fromUtf8(kind.given), QStringLiteral("--enabled"), QStringLiteral("--always")});
                            EXPECT_EQ(edited.exitCode, 0) << edited.err.toStdString();
                            EXPECT_EQ(t.tasks().at(0).Schedule, QString::fromUtf8(kind.rule)) << kind.given;
                            EXPECT_EQ(t.tasks().at(0).Minutes, kind.minutes) << kind.given;
                            EXPECT_EQ(t.tasks().at(0).Enabled, std::optional<bool>(true));
                        }
                    }},
        // Input the task editor refuses is refused with the editor's message, and nothing is written.
        CommandCase{"TasksAddWithABadSchedule",
                    list({"tasks", "add", "X", "-d", "$DATA", "-m", "Local", "-p", "x", "-o", "o", "--schedule",
                          "at 25:00"}),
                    {},
                    2,
                    "",
                    "The schedule cannot be used: \"25:00\" is not a time of day",
                    {},
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_TRUE(t.tasks().isEmpty()); }},
        CommandCase{"TasksAddWithoutAPrompt",
                    list({"tasks", "add", "X", "-d", "$DATA", "-m", "Local", "-o", "o"}),
                    {},
                    2,
                    "",
                    "No prompt entered!"},
        CommandCase{"TasksAddWithoutAModel",
                    list({"tasks", "add", "X", "-d", "$DATA", "-p", "x", "-o", "o"}),
                    {},
                    2,
                    "",
                    "No model selected!"},
        CommandCase{"TasksEditWithAnIntervalBelowAMinute",
                    list({"tasks", "edit", "Digest", "-d", "$DATA", "--schedule", "every 0 min"}),
                    {},
                    2,
                    "",
                    "The execution interval must be at least 1 minute!",
                    [](CommandLineTest &t) { t.writeTask(QStringLiteral("d.txt")); }},
        CommandCase{"TasksEditWithSwitchesThatSayOppositeThings",
                    list({"tasks", "edit", "Digest", "-d", "$DATA", "--only-when-changed", "--always"}),
                    {},
                    2,
                    "",
                    "cannot be given together",
                    [](CommandLineTest &t) { t.writeTask(QStringLiteral("d.txt")); }},
        CommandCase{"TasksShow",
                    list({"tasks", "show", "Digest", "-d", "$DATA"}),
                    {},
                    0,
                    "Name: Digest\n"
                    "Model: Local\n"
                    "Schedule: every 60 min\n"
                    "Enabled: no\n"
                    "Only when changed: no\n"
                    "Next run: after Run Task\n"
                    "Last executed: -\n"
                    "Last result: -\n"
                    "Paused: no\n"
                    "Fallback: -\n"
                    "Missed times: once\n"
                    "Stale after: -\n"
                    "Deliver to: -\n"
                    "Skip if: -\n"
                    "Skip an unchanged answer: no\n"
                    "Input: -\n"
                    "Output: d.txt\n"
                    "System: -\n"
                    "Schema: -\n"
                    "Prompt: Summarise the day\n",
                    "",
                    [](CommandLineTest &t) { t.writeTask(QStringLiteral("d.txt")); }},
        CommandCase{"TasksShowNamesTheTargetsByHostAndTheGates",
                    list({"tasks", "show", "Watch", "-d", "$DATA"}),
                    {},
                    0,
                    nullptr,
                    "",
                    [](CommandLineTest &t) {
                        // Written by hand because writeTask knows nothing of skipIf,
                        // skipUnchangedAnswer and deliver.
                        testsupport::writeFile(t.file(QStringLiteral("tasks.json")),
                                               R"([{"name": "Watch", "model": "Local", "prompt": "p",
                                                    "inputImageAudio": "", "outputFile": "d.txt", "minutes": 60,
                                                    "lastRun": "", "skipIf": "^NOTHING$", "skipUnchangedAnswer": true,
                                                    "deliver": ["https://hooks.example.org/secret-path",
                                                                "mailto:me@example.org"]}])");
                    },
                    [](CommandLineTest &, const CommandResult &result) {
                        // Converted before searching, because the expected text contains an
                        // ellipsis outside ASCII.
                        const QString out = QString::fromUtf8(result.out);
                        // The second target stands under the first, indented by 12 spaces, the
                        // length of "Deliver to: ". Of each target only the kind and the host are
                        // shown.
                        EXPECT_TRUE(out.contains(QStringLiteral("Deliver to: https://hooks.example.org/…\n"
                                                                "            mailto:…@example.org\n")))
                            << result.out.toStdString();
                        EXPECT_TRUE(out.contains(QStringLiteral("Skip if: ^NOTHING$\n")));
                        EXPECT_TRUE(out.contains(QStringLiteral("Skip an unchanged answer: yes\n")));
                        // The path of a web hook often works like a password, so neither it nor
                        // the name before the @ may be printed.
                        EXPECT_FALSE(out.contains(QStringLiteral("secret-path")));
                        EXPECT_FALSE(out.contains(QStringLiteral("me@")));
                    }},
        CommandCase{"TasksShowAsJson",
                    list({"tasks", "show", "Digest", "--json", "-d", "$DATA"}),
                    {},
                    0,
                    nullptr,
                    "",
                    [](CommandLineTest &t) {
                        // Inside the raw string \n stays a JSON escape, so the loaded prompt has
                        // two lines; a real line break there would make the file invalid JSON.
                        testsupport::writeFile(t.file(QStringLiteral("tasks.json")),
                                               R"([{"name": "Digest", "model": "Local", "prompt": "line 1\nline 2",
                                                    "inputImageAudio": "", "outputFile": "d.txt", "minutes": 60,
                                                    "lastRun": "", "system": "Be brief."}])");
                    },
                    [](CommandLineTest &, const CommandResult &result) {
                        const QJsonObject shown = QJsonDocument::fromJson(result.out).object();
                        EXPECT_EQ(shown.value(QStringLiteral("prompt")).toString(), QStringLiteral("line 1\nline 2"));
                        EXPECT_EQ(shown.value(QStringLiteral("system")).toString(), QStringLiteral("Be brief."));
                        // The path is shown as it is stored, relative, and is not expanded to the
                        // data folder.
                        EXPECT_EQ(shown.value(QStringLiteral("outputFile")).toString(), QStringLiteral("d.txt"));
                        // An empty input is given as null, so a script can tell "no input file"
                        // from a name.
                        EXPECT_TRUE(shown.value(QStringLiteral("inputImageAudio")).isNull());
                    }},
        CommandCase{"TasksShowUnknown",
                    list({"tasks", "show", "Nothing", "-d", "$DATA"}),
                    {},
                    2,
                    "",
                    "unknown task \"Nothing\""},
        CommandCase{"RunTaskSendsTheTasksSystemInstructions",
                    list({"run", "-d", "$DATA", "--task", "Digest", "-o", "-"}),
                    {},
                    0,
                    "Hello there\n",
                    nullptr,
                    [](CommandLineTest &t) {
                        // The counterpart of ServeOnceSendsATasksSystemInstructions for a task
                        // started by hand. No last run is needed, since run --task does not wait
                        // until a task is due.
                        testsupport::writeFile(t.file(QStringLiteral("tasks.json")),
                                               R"([{"name": "Digest", "model": "Local", "prompt": "p",
                                                    "inputImageAudio": "", "outputFile": "d.txt", "minutes": 60,
                                                    "lastRun": "", "system": "Answer in French."}])");
                    },
                    [](CommandLineTest &t, const CommandResult &) {
                        EXPECT_EQ(t.sentJson().value(QStringLiteral("instructions")).toString(),
                                  QStringLiteral("Answer in French."));
                    }},
        CommandCase{"TasksAddTwice",
                    list({"tasks", "add", "Digest", "-d", "$DATA", "-m", "Local", "-p", "x", "-o", "o"}),
                    {},
                    2,
                    "",
                    "already there",
                    [](CommandLineTest &t) { t.writeTask(QStringLiteral("d.txt")); }},
        CommandCase{"TasksAddWithAnUnknownModel",
                    list({"tasks", "add", "X", "-d", "$DATA", "-m", "Nobody", "-p", "x", "-o", "o"}),
                    {},
                    2,
                    "",
                    "unknown model \"Nobody\""},
        CommandCase{
            "TasksEdit",
            list({"tasks", "edit", "Digest", "-d", "$DATA", "--rename", "Evening", "--minutes", "5"}),
            {},
            0,
            "",
            "",
            [](CommandLineTest &t) { t.writeTask(QStringLiteral("d.txt"), QStringLiteral("2030-01-01 10:00")); },
            [](CommandLineTest &t, const CommandResult &) {
                const QList<TTaskConfig> list = t.tasks();
                ASSERT_EQ(list.size(), 1);
                // The old name on the command line finds the task and --rename replaces it within
                // the same entry, so the list still has one task.
                EXPECT_EQ(list[0].Name, QStringLiteral("Evening"));
                EXPECT_EQ(list[0].Minutes, 5);
                EXPECT_EQ(list[0].Prompt, QStringLiteral("Summarise the day")); // the rest stays
                // Changing the interval must not lose the time of the last run, from which the
                // next one is worked out.
                EXPECT_EQ(list[0].LastRun, QStringLiteral("2030-01-01 10:00"));
            }},
        CommandCase{"TasksRemove",
                    list({"tasks", "remove", "Digest", "-d", "$DATA"}),
                    {},
                    0,
                    "",
                    "",
                    [](CommandLineTest &t) { t.writeTask(QStringLiteral("d.txt")); },
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_TRUE(t.tasks().isEmpty()); }},
        CommandCase{"TasksRemoveUnknown",
                    list({"tasks", "remove", "Nothing", "-d", "$DATA"}),
                    {},
                    2,
                    "",
                    "unknown task \"Nothing\""},
        CommandCase{
            "TasksChangeKeepsAnUnreadableFile",
            list({"tasks", "remove", "Digest", "-d", "$DATA"}),
            {},
            2,
            "",
            "cannot be read",
            [](CommandLineTest &t) { testsupport::writeFile(t.file(QStringLiteral("tasks.json")), "[{\"name\""); },
            [](CommandLineTest &t, const CommandResult &) {
                // Half a JSON text cannot be loaded. If the command went on with an empty list and
                // saved it, the tasks in the damaged file would be gone for good, so the bytes
                // must be untouched.
                EXPECT_EQ(testsupport::readFile(t.file(QStringLiteral("tasks.json"))), "[{\"name\"");
            }},
        CommandCase{"ModelsAdd",
                    list({"models", "add", "Remote", "-d", "$DATA", "--url", "$URL", "--model-id", "big", "--key", "-",
                          "--timeout", "30"}),
                    "sk-from-stdin\n",
                    0,
                    "",
                    "",
                    {},
                    [](CommandLineTest &t, const CommandResult &) {
                        const QList<TModelConfig> list = t.models();
                        ASSERT_EQ(list.size(), 2);
                        // Entry 0 is Local from SetUp. The key was read from standard input
                        // without its line end, 30 is the --timeout given, and 0.1, 10000 and 10
                        // are what a model gets when temperature, token limit and connection
                        // time-out are not given.
                        EXPECT_EQ(list[1], (TModelConfig{QStringLiteral("Remote"), t.m_server.url(),
                                                         QStringLiteral("sk-from-stdin"), QStringLiteral("big"),
                                                         QStringLiteral("0.1"), 10000, 10, 30}));
                    }},
        CommandCase{"ModelsAddRefusesAKeyInTheArguments",
                    list({"models", "add", "Remote", "-d", "$DATA", "--url", "$URL", "--model-id", "big", "--key",
                          "sk-visible"}),
                    {},
                    2,
                    "",
                    "visible to other users",
                    {},
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_EQ(t.models().size(), 1); }},
        // The protocol and the prices from the command line: the run goes to the chat route, and the
        // list shows the prices in its last two columns, after the columns scripts already read.
        CommandCase{"ModelsAddTakesTheApiAndThePrices",
                    list({"models", "add", "Remote", "-d", "$DATA", "--url", "$URL", "--model-id", "big", "--api",
                          "chat-completions", "--price-input", "0.5", "--price-output", "2"}),
                    {},
                    0,
                    "",
                    "",
                    [](CommandLineTest &t) {
                        // The later run expects a chat-shaped answer; the Responses-shaped one
                        // from SetUp would not contain "chatted".
                        t.m_server.reply(CannedReply{200, R"({"choices": [{"message": {"content": "chatted"}}]})"});
                    },
                    [](CommandLineTest &t, const CommandResult &) {
                        const QList<TModelConfig> list = t.models();
                        ASSERT_EQ(list.size(), 2);
                        EXPECT_EQ(list[1].Api, ApiChoice::OpenAIChatCompletions);
                        EXPECT_EQ(list[1].PricePerMillionInput, QStringLiteral("0.5"));
                        EXPECT_EQ(list[1].PricePerMillionOutput, QStringLiteral("2"));
                        const QByteArray stored = testsupport::readFile(t.file(QStringLiteral("models.json")));
                        // The price is text in TModelConfig but a number in the file, without
                        // quotes. The match also depends on the single space after the colon.
                        EXPECT_TRUE(stored.contains("\"pricePerMillionInput\": 0.5")) << stored.toStdString();
                        EXPECT_TRUE(stored.contains("\"api\": \"chat-completions\"")) << stored.toStdString();

                        // The stored choice is tried out by a real run, which shows that the
                        // protocol is read back and followed.
                        const CommandResult ran = t.promptwright({QStringLiteral("run"), QStringLiteral("-d"), t.data(),
                                                                  QStringLiteral("-m"), QStringLiteral("Remote"),
                                                                  QStringLiteral("hello")});
                        EXPECT_EQ(ran.exitCode, 0) << ran.err.toStdString();
                        EXPECT_TRUE(ran.out.contains("chatted")) << ran.out.toStdString();
                        // Guards back() in the next line, which must not be called when nothing
                        // was sent.
                        ASSERT_FALSE(t.m_server.requests().empty());
                        // The address of the loopback server names no service, so the chat route
                        // can only come from the stored --api choice.
                        EXPECT_EQ(t.m_server.requests().back().path, "/v1/chat/completions");

                        const CommandResult listed =
                            t.promptwright({QStringLiteral("models"), QStringLiteral("-d"), t.data()});
                        // Scripts pick columns by position, so the order is checked in full; a
                        // column may be added at the end but not in between.
                        EXPECT_TRUE(listed.out.startsWith("NAME\tMODEL\tADDRESS\tTEMPERATURE\tMAX TOKENS\tCONNECT "
                                                          "S\tRESPONSE S\tAPI\tKEY\tPRICE INPUT\tPRICE OUTPUT\n"))
                            << listed.out.toStdString();
                        // The row of Remote: it has no key, shown as a dash, and then its two
                        // prices.
                        EXPECT_TRUE(listed.out.contains("\tchat-completions\t-\t0.5\t2\n")) << listed.out.toStdString();
                        // The row of Local: its key lies in models.json, so the list names that
                        // place and does not print the key. Prices that were never set appear as
                        // dashes.
                        EXPECT_TRUE(listed.out.contains("\tautomatic\t(in models.json)\t-\t-\n"))
                            << listed.out.toStdString();
                    }},
        CommandCase{"ModelsAddRefusesAnApiWordTheListDoesNotWrite",
                    list({"models", "add", "Remote", "-d", "$DATA", "--url", "$URL", "--model-id", "big", "--api",
                          "chat"}),
                    {},
                    2,
                    "",
                    "--api takes one of automatic, responses, chat-completions, anthropic-messages, "
                    "gemini-chat-completions, not \"chat\"",
                    {},
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_EQ(t.models().size(), 1); }},
        CommandCase{"ModelsAddRefusesAPriceThatIsNoNumber",
                    list({"models", "add", "Remote", "-d", "$DATA", "--url", "$URL", "--model-id", "big",
                          "--price-input", "cheap"}),
                    {},
                    2,
                    "",
                    "--price-input: 'cheap' is not a valid floating point value",
                    {},
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_EQ(t.models().size(), 1); }},
        CommandCase{"ModelsAddRefusesANegativePrice",
                    list({"models", "add", "Remote", "-d", "$DATA", "--url", "$URL", "--model-id", "big",
                          "--price-output", "-1"}),
                    {},
                    2,
                    "",
                    "--price-output: A price cannot be negative: -1",
                    {},
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_EQ(t.models().size(), 1); }},
        CommandCase{"ModelsEditChangesOnlyTheGivenFieldsAndKeepsTheKey",
                    list({"models", "edit", "Local", "-d", "$DATA", "--api", "chat-completions", "--price-input",
                          "1.25", "--timeout", "30"}),
                    {},
                    0,
                    "",
                    "",
                    {},
                    [](CommandLineTest &t, const CommandResult &) {
                        const QList<TModelConfig> list = t.models();
                        ASSERT_EQ(list.size(), 1);
                        EXPECT_EQ(list[0].Api, ApiChoice::OpenAIChatCompletions);
                        EXPECT_EQ(list[0].PricePerMillionInput, QStringLiteral("1.25"));
                        // An empty string stands for "no price", which differs from a price of 0;
                        // setting the input price must not invent one for the output.
                        EXPECT_EQ(list[0].PricePerMillionOutput, QString());
                        EXPECT_EQ(list[0].ResponseTimeout, 30);
                        // The options given say nothing about the key, the address or the model's
                        // identifier, so all three must come through the rewriting of the file
                        // unchanged.
                        EXPECT_EQ(list[0].APIKey, QStringLiteral("sk-secret-key"));
                        EXPECT_EQ(list[0].APIURL, t.m_server.url());
                        EXPECT_EQ(list[0].Model, QStringLiteral("tiny"));
                        // An empty price removes it again.
                        const CommandResult cleared =
                            t.promptwright({QStringLiteral("models"), QStringLiteral("edit"), QStringLiteral("Local"),
                                            QStringLiteral("-d"), t.data(), QStringLiteral("--price-input"), QString()});
                        EXPECT_EQ(cleared.exitCode, 0) << cleared.err.toStdString();
                        EXPECT_EQ(t.models()[0].PricePerMillionInput, QString());
                        // Still the value from the first edit, so clearing one field leaves the
                        // others alone.
                        EXPECT_EQ(t.models()[0].Api, ApiChoice::OpenAIChatCompletions);
                    }},
        CommandCase{"ModelsEditRefusesAnUnknownModel",
                    list({"models", "edit", "Nobody", "-d", "$DATA", "--api", "responses"}),
                    {},
                    2,
                    "",
                    "unknown model \"Nobody\"",
                    {},
                    [](CommandLineTest &t, const CommandResult &) { EXPECT_EQ(t.models()[0].Api, ApiChoice::Automatic); }},
        CommandCase{"ModelsRemove",
                    list({"models", "remove", "Local", "-d", "$DATA"}),
                    {},
                    0,
                    "",
                    "",
                    [](CommandLineTest &t) { t.writeModel(QStringLiteral("Other"), t.m_server.url()); },
                    [](CommandLineTest &t, const CommandResult &) {
                        const QList<TModelConfig> list = t.models();
                        // Other was added by prepare so that the case can tell the removal of one
                        // model from the loss of the whole list.
                        ASSERT_EQ(list.size(), 1);
                        EXPECT_EQ(list[0].Name, QStringLiteral("Other"));
                    }}),
    [](const auto &info) { return std::string(info.param.name); });

// A mistyped model is reported at once even when standard input stays open and never ends.
TEST_F(CliTest, Run_ChecksItsArgumentsBeforeWaitingForStandardInput)
{
    LoopbackServer server;
    writeModel(QStringLiteral("Local"), server.url());
    QProcess process;
    // The last argument leaves standard input as an open pipe, and the test neither writes to it
    // nor closes it. A program that read its input before checking the model would wait here until
    // the time limit.
    startProgram(process,
                 {QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("-m"), QStringLiteral("Lcoal")},
                 true);
    ASSERT_TRUE(process.waitForFinished(30000)) << "waited for standard input";
    // The code for wrong arguments, the same as in the row UnknownModelBeforeStandardInput, where
    // the input does end.
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("unknown model \"Lcoal\""));
}

} // namespace

namespace {

// Runs a prompt that consists of a single [BROWSER=...] reference to a page on the loopback
// server, which serves as both web site and AI service. It has its own way to start the program
// because the tests vary what startProgram fixes: the program file and the logging rules.
class BrowserRunTest : public CliTest
{
protected:
    void SetUp() override
    {
        m_server.reply(CannedReply{200, ResponsesAnswer});
        // The reply for /page applies to that path alone; other requests, the one to the service
        // among them, get the answer set above.
        m_server.reply("/page", CannedReply{200, "<html><body>Opening hours 9 to 5</body></html>", "text/html"});
        writeModel(QStringLiteral("Local"), m_server.url());
    }

    // Takes the environment by value, so that it can add the private runtime folder without
    // changing the caller's copy. The options in more go before the prompt, which stays the last
    // argument.
    CommandResult runBrowserPrompt(const QString &program, QProcessEnvironment env, const QStringList &more = {})
    {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(data());
        // Gives the program an input that ends at once, because run reads piped text to its end
        // and adds it to the prompt.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, QStringList{QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("-m"),
                                           QStringLiteral("Local")} +
                                   more + QStringList{QStringLiteral("[BROWSER=%1/page]").arg(m_server.url())});
        CommandResult result;
        // If the time runs out, exitCode keeps its initial -1, which no test accepts, and the
        // output gathered so far is still returned to explain the failure. The destructor of
        // QProcess then ends the program.
        if (process.waitForFinished(90000)) {
            result.exitCode = process.exitCode();
        }
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    LoopbackServer m_server;
};

// The engine's own warnings never reach standard error unless asked for, also without the logging
// rules that the other tests set.
TEST_F(BrowserRunTest, Run_KeepsTheBrowserEnginesMessagesOffStandardError)
{
    QProcessEnvironment env = headless();
    // headless() turns off one category of the engine's messages through this variable. Left in
    // place, it would hide the very lines the program has to keep back by itself.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    const CommandResult result = runBrowserPrompt(QString::fromUtf8(PW_PROGRAM_FILE), env);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Hello there\n");
    // Compared in full, so a single extra line from the engine fails the test. The usage line
    // itself is expected, since the run was made without -q.
    EXPECT_EQ(result.err, "Input tokens: 11, output tokens: 4, total tokens: 15\n");
}

// A copy of the program and its window module without the browser module: the run fails at once
// with the reason instead of sending an empty prompt after a long wait.
TEST_F(BrowserRunTest, Run_FailsAtOnceWithoutTheBrowserModule)
{
    testsupport::TempFolder install;
    const QFileInfo program(QString::fromUtf8(PW_PROGRAM_FILE));
    // Only these two files are copied, so the folder beside the program lacks the browser module
    // as a partial installation would.
    for (const QString &name : {program.fileName(), QStringLiteral("promptwright-window.so")}) {
        // Stops if a copy fails: without the window module the run could break for a different
        // reason than the one tested.
        ASSERT_TRUE(QFile::copy(program.dir().filePath(name), install.file(name))) << name.toStdString();
    }
    // The owner needs the right to execute the copy, otherwise it could not be started.
    QFile::setPermissions(install.file(program.fileName()), QFile::ReadOwner | QFile::ExeOwner);
    QElapsedTimer timer;
    timer.start();
    const CommandResult result = runBrowserPrompt(install.file(program.fileName()), headless());
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    // Well under the 90 seconds that runBrowserPrompt allows, so a run that waits for a page that
    // never loads is caught here.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_TRUE(result.err.startsWith("promptwright run: The built-in browser is not available"))
        << result.err.toStdString();
    // One line end means one line: the reason stands alone, without further messages around it.
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    // Looks at the method instead of requiring an empty list, so a mere fetch of the page would be
    // tolerated while a prompt sent by POST would not.
    for (const testsupport::RecordedRequest &request : m_server.requests()) {
        EXPECT_NE(request.method, "POST"); // nothing was sent to the service
    }
}

// On a terminal, run says where the prompt is awaited (the terminal is a pseudo-terminal of script(1)).
TEST_F(CliTest, Run_SaysOnATerminalThatItReadsThePrompt)
{
    // Skips instead of failing, because the tool belongs to the system and not to the program.
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty()) {
        GTEST_SKIP() << "script(1) is not installed";
    }
    LoopbackServer server;
    server.reply(CannedReply{200, ResponsesAnswer});
    writeModel(QStringLiteral("Local"), server.url());
    QProcess process;
    // The environment is put together by hand, as startProgram would start the program directly,
    // on a pipe and not on a terminal.
    QProcessEnvironment env = headless();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    process.setProcessEnvironment(env);
    // script hands this text to a shell, so both paths are in single quotes to keep spaces in them
    // from splitting the command.
    const QString command =
        QStringLiteral("'%1' run -q -d '%2' -m Local").arg(QString::fromUtf8(PW_PROGRAM_FILE), data());
    // -e makes script end with the exit code of the command, without which the check of exitCode
    // below would say nothing about the program. -q leaves out script's own messages, and
    // /dev/null takes the recording it would otherwise write to a file.
    process.start(QStringLiteral("script"), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"), command,
                                             QStringLiteral("/dev/null")});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray output;
    // The hint must have been printed before anything is typed. Output may arrive in pieces, so
    // each one is added to output and the search covers the whole text; the hint could otherwise
    // be split between two reads and missed.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            process.waitForReadyRead(100);
            output += process.readAll();
            return output.contains("(end with Ctrl-D)");
        },
        30000))
        << output.toStdString();
    // The line feed before it is needed: a terminal takes Ctrl-D as the end of input only at the
    // start of a line, and after other characters it merely hands over what was typed so far.
    process.write("Say hello\n\x04"); // Ctrl-D ends the prompt
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    // Adds what was printed after the loop stopped reading, which includes the answer.
    output += process.readAll();
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("reading the prompt from standard input (end with Ctrl-D)"));
    EXPECT_TRUE(output.contains("Hello there"));
    // The quotation marks belong to the JSON: the closing one directly after "hello" shows that
    // the line end typed at the terminal was removed from the prompt.
    EXPECT_NE(server.onlyRequest().body.find("\"Say hello\""), std::string::npos);
}

} // namespace
