// Reading a 20 MB service answer the way SendPrompt does (charset check, JSON tree, the dialect's
// text rule, usage counts, trimming) against nlohmann::json parsing the same bytes and taking out the
// same text.
#include "ai/httpclient.h"
#include "ai/response.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// A lower bound in bytes: the builders add whole pieces until they reach it and then close the
// JSON, so each document ends up slightly larger.
constexpr size_t TargetSize = 20 * 1000 * 1000;

// A paragraph as JSON string content: escapes, non-ASCII letters, an emoji, mostly plain words.
const std::string Paragraph = "Die Gr\xc3\xb6\xc3\x9f"
                              "e h\xc3\xa4ngt von der Aufgabe ab. \\\"Quoted\\\" text, C:\\\\temp\\\\a.txt, a tab\\t"
                              "and a line break\\r\\n; \xe2\x82\xac 12.50, \xf0\x9f\x98\x80, \\u00e9t\\u00e9 and plain "
                              "ASCII words that make up most of a typical answer from a language model. ";

// A bare member without outer braces, as the builders place it last in their own object. The total
// agrees with its parts: 1234 + 5678 = 6912.
const std::string Usage = R"("usage": {"prompt_tokens": 1234, "completion_tokens": 5678, "total_tokens": 6912})";

// One message item whose text is the whole 20 MB, after a reasoning item.
const std::string &responsesAnswer()
{
    // Built on the first call and kept, so both parsers read identical bytes. The benchmarks fetch
    // it before their timed loop, which keeps the building out of the results.
    static const std::string doc = [] {
        std::string text;
        while (text.size() < TargetSize) {
            text += Paragraph;
        }
        return R"({"id": "resp_1", "output": [{"type": "reasoning", "summary": []}, {"type": "message", )"
               R"("role": "assistant", "content": [{"type": "output_text", "annotations": [], "text": ")" +
               text + "\"}]}], " + Usage + "}";
    }();
    return doc;
}

// Many short choices, as a service returning n completions; only the first is read.
const std::string &chatAnswer()
{
    static const std::string doc = [] {
        std::string s = R"({"id": "chatcmpl-1", "object": "chat.completion", "choices": [)";
        // The loop ends on the size of the text, not on a count; i only numbers the choices and
        // leaves out the comma before the first.
        for (int i = 0; s.size() < TargetSize; ++i) {
            s += (i > 0 ? ", " : "") + std::string(R"({"index": )") + std::to_string(i) +
                 R"(, "finish_reason": "stop", "logprobs": null, "message": {"role": "assistant", "content": ")" +
                 Paragraph + "\"}}";
        }
        return s + "], " + Usage + "}";
    }();
    return doc;
}

// Many text blocks that are joined, with tool blocks between them.
const std::string &anthropicAnswer()
{
    static const std::string doc = [] {
        std::string s = R"({"id": "msg_1", "type": "message", "role": "assistant", "content": [)";
        for (int i = 0; s.size() < TargetSize; ++i) {
            // Every fifth block is a tool call: i = 0 to 3 give text, 4 gives a tool block, 5
            // starts over. The text is thus never one contiguous string in the document.
            s += (i > 0 ? ", " : "") + std::string(i % 5 == 4 ? R"({"type": "tool_use", "id": "t", "input": {}})"
                                                              : R"({"type": "text", "text": ")" + Paragraph + "\"}");
        }
        return s + R"(], "usage": {"input_tokens": 10, "output_tokens": 20}})";
    }();
    return doc;
}

// The shared body of the BM_Interpret benchmarks. The response is filled once before the loop, so
// the copy of the document into a QByteArray is not timed.
void interpret(benchmark::State &state, ApiDialect dialect, const std::string &doc)
{
    HttpResponse answer;
    answer.status = 200;
    answer.contentType = "application/json; charset=utf-8";
    answer.body = QByteArray::fromStdString(doc);
    for (auto _ : state) {
        const TOpenAIResponse result = interpretAnswer(dialect, u"model", answer);
        // Using the size gives the result a visible effect, so the compiler cannot drop the work
        // being measured.
        benchmark::DoNotOptimize(result.FResponse.size());
    }
    // Counts the bytes of the whole JSON document, not of the extracted text, so the throughput is
    // comparable with that of the nlohmann benchmark on the same document.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_Interpret_ResponsesLongText(benchmark::State &state)
{
    interpret(state, ApiDialect::OpenAIResponses, responsesAnswer());
}

void BM_Interpret_ChatManyChoices(benchmark::State &state)
{
    interpret(state, ApiDialect::GeminiChatCompletions, chatAnswer());
}

void BM_Interpret_AnthropicManyBlocks(benchmark::State &state)
{
    interpret(state, ApiDialect::AnthropicMessages, anthropicAnswer());
}

// The tree is created and destroyed inside the loop, so each iteration pays for both. The search
// passes over the reasoning item and stops at the first message.
void BM_Nlohmann_ResponsesLongText(benchmark::State &state)
{
    const std::string &doc = responsesAnswer();
    for (auto _ : state) {
        const nlohmann::json json = nlohmann::json::parse(doc);
        for (const auto &item : json.at("output")) {
            if (item.at("type") == "message") {
                // get_ref returns a reference to the string in the tree, so the long text is not
                // copied a second time.
                benchmark::DoNotOptimize(item.at("content").at(0).at("text").get_ref<const std::string &>().size());
                break;
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_Nlohmann_ChatManyChoices(benchmark::State &state)
{
    const std::string &doc = chatAnswer();
    for (auto _ : state) {
        const nlohmann::json json = nlohmann::json::parse(doc);
        // Just the first choice is read, yet parse has built the tree for all of them, and that is
        // nearly the whole cost here.
        benchmark::DoNotOptimize(
            json.at("choices").at(0).at("message").at("content").get_ref<const std::string &>().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_Nlohmann_AnthropicManyBlocks(benchmark::State &state)
{
    const std::string &doc = anthropicAnswer();
    for (auto _ : state) {
        const nlohmann::json json = nlohmann::json::parse(doc);
        // The text starts empty in each iteration, so the joining and its reallocations are timed
        // as well.
        std::string text;
        for (const auto &block : json.at("content")) {
            // value gives "" for a block without a type, where at would throw; the tool blocks,
            // one in five, are passed over.
            if (block.value("type", "") == "text" && block.contains("text")) {
                text += block.at("text").get_ref<const std::string &>();
            }
        }
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

// Registered in pairs, so the two readings of one document stand next to each other in the
// results.
BENCHMARK(BM_Interpret_ResponsesLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_ResponsesLongText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpret_ChatManyChoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_ChatManyChoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpret_AnthropicManyBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_AnthropicManyBlocks)->Unit(benchmark::kMillisecond);

} // namespace

// Expands to main, which has to be in the global namespace, so it stands outside the unnamed one.
BENCHMARK_MAIN();
