// How SendPrompt reads the answer of each dialect: status, answer text, usage counts, charsets and the
// answers that end the run with an error.
#include "ai/response.h"
#include "ai/sendprompt.h"
#include "base/error.h"
#include "tests/ai/loopbackserver.h"

#include <gtest/gtest.h>

using testsupport::CannedReply;
using testsupport::LoopbackServer;

namespace {

// Sends SendPrompt to a loopback server that gives one prepared reply, then checks what comes back
// against a table row. A row ends in one of three ways: Finished and Failed both return a
// TOpenAIResponse carrying that status, while Raises means an AppError leaves the call and there
// is no result to inspect. ExtractAnthropicText and trimControls are also called directly, without
// a server, for shapes and characters that are easier to show alone. A last test covers answers
// marked as cut off and checks the exact error text. Servers are created per case, so cases share
// no state and can run in any order.
enum class Outcome
{
    Finished,
    // The call still returns normally. A status other than 200, such as 401 or even 201, leads
    // here, with the trimmed body as the response text.
    Failed,
    // No result exists in this case, so the expected texts of such a row are not looked at.
    Raises
};

// The reply to send comes first, then what is expected of it. Rows are filled by position, so a
// field added in the middle shifts the values of the rows below. The last four fields default to
// empty text, and for a row that returns a result this is a real expectation: leaving out the
// counts asserts that none were reported.
struct AnswerCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char *name;
    const char *urlSuffix; // selects the dialect: "/anthropic.com", "/googleapis.com" or "" (responses)
    // Matters for the chat dialect: "gemma-3-instruct" makes the reader take a choice's "text",
    // while "gemma-3-Instruct" takes its message content.
    const char *model;
    int status;
    const char *contentType;
    // Raw bytes as they go over the wire, not necessarily UTF-8: the Latin-1 row holds the single
    // byte E9 for é.
    std::string body;
    Outcome outcome;
    // Written in UTF-8 whatever the reply's charset, so the E9 of the Latin-1 body is expected
    // here as C3 A9.
    const char *response = "";
    // Counts are compared as text because they are kept as the service wrote them: 0.50 must not
    // become 0.5, and the quoted "62" comes back without its quotes.
    const char *promptTokens = "";
    const char *completionTokens = "";
    // An Anthropic body carries no total, so there it is the sum: 5 input and 7 output tokens give
    // "12".
    const char *totalTokens = "";
};

// Each dialect's documented usage shape.
const char *const Usage = R"("usage": {"prompt_tokens": 12, "completion_tokens": 0.50, "total_tokens": "62"})";
// The same three values as in Usage under the Responses names, with nested detail objects between
// them that must not be mistaken for counts.
const char *const ResponsesUsage = R"("usage": {"input_tokens": 12, "input_tokens_details": {"cached_tokens": 0},
    "output_tokens": 0.50, "output_tokens_details": {"reasoning_tokens": 0}, "total_tokens": "62"})";

// In the first row the parts "  first\r\n", "second" and "other" are joined before trimming, which
// is why the inner line break survives and the leading spaces do not. The Responses rows also fix
// where unexpected shapes lead: an empty output list gives empty text, reasoning alone raises, and
// an item without a type or a message without content gives the whole trimmed body. Counts are
// read in the order input, output, total and stop at the first gap, so input 3 and total 9 without
// an output count yield just "3".
const AnswerCase AnswerCases[] = {
    {"ResponsesEveryTextPartOfEveryMessage", "", "gpt-4.1", 200, "application/json",
     std::string(R"({"output": [{"type": "reasoning", "summary": []},
        {"type": "message", "content": [{"type": "output_text", "text": "  first\r\n"}, {"type": "output_text", "text": "second"}]},
        {"type": "message", "content": [{"text": "other"}]}], )") +
         ResponsesUsage + "}",
     Outcome::Finished, "first\r\nsecondother", "12", "0.50", "62"},
    {"ResponsesNoOutputItemGivesEmptyText", "", "gpt-4.1", 200, "application/json",
     R"({"status": "completed", "output": []})", Outcome::Finished, ""},
    {"ResponsesOnlyReasoningRaises", "", "gpt-4.1", 200, "application/json",
     R"({"output": [{"type": "reasoning"}]})", Outcome::Raises},
    {"ResponsesMessageWithoutContentGivesWholeBody", "", "gpt-4.1", 200, "application/json",
     R"( {"output": [{"type": "message"}]} )", Outcome::Finished, R"({"output": [{"type": "message"}]})"},
    {"ResponsesItemWithoutTypeGivesWholeBody", "", "gpt-4.1", 200, "application/json",
     R"({"output": [{"role": "x"}, {"type": "message", "content": [{"text": "t"}]}]})", Outcome::Finished,
     R"({"output": [{"role": "x"}, {"type": "message", "content": [{"text": "t"}]}]})"},
    {"ResponsesPlainTextIsTrimmedBody", "", "llama3", 200, "text/plain", " \r\n\tplain answer\n\n ", Outcome::Finished,
     "plain answer"},
    {"ResponsesTopLevelArrayRaises", "", "llama3", 200, "application/json", "[1, 2]", Outcome::Raises},
    {"ChatMessageContentAndUsage", "/googleapis.com", "gemini-2.5-flash", 200, "application/json",
     std::string(
         R"({"choices": [{"message": {"role": "assistant", "content": "\nanswer "}}, {"message": {"content": "b"}}], )") +
         Usage + "}",
     Outcome::Finished, "answer", "12", "0.50", "62"},
    {"ChatInstructModelReadsText", "/googleapis.com", "gemma-3-instruct", 200, "application/json",
     R"({"choices": [{"text": "from text", "message": {"content": "from message"}}]})", Outcome::Finished, "from text"},
    {"ChatInstructSuffixIsCaseSensitive", "/googleapis.com", "gemma-3-Instruct", 200, "application/json",
     R"({"choices": [{"text": "from text", "message": {"content": "from message"}}]})", Outcome::Finished,
     "from message"},
    {"ChatNullContentIsNoText", "/googleapis.com", "g", 200, "application/json",
     R"({"choices": [{"message": {"content": null}}]})", Outcome::Finished, ""},
    {"ChatEmptyChoicesRaises", "/googleapis.com", "g", 200, "application/json", R"({"choices": []})", Outcome::Raises},
    {"ChatMessageNotObjectRaises", "/googleapis.com", "g", 200, "application/json",
     R"({"choices": [{"message": "text"}]})", Outcome::Raises},
    {"ChatNoContentRaises", "/googleapis.com", "g", 200, "application/json", R"({"choices": [{"message": {}}]})",
     Outcome::Raises},
    {"ChatNotJsonRaises", "/googleapis.com", "g", 200, "text/plain", "busy", Outcome::Raises},
    {"AnthropicTextBlocksJoined", "/anthropic.com", "claude", 200, "application/json",
     R"({"content": [{"type": "text", "text": "Hello, "}, {"type": "tool_use", "text": "no"}, {"type": "text", "text": "world"}],
        "usage": {"input_tokens": 5, "cache_read_input_tokens": 0, "output_tokens": 7}})",
     Outcome::Finished, "Hello, world", "5", "7", "12"},
    {"ResponsesAnswerIgnoresTheChatUsageNames", "", "gpt-4.1", 200, "application/json",
     std::string(R"({"output": [], )") + Usage + "}", Outcome::Finished, ""},
    {"AnthropicAnswerIgnoresTheChatUsageNames", "/anthropic.com", "claude", 200, "application/json",
     std::string(R"({"content": [], )") + Usage + "}", Outcome::Finished, ""},
    {"AnthropicNotJsonGivesEmptyText", "/anthropic.com", "claude", 200, "text/plain", "overloaded", Outcome::Finished,
     ""},
    {"AnthropicContentElementNotObjectRaises", "/anthropic.com", "claude", 200, "application/json",
     R"({"content": ["text"]})", Outcome::Raises},
    {"AnthropicTopLevelStringRaises", "/anthropic.com", "claude", 200, "application/json", R"("text")",
     Outcome::Raises},
    {"ErrorStatusGivesTrimmedBodyAndNoCounts", "/anthropic.com", "claude", 401, "application/json",
     std::string("\n {\"type\": \"error\", \"error\": {\"message\": \"invalid x-api-key\"}, ") + Usage + "} \r\n",
     Outcome::Failed,
     R"({"type": "error", "error": {"message": "invalid x-api-key"}, "usage": {"prompt_tokens": 12, "completion_tokens": 0.50, "total_tokens": "62"}})"},
    {"StatusOtherThan200Fails", "", "m", 201, "application/json", R"({"output": []})", Outcome::Failed,
     R"({"output": []})"},
    {"UsageStopsAtFirstMissingCount", "", "m", 200, "application/json",
     R"({"output": [], "usage": {"input_tokens": 3, "total_tokens": 9}})", Outcome::Finished, "", "3"},
    {"UsageWithoutInputTokensLeavesAllEmpty", "", "m", 200, "application/json",
     R"({"output": [], "usage": {"output_tokens": 3, "total_tokens": 9}})", Outcome::Finished, ""},
    {"Latin1AnswerIsDecoded", "", "m", 200, "text/plain; charset=ISO-8859-1", "caf\xe9 cr\xe8me", Outcome::Finished,
     "caf\xc3\xa9 cr\xc3\xa8me"},
    {"QuotedUtf8CharsetIsRead", "", "m", 200, "application/json; charset=\"UTF-8\"",
     R"({"output": [{"type": "message", "content": [{"text": "gr\u00fc\u00df"}]}]})", Outcome::Finished,
     "gr\xc3\xbc\xc3\x9f"},
    {"UnknownCharsetRaises", "", "m", 200, "text/plain; charset=x-no-such-charset", "text", Outcome::Raises},
    {"UnknownCharsetRaisesOnErrorStatusToo", "", "m", 500, "text/plain; charset=x-no-such-charset", "text",
     Outcome::Raises},
    {"NoContentTypeMeansUtf8", "", "m", 200, "", "\xc3\xa4rger", Outcome::Finished, "\xc3\xa4rger"},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of AnswerCase.
// Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

// Adds nothing of its own; TEST_P needs a fixture class that fixes the parameter type.
class AnswerTest : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(AnswerTest, SendPrompt_ReadsTheAnswerByTheDialectsRule)
{
    const AnswerCase &c = GetParam();
    LoopbackServer server;
    // The reply takes status, body and content type in this order, whereas a row lists the content
    // type before the body. It has to be in place before the request is sent.
    server.reply({c.status, c.body, c.contentType});
    // Wrapped in a lambda so that the same call can stand inside EXPECT_THROW or deliver a result.
    // One of the two paths runs per case, so the server sees a single request.
    const auto send = [&] {
        return SendPrompt({.apiUrl = server.url() + QLatin1StringView(c.urlSuffix),
                           .apiKey = QStringLiteral("k"),
                           .model = QString::fromUtf8(c.model),
                           .tokenLimit = QStringLiteral("100"),
                           .temperature = QStringLiteral("0.1"),
                           .prompt = QStringLiteral("p"),
                           .connectionTimeout = 5,
                           .responseTimeout = 5});
    };
    // Passes for AppError and types derived from it; any other exception fails the case. The
    // return keeps a second request from being sent to a server that was given one reply.
    if (c.outcome == Outcome::Raises) {
        EXPECT_THROW(send(), AppError);
        return;
    }
    const TOpenAIResponse result = send();
    // Raises has already returned above, so whatever is not Finished here must be Failed.
    EXPECT_EQ(result.FStatus, c.outcome == Outcome::Finished ? RunStatus::Finished : RunStatus::Failed);
    EXPECT_EQ(result.FResponse, QString::fromUtf8(c.response));
    EXPECT_EQ(result.FPromptTokens, QString::fromUtf8(c.promptTokens));
    EXPECT_EQ(result.FCompletionTokens, QString::fromUtf8(c.completionTokens));
    EXPECT_EQ(result.FTotalTokens, QString::fromUtf8(c.totalTokens));
}

// The name function replaces gtest's running index, so a row keeps its test name when others are
// inserted before it.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, ::testing::ValuesIn(AnswerCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ResponseTest, ExtractAnthropicText_ReadsOnlyTextBlocksOfAnObject)
{
    // Of the four blocks two contribute: "a" and "c". The text block without a text adds nothing,
    // and the block without a type is passed over although it holds "b".
    EXPECT_EQ(ExtractAnthropicText(QStringLiteral(R"({"content": [{"type": "text", "text": "a"}, {"type": "text"},
        {"text": "b"}, {"type": "text", "text": "c"}]})")),
              QStringLiteral("ac"));
    // A null and an empty QString compare equal, so these three checks do not tell which of the
    // two is returned.
    EXPECT_EQ(ExtractAnthropicText(QStringLiteral(R"({"content": {"type": "text"}})")), QString());
    EXPECT_EQ(ExtractAnthropicText(QStringLiteral("[1]")), QString());
    EXPECT_EQ(ExtractAnthropicText(QStringLiteral("not json")), QString());
    // Once content is an array, an element that is not an object is an error, unlike content of
    // the wrong type, which just yields no text.
    EXPECT_THROW(ExtractAnthropicText(QStringLiteral(R"({"content": [1]})")), AppError);
}

TEST(ResponseTest, TrimControls_RemovesCharactersUpToCode32AtBothEnds)
{
    // U+0001, the space and the tab go at the front, and the space, CR, LF and U+001F at the end;
    // the space between a and b stays.
    EXPECT_EQ(trimControls(QString(QChar(1)) + QStringLiteral(" \t a b \r\n") + QChar(31)), QStringLiteral("a b"));
    EXPECT_EQ(trimControls(QStringLiteral(" \n ")), QString());
    // U+00A0 has code 160, above the bound of 32, so it stays. QString::trimmed() is no
    // substitute: it would remove this character and leave U+0001 in place.
    EXPECT_EQ(trimControls(QString(QChar(0xA0)) + QStringLiteral("x")), QString(QChar(0xA0)) + QStringLiteral("x"));
}

} // namespace

namespace {

// An answer the service marks as cut off fails the run when it holds no text, and only then.
TEST(ResponseTest, CutOffAnswerWithoutText_RaisesWithTheServicesOwnMark)
{
    // One cut-off answer per dialect, each with its own mark, then two that must finish: one cut
    // off but holding text, one empty but marked as complete.
    const struct
    {
        const char *name;
        const char *urlSuffix;
        std::string body;
        const char *raised; // empty: the answer is Finished
    } cases[] = {
        {"responses incomplete", "",
         R"({"status": "incomplete", "incomplete_details": {"reason": "max_output_tokens"},
             "output": [{"type": "reasoning", "summary": []}]})",
         "The service returned no text (incomplete: max_output_tokens)"},
        {"chat finish_reason length", "/googleapis.com",
         R"({"choices": [{"message": {"content": ""}, "finish_reason": "length"}]})",
         "The service returned no text (finish_reason: length)"},
        {"anthropic max_tokens", "/anthropic.com", R"({"content": [], "stop_reason": "max_tokens"})",
         "The service returned no text (stop_reason: max_tokens)"},
        {"cut off with text", "/anthropic.com",
         R"({"content": [{"type": "text", "text": "Half an ans"}], "stop_reason": "max_tokens"})", ""},
        {"empty but complete", "/googleapis.com",
         R"({"choices": [{"message": {"content": ""}, "finish_reason": "stop"}]})", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server;
        // No content type is given here, so the default of the reply applies.
        server.reply({200, c.body});
        try {
            const TOpenAIResponse result = SendPrompt({.apiUrl = server.url() + QLatin1StringView(c.urlSuffix),
                                                       .apiKey = QStringLiteral("k"),
                                                       .model = QStringLiteral("m"),
                                                       .tokenLimit = QStringLiteral("100"),
                                                       .temperature = QStringLiteral("0.1"),
                                                       .prompt = QStringLiteral("p"),
                                                       .connectionTimeout = 5,
                                                       .responseTimeout = 5});
            // Reached when nothing was thrown, so a row that expects an error fails here.
            // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
            // addresses.
            EXPECT_STREQ(c.raised, "");
            EXPECT_EQ(result.FStatus, RunStatus::Finished);
        } catch (const AppError &error) {
            // The whole message is compared, so a change to its wording or to the mark in brackets
            // shows up. A row that expects no error fails here as well, since its expected text is
            // empty.
            EXPECT_EQ(error.message(), QString::fromUtf8(c.raised));
        }
    }
}

} // namespace
