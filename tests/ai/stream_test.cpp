// Streamed answers: reading server-sent events in any split, each dialect's event format through a
// real loopback stream, keep-alives against the silence limit, errors mid-stream and cut connections.
#include "ai/eventstream.h"
#include "ai/httpclient.h"
#include "ai/sendprompt.h"
#include "base/error.h"
#include "tests/ai/loopbackserver.h"
#include "tests/ai/streamserver.h"

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

using testsupport::StreamPiece;
using testsupport::StreamScript;
using testsupport::StreamServer;
using namespace std::chrono_literals;

namespace {

// ---- The event format itself -------------------------------------------------------------------

// Every line ending, a comment, a multi-line event, a named one, fields to read past, a field without
// a colon, and a byte-order mark in front.
const QByteArray MixedStream("\xEF\xBB\xBF"
                             "data: one\r\n\r\n"
                             ": keep-alive\n\n"
                             "event: delta\ndata: two\ndata:  three\n\n"
                             "id: 7\rretry: 10\rdata:four\r\r"
                             "data\n\n"
                             "event: lonely\n\n"
                             "data: last");

// What a reader handed out for one stream, in a form that two runs can be compared by. The lists
// run in parallel: names[i] and data[i] belong to the same event.
struct Collected
{
    QList<QByteArray> names;
    QList<QByteArray> data;
    // Events and comments counted together, as the reader reports them.
    qint64 signsOfLife = 0;
    // Compares the count as well as both lists, so a comment missed or counted twice at some cut
    // is noticed even if the events agree.
    bool operator==(const Collected &) const = default;
};

// Runs a fresh reader over the pieces in order and gathers its events through the callback. The
// pieces are views, so the bytes behind them must outlive the call.
Collected readInPieces(const QList<QByteArrayView> &pieces)
{
    Collected collected;
    EventStreamReader reader([&](const ServerEvent &event) {
        collected.names.append(event.name);
        collected.data.append(event.data);
    });
    for (const QByteArrayView piece : pieces) {
        reader.feed(piece);
    }
    // MixedStream ends in "data: last" without a blank line; it takes finish() to hand out that
    // event. The count is read afterwards so that it includes it.
    reader.finish();
    collected.signsOfLife = reader.signsOfLife();
    return collected;
}

TEST(EventStream, Reader_ReadsFieldsCommentsAndEveryLineEnding)
{
    const Collected whole = readInPieces({QByteArrayView(MixedStream)});
    // The two data lines of one event are joined by a line feed. One space after the colon belongs
    // to the format and is dropped, so "data:  three" keeps its second space, and "data:four"
    // needs none. A bare "data" line gives an event with empty data.
    EXPECT_EQ(whole.data, (QList<QByteArray>{"one", "two\n three", "four", "", "last"}));
    // The name "delta" holds for its own event and does not carry over to the next. "lonely" is
    // missing because that event had no data.
    EXPECT_EQ(whole.names, (QList<QByteArray>{"", "delta", "", "", ""}));
    EXPECT_EQ(whole.signsOfLife, 6); // five events and one comment; a name without data is no event
}

TEST(EventStream, Reader_GivesTheSameEventsWhereverThePiecesBreak)
{
    const Collected whole = readInPieces({QByteArrayView(MixedStream)});
    // Both ends are included on purpose: cut 0 feeds an empty piece first and the last cut feeds
    // an empty piece at the end. Cuts 1 and 2 fall inside the byte-order mark, which must still be
    // recognised, or the first data line would be lost.
    for (qsizetype cut = 0; cut <= MixedStream.size(); ++cut) {
        const QByteArrayView all(MixedStream);
        EXPECT_EQ(readInPieces({all.first(cut), all.sliced(cut)}), whole) << "cut at " << cut;
    }
    QList<QByteArrayView> bytes;
    // One byte per piece puts a break at every position at once, so a mark or a line ending is
    // spread over several feeds rather than over two.
    for (qsizetype i = 0; i < MixedStream.size(); ++i) {
        bytes.append(QByteArrayView(MixedStream).sliced(i, 1));
    }
    EXPECT_EQ(readInPieces(bytes), whole);
}

// ---- Each dialect through a loopback stream -------------------------------------------------------

// The whole stream cut into pieces of a few bytes each, sent apart: events arrive split across reads.
StreamScript inSmallPieces(const std::string &stream, bool cutOff = false)
{
    StreamScript script;
    // Seven bytes are too few for even one event of the streams below, and a break may fall inside
    // a two-byte character such as ü. substr shortens the last piece by itself.
    for (size_t at = 0; at < stream.size(); at += 7) {
        script.pieces.push_back({stream.substr(at, 7), 1ms});
    }
    // Asks the server to break the connection after the last piece instead of ending the answer in
    // good order.
    script.cutOff = cutOff;
    return script;
}

// One dialect's stream with the text and counts that must come out of it. The rows share the same
// expected text, so they differ in format and counts.
struct StreamCase
{
    const char *name;
    // Automatic leaves the dialect to the URL. The chat row has to name its own, because its plain
    // URL is the one for which the Responses row is read as Responses.
    ApiChoice choice;
    const char *urlSuffix;
    const char *model;
    std::string stream;
    const char *expectedText;
    // Prompt, completion and total joined by slashes, as in "7/3/10". The three numbers differ
    // within each row, so mixed-up fields do not go unnoticed.
    const char *expectedCounts;
};

// Text comes from the two delta events alone. The reasoning item and the keep-alive add none, and
// the "done" event carries the text "x" so that a reader adding it or replacing the deltas with it
// would fail. The second delta ends in a line feed, which the finished response no longer has.
const std::string ResponsesStream =
    "event: response.created\n"
    "data: {\"type\":\"response.created\",\"response\":{\"id\":\"resp_1\",\"status\":\"in_progress\"}}\n\n"
    "event: response.output_item.added\n"
    "data: {\"type\":\"response.output_item.added\",\"output_index\":0,\"item\":{\"type\":\"reasoning\"}}\n\n"
    ": keep-alive\n\n"
    "event: response.output_text.delta\n"
    "data: {\"type\":\"response.output_text.delta\",\"item_id\":\"msg_1\",\"output_index\":1,\"content_index\":0,"
    "\"delta\":\"Grüße, \"}\n\n"
    "event: response.output_text.delta\n"
    "data: {\"type\":\"response.output_text.delta\",\"item_id\":\"msg_1\",\"output_index\":1,\"content_index\":0,"
    "\"delta\":\"world\\n\"}\n\n"
    "event: response.output_text.done\n"
    "data: {\"type\":\"response.output_text.done\",\"output_index\":1,\"content_index\":0,\"text\":\"x\"}\n\n"
    "event: response.completed\n"
    "data: {\"type\":\"response.completed\",\"response\":{\"id\":\"resp_1\",\"status\":\"completed\","
    "\"usage\":{\"input_tokens\":7,\"output_tokens\":3,\"total_tokens\":10}}}\n\n";

// The first chunk has empty content and must not be reported as progress. Usage arrives after the
// chunk with the finish_reason, in one whose choices are empty, so reading may not stop at "stop"
// nor rely on a first choice. The closing [DONE] is not JSON.
const std::string ChatStream =
    "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":{\"role\":"
    "\"assistant\",\"content\":\"\"},\"finish_reason\":null}]}\n\n"
    "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":{\"content\":"
    "\"Grüße, \"},\"finish_reason\":null}]}\n\n"
    ": OPENROUTER PROCESSING\n\n"
    "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,\"delta\":{\"content\":"
    "\"world\"},\"finish_reason\":\"stop\"}]}\n\n"
    "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"choices\":[],\"usage\":{\"prompt_tokens\":5,"
    "\"completion_tokens\":2,\"total_tokens\":7}}\n\n"
    "data: [DONE]\n\n";

// Differs from the chat stream above in its CRLF line endings, in leaving out finish_reason until
// the end, and in sending the usage in the same chunk as the last text.
const std::string GeminiStream =
    "data: {\"choices\":[{\"delta\":{\"content\":\"Grüße, \",\"role\":\"assistant\"},\"index\":0}],"
    "\"object\":\"chat.completion.chunk\"}\r\n\r\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"world\",\"role\":\"assistant\"},\"finish_reason\":\"stop\","
    "\"index\":0}],\"object\":\"chat.completion.chunk\",\"usage\":{\"completion_tokens\":2,\"prompt_tokens\":4,"
    "\"total_tokens\":6}}\r\n\r\n"
    "data: [DONE]\r\n\r\n";

// The counts come from two places: 12 input tokens from message_start and 3 output tokens from
// message_delta. The later output count replaces the 1 given at the start, so the total is 15, not
// 16.
const std::string AnthropicStream =
    "event: message_start\n"
    "data: {\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\",\"type\":\"message\",\"role\":\"assistant\","
    "\"content\":[],\"usage\":{\"input_tokens\":12,\"output_tokens\":1}}}\n\n"
    "event: content_block_start\n"
    "data: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
    "event: ping\n"
    "data: {\"type\": \"ping\"}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Grüße, \"}}\n\n"
    "event: content_block_delta\n"
    "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"world\"}}\n\n"
    "event: content_block_stop\n"
    "data: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
    "event: message_delta\n"
    "data: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":3}}\n\n"
    "event: message_stop\n"
    "data: {\"type\":\"message_stop\"}\n\n";

// Shows a failing row by its name; the struct's raw bytes would be mostly pointer values that say
// nothing.
void PrintTo(const StreamCase &c, std::ostream *out)
{
    *out << c.name;
}

class DialectStreamTest : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(DialectStreamTest, SendPrompt_GathersTheTextAndTheFinalUsage)
{
    const StreamCase &c = GetParam();
    StreamServer server(inSmallPieces(c.stream));
    // This and the two counters below are written by the progress callback through references, so
    // they are declared outside it and live past the call.
    QString progressText;
    qsizetype lastTotal = 0;
    int progressCalls = 0;
    PromptOptions options;
    // The callback gets the new piece of text and the length so far. The piece is a view, so it is
    // appended at once rather than kept.
    options.progress = [&](QStringView text, qsizetype total) {
        progressText += text;
        // Strictly greater, starting from 0: a call for a delta without text, such as the first
        // chat chunk, would fail here.
        EXPECT_GT(total, lastTotal);
        lastTotal = total;
        ++progressCalls;
    };

    const TOpenAIResponse result = SendPrompt({.apiUrl = server.url() + QLatin1StringView(c.urlSuffix),
                                               .apiKey = QStringLiteral("k"),
                                               .model = QString::fromUtf8(c.model),
                                               .tokenLimit = QStringLiteral("100"),
                                               .temperature = QStringLiteral("0.2"),
                                               .prompt = QStringLiteral("p"),
                                               .api = c.choice,
                                               .stream = true,
                                               .connectionTimeout = 5,
                                               .responseTimeout = 5},
                                              options);

    EXPECT_EQ(result.FStatus, RunStatus::Finished);
    EXPECT_EQ(result.FResponse, QString::fromUtf8(c.expectedText));
    // One comparison covers the three counts, and a failure shows them side by side.
    EXPECT_EQ(result.FPromptTokens + u'/' + result.FCompletionTokens + u'/' + result.FTotalTokens,
              QString::fromUtf8(c.expectedCounts));
    // Progress delivers the text as it arrives, before the final trimming. The Responses stream
    // ends in a line feed, so the gathered text is trimmed here before it is compared.
    EXPECT_EQ(progressText.trimmed(), QString::fromUtf8(c.expectedText));
    EXPECT_GE(progressCalls, 2); // the text arrived in pieces, not at the end
    // Looks at the request as the server received it. A missing "stream" key would read as false,
    // so this proves that streaming was really asked for and not just handled when it came.
    const QJsonObject body =
        QJsonDocument::fromJson(QByteArray::fromStdString(server.bodies().at(0))).object();
    EXPECT_TRUE(body.value(QStringLiteral("stream")).toBool());
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, DialectStreamTest,
    ::testing::Values(
        StreamCase{"Responses", ApiChoice::Automatic, "", "gpt-5-mini", ResponsesStream, "Grüße, world", "7/3/10"},
        StreamCase{"ChatCompletions", ApiChoice::OpenAIChatCompletions, "", "deepseek-chat", ChatStream,
                   "Grüße, world", "5/2/7"},
        StreamCase{"GeminiRoute", ApiChoice::Automatic, "/googleapis.com", "gemini-2.5-flash", GeminiStream,
                   "Grüße, world", "4/2/6"},
        StreamCase{"AnthropicMessages", ApiChoice::Automatic, "/anthropic.com", "claude-sonnet-4-6", AnthropicStream,
                   "Grüße, world", "12/3/15"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Silence, errors and breaks ------------------------------------------------------------------

const std::string ChatDelta1 =
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"first \"},\"finish_reason\":null}]}\n\n";
// Its finish_reason ends the choice, which ChatDelta1 leaves open. The tests below use ChatDelta1
// alone for an unfinished answer and both for a whole one.
const std::string ChatDelta2 =
    "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"second\"},\"finish_reason\":\"stop\"}]}\n\n";

// Either result is set, or the call threw and error holds its message. The partial text can
// accompany both: an error event in the stream gives a result with status Failed and still leaves
// the text received before it.
struct StreamOutcome
{
    std::optional<TOpenAIResponse> result;
    QString error;
    QString partial;
};

// Sends one streamed chat completions request and turns an AppError into data, so that a test can
// check the error and the partial text together. The limit is in seconds.
StreamOutcome streamFrom(StreamServer &server, int responseTimeoutSeconds = 5)
{
    StreamOutcome outcome;
    PromptOptions options;
    // SendPrompt writes through this pointer, which is how the text outlives an exception that
    // leaves no result. It points into outcome, so outcome must exist before the call.
    options.partialText = &outcome.partial;
    try {
        outcome.result = SendPrompt({.apiUrl = server.url(),
                                     .apiKey = QStringLiteral("k"),
                                     .model = QStringLiteral("m"),
                                     .tokenLimit = QStringLiteral("10"),
                                     .temperature = QStringLiteral("0"),
                                     .prompt = QStringLiteral("p"),
                                     .api = ApiChoice::OpenAIChatCompletions,
                                     .stream = true,
                                     .connectionTimeout = 5,
                                     .responseTimeout = responseTimeoutSeconds},
                                    options);
    } catch (const AppError &error) {
        outcome.error = error.message();
    }
    return outcome;
}

TEST(StreamSilence, KeepAlivesBetweenEvents_KeepALongAnswerAlive)
{
    StreamScript script;
    script.pieces.push_back({ChatDelta1, 0ms});
    for (int i = 0; i < 5; ++i) {
        script.pieces.push_back({": keep-alive\n\n", 400ms}); // 2 s in all, against a 1 s limit
    }
    // By now 2.4 s have passed since the first event, though no gap was longer than 0.4 s. A limit
    // on the whole answer, or one that ignored comments, would have ended the call.
    script.pieces.push_back({ChatDelta2 + "data: [DONE]\n\n", 400ms});
    StreamServer server(script);

    const StreamOutcome outcome = streamFrom(server, 1);
    // ASSERT rather than EXPECT, since the next line dereferences the optional.
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
    EXPECT_EQ(outcome.result->FResponse, QStringLiteral("first second"));
}

TEST(StreamSilence, BytesOfAnUnfinishedEvent_DoNotCountAsLife)
{
    StreamScript script;
    script.pieces.push_back({ChatDelta1, 0ms});
    const std::string dribble = "data: {\"choices\":[{\"index\":0,";
    // Sends the six characters of "data: ", 1.8 s in all. Bytes are still arriving when the 1 s
    // limit runs out, so a limit reset by any byte would not fire in that time.
    for (const char byte : dribble.substr(0, 6)) {
        script.pieces.push_back({std::string(1, byte), 300ms}); // a byte every 0.3 s, never a whole event
    }
    StreamServer server(script);

    const StreamOutcome outcome = streamFrom(server, 1);
    EXPECT_FALSE(outcome.result);
    // The wording "no event received" belongs to silence after the stream has begun; before the
    // first event it reads "nothing received".
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("no event received for 1000 milliseconds")))
        << outcome.error.toStdString();
    // The trailing space is kept: partial text is not trimmed as a finished response is.
    EXPECT_EQ(outcome.partial, QStringLiteral("first "));
}

TEST(StreamBreaks, ErrorEventMidStream_IsAFailedAnswerWithTheErrorAndKeepsThePartialText)
{
    const std::string error = R"({"error":{"message":"The server is overloaded","type":"server_error"}})";
    // ChatDelta2 follows the error to show that reading ends there: its "second" must not reach
    // the partial text.
    StreamServer server(testsupport::eventsApart({ChatDelta1, "data: " + error + "\n\n", ChatDelta2}));

    const StreamOutcome outcome = streamFrom(server);
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
    // The service has answered, if with an error, so this comes back as a Failed result instead of
    // an exception, just as an error status does. The response is the event's JSON unchanged.
    EXPECT_EQ(outcome.result->FStatus, RunStatus::Failed);
    EXPECT_EQ(outcome.result->FResponse, QString::fromStdString(error));
    EXPECT_EQ(outcome.partial, QStringLiteral("first "));
}

TEST(StreamBreaks, AnthropicErrorEvent_IsAFailedAnswer)
{
    const std::string error = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
    // Takes the good stream up to its first text delta, so message_start, the block start and a
    // ping come before the error and no text does.
    StreamServer server(
        testsupport::eventsApart({AnthropicStream.substr(0, AnthropicStream.find("event: content_block_delta")),
                                  "event: error\ndata: " + error + "\n\n"}));
    // Called directly because streamFrom fixes the chat completions dialect and the plain URL.
    const TOpenAIResponse result = SendPrompt({.apiUrl = server.url() + QStringLiteral("/anthropic.com"),
                                               .apiKey = QStringLiteral("k"),
                                               .model = QStringLiteral("m"),
                                               .tokenLimit = QStringLiteral("10"),
                                               .temperature = QStringLiteral("0"),
                                               .prompt = QStringLiteral("p"),
                                               .stream = true,
                                               .connectionTimeout = 5,
                                               .responseTimeout = 5});
    EXPECT_EQ(result.FStatus, RunStatus::Failed);
    EXPECT_EQ(result.FResponse, QString::fromStdString(error));
}

TEST(StreamBreaks, ConnectionCutMidway_FailsTheCallAndKeepsThePartialText)
{
    // The event itself arrives whole; the break comes after it, so its text has been read by then.
    StreamServer server(inSmallPieces(ChatDelta1, true));

    const StreamOutcome outcome = streamFrom(server);
    EXPECT_FALSE(outcome.result);
    // "first " has 6 characters, counting the space. What follows the colon is the cause of the
    // break, and its wording is not fixed here.
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("The answer stream broke off after 6 characters: ")))
        << outcome.error.toStdString();
    EXPECT_EQ(outcome.partial, QStringLiteral("first "));
}

TEST(StreamBreaks, StreamEndingWithoutItsLastEvent_FailsTheCall)
{
    // An Anthropic stream needs its message_stop; chat completions take the end of a choice followed by
    // the end of the connection as a servers' way of leaving out "[DONE]".
    StreamServer cut(testsupport::eventsApart({ChatDelta1}));
    const StreamOutcome outcome = streamFrom(cut);
    EXPECT_FALSE(outcome.result);
    // Compared in full, without a cause at the end: the connection closed in good order, but no
    // finish_reason had come.
    EXPECT_EQ(outcome.error, QStringLiteral("The answer stream ended before the answer did, after 6 characters"));
    EXPECT_EQ(outcome.partial, QStringLiteral("first "));

    StreamServer finished(testsupport::eventsApart({ChatDelta1, ChatDelta2}));
    const StreamOutcome whole = streamFrom(finished);
    ASSERT_TRUE(whole.result) << whole.error.toStdString();
    EXPECT_EQ(whole.result->FResponse, QStringLiteral("first second"));
    // On success the text is in the result, and the partial text stays empty.
    EXPECT_TRUE(whole.partial.isEmpty());
}

// A service may answer a streaming request with one plain body. The reply is then read by the
// rules for unstreamed answers, as its "message" in place of "delta" shows.
TEST(StreamBreaks, AnswerNotStreamed_IsReadWhole)
{
    StreamScript json;
    json.contentType = "application/json";
    json.pieces.push_back({R"({"choices":[{"message":{"content":"whole"}}]})", 0ms});
    StreamServer whole(json);
    const StreamOutcome outcome = streamFrom(whole);
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
    EXPECT_EQ(outcome.result->FStatus, RunStatus::Finished);
    EXPECT_EQ(outcome.result->FResponse, QStringLiteral("whole"));

    // Keeps the JSON content type of the first script and changes the status and the body. With a
    // status of 401 the body is the response as it stands.
    StreamScript refused = json;
    refused.status = 401;
    refused.pieces = {{R"({"error":{"message":"Incorrect API key"}})", 0ms}};
    StreamServer unauthorised(refused);
    const StreamOutcome failed = streamFrom(unauthorised);
    ASSERT_TRUE(failed.result);
    EXPECT_EQ(failed.result->FStatus, RunStatus::Failed);
    EXPECT_EQ(failed.result->FResponse, QStringLiteral(R"({"error":{"message":"Incorrect API key"}})"));
}

} // namespace

// ---- Bounds and undecodable bytes ----------------------------------------------------------------

namespace {

// Runs the reader with a limit of 1024 bytes. The limit must hold for a single line as well as for
// an event made of many short lines, and must start afresh with each event.
TEST(EventStream, Reader_RefusesALineOrAnEventLargerThanItsLimit)
{
    const struct
    {
        const char *label;
        QByteArray stream;
        // 100 makes the excess build up over many feeds. 100000 is larger than the stream, so a
        // line of 5006 bytes arrives complete in one feed and must still be refused.
        qsizetype pieceSize;
        bool refused;
    } cases[] = {
        {"a line that never ends", "data: " + QByteArray(5000, 'x'), 100, true},
        {"a long line in one piece", "data: " + QByteArray(5000, 'x') + "\n\n", 100000, true},
        {"an event of many lines", QByteArray("data: 0123456789\n").repeated(300) + "\n", 100, true},
        {"events within the limit, one after another", QByteArray("data: 0123456789\n\n").repeated(1000), 100,
         false},
    };
    for (const auto &c : cases) {
        int events = 0;
        EventStreamReader reader([&](const ServerEvent &) { ++events; }, 1024);
        QString error;
        try {
            for (qsizetype at = 0; at < c.stream.size(); at += c.pieceSize) {
                // The length is clipped for the last piece, because sliced() must not reach past
                // the end of the data.
                reader.feed(QByteArrayView(c.stream).sliced(at, std::min(c.pieceSize, c.stream.size() - at)));
            }
            // Inside the try, so an error raised at the end of the stream would be noticed as
            // well.
            reader.finish();
        } catch (const AppError &thrown) {
            error = thrown.message();
        }
        if (c.refused) {
            // In the row of many lines no line is longer than 17 bytes; it is the 300 lines
            // together, with 3000 bytes of data, that pass the limit.
            EXPECT_EQ(error, QStringLiteral("An event of the answer stream is larger than 1024 bytes; the stream "
                                            "was not read to its end"))
                << c.label;
        } else {
            EXPECT_TRUE(error.isEmpty()) << c.label << error.toStdString();
            // 1000 events of 18 bytes make 18,000 bytes, far above 1024, and must all arrive: the
            // limit is for one event, not for the stream.
            EXPECT_EQ(events, 1000) << c.label;
        }
    }
}

// Counts what it is handed, as the answer reader would take it.
class CountingReceiver final : public StreamReceiver
{
public:
    void receive(QByteArrayView bytes) override
    {
        // Counted before the reader sees the bytes, so a piece that makes the reader throw is
        // included.
        m_bytes += bytes.size();
        m_reader.feed(bytes);
    }
    // Passes on the reader's count, which rises with whole events and comments. This is what lets
    // the client tell a slow stream from one that dribbles an unfinished event.
    qint64 signsOfLife() const override { return m_reader.signsOfLife(); }
    qint64 bytes() const { return m_bytes; }

private:
    qint64 m_bytes = 0;
    // Events are dropped, as the tests need just the byte count and the signs of life. The reader
    // keeps its default limit here.
    EventStreamReader m_reader{[](const ServerEvent &) {}};
};

// The limit on the whole answer holds for streams too, whether they consist of small complete
// events or of one line without an end.
TEST(StreamLimits, StreamLargerThanTheAnswerLimit_IsCutOffWithTheLimitsMessage)
{
    const qint64 limit = 64 * 1024;
    const struct
    {
        const char *label;
        std::string piece;
    } cases[] = {
        {"many small events", QByteArray::fromStdString(ChatDelta1).repeated(20).toStdString()},
        {"one line that never ends", std::string(4096, 'x')},
    };
    for (const auto &c : cases) {
        StreamScript script;
        for (int i = 0; i < 100; ++i) { // about twice the limit and more
            // The first piece of the endless line gets the "data: " prefix, so the 100 pieces form
            // one field of 409,600 bytes. The small events come to 166,000 bytes; both are well
            // past 65,536.
            script.pieces.push_back({i == 0 && c.piece[0] == 'x' ? "data: " + c.piece : c.piece, 1ms});
        }
        StreamServer server(script);
        HttpClient client;
        client.setAnswerLimit(limit);
        // HttpClient takes milliseconds, while the responseTimeout handed to SendPrompt is in
        // seconds.
        client.setResponseTimeout(5000);
        CountingReceiver receiver;
        QString error;
        try {
            client.postStream(server.url(), "{}", receiver);
        } catch (const AnswerTooLargeError &tooLarge) {
            // Nothing but this error type is caught. If the reader's own event limit struck first,
            // its AppError would leave the test and fail it.
            error = tooLarge.message();
        }
        EXPECT_EQ(error, QStringLiteral("The answer is larger than 65536 bytes; it was not read to its end"))
            << c.label << error.toStdString();
        // The client checks before it hands bytes on, so the receiver gets no more than the limit,
        // not even the rest of the piece that crossed it.
        EXPECT_LE(receiver.bytes(), limit) << c.label;
    }
}

// A stream fails as any answer does, with the same kind of error; only once some of it was handed on
// may the failure not pass, since asking again would repeat what the receiver already has.
TEST(StreamBreaks, SilenceOrAStop_IsATransportErrorThatMayPassOnlyBeforeTheStreamBegan)
{
    const struct
    {
        const char *label;
        std::vector<StreamPiece> pieces;
        bool stop;
        TransportFailure failure;
        // Whether asking again may help. It is true for silence before the first event; a stop is
        // false even though nothing was received, since the caller wanted the end.
        bool mayPass;
        const char *message;
    } cases[] = {
        {"silence before the first event", {{ChatDelta1, 1000ms}}, false, TransportFailure::TimedOut, true,
         "Response timed out: nothing received for 300 milliseconds"},
        {"silence after the first event", {{ChatDelta1, 0ms}, {ChatDelta2, 1000ms}}, false, TransportFailure::TimedOut,
         false, "Response timed out: no event received for 300 milliseconds"},
        {"stopped", {{ChatDelta1, 1000ms}}, true, TransportFailure::Other, false, "The request was stopped"},
    };
    for (const auto &c : cases) {
        StreamScript script;
        script.pieces = c.pieces;
        StreamServer server(script);
        // The client is given a pointer to this flag, so it is declared before the client and
        // destroyed after it. In the "stopped" row it is set before the request begins.
        const std::atomic<bool> stop{c.stop};
        HttpClient client;
        // 300 ms against a pause of 1000 ms in the rows on silence, so the limit runs out well
        // before the next piece is due.
        client.setResponseTimeout(300);
        client.setStopFlag(&stop);
        CountingReceiver receiver;
        try {
            client.postStream(server.url(), "{}", receiver);
            // Reached when postStream returns, which none of the rows allows. Without this line a
            // call that wrongly succeeded would pass unnoticed.
            ADD_FAILURE() << c.label << ": no error";
        } catch (const TransportError &error) {
            EXPECT_EQ(error.failure(), c.failure) << c.label;
            EXPECT_EQ(error.mayPass(), c.mayPass) << c.label;
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message)) << c.label;
        } catch (const AppError &error) {
            // An AppError that is not a TransportError is the wrong kind. It is recorded rather
            // than let through, so the remaining rows still run.
            ADD_FAILURE() << c.label << ": " << error.message().toStdString();
        }
    }
}

TEST(StreamText, DeltaWithBytesThatAreNoUtf8_KeepsItsTextWithAReplacementCharacter)
{
    // The byte E9 opens a three-byte sequence in UTF-8, but a space follows, so it cannot be
    // decoded. The space also ends the hex escape in this literal; a hex digit there would be read
    // as part of it.
    const std::string broken =
        "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"caf\xe9 \"},\"finish_reason\":null}]}\n\n";
    // The damaged event stands between two good ones, to show that the text on either side of it
    // survives.
    StreamServer server(testsupport::eventsApart({ChatDelta1, broken, ChatDelta2}));
    const StreamOutcome outcome = streamFrom(server);
    ASSERT_TRUE(outcome.result) << outcome.error.toStdString();
    // One U+FFFD stands for the one bad byte, and the space after it is kept: the answer goes on
    // instead of losing the whole delta.
    EXPECT_EQ(outcome.result->FResponse, QStringLiteral("first caf\uFFFD second"));
}

} // namespace
