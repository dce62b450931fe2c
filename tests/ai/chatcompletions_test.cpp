// The protocol choice per model and the chat completions dialect of any server: where each choice
// sends its request, with which key header, and the request and answer shapes of OpenAI's public
// reference for chat completions.
#include "ai/httpclient.h"
#include "ai/requestbody.h"
#include "ai/response.h"
#include "ai/sendprompt.h"
#include "base/error.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

// Tests the service dialects from both ends: SendPrompt is run against a loopback server and the
// request recorded there is examined, and hand-written bodies are passed straight to
// interpretAnswer to see what the run record says. A table of address and choice pairs covers
// path, headers and body members for three dialects, and the later tests look at the chat
// completions shapes alone, with chatRequest turning a prompt into the parsed body it sent. The
// tests share no server, so they may run in any order. This canned body has the top-level member
// of each dialect (output, choices, content), so one reply serves every row of the table.
const char *const AnyAnswer =
    R"({"output": [], "choices": [{"message": {"content": "ok"}}], "content": [{"type": "text", "text": "ok"}]})";

// One row of the table: the choice and the address ending go in, the other members are what the
// recorded request must show.
struct ChoiceCase
{
    const char *name;
    ApiChoice choice;
    // Appended to the loopback server's address. A service's host name placed in the path puts
    // that name into the address while the connection still goes to the local server.
    const char *urlSuffix;
    // The whole path as the server receives it, so it begins with urlSuffix where there is one.
    const char *expectedPath;
    const char *keyHeader;   // the header that carries the key
    const char *keyValue;    // its value for the key "k"
    const char *tokensKey;   // the member of the token limit
    bool temperatureSent;    // "temperature" present
    const char *messagesKey; // "messages" or "input"
};

// The rows pair choices with addresses that suit them and with addresses that do not. Automatic
// goes by the address, while an explicit choice wins over it: OpenAIResponses on "/anthropic.com"
// still posts to /v1/responses with a Bearer key, and chat completions on "/googleapis.com" uses
// neither the v1beta path nor x-goog-api-key.
const ChoiceCase ChoiceCases[] = {
    {"AutomaticOtherServerSpeaksResponses", ApiChoice::Automatic, "", "/v1/responses", "Authorization", "Bearer k",
     "max_output_tokens", false, "input"},
    {"AutomaticAnthropicAddress", ApiChoice::Automatic, "/anthropic.com", "/anthropic.com/v1/messages", "x-api-key",
     "k", "max_tokens", true, "messages"},
    {"AutomaticGoogleAddress", ApiChoice::Automatic, "/googleapis.com",
     "/googleapis.com/v1beta/openai/chat/completions", "x-goog-api-key", "k", "max_tokens", true, "messages"},
    {"ResponsesOnAnthropicAddress", ApiChoice::OpenAIResponses, "/anthropic.com", "/anthropic.com/v1/responses",
     "Authorization", "Bearer k", "max_output_tokens", false, "input"},
    {"ChatOnOtherServer", ApiChoice::OpenAIChatCompletions, "", "/v1/chat/completions", "Authorization", "Bearer k",
     "max_tokens", true, "messages"},
    {"ChatKeepsTheAddressPath", ApiChoice::OpenAIChatCompletions, "/openai", "/openai/v1/chat/completions",
     "Authorization", "Bearer k", "max_tokens", true, "messages"},
    {"ChatOnGoogleAddress", ApiChoice::OpenAIChatCompletions, "/googleapis.com",
     "/googleapis.com/v1/chat/completions", "Authorization", "Bearer k", "max_tokens", true, "messages"},
    {"AnthropicOnOtherServer", ApiChoice::AnthropicMessages, "", "/v1/messages", "x-api-key", "k", "max_tokens",
     true, "messages"},
    {"AnthropicOnGoogleAddress", ApiChoice::AnthropicMessages, "/googleapis.com", "/googleapis.com/v1/messages",
     "x-api-key", "k", "max_tokens", true, "messages"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChoiceCase. Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class ApiChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
};

// Every row sends the same prompt, limit and temperature, so differences in the recorded request
// come from the choice and the address alone.
TEST_P(ApiChoiceTest, SendPrompt_GoesToTheChosenDialectsPathWithItsHeadersAndBody)
{
    const ChoiceCase &c = GetParam();
    LoopbackServer server;
    server.reply({200, AnyAnswer});
    SendPrompt({.apiUrl = server.url() + QLatin1StringView(c.urlSuffix),
                .apiKey = QStringLiteral("k"),
                .model = QStringLiteral("some-model"),
                .tokenLimit = QStringLiteral("100"),
                .temperature = QStringLiteral("0.3"),
                .prompt = QStringLiteral("p"),
                .api = c.choice,
                .connectionTimeout = 5,
                .responseTimeout = 5});

    const testsupport::RecordedRequest request = server.onlyRequest();
    EXPECT_EQ(request.path, c.expectedPath);
    // header gives a pair of presence and value, so one comparison covers both.
    EXPECT_EQ(request.header(c.keyHeader), std::make_pair(true, std::string(c.keyValue)));
    // The key must travel in one header only; the other two known key headers have to be absent,
    // not merely empty.
    for (const char *other : {"Authorization", "x-api-key", "x-goog-api-key"}) {
        // The std::string makes this a comparison of text; two plain char pointers would be
        // compared by address.
        if (std::string(other) != c.keyHeader) {
            EXPECT_FALSE(request.header(other).first) << other;
        }
    }
    // The version header goes together with x-api-key: present in the rows that use that header,
    // absent in the others.
    EXPECT_EQ(request.header("anthropic-version").first, std::string(c.keyHeader) == "x-api-key");
    EXPECT_EQ(request.header("Content-Type").second, "application/json");
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("some-model"));
    // toInt gives 0 for a JSON string, so this also shows that the limit, handed over as the text
    // "100", was sent as a number.
    EXPECT_EQ(body.value(QLatin1StringView(c.tokensKey)).toInt(), 100);
    // Checked in both directions: the rows for the Responses dialect expect the given 0.3 to be
    // left out, the others expect the member to be there.
    EXPECT_EQ(body.contains(QStringLiteral("temperature")), c.temperatureSent);
    EXPECT_TRUE(body.value(QLatin1StringView(c.messagesKey)).isArray());
    EXPECT_FALSE(body.contains(QStringLiteral("stream")));
}

INSTANTIATE_TEST_SUITE_P(ChoicesAndAddresses, ApiChoiceTest, ::testing::ValuesIn(ChoiceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The request as OpenAI's reference shows it: a user message whose content is a list of typed parts.
QJsonObject chatRequest(const QString &model, const QString &input, bool stream = false)
{
    LoopbackServer server;
    server.reply({200, AnyAnswer});
    // A streamed run needs an answer in event form: one chunk with a piece of text, then the
    // [DONE] line that ends a chat completions stream.
    if (stream) {
        server.reply({200, "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"ok\"}}]}\n\ndata: [DONE]\n\n",
                      "text/event-stream"});
    }
    SendPrompt({.apiUrl = server.url(),
                .apiKey = QStringLiteral("k"),
                .model = model,
                .tokenLimit = QStringLiteral("256"),
                .temperature = QStringLiteral("0.7"),
                .prompt = QStringLiteral("Describe \"this\"\n"),
                .input = input,
                .api = ApiChoice::OpenAIChatCompletions,
                .stream = stream,
                .connectionTimeout = 5,
                .responseTimeout = 5});
    const std::string body = server.onlyRequest().body;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and do
    // not compile in a function that returns one. After a parse error the caller gets an empty
    // object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << body;
    return document.object();
}

// For requests with an input, where the content is a list of parts. A text-only request has a
// plain string there, for which toArray would give an empty array.
QJsonArray onlyUserContent(const QJsonObject &request)
{
    const QJsonArray messages = request.value(QStringLiteral("messages")).toArray();
    EXPECT_EQ(messages.size(), 1);
    // If the size check above failed because the array is empty, at(0) gives an undefined value
    // and toObject an empty object, so the helper reports the failure without crashing.
    const QJsonObject message = messages.at(0).toObject();
    EXPECT_EQ(message.value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    return message.value(QStringLiteral("content")).toArray();
}

TEST(ChatCompletionsRequest, TextOnly_IsOneUserMessageWithTheTokenLimitAndTemperature)
{
    const QJsonObject request = chatRequest(QStringLiteral("deepseek-chat"), QString());
    // QJsonObject returns its keys sorted, hence the alphabetical order. Comparing the whole list
    // also shows that nothing else is sent, such as "stream" or a second token limit.
    EXPECT_EQ(request.keys(), (QStringList{QStringLiteral("max_tokens"), QStringLiteral("messages"),
                                           QStringLiteral("model"), QStringLiteral("temperature")}));
    EXPECT_EQ(request.value(QStringLiteral("max_tokens")).toInt(), 256);
    EXPECT_DOUBLE_EQ(request.value(QStringLiteral("temperature")).toDouble(), 0.7);
    const QJsonObject message = request.value(QStringLiteral("messages")).toArray().at(0).toObject();
    EXPECT_EQ(message.value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    // Without an input the content is the prompt as one string, with its quotes and final line
    // break intact.
    EXPECT_EQ(message.value(QStringLiteral("content")).toString(), QStringLiteral("Describe \"this\"\n"));
}

// The model name alone makes the difference here: the same call with "deepseek-chat" sends
// max_tokens and 0.7, while "o4-mini" gets the limit of 256 under the other name and a temperature
// of 1 in place of the 0.7 asked for.
TEST(ChatCompletionsRequest, ReasoningModel_GetsMaxCompletionTokensAndTheDefaultTemperature)
{
    const QJsonObject request = chatRequest(QStringLiteral("o4-mini"), QString());
    EXPECT_FALSE(request.contains(QStringLiteral("max_tokens")));
    EXPECT_EQ(request.value(QStringLiteral("max_completion_tokens")).toInt(), 256);
    // toInt gives its default of 0 for a number that is not whole, so a 0.7 passed through would
    // fail here instead of being rounded up.
    EXPECT_EQ(request.value(QStringLiteral("temperature")).toInt(), 1);
}

// One kind of file: its first bytes, and the part that the request must carry for it.
struct FilePartCase
{
    const char *name;
    QByteArray bytes;
    const char *partType;
    // Holds a full media type such as "image/png" for an image_url part, but just the short format
    // such as "wav" for input_audio.
    const char *mediaTypeOrFormat;
};

class ChatFilePartTest : public ::testing::TestWithParam<FilePartCase>
{
};

// Writes the bytes to a file, sends it as the input, and compares the second content part with the
// base64 of the same bytes. The part's type decides which of the two shapes is checked.
TEST_P(ChatFilePartTest, LocalFile_IsTheReferencesPartForItsKind)
{
    const FilePartCase &c = GetParam();
    // Has to live until chatRequest returns, as the input file is read from it while the prompt is
    // sent.
    testsupport::TempFolder folder;
    // The same neutral name for each kind, so the type can be told only from the bytes and not
    // from the extension.
    const QString path = folder.file(QStringLiteral("input.bin"));
    testsupport::writeFile(path, c.bytes);

    const QJsonArray content = onlyUserContent(chatRequest(QStringLiteral("gpt-4o-audio-preview"), path));
    // Stops the test before the parts are indexed. The prompt comes first and the file second.
    ASSERT_EQ(content.size(), 2);
    const QJsonObject text = content.at(0).toObject();
    EXPECT_EQ(text.value(QStringLiteral("type")).toString(), QStringLiteral("text"));
    EXPECT_EQ(text.value(QStringLiteral("text")).toString(), QStringLiteral("Describe \"this\"\n"));
    const QJsonObject part = content.at(1).toObject();
    EXPECT_EQ(part.value(QStringLiteral("type")).toString(), QLatin1StringView(c.partType));
    const QString base64 = QString::fromLatin1(c.bytes.toBase64());
    if (QLatin1StringView(c.partType) == QLatin1StringView("input_audio")) {
        const QJsonObject audio = part.value(QStringLiteral("input_audio")).toObject();
        EXPECT_EQ(audio.keys(), (QStringList{QStringLiteral("data"), QStringLiteral("format")}));
        EXPECT_EQ(audio.value(QStringLiteral("data")).toString(), base64); // raw base64, no data: prefix
        EXPECT_EQ(audio.value(QStringLiteral("format")).toString(), QLatin1StringView(c.mediaTypeOrFormat));
    } else {
        // An image is nested one level deeper than its type suggests: the member image_url is an
        // object whose "url" holds the data address.
        const QJsonObject image = part.value(QStringLiteral("image_url")).toObject();
        EXPECT_EQ(image.value(QStringLiteral("url")).toString(),
                  QStringLiteral("data:%1;base64,%2").arg(QLatin1StringView(c.mediaTypeOrFormat), base64));
    }
}

// The lengths are given because the bytes contain zeros. Built from the literal alone, the Png
// case would end after 8 of its 16 bytes and the Jpeg case after 4 of 11. MP3 appears twice, with
// a leading ID3 tag and starting directly with a frame, and both must give "mp3".
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChatFilePartTest,
    ::testing::Values(FilePartCase{"Png", QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16), "image_url",
                                   "image/png"},
                      FilePartCase{"Jpeg", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), "image_url",
                                   "image/jpeg"},
                      FilePartCase{"Wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16), "input_audio", "wav"},
                      FilePartCase{"Mp3WithTag", QByteArray("ID3\x04\x00\x00\x00\x00\x00\x00", 10), "input_audio",
                                   "mp3"},
                      FilePartCase{"Mp3Frame", QByteArray("\xFF\xFB\x90\x64\x00", 5), "input_audio", "mp3"}),
    [](const auto &info) { return std::string(info.param.name); });

// An address is passed on unchanged for the service to load, where a local file would be turned
// into a base64 data address.
TEST(ChatCompletionsRequest, WebAddress_IsAnImageUrlPartAsGiven)
{
    const QJsonArray content = onlyUserContent(chatRequest(QStringLiteral("m"), QStringLiteral("https://x.test/a.png")));
    ASSERT_EQ(content.size(), 2);
    EXPECT_EQ(content.at(1).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("image_url"));
    EXPECT_EQ(content.at(1).toObject().value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")),
              QStringLiteral("https://x.test/a.png"));
}

// A chat completions stream reports token counts only when include_usage is set, so a streamed run
// without that option would end without its counts.
TEST(ChatCompletionsRequest, Streamed_AsksForAStreamWithItsUsage)
{
    const QJsonObject request = chatRequest(QStringLiteral("m"), QString(), true);
    EXPECT_TRUE(request.value(QStringLiteral("stream")).toBool());
    EXPECT_TRUE(request.value(QStringLiteral("stream_options"))
                    .toObject()
                    .value(QStringLiteral("include_usage"))
                    .toBool());
}

// One answer body and what the run record must hold after it was read.
struct ChatAnswerCase
{
    const char *name;
    const char *body;
    const char *expectedText;
    const char *expectedCounts; // prompt/completion/total
};

class ChatAnswerTest : public ::testing::TestWithParam<ChatAnswerCase>
{
};

// Calls interpretAnswer directly with a made-up HttpResponse, so no server or connection is
// involved.
TEST_P(ChatAnswerTest, InterpretAnswer_ReadsTheFirstChoice)
{
    const ChatAnswerCase &c = GetParam();
    const TOpenAIResponse result =
        interpretAnswer(ApiDialect::OpenAIChatCompletions, u"gpt-4o", HttpResponse{200, "application/json", c.body});
    EXPECT_EQ(result.FStatus, RunStatus::Finished);
    EXPECT_EQ(result.FResponse, QString::fromUtf8(c.expectedText));
    // The three counts are strings and are joined by slashes: usage of 9, 12 and 21 gives
    // "9/12/21", and an answer without usage gives "//", which tells a missing count from a count
    // of 0.
    EXPECT_EQ(result.FPromptTokens + u'/' + result.FCompletionTokens + u'/' + result.FTotalTokens,
              QString::fromUtf8(c.expectedCounts));
}

// Text shows that line breaks ahead of the answer are dropped. The empty and the null content both
// count as a finished run with an empty text, as neither comes with a refusal.
INSTANTIATE_TEST_SUITE_P(
    ReferenceShapes, ChatAnswerTest,
    ::testing::Values(
        ChatAnswerCase{"Text",
                       R"({"id": "chatcmpl-1", "object": "chat.completion", "created": 1, "model": "gpt-4o",
                       "choices": [{"index": 0, "message": {"role": "assistant", "content": "\n\nHello there.",
                       "refusal": null, "annotations": []}, "logprobs": null, "finish_reason": "stop"}],
                       "usage": {"prompt_tokens": 9, "completion_tokens": 12, "total_tokens": 21,
                       "completion_tokens_details": {"reasoning_tokens": 0}}})",
                       "Hello there.", "9/12/21"},
        // An empty text cut off by the token limit is a failed run instead (the response tests).
        ChatAnswerCase{"EmptyContent",
                       R"({"choices": [{"index": 0, "message": {"role": "assistant", "content": ""},
                       "finish_reason": "stop"}], "usage": {"prompt_tokens": 5, "completion_tokens": 0,
                       "total_tokens": 5}})",
                       "", "5/0/5"},
        ChatAnswerCase{"NullContentWithoutRefusal",
                       R"({"choices": [{"index": 0, "message": {"role": "assistant", "content": null}}]})", "", "//"},
        ChatAnswerCase{"NoUsage", R"({"choices": [{"index": 0, "message": {"role": "assistant", "content": "Hi"}}]})",
                       "Hi", "//"}),
    [](const auto &info) { return std::string(info.param.name); });

// A refusal arrives with status 200 and null content, so the failure can be told only from the
// "refusal" member. The bare words become the response, the reason adds a lead-in, and the tokens
// are still counted since the service used them.
TEST(ChatAnswer, Refusal_FailsTheRunWithTheModelsWords)
{
    const TOpenAIResponse result = interpretAnswer(
        ApiDialect::OpenAIChatCompletions, u"gpt-4o",
        HttpResponse{200, "application/json", R"({"choices": [{"index": 0, "message": {"role": "assistant",
            "content": null, "refusal": "I can't help with that."}, "finish_reason": "stop"}],
            "usage": {"prompt_tokens": 5, "completion_tokens": 6, "total_tokens": 11}})"});
    EXPECT_EQ(result.FStatus, RunStatus::Failed);
    EXPECT_EQ(result.FResponse, QStringLiteral("I can't help with that."));
    EXPECT_EQ(result.FailureReason, QStringLiteral("The model refused: I can't help with that."));
    EXPECT_EQ(result.FPromptTokens + u'/' + result.FCompletionTokens + u'/' + result.FTotalTokens,
              QStringLiteral("5/6/11"));
}

// An empty list and a missing "choices" member are treated alike. Both raise AppError, unlike a
// refusal or an error status, which come back as a failed record.
TEST(ChatAnswer, NoChoiceAtAll_FailsTheRun)
{
    for (const char *body : {R"({"choices": []})", R"({"object": "chat.completion"})"}) {
        EXPECT_THROW(interpretAnswer(ApiDialect::OpenAIChatCompletions, u"m", HttpResponse{200, "application/json", body}),
                     AppError)
            << body;
    }
}

// An HTTP error does not throw: the body is kept as the response so that the service's own
// explanation reaches the user. The spaces around the body in this case are gone from the record.
TEST(ChatAnswer, ErrorStatus_IsAFailedRecordWithTheServicesBody)
{
    const TOpenAIResponse result = interpretAnswer(
        ApiDialect::OpenAIChatCompletions, u"m",
        HttpResponse{404, "application/json", R"( {"error": {"message": "Not found", "type": "invalid_request_error"}} )"});
    EXPECT_EQ(result.FStatus, RunStatus::Failed);
    EXPECT_EQ(result.FResponse, QStringLiteral(R"({"error": {"message": "Not found", "type": "invalid_request_error"}})"));
}

} // namespace
