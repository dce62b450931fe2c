// The request that SendPrompt puts on the wire: address, headers and the exact body bytes per dialect.
#include "ai/requestbody.h"
#include "ai/sendprompt.h"
#include "base/error.h"
#include "tests/ai/loopbackserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

// The length is passed because a plain char pointer would end at the first zero byte. The 21 bytes
// are the 8-byte PNG signature, 4 length bytes, "IHDR" and "-rest". As 21 is divisible by 3, its
// base64 has no "=" padding.
const QByteArray PngBytes("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR-rest", 21);
// The 11 bytes include the closing zero. They encode to 16 base64 characters with one "=", and the
// text starts with "/9j/", so the expected bodies also show that a slash is sent as it is and not
// as "\/".
const QByteArray JpegBytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
// RIFF is a container shared with WebP. The word at offset 8 tells them apart, "WAVE" here, so
// these bytes must lead to an audio block and not to an image. The 16 bytes encode to base64 that
// ends in "==".
const QByteArray WavBytes("RIFF\x24\x00\x00\x00WAVEfmt ", 16);

// What a row attaches to the prompt. The three file kinds share one file name in the test, so the
// media type in the expected body can come from the content alone and not from an extension.
enum class Input
{
    None,
    Png,
    Jpeg,
    Wav,
    // A path inside the temporary folder that is not written. The expected body equals that of a
    // run without input: the content stays a plain string and no error is raised.
    MissingFile,
    WebAddress
};

// One row of the table: what goes into SendPrompt and the path and body that must come out. The
// pointers refer to string literals, so rows can be copied freely.
struct BodyCase
{
    const char *name;
    const char *urlSuffix; // after the server's base address; carries a service domain where wanted
    const char *model;
    // Given as text and expected in the body as a bare number. It can be dropped or replaced: the
    // Responses rows leave it out, the search models too, and "o3-mini" turns "0.5" into 1.
    const char *temperature;
    Input input;
    // The suffix followed by the dialect's endpoint, joined without tidying: the suffix "/" and
    // "/v1/responses" give "//v1/responses".
    const char *expectedPath;
    const char *expectedBody; // "<B64>" stands for the base64 of the input file
};

// Member order and spaces count, since bodies are compared as bytes: a plain message is written
// with a space after each colon, a message with an attachment without. The token limit is
// max_output_tokens for Responses. Elsewhere it is max_completion_tokens for "o3-mini" and
// "gpt-5-nano", which also fixes the temperature at 1, and max_tokens for the other models. That
// choice follows the model and not the address, as the gpt-5 row on the Anthropic path shows.
const BodyCase BodyCases[] = {
    {"AnthropicPlain", "/anthropic.com", "claude-sonnet-4", "0.5", Input::None, "/anthropic.com/v1/messages",
     R"({"model": "claude-sonnet-4", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"OtherServerNeverSendsTemperature", "", "llama3", "0.5", Input::None, "/v1/responses",
     R"({"model": "llama3", "max_output_tokens": 1000, "input": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"DomainTestIgnoresUrlCase", "/GoogleAPIs.COM", "gemini-2.5-flash", "0.5", Input::None,
     "/GoogleAPIs.COM/v1beta/openai/chat/completions",
     R"({"model": "gemini-2.5-flash", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"BothDomainsMeanAnthropic", "/googleapis.com/anthropic.com", "m", "0.5", Input::None,
     "/googleapis.com/anthropic.com/v1/messages",
     R"({"model": "m", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"ReasoningModelGetsCompletionTokensAndTemperatureOne", "/googleapis.com", "o3-mini", "0.5", Input::None,
     "/googleapis.com/v1beta/openai/chat/completions",
     R"({"model": "o3-mini", "max_completion_tokens": 1000, "temperature": 1, "messages": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"ModelPrefixIsCaseSensitive", "/googleapis.com", "O3-mini", "0.5", Input::None,
     "/googleapis.com/v1beta/openai/chat/completions",
     R"({"model": "O3-mini", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"Gpt5OnAnthropicRoute", "/anthropic.com", "gpt-5-nano", "0.2", Input::None, "/anthropic.com/v1/messages",
     R"({"model": "gpt-5-nano", "max_completion_tokens": 1000, "temperature": 1, "messages": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"SearchModelSendsNoTemperature", "/googleapis.com", "gpt-4o-search-preview", "0.5", Input::None,
     "/googleapis.com/v1beta/openai/chat/completions",
     R"({"model": "gpt-4o-search-preview", "max_tokens": 1000, "messages": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"MiniSearchModelSendsNoTemperature", "/anthropic.com", "gpt-4o-mini-search", "0.5", Input::None,
     "/anthropic.com/v1/messages",
     R"({"model": "gpt-4o-mini-search", "max_tokens": 1000, "messages": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"TrailingSlashGivesDoubleSlash", "/", "llama3", "0.5", Input::None, "//v1/responses",
     R"({"model": "llama3", "max_output_tokens": 1000, "input": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"MissingFileSendsPlainText", "", "llama3", "0.5", Input::MissingFile, "/v1/responses",
     R"({"model": "llama3", "max_output_tokens": 1000, "input": [{"role": "user", "content": "Say \"hi\""}]})"},
    {"ResponsesWebAddressKeepsItsCase", "", "gpt-4.1", "0.5", Input::WebAddress, "/v1/responses",
     R"({"model": "gpt-4.1", "max_output_tokens": 1000, "input": [{"role":"user", "content":[{"type":"input_text", "text":"Say \"hi\""}, {"type":"input_image", "image_url":"HTTPS://Example.org/Cat.PNG?a=1"}]}]})"},
    {"ResponsesJpegFileIsLabelledJpeg", "", "gpt-4.1", "0.5", Input::Jpeg, "/v1/responses",
     R"({"model": "gpt-4.1", "max_output_tokens": 1000, "input": [{"role":"user", "content":[{"type":"input_text", "text":"Say \"hi\""}, {"type":"input_image", "image_url":"data:image/jpeg;base64,<B64>"}]}]})"},
    {"ChatWebAddress", "/googleapis.com", "gemini-2.5-flash", "0.5", Input::WebAddress,
     "/googleapis.com/v1beta/openai/chat/completions",
     R"({"model": "gemini-2.5-flash", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role":"user", "content":[{"type":"text", "text":"Say \"hi\""}, {"type":"image_url", "image_url":{"url":"HTTPS://Example.org/Cat.PNG?a=1"}}]}]})"},
    {"GeminiJpegFileIsLabelledJpeg", "/googleapis.com", "gemini-2.5-flash", "0.5", Input::Jpeg,
     "/googleapis.com/v1beta/openai/chat/completions",
     R"({"model": "gemini-2.5-flash", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role":"user", "content":[{"type":"text", "text":"Say \"hi\""}, {"type":"image_url", "image_url":{"url":"data:image/jpeg;base64,<B64>"}}]}]})"},
    {"GeminiWavFileIsInputAudio", "/googleapis.com", "gemini-2.5-flash", "0.5", Input::Wav,
     "/googleapis.com/v1beta/openai/chat/completions",
     R"({"model": "gemini-2.5-flash", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role":"user", "content":[{"type":"text", "text":"Say \"hi\""}, {"type":"input_audio", "input_audio":{"data":"<B64>", "format":"wav"}}]}]})"},
    {"AnthropicPngFileUsesImageBlock", "/anthropic.com", "claude-sonnet-4", "0.5", Input::Png,
     "/anthropic.com/v1/messages",
     R"({"model": "claude-sonnet-4", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role":"user", "content":[{"type":"text", "text":"Say \"hi\""}, {"type":"image", "source":{"type":"base64", "media_type":"image/png", "data":"<B64>"}}]}]})"},
    {"AnthropicJpegFileUsesImageBlock", "/anthropic.com", "claude-sonnet-4", "0.5", Input::Jpeg,
     "/anthropic.com/v1/messages",
     R"({"model": "claude-sonnet-4", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role":"user", "content":[{"type":"text", "text":"Say \"hi\""}, {"type":"image", "source":{"type":"base64", "media_type":"image/jpeg", "data":"<B64>"}}]}]})"},
    {"AnthropicWebAddressUsesUrlSource", "/anthropic.com", "claude-sonnet-4", "0.5", Input::WebAddress,
     "/anthropic.com/v1/messages",
     R"({"model": "claude-sonnet-4", "max_tokens": 1000, "temperature": 0.5, "messages": [{"role":"user", "content":[{"type":"text", "text":"Say \"hi\""}, {"type":"image", "source":{"type":"url", "url":"HTTPS://Example.org/Cat.PNG?a=1"}}]}]})"},
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failure would show the struct as a dump of raw bytes.
void PrintTo(const BodyCase &c, std::ostream *out)
{
    *out << c.name;
}

// Holds no state of its own; the folder and the server are made inside the test body, so each row
// starts fresh.
class RequestBodyTest : public ::testing::TestWithParam<BodyCase>
{
};

TEST_P(RequestBodyTest, SendPrompt_PostsTheExactBodyToTheDialectsPath)
{
    const BodyCase &c = GetParam();
    // Must live until SendPrompt has returned, because the input path points into it.
    testsupport::TempFolder folder;
    LoopbackServer server;
    // Set before the call so that the answer is ready when the request arrives. It has both an
    // "output" and a "choices" array, so the same text serves rows of every dialect.
    server.reply({200, R"({"output": [], "choices": [{"message": {"content": "ok"}}]})"});

    QString input;
    QByteArray fileBytes;
    // The file kinds set only the bytes here and are written to disk below. The other kinds leave
    // fileBytes empty, which later means both that no file is written and that there is nothing to
    // encode.
    switch (c.input) {
    case Input::None:
        break;
    case Input::Png:
        fileBytes = PngBytes;
        break;
    case Input::Jpeg:
        fileBytes = JpegBytes;
        break;
    case Input::Wav:
        fileBytes = WavBytes;
        break;
    case Input::MissingFile:
        input = folder.file(QStringLiteral("absent.png"));
        break;
    case Input::WebAddress:
        input = QStringLiteral("HTTPS://Example.org/Cat.PNG?a=1");
        break;
    }
    if (!fileBytes.isEmpty()) {
        // The neutral extension is on purpose: a row that expects "image/jpeg" or "wav" passes
        // only if the leading bytes were examined.
        input = folder.file(QStringLiteral("input.bin"));
        testsupport::writeFile(input, fileBytes);
    }

    // The suffix puts a service domain into the path of the local address. That is enough to
    // select the dialect, while the connection still goes to the loopback server. An empty suffix
    // selects the Responses dialect.
    SendPrompt({.apiUrl = server.url() + QLatin1StringView(c.urlSuffix),
                .apiKey = QStringLiteral("key"),
                .model = QString::fromUtf8(c.model),
                .tokenLimit = QStringLiteral("1000"),
                .temperature = QString::fromUtf8(c.temperature),
                .prompt = QStringLiteral("Say \"hi\""),
                .input = input,
                .connectionTimeout = 5,
                .responseTimeout = 5});

    const testsupport::RecordedRequest request = server.onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.expectedPath);
    QByteArray expected(c.expectedBody);
    // Fills in the data computed from the same bytes that were written to the file. Rows without
    // the placeholder pass through unchanged.
    expected.replace("<B64>", fileBytes.toBase64());
    // A comparison of text and not of parsed JSON, so a changed member order, space or escape form
    // fails even where the meaning is the same.
    EXPECT_EQ(request.body, expected.toStdString());
}

// The row's name becomes the last part of the test name, so it must be unique in the table and
// consist of letters, digits or underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Dialects, RequestBodyTest, ::testing::ValuesIn(BodyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The expected headers are a set because their order on the wire is of no interest here, while the
// text of each line is.
struct HeaderCase
{
    const char *name;
    const char *urlSuffix;
    const char *key;
    std::set<std::string> expectedLines; // exactly as sent, besides Host and Content-Length
};

void PrintTo(const HeaderCase &c, std::ostream *out)
{
    *out << c.name;
}

class RequestHeaderTest : public ::testing::TestWithParam<HeaderCase>
{
};

TEST_P(RequestHeaderTest, SendPrompt_SendsOnlyTheDialectsHeadersAndContentType)
{
    const HeaderCase &c = GetParam();
    // This server keeps the header lines as raw text. The cases with an empty key depend on that:
    // "x-api-key:" is expected without a trailing space, but "Authorization: Bearer " with one.
    testsupport::RawRecordingServer server(R"({"output": [], "choices": [{"message": {"content": "ok"}}]})");

    SendPrompt({.apiUrl = server.url() + QLatin1StringView(c.urlSuffix),
                .apiKey = QString::fromUtf8(c.key),
                .model = QStringLiteral("m"),
                .tokenLimit = QStringLiteral("10"),
                .temperature = QStringLiteral("0.1"),
                .prompt = QStringLiteral("p"),
                .connectionTimeout = 5,
                .responseTimeout = 5});

    std::set<std::string> lines;
    // Host and Content-Length have values that depend on the server's address and the body's
    // length, so they are counted instead of compared.
    int hostAndLength = 0;
    for (const std::string &line : server.headerLines()) {
        if (line.starts_with("Host: ") || line.starts_with("Content-Length: ")) {
            ++hostAndLength;
        } else {
            lines.insert(line);
        }
    }
    std::set<std::string> expected = c.expectedLines;
    // Common to all dialects, so it is added here and not repeated in each row.
    expected.insert("Content-Type: application/json");
    // Equality of the whole sets also rules out extra headers: an Accept or User-Agent line would
    // be in lines but not in expected. It likewise proves that one dialect's key header is not
    // sent to another.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(hostAndLength, 2);
}

// Each dialect appears with a key and with an empty one. An empty key does not remove the header;
// it is sent with nothing in the place of the key.
INSTANTIATE_TEST_SUITE_P(
    Dialects, RequestHeaderTest,
    ::testing::Values(
        HeaderCase{"Anthropic", "/anthropic.com", "sk-ant", {"x-api-key: sk-ant", "anthropic-version: 2023-06-01"}},
        HeaderCase{"AnthropicEmptyKey", "/anthropic.com", "", {"x-api-key:", "anthropic-version: 2023-06-01"}},
        HeaderCase{"Gemini", "/googleapis.com", "AIza", {"x-goog-api-key: AIza"}},
        HeaderCase{"GeminiEmptyKey", "/googleapis.com", "", {"x-goog-api-key:"}},
        HeaderCase{"OtherServer", "", "sk-proj", {"Authorization: Bearer sk-proj"}},
        HeaderCase{"OtherServerEmptyKey", "", "", {"Authorization: Bearer "}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RequestTest, ComposeRequestBody_EscapesEveryControlCharacterQuoteAndBackslash)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\"b\\c\td\ne\rf\bg\fh"), QStringLiteral("a\\\"b\\\\c\\td\\ne\\rf\\bg\\fh")},
        {QString(QChar(0)) + QChar(1) + QChar(11) + QChar(27) + QChar(31),
         QStringLiteral("\\u0000\\u0001\\u000b\\u001b\\u001f")},
        {QStringLiteral(" /ü€") + QChar(0x7f), QStringLiteral(" /ü€") + QChar(0x7f)},
        {QString(), QString()},
    };
    for (const auto &[text, escaped] : cases) {
        // The same text serves as model and prompt, so one body checks the escaping in two places,
        // the first member and the last.
        const QByteArray body = composeRequestBody({.model = text, .prompt = text});
        const QByteArray inString = escaped.toUtf8();
        // The prefix includes the closing quote and the comma, so a character too many or too few
        // after the escaped text is noticed as well.
        EXPECT_TRUE(body.startsWith(R"({"model": ")" + inString + R"(", )")) << body.toStdString();
        // The body can end right after the message because streaming is not requested; with it,
        // further members would follow the messages array.
        EXPECT_TRUE(body.endsWith(R"("content": ")" + inString + R"("}]})")) << body.toStdString();
    }
}

// Every string value of a JSON document, at any depth.
void collectStrings(const QJsonValue &value, QStringList &out)
{
    // Numbers, booleans and null match none of the three branches and are skipped.
    if (value.isString()) {
        out.append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            collectStrings(element, out);
        }
    } else if (value.isObject()) {
        // Iterating an object yields its values and not its member names, so a name is not
        // collected. The caller therefore looks for an unwanted member separately.
        for (const QJsonValue &member : value.toObject()) {
            collectStrings(member, out);
        }
    }
}

TEST(RequestTest, SendPrompt_ControlCharactersAndQuotesInPromptOrAddress_GiveValidJson)
{
    QString prompt;
    // Runs from U+0000 to U+001F, the 32 characters that JSON forbids unescaped in a string. The
    // zero is kept, since QString stores its length.
    for (char16_t c = 0; c < 0x20; ++c) {
        prompt += QChar(c);
    }
    prompt += QStringLiteral("\"\\ end");
    // With its quotes left unescaped, this address would close its own string after "a.png" and
    // begin a new member named "injected". The backslash just before a control character shows
    // that each of the two is escaped by itself.
    const QString address = QStringLiteral("https://img.example/a.png\", \"injected\": \"1\\") + QChar(11);
    for (const char *service : {"", "/googleapis.com", "/anthropic.com"}) {
        // A new server for each service, so the recorded request is the one of this round.
        LoopbackServer server;
        server.reply({200, R"({"output": [], "content": [], "choices": [{"message": {"content": "ok"}}]})"});
        SendPrompt({.apiUrl = server.url() + QLatin1StringView(service),
                    .apiKey = QStringLiteral("k"),
                    .model = QStringLiteral("m"),
                    .tokenLimit = QStringLiteral("10"),
                    .temperature = QStringLiteral("0.1"),
                    .prompt = prompt,
                    .input = address,
                    .connectionTimeout = 5,
                    .responseTimeout = 5});

        QJsonParseError error{};
        const QJsonDocument body =
            QJsonDocument::fromJson(QByteArray::fromStdString(server.onlyRequest().body), &error);
        // Stops the test here, because a document that failed to parse is empty and the checks
        // below would then say nothing useful. The service is printed since the loop gives no
        // other hint of the round.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << service << ": " << error.errorString().toStdString();
        QStringList strings;
        // The address lies at a different depth in each dialect: directly in "image_url", in "url"
        // inside it, or in "url" inside "source". Searching the whole tree lets one check serve
        // all three.
        collectStrings(body.object(), strings);
        EXPECT_TRUE(strings.contains(prompt)) << service;
        EXPECT_TRUE(strings.contains(address)) << service;
        EXPECT_FALSE(body.object().contains(QStringLiteral("injected")));
    }
}

// Where a dialect puts the system instructions and the user's message.
struct PlacementCase
{
    const char *name;
    const char *urlSuffix;
    // Automatic lets the address decide. An empty suffix then means Responses, so the Chat
    // Completions row has to name its choice outright.
    ApiChoice api;
    const char *systemKey;   // a member of its own, or nullptr for a first message with the role "system"
    const char *messagesKey; // the array that holds the messages
};

void PrintTo(const PlacementCase &c, std::ostream *out)
{
    *out << c.name;
}

class RawTextTest : public ::testing::TestWithParam<PlacementCase>
{
};

// Checks meaning where the body table checks bytes: the body is parsed and each text must come
// back unchanged from the place its dialect gives it.
TEST_P(RawTextTest, SendPrompt_RawTextsArriveAsTheSameStringsOnceParsed)
{
    const PlacementCase &c = GetParam();
    QString controls;
    for (char16_t code = 0; code < 0x20; ++code) {
        controls += QChar(code);
    }
    const QString model = QString::fromUtf8("my \"model\" C:\\m\u00fc\u00f1\t");
    const QString prompt = QString::fromUtf8(R"(Say "hi" \n, \u0041 and \)") + controls +
                           QString::fromUtf8("Gr\u00fc\u00dfe \u65e5\u672c \U0001F600") + QChar(0x2028);
    const QString system = QString::fromUtf8("Be \"brief\"\r\n\\ \u00abok\u00bb\x7f");
    LoopbackServer server;
    server.reply({200, R"({"output": [], "content": [], "choices": [{"message": {"content": "ok"}}]})"});

    SendPrompt({.apiUrl = server.url() + QLatin1StringView(c.urlSuffix),
                .apiKey = QStringLiteral("k"),
                .model = model,
                .tokenLimit = QStringLiteral("10"),
                .temperature = QStringLiteral("0.1"),
                .prompt = prompt,
                .system = system,
                .api = c.api,
                .connectionTimeout = 5,
                .responseTimeout = 5});

    QJsonParseError error{};
    // On a parse error this gives an empty object, so the error must be checked before any value
    // is read.
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(server.onlyRequest().body), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), model);
    // A copy that can be changed: the system message is taken out below, so the checks on the
    // user's message are the same for both placements.
    QJsonArray messages = body.value(QLatin1StringView(c.messagesKey)).toArray();
    if (c.systemKey != nullptr) {
        EXPECT_EQ(body.value(QLatin1StringView(c.systemKey)).toString(), system);
    } else {
        // An assertion and not an expectation, because first() must not be called on an empty
        // array.
        ASSERT_EQ(messages.size(), 2);
        EXPECT_EQ(messages.first().toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
        EXPECT_EQ(messages.first().toObject().value(QStringLiteral("content")).toString(), system);
        messages.removeFirst();
    }
    // For dialects with a separate system member this also proves that the instructions are not
    // sent a second time as a message.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    // The content is a plain string because no input is attached; with an attachment it would be
    // an array and toString() would return an empty string.
    EXPECT_EQ(messages.first().toObject().value(QStringLiteral("content")).toString(), prompt);
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, RawTextTest,
    ::testing::Values(PlacementCase{"Responses", "", ApiChoice::Automatic, "instructions", "input"},
                      PlacementCase{"ChatCompletions", "", ApiChoice::OpenAIChatCompletions, nullptr, "messages"},
                      PlacementCase{"Anthropic", "/anthropic.com", ApiChoice::Automatic, "system", "messages"},
                      PlacementCase{"Gemini", "/googleapis.com", ApiChoice::Automatic, nullptr, "messages"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RequestTest, FileToBase64_EncodesTheWholeFileOnOneLine)
{
    testsupport::TempFolder folder;
    QByteArray bytes;
    // The size is 3145730 bytes, two more than a multiple of 3, so the correct result has 4194308
    // characters and a single "=" at the very end. Encoding pieces whose length is not a multiple
    // of 3 would put padding in the middle.
    for (int i = 0; i < 3 * 1024 * 1024 + 2; ++i) { // crosses the read chunk, ends with padding
        // The second term keeps the pattern from repeating every 256 bytes: a byte and the one 256
        // places later differ by 1 or 2. A block read twice or skipped therefore changes the
        // result.
        bytes.append(char(i * 7 + i / 251));
    }
    const QString path = folder.file(QStringLiteral("big.bin"));
    testsupport::writeFile(path, bytes);
    EXPECT_EQ(FileToBase64(path), QString::fromLatin1(bytes.toBase64()));

    const QString empty = folder.file(QStringLiteral("empty.bin"));
    testsupport::writeFile(empty, {});
    // An empty file is a valid input with an empty result, unlike the absent one below, which
    // raises an error.
    EXPECT_EQ(FileToBase64(empty), QString());
    // Called directly, the function refuses a missing file, whereas SendPrompt given a missing
    // path sends the prompt as plain text.
    EXPECT_THROW(FileToBase64(folder.file(QStringLiteral("absent.bin"))), AppError);
}

TEST(RequestTest, SendPrompt_InputFileThatCannotBeRead_RaisesBeforeSending)
{
    // The process's own memory file exists and opens, but reading it from offset 0 fails.
    const QString unreadable = QStringLiteral("/proc/self/mem");
    // No reply is set, as no request should arrive; the server is there so that the last check can
    // show this.
    LoopbackServer server;
    EXPECT_THROW(SendPrompt({.apiUrl = server.url(),
                             .apiKey = QStringLiteral("k"),
                             .model = QStringLiteral("m"),
                             .tokenLimit = QStringLiteral("1"),
                             .temperature = QStringLiteral("1"),
                             .prompt = QStringLiteral("p"),
                             .input = unreadable,
                             .connectionTimeout = 5,
                             .responseTimeout = 5}),
                 AppError);
    EXPECT_THROW(FileToBase64(unreadable), AppError);
    // Proves the order of steps: the input is read before anything is sent, so a failed read
    // leaves no half-made request behind.
    EXPECT_TRUE(server.requests().empty());
}

TEST(RequestTest, ImageMediaType_JudgesTheLeadingBytes)
{
    EXPECT_EQ(imageMediaType(PngBytes), QLatin1StringView("image/png"));
    EXPECT_EQ(imageMediaType(JpegBytes), QLatin1StringView("image/jpeg"));
    EXPECT_EQ(imageMediaType("GIF89a\x01"), QLatin1StringView("image/gif"));
    // After "RIFF" come four size bytes, then "WEBP". The size contains zeros, hence the explicit
    // length of 16.
    EXPECT_EQ(imageMediaType(QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16)), QLatin1StringView("image/webp"));
    // Starts with "RIFF" like the WebP sample, so the first four bytes alone must not count as an
    // image.
    EXPECT_EQ(imageMediaType(WavBytes), QLatin1StringView());
    // Empty data gives the empty answer for "no known image", so the function has to cope with
    // fewer bytes than a signature has.
    EXPECT_EQ(imageMediaType(""), QLatin1StringView());
}

TEST(RequestTest, SecondsToMilliseconds_ScalesAndSaturates)
{
    EXPECT_EQ(secondsToMilliseconds(10), 10000);
    EXPECT_EQ(secondsToMilliseconds(600), 600000);
    // 3,000,000 seconds would be 3,000,000,000 milliseconds, above the int maximum of
    // 2,147,483,647. The result stops at that maximum instead of wrapping to a negative number.
    EXPECT_EQ(secondsToMilliseconds(3'000'000), std::numeric_limits<int>::max());
}

} // namespace
