// Answers read as the services mean them, through the built program: the answers and streams that the
// official SDKs record (tests/cli/answers, their sources named in its README) and the few shapes they
// record none of, served by a loopback service to `run`, whole and streamed; and inputs labelled as
// what they are before anything is sent.
#include "tests/cli/clifixture.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray fixture(const char *name)
{
    return testsupport::readFile(QStringLiteral(PW_SOURCE_DIR "/tests/cli/answers/") + QString::fromUtf8(name));
}

class AnswerRunTest : public CliTest
{
protected:
    void writeModel(const QString &url, ApiChoice api, bool stream = false)
    {
        ModelStore store(file(QStringLiteral("models.json")));
        TModelConfig model{QStringLiteral("M"), url,  QStringLiteral("sk-test-key-123"), QStringLiteral("tiny"),
                           QStringLiteral("0.5"), 100, 5, 10};
        model.Api = api;
        model.Stream = stream;
        store.AddModel(model);
        store.SaveModels();
    }

    CommandResult run(const QStringList &more = {})
    {
        return promptwright(QStringList{QStringLiteral("run"), QStringLiteral("-m"), QStringLiteral("M"),
                                        QStringLiteral("-d"), data(), QStringLiteral("-o"),
                                        QStringLiteral("!") + file(QStringLiteral("answer.txt"))} +
                            more + QStringList{QStringLiteral("Say hi")});
    }
};

// The events of a Responses stream that ends with the given last event, after a reasoning item.
std::string responsesStream(const std::string &deltas, const std::string &last)
{
    return "event: response.created\ndata: {\"type\":\"response.created\",\"response\":{\"status\":\"in_progress\"}}\n\n"
           "event: response.output_item.added\ndata: {\"type\":\"response.output_item.added\",\"output_index\":0,"
           "\"item\":{\"type\":\"reasoning\"}}\n\n" +
           deltas + "data: " + last + "\n\n";
}

const std::string ResponsesRefusalDeltas =
    "data: {\"type\":\"response.refusal.delta\",\"output_index\":1,\"content_index\":0,\"delta\":\"I cannot \"}\n\n"
    "data: {\"type\":\"response.refusal.delta\",\"output_index\":1,\"content_index\":0,\"delta\":\"help with that.\"}\n\n";

const std::string AnthropicStart =
    "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\",\"type\":\"message\","
    "\"role\":\"assistant\",\"content\":[],\"usage\":{\"input_tokens\":612,\"output_tokens\":1}}}\n\n";

struct AnswerCase
{
    const char *name;
    ApiChoice api;
    bool stream;
    std::string body;     // as the service sends it: a fixture or a shape no SDK records
    int exitCode;         // 0 finished, 1 failed
    const char *fileText; // the output file's text; nullptr: no file at all
    const char *error;    // a part of standard error; empty: none expected
    int inputTokens = -1; // runs.jsonl's counts; -1: none recorded
    int outputTokens = -1;
};

void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::string RefusalWords = "I cannot help with that.";

std::vector<AnswerCase> answerCases()
{
    const ApiChoice Responses = ApiChoice::OpenAIResponses;
    const ApiChoice Chat = ApiChoice::OpenAIChatCompletions;
    const ApiChoice Anthropic = ApiChoice::AnthropicMessages;
    const ApiChoice Gemini = ApiChoice::GeminiChatCompletions;
    static const std::string failedResponse = R"({"id": "resp_1", "object": "response", "status": "failed", )"
                                       R"("error": {"code": "server_error", "message": "The model failed to answer."}, )"
                                       R"("incomplete_details": null, "output": []})";
    static const std::string failedFile = failedResponse + "\r\n";
    static const std::string failedEvent = R"({"type":"response.failed","response":{"status":"failed",)"
                                           R"("error":{"code":"server_error","message":"The model failed to answer."},)"
                                           R"("output":[]}})";
    static const std::string failedEventFile = failedEvent + "\r\n";
    return {
        // Whole answers.
        {"ResponsesRecordedAnswer", Responses, false, fixture("responses-output-text.json").toStdString(), 0,
         "I can't provide real-time updates, but you can easily check the current weather in San Francisco using a "
         "weather website or app. Typically, San Francisco has cool, foggy summers and mild winters, so it's good to "
         "be prepared for variable weather!\r\n",
         "", 14, 50},
        {"ResponsesEveryTextPartOfEveryMessage", Responses, false,
         R"({"status": "completed", "output": [{"type": "reasoning", "summary": []},
             {"type": "message", "content": [{"type": "output_text", "text": "Part A."},
                                             {"type": "output_text", "text": " Part B."}]},
             {"type": "message", "content": [{"type": "output_text", "text": " Part C."}]}]})",
         0, "Part A. Part B. Part C.\r\n", ""},
        {"ResponsesRefusal", Responses, false,
         R"({"status": "completed", "output": [{"type": "message", "role": "assistant",
             "content": [{"type": "refusal", "refusal": "I cannot help with that."}]}],
             "usage": {"input_tokens": 9, "output_tokens": 6, "total_tokens": 15}})",
         1, "I cannot help with that.\r\n", "The model refused: I cannot help with that.", 9, 6},
        // The service's answer goes where its error answers go, as it sent it.
        {"ResponsesFailedWithStatus200", Responses, false, failedResponse, 1, failedFile.c_str(),
         "The service answered with an error: The model failed to answer. (server_error)"},
        {"ResponsesIncompleteWithoutText", Responses, false,
         R"({"status": "incomplete", "incomplete_details": {"reason": "max_output_tokens"},
             "output": [{"type": "reasoning", "summary": []}]})",
         1, nullptr, "The service returned no text (incomplete: max_output_tokens)"},
        {"ResponsesOnlyAToolCall", Responses, false,
         R"({"status": "completed", "output": [{"type": "function_call", "name": "f", "arguments": "{}"}]})", 1,
         nullptr, "The service returned no text, only calls of tools"},
        {"ChatRecordedRefusal", Chat, false, fixture("chat-refusal.json").toStdString(), 1,
         "I'm very sorry, but I can't assist with that.\r\n",
         "The model refused: I'm very sorry, but I can't assist with that.", 79, 12},
        {"ChatLengthWithoutText", Chat, false,
         R"({"choices": [{"index": 0, "message": {"role": "assistant", "content": ""}, "finish_reason": "length"}]})",
         1, nullptr, "The service returned no text (finish_reason: length)"},
        {"AnthropicMaxTokensWithoutText", Anthropic, false,
         R"({"type": "message", "content": [], "stop_reason": "max_tokens",
             "usage": {"input_tokens": 5, "output_tokens": 100}})",
         1, nullptr, "The service returned no text (stop_reason: max_tokens)"},
        {"AnthropicOnlyThinking", Anthropic, false,
         R"({"type": "message", "content": [{"type": "thinking", "thinking": "Hmm.", "signature": "x"}],
             "stop_reason": "end_turn"})",
         1, nullptr, "The service returned no text, only the model's reasoning"},

        // Streams.
        {"ResponsesRecordedStream", Responses, true, fixture("responses-stream-text.sse").toStdString(), 0,
         "Hello world\r\n", "", 10, 2},
        {"ResponsesRecordedStreamWithReasoning", Responses, true,
         fixture("responses-stream-reasoning.sse").toStdString(), 0, "The answer is 42\r\n", "", 0, 6},
        {"ResponsesStreamOfTwoMessages", Responses, true,
         responsesStream("data: {\"type\":\"response.output_text.delta\",\"output_index\":1,\"content_index\":0,"
                         "\"delta\":\"Part A.\"}\n\n"
                         "data: {\"type\":\"response.output_text.delta\",\"output_index\":1,\"content_index\":1,"
                         "\"delta\":\" Part B.\"}\n\n"
                         "data: {\"type\":\"response.output_text.delta\",\"output_index\":2,\"content_index\":0,"
                         "\"delta\":\" Part C.\"}\n\n",
                         R"({"type":"response.completed","response":{"status":"completed","usage":{"input_tokens":3,"output_tokens":4,"total_tokens":7}}})"),
         0, "Part A. Part B. Part C.\r\n", "", 3, 4},
        {"ResponsesStreamIncompleteWithoutText", Responses, true,
         responsesStream("", R"({"type":"response.incomplete","response":{"status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},"output":[{"type":"reasoning","summary":[]}],"usage":{"input_tokens":3,"output_tokens":100,"total_tokens":103}}})"),
         1, nullptr, "The service returned no text (incomplete: max_output_tokens)"},
        {"ResponsesStreamRefusal", Responses, true,
         responsesStream(ResponsesRefusalDeltas,
                         R"({"type":"response.completed","response":{"status":"completed","output":[{"type":"message","content":[{"type":"refusal","refusal":"I cannot help with that."}]}]}})"),
         1, "I cannot help with that.\r\n", "The model refused: I cannot help with that."},
        {"ResponsesStreamFailed", Responses, true, responsesStream("", failedEvent), 1, failedEventFile.c_str(), "The service answered with an error: The model failed to answer. (server_error)"},
        {"ChatRecordedStream", Chat, true, fixture("chat-stream-basic.sse").toStdString(), 0, "Foo!\r\n", "", 9, 2},
        {"ChatRecordedStreamCutOffWithText", Chat, true, fixture("chat-stream-length.sse").toStdString(), 0,
         "{\"\r\n", "", 79, 1},
        {"ChatStreamLengthWithoutText", Chat, true,
         "data: {\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\",\"content\":\"\"},\"finish_reason\":null}]}\n\n"
         "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"length\"}]}\n\n"
         "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":4,\"completion_tokens\":100,\"total_tokens\":104}}\n\n"
         "data: [DONE]\n\n",
         1, nullptr, "The service returned no text (finish_reason: length)"},
        {"ChatRecordedStreamRefusal", Chat, true, fixture("chat-stream-refusal.sse").toStdString(), 1,
         "I'm sorry, I can't assist with that request.\r\n",
         "The model refused: I'm sorry, I can't assist with that request.", 79, 11},
        {"ChatRecordedStreamOfToolCallsOnly", Chat, true, fixture("chat-stream-tool-calls.sse").toStdString(), 1,
         nullptr, "The service returned no text, only calls of tools"},
        {"GeminiRouteChosenByHand", Gemini, true, fixture("chat-stream-basic.sse").toStdString(), 0, "Foo!\r\n", "",
         9, 2},
        {"AnthropicRecordedStream", Anthropic, true, fixture("anthropic-stream-basic.sse").toStdString(), 0,
         "Hello there!\r\n", "", 11, 6},
        {"AnthropicRecordedStreamWithAToolCall", Anthropic, true,
         fixture("anthropic-stream-tool-use.sse").toStdString(), 0,
         "I'll check the current weather in Paris for you.\r\n", "", 377, 65},
        {"AnthropicRecordedRefusal", Anthropic, true, fixture("anthropic-stream-refusal.sse").toStdString(), 1,
         "This request was refused due to policy.\r\n", "The model refused: This request was refused due to policy.",
         20, 0},
        {"AnthropicRecordedRefusalAfterThinking", Anthropic, true,
         fixture("anthropic-stream-thinking-refusal.sse").toStdString(), 1, "The model refused to answer\r\n",
         "The model refused to answer", 28, 106},
        {"AnthropicFinalUsageWins", Anthropic, true,
         AnthropicStart +
             "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":"
             "{\"type\":\"text\",\"text\":\"\"}}\n\n"
             "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":"
             "{\"type\":\"text_delta\",\"text\":\"Hi\"}}\n\n"
             "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},"
             "\"usage\":{\"input_tokens\":28,\"output_tokens\":3}}\n\n"
             "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
         0, "Hi\r\n", "", 28, 3},
        {"AnthropicStreamMaxTokensWithoutText", Anthropic, true,
         AnthropicStart +
             "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"max_tokens\"},"
             "\"usage\":{\"output_tokens\":100}}\n\n"
             "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
         1, nullptr, "The service returned no text (stop_reason: max_tokens)"},
    };
}

class AnswerTableTest : public AnswerRunTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(AnswerTableTest, Run_WritesWhatTheServiceMeantOrFailsWithTheReason)
{
    const AnswerCase &c = GetParam();
    testsupport::LoopbackServer server;
    server.reply({200, c.body, c.stream ? "text/event-stream" : "application/json"});
    writeModel(server.url(), c.api, c.stream);

    const CommandResult result = run();
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err.toStdString();
    if (*c.error != '\0') {
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
    }
    const QString output = file(QStringLiteral("answer.txt"));
    if (c.fileText == nullptr) {
        EXPECT_FALSE(QFile::exists(output)) << testsupport::readFile(output).toStdString();
    } else {
        EXPECT_EQ(testsupport::readFile(output), QByteArray(c.fileText));
    }
    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).value(QStringLiteral("status")).toString(),
              c.exitCode == 0 ? QStringLiteral("Finished") : QStringLiteral("Failed"));
    if (c.exitCode != 0 && *c.error != '\0') {
        EXPECT_TRUE(lines.at(0).value(QStringLiteral("error")).toString().contains(QString::fromUtf8(c.error)))
            << lines.at(0).value(QStringLiteral("error")).toString().toStdString();
    }
    const QJsonValue input = lines.at(0).value(QStringLiteral("inputTokens"));
    const QJsonValue outputTokens = lines.at(0).value(QStringLiteral("outputTokens"));
    EXPECT_EQ(input.isDouble() ? input.toInt() : -1, c.inputTokens);
    EXPECT_EQ(outputTokens.isDouble() ? outputTokens.toInt() : -1, c.outputTokens);

    // The chat form asks for the usage of a stream, the Gemini route too.
    const testsupport::RecordedRequest request = server.onlyRequest();
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    const bool chatForm = c.api == ApiChoice::OpenAIChatCompletions || c.api == ApiChoice::GeminiChatCompletions;
    EXPECT_EQ(body.value(QStringLiteral("stream_options")).toObject().value(QStringLiteral("include_usage")).toBool(),
              chatForm && c.stream);
    if (c.api == ApiChoice::GeminiChatCompletions) {
        EXPECT_EQ(request.path, "/v1beta/openai/chat/completions");
        EXPECT_EQ(request.header("x-goog-api-key").second, "sk-test-key-123");
    }
}

INSTANTIATE_TEST_SUITE_P(Services, AnswerTableTest, ::testing::ValuesIn(answerCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A service's refusal never leaves its whole answer in the output file, and WriteServiceErrors=OFF puts
// the model's words beside the output instead, as a service's error answer goes.
TEST_F(AnswerRunTest, RefusalWithServiceErrorsKeptApart_GoesBesideTheOutput)
{
    testsupport::LoopbackServer server;
    server.reply({200, fixture("chat-refusal.json").toStdString()});
    writeModel(server.url(), ApiChoice::OpenAIChatCompletions);
    testsupport::writeFile(file(QStringLiteral("settings.ini")), "[Settings]\r\nWriteServiceErrors=OFF\r\n");
    testsupport::writeFile(file(QStringLiteral("answer.txt")), "the last good answer\r\n");

    const CommandResult result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("answer.txt"))), "the last good answer\r\n");
    EXPECT_EQ(testsupport::readFile(file(QStringLiteral("answer.error.txt"))),
              "I'm very sorry, but I can't assist with that.\r\n");
}

struct InputCase
{
    const char *name;
    ApiChoice api;
    QByteArray bytes;
    const char *sent;  // a part of the request body; nullptr: nothing is sent
    const char *error; // a part of standard error when nothing is sent
};

void PrintTo(const InputCase &c, std::ostream *out)
{
    *out << c.name;
}

const QByteArray Jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12);
const QByteArray Wav("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 20);
const QByteArray Mp3("ID3\x04\x00\x00\x00\x00\x00\x00\xFF\xFB", 12);
const QByteArray Gif("GIF89a\x01\x00\x01\x00\x00\x00", 12);
const QByteArray WebP("RIFF\x1a\x00\x00\x00WEBPVP8 ", 16);

class InputTableTest : public AnswerRunTest, public ::testing::WithParamInterface<InputCase>
{
};

TEST_P(InputTableTest, Run_LabelsTheInputByItsBytesOrRefusesItBeforeSending)
{
    const InputCase &c = GetParam();
    testsupport::LoopbackServer server;
    const bool chat = c.api == ApiChoice::OpenAIChatCompletions || c.api == ApiChoice::GeminiChatCompletions;
    server.reply({200, c.api == ApiChoice::AnthropicMessages ? R"({"content": [{"type": "text", "text": "ok"}]})"
                       : chat ? R"({"choices": [{"message": {"content": "ok"}}]})"
                              : ResponsesAnswer});
    writeModel(server.url(), c.api);
    const QString input = file(QStringLiteral("input.bin"));
    testsupport::writeFile(input, c.bytes);

    const CommandResult result = run({QStringLiteral("-i"), input});
    if (c.sent == nullptr) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.error).arg(input).toUtf8())) << result.err.toStdString();
        EXPECT_TRUE(server.requests().empty());
        return;
    }
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const std::string body = server.onlyRequest().body;
    EXPECT_NE(body.find(c.sent + c.bytes.toBase64().toStdString()), std::string::npos) << body;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputTableTest,
    ::testing::Values(
        InputCase{"JpegOnResponses", ApiChoice::OpenAIResponses, Jpeg, R"("image_url":"data:image/jpeg;base64,)", ""},
        InputCase{"GifOnTheGeminiRoute", ApiChoice::GeminiChatCompletions, Gif, R"({"url":"data:image/gif;base64,)", ""},
        InputCase{"WebPOnAnthropic", ApiChoice::AnthropicMessages, WebP,
                  R"("media_type":"image/webp", "data":")", ""},
        InputCase{"WavOnChatCompletions", ApiChoice::OpenAIChatCompletions, Wav,
                  R"({"type":"input_audio", "input_audio":{"data":")", ""},
        InputCase{"Mp3OnTheGeminiRoute", ApiChoice::GeminiChatCompletions, Mp3,
                  R"({"type":"input_audio", "input_audio":{"data":")", ""},
        InputCase{"WavOnResponses", ApiChoice::OpenAIResponses, Wav, nullptr,
                  "OpenAI Responses takes no audio: the audio file \"%1\" can go to a model whose API is OpenAI Chat "
                  "Completions or Gemini (OpenAI-compatible)"},
        InputCase{"Mp3OnAnthropic", ApiChoice::AnthropicMessages, Mp3, nullptr,
                  "Anthropic Messages takes no audio: the audio file \"%1\""},
        InputCase{"TextFileOnChatCompletions", ApiChoice::OpenAIChatCompletions, "just some notes\n", nullptr,
                  "The input file \"%1\" is not an image or audio file the service takes"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
