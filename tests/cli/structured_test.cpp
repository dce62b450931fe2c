// Structured answers through the built program: the schema goes where each protocol's reference puts
// it, a valid answer is written as JSON, and an answer that is not JSON or breaks the schema fails the
// run, is kept beside the output and never reaches the output file; a schema that is not valid is
// refused before anything is sent.
#include "tests/cli/clifixture.h"

#include <QJsonArray>

namespace {

// Both members are required and no others are allowed, so an answer can break the schema by
// leaving out temp, by giving it a string or by adding a member such as wind. The protocol test
// writes this text to a file for --schema, while other tests pass it inline.
const char *const WeatherSchema = R"({"type": "object", "properties": {"city": {"type": "string"},
    "temp": {"type": "number"}}, "required": ["city", "temp"], "additionalProperties": false})";

// Each test runs the built program against a loopback server in place of the model service.
// writeModel has to come first, because run asks for the model "M" by name and the program finds
// it in the models.json of the test's data folder.
class StructuredRunTest : public CliTest
{
protected:
    // Saves a single model "M" that points at the test's server. The protocol is set after the
    // aggregate initialisation, before the model is added, so the store writes it along with the
    // rest.
    void writeModel(const QString &url, ApiChoice api)
    {
        ModelStore store(file(QStringLiteral("models.json")));
        TModelConfig model{QStringLiteral("M"), url,  QStringLiteral("sk-test-key-123"), QStringLiteral("tiny"),
                           QStringLiteral("0.5"), 100, 5, 10};
        model.Api = api;
        store.AddModel(model);
        store.SaveModels();
    }

    // Runs one prompt and returns the exit code and standard error. The extra options go between
    // the output and the prompt text, which stays the last argument; with an empty list only the
    // fixed options are passed.
    CommandResult run(const QString &output, const QStringList &more = {})
    {
        return promptwright(QStringList{QStringLiteral("run"), QStringLiteral("-m"), QStringLiteral("M"),
                                        QStringLiteral("-d"), data(), QStringLiteral("-o"),
                                        QStringLiteral("!") + file(output)} +
                            more + QStringList{QStringLiteral("Weather in Paris as JSON")});
    }
};

// Each protocol's answer holding text.
std::string answerWith(ApiChoice api, const std::string &text)
{
    // QJsonDocument takes an array or an object at its top level and no bare string, so the text
    // is wrapped in an array of one to get it escaped. The text {"a":1} becomes ["{\"a\":1}"], and
    // cutting the first and last byte leaves "{\"a\":1}", a quoted JSON string ready to be spliced
    // into the reply.
    const QByteArray quoted = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    const std::string string = quoted.mid(1, quoted.size() - 2).toStdString();
    switch (api) {
    case ApiChoice::AnthropicMessages:
        return R"({"content": [{"type": "text", "text": )" + string + R"(}], "stop_reason": "end_turn"})";
    case ApiChoice::OpenAIChatCompletions:
    case ApiChoice::GeminiChatCompletions:
        return R"({"choices": [{"message": {"role": "assistant", "content": )" + string +
               R"(}, "finish_reason": "stop"}]})";
    // The Responses form is also what an ApiChoice not named above gets, so a new protocol with
    // another reply shape needs its own case here.
    default:
        return R"({"status": "completed", "output": [{"type": "message", "content": [{"type": "output_text", "text": )" +
               string + "}]}]}";
    }
}

// One row of the protocol test: where in the request body the schema has to be found, and what has
// to stand next to it.
struct ProtocolCase
{
    const char *name;
    ApiChoice api;
    const char *formatPath; // where the format object is: "text.format", "response_format", ...
    bool named;             // the format carries "name" and "strict"
    bool wrapped;           // the schema is inside "json_schema"
};

// GoogleTest finds this overload by the argument's type and uses it when it prints a parameter.
// Without it the struct would be shown as raw bytes in the test listing and in failures.
void PrintTo(const ProtocolCase &c, std::ostream *out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter to the fixture. TestWithParam would bring in a second
// ::testing::Test base beside the one that comes through CliTest.
class StructuredProtocolTest : public StructuredRunTest, public ::testing::WithParamInterface<ProtocolCase>
{
};

// Covers one protocol from end to end: the canned answer must come out as a file, and the request
// the server recorded must carry the schema at the place the row names.
TEST_P(StructuredProtocolTest, Run_SendsTheSchemaInTheProtocolsFormAndWritesTheAnswerAsPrettyJson)
{
    const ProtocolCase &c = GetParam();
    testsupport::LoopbackServer server;
    server.reply({200, answerWith(c.api, R"({"city":"Paris","temp":21.5})")});
    writeModel(server.url(), c.api);
    const QString schemaFile = file(QStringLiteral("weather.schema.json"));
    testsupport::writeFile(schemaFile, WeatherSchema);

    const CommandResult result = run(QStringLiteral("weather.json"), {QStringLiteral("--schema"), schemaFile});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The answer came in compact as {"city":"Paris","temp":21.5}. A .json output gets it indented
    // by two spaces, with CRLF line ends and one after the closing brace; the .txt test further
    // down expects the compact form.
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("weather.json"))),
              "{\r\n  \"city\": \"Paris\",\r\n  \"temp\": 21.5\r\n}\r\n");

    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(server.onlyRequest().body)).object();
    QJsonObject format = body;
    // Walks down one member for each part of the path: "text.format" goes from the body to text
    // and then to format. A member that is absent gives an empty object, so a wrong place shows up
    // as a failed comparison of the type and not as a crash.
    for (const QString &part : QString::fromUtf8(c.formatPath).split(QLatin1Char('.'))) {
        format = format.value(part).toObject();
    }
    EXPECT_EQ(format.value(QStringLiteral("type")).toString(), QStringLiteral("json_schema"));
    // Chat Completions puts the schema one level deeper, in json_schema beside the type, while the
    // other two forms keep it in the format object itself.
    const QJsonObject holder = c.wrapped ? format.value(QStringLiteral("json_schema")).toObject() : format;
    // Both sides are compared as parsed objects, so spacing and the order of members do not count,
    // but an added, dropped or changed keyword does.
    EXPECT_EQ(holder.value(QStringLiteral("schema")).toObject(),
              QJsonDocument::fromJson(WeatherSchema).object());
    if (c.named) {
        EXPECT_EQ(holder.value(QStringLiteral("name")).toString(), QStringLiteral("answer"));
        EXPECT_EQ(holder.value(QStringLiteral("strict")), QJsonValue(true)); // the schema keeps to strict mode
    }
}

// The last argument turns the row's name into the end of the test's name, such as
// Run_.../GeminiRoute. GoogleTest needs these to be unique and made of letters, digits and
// underscores, which a new row has to keep to.
INSTANTIATE_TEST_SUITE_P(
    Protocols, StructuredProtocolTest,
    ::testing::Values(ProtocolCase{"Responses", ApiChoice::OpenAIResponses, "text.format", true, false},
                      ProtocolCase{"ChatCompletions", ApiChoice::OpenAIChatCompletions, "response_format", true, true},
                      ProtocolCase{"GeminiRoute", ApiChoice::GeminiChatCompletions, "response_format", true, true},
                      ProtocolCase{"Anthropic", ApiChoice::AnthropicMessages, "output_config.format", false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// An answer that must be refused, with the piece of the message that tells why. The same reason is
// looked for on standard error and in the history.
struct BadAnswerCase
{
    const char *name;
    std::string answer;
    const char *reason;
};

void PrintTo(const BadAnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

class BadAnswerTest : public StructuredRunTest, public ::testing::WithParamInterface<BadAnswerCase>
{
};

// Tried once more (the service's Retry-After of 0 keeps the wait short), then failed with the reason;
// the output file keeps what it held and each answer is kept beside it.
TEST_P(BadAnswerTest, Run_FailsWithTheValidatorsReasonAndKeepsTheAnswerBeside)
{
    const BadAnswerCase &c = GetParam();
    testsupport::LoopbackServer server;
    testsupport::CannedReply reply{200, answerWith(ApiChoice::OpenAIResponses, c.answer)};
    reply.headers = {{"Retry-After", "0"}};
    server.reply(reply);
    writeModel(server.url(), ApiChoice::OpenAIResponses);
    // The output file exists before the run, so the test can tell a file left alone from one that
    // was emptied, replaced or deleted.
    testsupport::writeFile(file(QStringLiteral("weather.json")), "{\"city\": \"yesterday\"}");

    // The schema is given as text here and not as a file. Three retries are allowed, more than the
    // single one expected, so the count of requests shows that an invalid answer has its own
    // limit.
    const CommandResult result = run(QStringLiteral("weather.json"), {QStringLiteral("--schema"),
                                                                      QString::fromUtf8(WeatherSchema),
                                                                      QStringLiteral("--retries"), QStringLiteral("3")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(QByteArray("The answer does not follow the schema: ") + c.reason))
        << result.err.toStdString();
    EXPECT_EQ(server.requests().size(), 2u); // once more, not as often as the retries would allow
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("weather.json"))), "{\"city\": \"yesterday\"}");
    // The kept file holds the answer as the model gave it, without the indenting a valid one would
    // get. Trimming takes off the line end so that the plain sentence of NotJson can be compared
    // as well.
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("weather.invalid.json"))).trimmed(),
              QByteArray::fromStdString(c.answer));
    // Both attempts got the same invalid answer. The second is kept under a numbered name, so it
    // does not overwrite the first.
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("weather.invalid (2).json"))));
    const QList<QJsonObject> lines = records();
    // Each attempt leaves its own record, the retried one first and the final failure second. This
    // has to be an ASSERT, because the lines below index into the list.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("Retrying"));
    EXPECT_EQ(lines.at(1).value(QStringLiteral("status")).toString(), QStringLiteral("Failed"));
    EXPECT_TRUE(lines.at(1).value(QStringLiteral("error")).toString().contains(QString::fromUtf8(c.reason)));
}

// MissingMember and ExtraMember pin the whole message, where the path names the member at fault.
// WrongType pins only the path "/temp: " and leaves the wording after it open. NotJson fails at
// parsing, before the schema can be applied, so its reason has no path.
INSTANTIATE_TEST_SUITE_P(
    Answers, BadAnswerTest,
    ::testing::Values(BadAnswerCase{"MissingMember", R"({"city":"Paris"})", "/temp: required"},
                      BadAnswerCase{"WrongType", R"({"city":"Paris","temp":"warm"})", "/temp: "},
                      BadAnswerCase{"ExtraMember", R"({"city":"Paris","temp":3,"wind":1})", "/wind: not allowed"},
                      BadAnswerCase{"NotJson", "It is 21 degrees in Paris.", "not JSON"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StructuredRunTest, Run_WithoutRetriesTriesOnceAndATextOutputGetsCompactJson)
{
    testsupport::LoopbackServer server;
    // The first request gets an answer without temp, and later ones get the valid answer set
    // below. If the first run retried in spite of --retries 0, it would receive the valid answer
    // and succeed, which the exit code would show.
    server.replyFirst({{200, answerWith(ApiChoice::OpenAIResponses, R"({"city":"Paris"})")}});
    server.reply({200, answerWith(ApiChoice::OpenAIResponses, "{\n \"city\": \"Paris\", \"temp\": 20}")});
    writeModel(server.url(), ApiChoice::OpenAIResponses);

    CommandResult result = run(QStringLiteral("weather.txt"),
                               {QStringLiteral("--schema"), QString::fromUtf8(WeatherSchema), QStringLiteral("--retries"),
                                QStringLiteral("0")});
    EXPECT_EQ(result.exitCode, 1);
    // Counted before the second run, since the server's list goes on growing over the whole test.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("weather.txt"))));

    result = run(QStringLiteral("weather.txt"), {QStringLiteral("--schema"), QString::fromUtf8(WeatherSchema)});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The model's answer had a line break and spaces in it. In a text output the same JSON is
    // written on one line with a CRLF at its end, so the layout comes from the program and not
    // from the model.
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("weather.txt"))), "{\"city\":\"Paris\",\"temp\":20}\r\n");
}

// A schema the validator cannot compile, one that is no JSON and a file that is missing: refused, nothing sent.
TEST_F(StructuredRunTest, Run_RefusesAnInvalidSchemaBeforeSending)
{
    testsupport::LoopbackServer server;
    // A reply is ready although none should be needed: a request sent by mistake would then be
    // answered and recorded, and the check at the end would find it.
    server.reply({200, answerWith(ApiChoice::OpenAIResponses, "{}")});
    writeModel(server.url(), ApiChoice::OpenAIResponses);
    // The cases are a type name that JSON Schema does not have, JSON that is cut off, a reference
    // to another document, and a path to a file that does not exist. The first three start with a
    // brace and are reported as schemas, the last as a file that cannot be read.
    const struct
    {
        QString schema;
        const char *error;
    } cases[] = {
        {QStringLiteral(R"({"type": "object", "properties": {"a": {"type": "colour"}}})"), "The schema is not valid"},
        {QStringLiteral(R"({"type": "object",)"), "The schema is not valid: not JSON"},
        {QStringLiteral(R"({"$ref": "http://127.0.0.1:9/other.json"})"), "The schema is not valid"},
        {file(QStringLiteral("missing.json")), "Cannot read the schema file"},
    };
    // The checks in the loop are EXPECTs, so one failing case does not hide the next. The server
    // is looked at once after the loop, which covers all four runs.
    for (const auto &c : cases) {
        const CommandResult result = run(QStringLiteral("out.json"), {QStringLiteral("--schema"), c.schema});
        EXPECT_NE(result.exitCode, 0) << c.schema.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }
    EXPECT_TRUE(server.requests().empty());
}

} // namespace

namespace {

// A task keeps its schema as the file it names; a run of the task sends it, and a schema that is not
// valid is refused before the task is saved.
TEST_F(StructuredRunTest, TasksAddAndEdit_KeepTheSchemaFileAndRunTaskSendsIt)
{
    testsupport::LoopbackServer server;
    server.reply({200, answerWith(ApiChoice::OpenAIChatCompletions, R"({"city":"Rome","temp":30})")});
    writeModel(server.url(), ApiChoice::OpenAIChatCompletions);
    testsupport::writeFile(file(QStringLiteral("weather.schema.json")), WeatherSchema);
    // The list ends with the bare --schema option, so each call below appends its own value and
    // the rest of the command stays the same.
    const QStringList add{QStringLiteral("tasks"), QStringLiteral("add"), QStringLiteral("Weather"),
                          QStringLiteral("-d"), data(), QStringLiteral("-m"), QStringLiteral("M"),
                          QStringLiteral("-p"), QStringLiteral("Weather in Rome"), QStringLiteral("-o"),
                          QStringLiteral("!") + file(QStringLiteral("rome.json")), QStringLiteral("--schema")};

    CommandResult result = promptwright(add + QStringList{QStringLiteral("{\"type\": \"nothing\"}")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains("The schema is not valid")) << result.err.toStdString();
    // This was the first task to be added, so a missing tasks.json proves that the schema was
    // checked before anything was stored.
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("tasks.json"))));

    result = promptwright(add + QStringList{file(QStringLiteral("weather.schema.json"))});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The task keeps "@" and the path, not the schema's text.
    EXPECT_TRUE(testsupport::readFile(file(QStringLiteral("tasks.json")))
                    .contains("\"schema\": \"@" + file(QStringLiteral("weather.schema.json")).toUtf8() + "\""));

    // The command names only the task. Model, prompt, output and schema all have to come from what
    // tasks add stored.
    result = promptwright({QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("--task"),
                           QStringLiteral("Weather")});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(server.onlyRequest().body)).object();
    EXPECT_EQ(body.value(QStringLiteral("response_format"))
                  .toObject()
                  .value(QStringLiteral("json_schema"))
                  .toObject()
                  .value(QStringLiteral("schema"))
                  .toObject(),
              QJsonDocument::fromJson(WeatherSchema).object());
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("rome.json"))),
              "{\r\n  \"city\": \"Rome\",\r\n  \"temp\": 30\r\n}\r\n");

    // An empty value for --schema removes it from the task. The check below looks for the quoted
    // key, so the member itself has to be gone and not just blank.
    result = promptwright({QStringLiteral("tasks"), QStringLiteral("edit"), QStringLiteral("Weather"),
                           QStringLiteral("-d"), data(), QStringLiteral("--schema"), QString()});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_FALSE(testsupport::readFile(file(QStringLiteral("tasks.json"))).contains("\"schema\""));
}

} // namespace

namespace {

// {{last_answer}} of a structured task is its last valid JSON, as the history keeps it.
TEST_F(StructuredRunTest, LastAnswerOfAStructuredTask_IsItsLastJson)
{
    testsupport::LoopbackServer server;
    // Three runs get three answers in this order: valid with -3, not JSON, valid with -1. The
    // failed one sits in the middle because the third prompt has to reach back past it.
    server.replyFirst({{200, answerWith(ApiChoice::OpenAIResponses, R"({"city": "Oslo", "temp": -3})")},
                       {200, answerWith(ApiChoice::OpenAIResponses, "no JSON at all")}});
    server.reply({200, answerWith(ApiChoice::OpenAIResponses, R"({"city":"Oslo","temp":-1})")});
    writeModel(server.url(), ApiChoice::OpenAIResponses);
    CommandResult result = promptwright(
        {QStringLiteral("tasks"), QStringLiteral("add"), QStringLiteral("Oslo"), QStringLiteral("-d"), data(),
         QStringLiteral("-m"), QStringLiteral("M"), QStringLiteral("-p"),
         QStringLiteral("Yesterday: {{last_answer}}"), QStringLiteral("-o"),
         QStringLiteral("!") + file(QStringLiteral("oslo.json")), QStringLiteral("--schema"),
         QString::fromUtf8(WeatherSchema)});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // With no retries each run sends exactly one request, so the index of a request is also the
    // index of its run. A retry after the second answer would use up the third and shift the rest.
    const QStringList runTask{QStringLiteral("run"), QStringLiteral("-d"), data(), QStringLiteral("--task"),
                              QStringLiteral("Oslo"), QStringLiteral("--retries"), QStringLiteral("0")};
    ASSERT_EQ(promptwright(runTask).exitCode, 0);
    EXPECT_EQ(promptwright(runTask).exitCode, 1); // not JSON: failed, and not the task's last answer
    ASSERT_EQ(promptwright(runTask).exitCode, 0);

    ASSERT_EQ(server.requests().size(), 3u);
    // Takes the prompt text out of a recorded request, at input[0].content of the Responses body.
    // The index must be below the number of requests, which the ASSERT above has made sure of.
    const auto prompt = [&](std::size_t i) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(server.requests().at(i).body))
            .object()
            .value(QStringLiteral("input"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("content"))
            .toString();
    };
    // The third request must quote the first run's answer with -3. The placeholder is replaced
    // inside the prompt, so the text before it stays and the JSON begins right after "Yesterday:
    // ".
    EXPECT_TRUE(prompt(2).startsWith(QStringLiteral("Yesterday: {")) && prompt(2).contains(QStringLiteral("\"temp\": -3")))
        << prompt(2).toStdString();
    EXPECT_FALSE(prompt(2).contains(QStringLiteral("no JSON")));
}

} // namespace
