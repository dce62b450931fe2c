// The bytes of the request body for raw texts full of what a JSON string must escape, per dialect: a
// golden table that holds the body byte for byte as the program has always sent it.
#include "ai/requestbody.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The texts of a run as the user wrote them, with everything a JSON string must escape.
struct TextCase
{
    // Also the key into the golden table: it must equal the text field of the rows that belong to
    // this case.
    const char *name;
    // The texts are QStrings because some contain U+0000 or half of a surrogate pair. The model's
    // beginning matters too, as it decides the token member and the temperature outside the
    // Responses dialect.
    QString model;
    QString prompt;
    // When empty, no system member or message is written at all, as in "Plain". White space alone
    // still counts as a text: "\n" is sent.
    QString system;
    QString input; // a web address, "<PNG>" for a PNG file beside the test, or empty
    // Adds "stream": true after the messages. The Chat Completions and Gemini bodies then also end
    // with stream_options, which asks for usage figures; the Responses and Anthropic bodies do
    // not.
    bool stream;
};

// Gives 33 characters: the 32 below U+0020, which must be escaped, and U+007F, which is a control
// character too but goes out as a raw byte.
QString controlCharacters()
{
    QString text;
    for (char16_t c = 0; c < 0x20; ++c) {
        text += QChar(c);
    }
    return text + QChar(0x7f);
}

std::vector<TextCase> textCases()
{
    // Some models steer a second rule besides escaping. "o3\tmini" and "gpt-5" plus a surrogate
    // still match by their beginning, so they get max_completion_tokens and temperature 1, and
    // "gpt-4o-search" loses its temperature. The UTF-8 literals are split where a letter from a to
    // f follows a hex escape, because \x9F followed by "e" would be read as one longer escape.
    return {
        {"Plain", QStringLiteral("gpt-4.1"), QStringLiteral("Say hi"), QString(), QString(), false},
        {"QuotesAndBackslashes", QStringLiteral("m\"1\\"), QStringLiteral(R"(He said "C:\path\n" \\ end)"),
         QStringLiteral(R"(Be "brief" \ ok)"), QString(), false},
        {"ControlCharacters", QStringLiteral("o3\tmini"),
         QStringLiteral("a") + controlCharacters() + QStringLiteral("z"), QStringLiteral("\t\r\n\b\f"), QString(),
         true},
        {"NonAscii", QString::fromUtf8("mod\xC3\xA8le-\xC3\xBC"),
         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                           "e, \xC3\x87"
                           "a va? \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 ") +
             QChar(0x2028) + QChar(0x2029) + QChar(0xFEFF),
         QString::fromUtf8("Syst\xC3\xA8me: \xC2\xAB"
                           "ok\xC2\xBB"),
         QString(), false},
        {"LoneSurrogates", QStringLiteral("gpt-5") + QChar(0xDFFF),
         QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"), QString(QChar(0xDC00)), QString(), false},
        {"TextThatLooksEscaped", QStringLiteral(R"(\u0041)"), QStringLiteral(R"(\u0041 \\n \" \/)"),
         QStringLiteral(R"(\t)"), QString(), false},
        {"WebAddressWithQuotesAndControls", QStringLiteral("claude-sonnet-4"), QStringLiteral("Describe \"this\"\n"),
         QStringLiteral("s"),
         QStringLiteral("https://img.example/a b\"c\\d") + QChar(1) + QString::fromUtf8("\xC3\xBC"), false},
        {"LocalFile", QStringLiteral("gpt-4o-search"), QStringLiteral("What is \"in\" it?"), QStringLiteral("\n"),
         QStringLiteral("<PNG>"), true},
    };
}

// One way to reach a dialect. Two of the four share an empty suffix, so suffix and api together
// make the choice.
struct DialectCase
{
    // The second key into the golden table, compared with the dialect field there.
    const char *name;
    const char *urlSuffix;
    // Automatic goes by the address. Chat Completions is named outright, since without a service
    // domain Automatic leads to Responses.
    ApiChoice api;
};

// Each text is run through all four, so a new entry here needs a golden row for each of the eight
// texts, and a new text needs four rows.
const DialectCase DialectCases[] = {
    {"Responses", "", ApiChoice::Automatic},
    {"ChatCompletions", "", ApiChoice::OpenAIChatCompletions},
    {"Anthropic", "/anthropic.com", ApiChoice::Automatic},
    {"Gemini", "/googleapis.com", ApiChoice::Automatic},
};

// The length keeps the zero bytes, at which a plain char pointer would end. The base64 of these 21
// bytes, 28 characters without padding, is written out in the four "LocalFile" rows, so a change
// here means changing those rows too.
const QByteArray GoldenPng("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR-rest", 21);

// An expected body with the two names that select it. The body is written out in full and not
// built from the inputs, so an error in the escaping code cannot also slip into the expectation.
struct GoldenBody
{
    const char *text;
    const char *dialect;
    const char *body;
};

// Lone surrogates go out as "?", as the conversion to UTF-8 has always written them.
const GoldenBody GoldenBodies[] = {
    {"Plain", "Responses",
     R"({"model": "gpt-4.1", "max_output_tokens": 1000, "input": [{"role": "user", "content": "Say hi"}]})"},
    {"Plain", "ChatCompletions",
     R"({"model": "gpt-4.1", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "user", "content": "Say hi"}]})"},
    {"Plain", "Anthropic",
     R"({"model": "gpt-4.1", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "user", "content": "Say hi"}]})"},
    {"Plain", "Gemini",
     R"({"model": "gpt-4.1", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "user", "content": "Say hi"}]})"},
    {"QuotesAndBackslashes", "Responses",
     R"({"model": "m\"1\\", "max_output_tokens": 1000, "instructions": "Be \"brief\" \\ ok", "input": [{"role": "user", "content": "He said \"C:\\path\\n\" \\\\ end"}]})"},
    {"QuotesAndBackslashes", "ChatCompletions",
     R"({"model": "m\"1\\", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "system", "content": "Be \"brief\" \\ ok"}, {"role": "user", "content": "He said \"C:\\path\\n\" \\\\ end"}]})"},
    {"QuotesAndBackslashes", "Anthropic",
     R"({"model": "m\"1\\", "max_tokens": 1000, "temperature": 0.7, "system": "Be \"brief\" \\ ok", "messages": [{"role": "user", "content": "He said \"C:\\path\\n\" \\\\ end"}]})"},
    {"QuotesAndBackslashes", "Gemini",
     R"({"model": "m\"1\\", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "system", "content": "Be \"brief\" \\ ok"}, {"role": "user", "content": "He said \"C:\\path\\n\" \\\\ end"}]})"},
    {"ControlCharacters", "Responses",
     R"({"model": "o3\tmini", "max_output_tokens": 1000, "instructions": "\t\r\n\b\f", "input": [{"role": "user", "content": "a\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f)"
     "\x7F"
     R"(z"}], "stream": true})"},
    {"ControlCharacters", "ChatCompletions",
     R"({"model": "o3\tmini", "max_completion_tokens": 1000, "temperature": 1, "messages": [{"role": "system", "content": "\t\r\n\b\f"}, {"role": "user", "content": "a\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f)"
     "\x7F"
     R"(z"}], "stream": true, "stream_options": {"include_usage": true}})"},
    {"ControlCharacters", "Anthropic",
     R"({"model": "o3\tmini", "max_completion_tokens": 1000, "temperature": 1, "system": "\t\r\n\b\f", "messages": [{"role": "user", "content": "a\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f)"
     "\x7F"
     R"(z"}], "stream": true})"},
    {"ControlCharacters", "Gemini",
     R"({"model": "o3\tmini", "max_completion_tokens": 1000, "temperature": 1, "messages": [{"role": "system", "content": "\t\r\n\b\f"}, {"role": "user", "content": "a\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f)"
     "\x7F"
     R"(z"}], "stream": true, "stream_options": {"include_usage": true}})"},
    {"NonAscii", "Responses",
     R"({"model": "mod)"
     "\xC3\xA8"
     R"(le-)"
     "\xC3\xBC"
     R"(", "max_output_tokens": 1000, "instructions": "Syst)"
     "\xC3\xA8"
     R"(me: )"
     "\xC2\xAB"
     R"(ok)"
     "\xC2\xBB"
     R"(", "input": [{"role": "user", "content": "Gr)"
     "\xC3\xBC\xC3\x9F"
     R"(e, )"
     "\xC3\x87"
     R"(a va? )"
     "\xE6\x97\xA5\xE6\x9C\xAC"
     R"( )"
     "\xF0\x9F\x98\x80"
     R"( )"
     "\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF"
     R"("}]})"},
    {"NonAscii", "ChatCompletions",
     R"({"model": "mod)"
     "\xC3\xA8"
     R"(le-)"
     "\xC3\xBC"
     R"(", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "system", "content": "Syst)"
     "\xC3\xA8"
     R"(me: )"
     "\xC2\xAB"
     R"(ok)"
     "\xC2\xBB"
     R"("}, {"role": "user", "content": "Gr)"
     "\xC3\xBC\xC3\x9F"
     R"(e, )"
     "\xC3\x87"
     R"(a va? )"
     "\xE6\x97\xA5\xE6\x9C\xAC"
     R"( )"
     "\xF0\x9F\x98\x80"
     R"( )"
     "\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF"
     R"("}]})"},
    {"NonAscii", "Anthropic",
     R"({"model": "mod)"
     "\xC3\xA8"
     R"(le-)"
     "\xC3\xBC"
     R"(", "max_tokens": 1000, "temperature": 0.7, "system": "Syst)"
     "\xC3\xA8"
     R"(me: )"
     "\xC2\xAB"
     R"(ok)"
     "\xC2\xBB"
     R"(", "messages": [{"role": "user", "content": "Gr)"
     "\xC3\xBC\xC3\x9F"
     R"(e, )"
     "\xC3\x87"
     R"(a va? )"
     "\xE6\x97\xA5\xE6\x9C\xAC"
     R"( )"
     "\xF0\x9F\x98\x80"
     R"( )"
     "\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF"
     R"("}]})"},
    {"NonAscii", "Gemini",
     R"({"model": "mod)"
     "\xC3\xA8"
     R"(le-)"
     "\xC3\xBC"
     R"(", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "system", "content": "Syst)"
     "\xC3\xA8"
     R"(me: )"
     "\xC2\xAB"
     R"(ok)"
     "\xC2\xBB"
     R"("}, {"role": "user", "content": "Gr)"
     "\xC3\xBC\xC3\x9F"
     R"(e, )"
     "\xC3\x87"
     R"(a va? )"
     "\xE6\x97\xA5\xE6\x9C\xAC"
     R"( )"
     "\xF0\x9F\x98\x80"
     R"( )"
     "\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF"
     R"("}]})"},
    {"LoneSurrogates", "Responses",
     R"({"model": "gpt-5?", "max_output_tokens": 1000, "instructions": "?", "input": [{"role": "user", "content": "x?y"}]})"},
    {"LoneSurrogates", "ChatCompletions",
     R"({"model": "gpt-5?", "max_completion_tokens": 1000, "temperature": 1, "messages": [{"role": "system", "content": "?"}, {"role": "user", "content": "x?y"}]})"},
    {"LoneSurrogates", "Anthropic",
     R"({"model": "gpt-5?", "max_completion_tokens": 1000, "temperature": 1, "system": "?", "messages": [{"role": "user", "content": "x?y"}]})"},
    {"LoneSurrogates", "Gemini",
     R"({"model": "gpt-5?", "max_completion_tokens": 1000, "temperature": 1, "messages": [{"role": "system", "content": "?"}, {"role": "user", "content": "x?y"}]})"},
    {"TextThatLooksEscaped", "Responses",
     R"({"model": "\\u0041", "max_output_tokens": 1000, "instructions": "\\t", "input": [{"role": "user", "content": "\\u0041 \\\\n \\\" \\/"}]})"},
    {"TextThatLooksEscaped", "ChatCompletions",
     R"({"model": "\\u0041", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "system", "content": "\\t"}, {"role": "user", "content": "\\u0041 \\\\n \\\" \\/"}]})"},
    {"TextThatLooksEscaped", "Anthropic",
     R"({"model": "\\u0041", "max_tokens": 1000, "temperature": 0.7, "system": "\\t", "messages": [{"role": "user", "content": "\\u0041 \\\\n \\\" \\/"}]})"},
    {"TextThatLooksEscaped", "Gemini",
     R"({"model": "\\u0041", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "system", "content": "\\t"}, {"role": "user", "content": "\\u0041 \\\\n \\\" \\/"}]})"},
    {"WebAddressWithQuotesAndControls", "Responses",
     R"({"model": "claude-sonnet-4", "max_output_tokens": 1000, "instructions": "s", "input": [{"role":"user", "content":[{"type":"input_text", "text":"Describe \"this\"\n"}, {"type":"input_image", "image_url":"https://img.example/a b\"c\\d\u0001)"
     "\xC3\xBC"
     R"("}]}]})"},
    {"WebAddressWithQuotesAndControls", "ChatCompletions",
     R"({"model": "claude-sonnet-4", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "system", "content": "s"}, {"role":"user", "content":[{"type":"text", "text":"Describe \"this\"\n"}, {"type":"image_url", "image_url":{"url":"https://img.example/a b\"c\\d\u0001)"
     "\xC3\xBC"
     R"("}}]}]})"},
    {"WebAddressWithQuotesAndControls", "Anthropic",
     R"({"model": "claude-sonnet-4", "max_tokens": 1000, "temperature": 0.7, "system": "s", "messages": [{"role":"user", "content":[{"type":"text", "text":"Describe \"this\"\n"}, {"type":"image", "source":{"type":"url", "url":"https://img.example/a b\"c\\d\u0001)"
     "\xC3\xBC"
     R"("}}]}]})"},
    {"WebAddressWithQuotesAndControls", "Gemini",
     R"({"model": "claude-sonnet-4", "max_tokens": 1000, "temperature": 0.7, "messages": [{"role": "system", "content": "s"}, {"role":"user", "content":[{"type":"text", "text":"Describe \"this\"\n"}, {"type":"image_url", "image_url":{"url":"https://img.example/a b\"c\\d\u0001)"
     "\xC3\xBC"
     R"("}}]}]})"},
    {"LocalFile", "Responses",
     R"({"model": "gpt-4o-search", "max_output_tokens": 1000, "instructions": "\n", "input": [{"role":"user", "content":[{"type":"input_text", "text":"What is \"in\" it?"}, {"type":"input_image", "image_url":"data:image/png;base64,iVBORw0KGgoAAAANSUhEUi1yZXN0"}]}], "stream": true})"},
    {"LocalFile", "ChatCompletions",
     R"({"model": "gpt-4o-search", "max_tokens": 1000, "messages": [{"role": "system", "content": "\n"}, {"role":"user", "content":[{"type":"text", "text":"What is \"in\" it?"}, {"type":"image_url", "image_url":{"url":"data:image/png;base64,iVBORw0KGgoAAAANSUhEUi1yZXN0"}}]}], "stream": true, "stream_options": {"include_usage": true}})"},
    {"LocalFile", "Anthropic",
     R"({"model": "gpt-4o-search", "max_tokens": 1000, "system": "\n", "messages": [{"role":"user", "content":[{"type":"text", "text":"What is \"in\" it?"}, {"type":"image", "source":{"type":"base64", "media_type":"image/png", "data":"iVBORw0KGgoAAAANSUhEUi1yZXN0"}}]}], "stream": true})"},
    {"LocalFile", "Gemini",
     R"({"model": "gpt-4o-search", "max_tokens": 1000, "messages": [{"role": "system", "content": "\n"}, {"role":"user", "content":[{"type":"text", "text":"What is \"in\" it?"}, {"type":"image_url", "image_url":{"url":"data:image/png;base64,iVBORw0KGgoAAAANSUhEUi1yZXN0"}}]}], "stream": true, "stream_options": {"include_usage": true}})"},

};

// Looks up the row by both names, so the order of the table does not matter. If two rows had the
// same names, the first would be used.
QByteArray goldenBody(const char *text, const char *dialect)
{
    for (const GoldenBody &golden : GoldenBodies) {
        // Compares the characters. The names come from different tables, and equal literals need
        // not share one address, so comparing the pointers would not be reliable.
        if (qstrcmp(golden.text, text) == 0 && qstrcmp(golden.dialect, dialect) == 0) {
            return golden.body;
        }
    }
    // An empty result means that no row matches. It cannot be mistaken for a real body, as each of
    // those has at least its braces.
    return {};
}

// Calls the composing function directly, without a server, so a failure here points to the body
// itself and not to the sending.
TEST(RequestBodyTest, ComposeRequestBody_SendsTheGoldenBytesForEveryTextAndDialect)
{
    testsupport::TempFolder folder;
    const QString png = folder.file(QStringLiteral("input.png"));
    // Written once before the loops, as every dialect reads the same file. The folder has to
    // outlive the loops because the file is read anew whenever a body with it is composed.
    testsupport::writeFile(png, GoldenPng);
    for (const TextCase &text : textCases()) {
        for (const DialectCase &dialectCase : DialectCases) {
            // The address serves to pick the dialect through its suffix; nothing in this test
            // listens on it. The marker "<PNG>" is exchanged for the real path here, since the
            // table of texts cannot know the temporary folder. Other inputs, the web address and
            // the empty one, are passed on as they are.
            const QByteArray body = composeRequestBody(
                {.apiUrl = QStringLiteral("http://127.0.0.1:9") + QLatin1StringView(dialectCase.urlSuffix),
                 .model = text.model,
                 .tokenLimit = QStringLiteral("1000"),
                 .temperature = QStringLiteral("0.7"),
                 .prompt = text.prompt,
                 .input = text.input == QLatin1StringView("<PNG>") ? png : text.input,
                 .system = text.system,
                 .api = dialectCase.api,
                 .stream = text.stream});
            const QByteArray expected = goldenBody(text.name, dialectCase.name);
            // Separates a missing golden row from a wrong body, and ends the test at once. Without
            // it, a new text or dialect would show up as a puzzling comparison with nothing.
            ASSERT_FALSE(expected.isEmpty()) << text.name << " " << dialectCase.name;
            // An expectation, so one differing body does not hide the others; the two names tell
            // which of the 32 combinations failed.
            EXPECT_EQ(body, expected) << text.name << " " << dialectCase.name;
        }
    }
}

} // namespace
