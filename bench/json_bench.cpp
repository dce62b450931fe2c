// Reading a large service answer: the program's own JSON reader against nlohmann::json on the same
// generated document of about 20 MB.
#include "config/json.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// Shaped like the answers of the chat services: big "output" and "choices" arrays of nested
// objects with long texts holding escapes and non-ASCII letters, numbers and a usage block.
const std::string &serviceAnswer()
{
    // Built once, on the first call, and then shared by all three benchmarks, each of which
    // fetches it before its timed loop.
    static const std::string doc = [] {
        // The literal is split after \x9f because the following "e" is a hex digit and would be
        // read as part of the escape. The doubled backslashes leave JSON escapes in the document
        // for the readers to decode.
        const std::string paragraph =
            "Die Gr\xc3\xb6\xc3\x9f"
            "e des Modells h\xc3\xa4ngt von der Aufgabe ab. \\\"Quoted\\\" text, a path C:\\\\temp\\\\a.txt, "
            "a tab\\tand a line break\\r\\n; \xe2\x82\xac 12.50, \xf0\x9f\x98\x80 emoji, \\u00e9t\\u00e9 and "
            "plain ASCII words that make up most of a typical answer from a language model service. ";
        std::string text;
        for (int i = 0; i < 12; ++i) {
            text += paragraph;
        }
        std::string s = "{\"id\": \"resp_0123456789abcdef\", \"object\": \"response\", \"created_at\": 1741234567, "
                        "\"status\": \"completed\", \"model\": \"gpt-5-mini-2025-08-07\", \"output\": [";
        int i = 0;
        // The size is checked before an element is added, so each array ends at most one element
        // past its mark: "output" fills the first 10 million bytes, "choices" the rest up to 20
        // million.
        while (s.size() < 10'000'000) {
            if (i > 0) {
                s += ", ";
            }
            s += "{\"type\": \"message\", \"id\": \"msg_" + std::to_string(i) +
                 "\", \"status\": \"completed\", \"role\": \"assistant\", \"content\": [{\"type\": \"output_text\", "
                 "\"annotations\": [], \"logprobs\": [-0.0123, -1.5e-3, 0.0, -2.25], \"text\": \"" +
                 text + "\"}]}";
            ++i;
        }
        s += "], \"choices\": [";
        i = 0;
        while (s.size() < 20'000'000) {
            if (i > 0) {
                s += ", ";
            }
            s += "{\"index\": " + std::to_string(i) +
                 ", \"finish_reason\": \"stop\", \"message\": {\"role\": \"assistant\", \"content\": \"" + text +
                 "\", \"refusal\": null, \"tool_calls\": []}, \"logprobs\": null, \"score\": 0.987654321}";
            ++i;
        }
        s += "], \"usage\": {\"input_tokens\": 1234, \"output_tokens\": 56789, \"total_tokens\": 58023, "
             "\"output_tokens_details\": {\"reasoning_tokens\": 512}}}";
        return s;
    }();
    return doc;
}

void BM_ProgramReader(benchmark::State &state)
{
    const std::string &doc = serviceAnswer();
    for (auto _ : state) {
        // fromRawData wraps the bytes without copying them, so they must outlive the parsed value;
        // the static document does. The value is destroyed inside the loop, so freeing it is timed
        // too.
        auto value = json::parse(QByteArray::fromRawData(doc.data(), qsizetype(doc.size())));
        if (!value) {
            state.SkipWithError("document refused");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(doc.size()));
}

// Every text of the document decoded once, as a reader that used all of it would.
qsizetype readAll(const json::Value &value)
{
    // Recurses once per nesting level, which stays shallow in this document. The summed size,
    // member names included, gives the caller a result that depends on every text.
    qsizetype size = 0;
    if (value.isArray()) {
        for (const json::Value &element : value.elements()) {
            size += readAll(element);
        }
    } else if (value.isObject()) {
        for (const json::Value::Member &member : value.members()) {
            size += member.first.size() + readAll(member.second);
        }
    } else {
        size += value.text().size();
    }
    return size;
}

// Same parse as BM_ProgramReader plus the walk, so the difference between the two rows is what
// visiting every text costs.
void BM_ProgramReaderEveryText(benchmark::State &state)
{
    const std::string &doc = serviceAnswer();
    for (auto _ : state) {
        auto value = json::parse(QByteArray::fromRawData(doc.data(), qsizetype(doc.size())));
        if (!value) {
            state.SkipWithError("document refused");
            break;
        }
        benchmark::DoNotOptimize(readAll(*value));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(doc.size()));
}

void BM_Nlohmann(benchmark::State &state)
{
    const std::string &doc = serviceAnswer();
    for (auto _ : state) {
        // This parser throws on malformed input instead of returning an empty result, so there is
        // nothing to test here.
        auto value = nlohmann::json::parse(doc);
        benchmark::DoNotOptimize(value);
    }
    // Total bytes over all iterations, from which the library derives the throughput it prints
    // beside the time.
    state.SetBytesProcessed(state.iterations() * int64_t(doc.size()));
}

} // namespace

BENCHMARK(BM_ProgramReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramReaderEveryText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
