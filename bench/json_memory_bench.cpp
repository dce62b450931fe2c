// Peak memory and processor time of reading one large answer, for the document shapes that cost a tree
// reader the most: arrays of small numbers, empty arrays, objects nested deep, long strings, and a
// service-shaped answer. Prints, per shape, the document's size, the peak resident memory while it was
// read (the document itself included) as a multiple of that size, and the processor time taken.
//
//   json_memory_bench [MEGABYTES]      (default 64)
#include "config/json.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>

namespace {

// Resident and peak resident memory of this process, in bytes (Linux: /proc/self/status).
qint64 statusField(const char *name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stoll(line.substr(prefix.size())) * 1024;
        }
    }
    return -1;
}

// Sets the peak back to the present resident size (Linux 4.0 and later).
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QByteArray repeated(qsizetype size, const char *open, const char *item, const char *separator, const char *close)
{
    QByteArray doc(open);
    const qsizetype itemSize = qsizetype(std::strlen(item)) + qsizetype(std::strlen(separator));
    doc.reserve(size + 64);
    while (doc.size() + itemSize < size) {
        doc += item;
        doc += separator;
    }
    doc += item;
    doc += close;
    return doc;
}

QByteArray nestedObjects(qsizetype size)
{
    QByteArray one;
    for (int i = 0; i < 500; ++i) {
        one += "{\"a\":";
    }
    one += "1";
    for (int i = 0; i < 500; ++i) {
        one += "}";
    }
    return repeated(size, "[", one.constData(), ",", "]");
}

QByteArray longStrings(qsizetype size)
{
    const std::string text = std::string(1024 * 1024, 'x') + "\\n\\u00e9\xc3\xa4";
    return repeated(size, "[\"", text.c_str(), "\",\"", "\"]");
}

QByteArray serviceShaped(qsizetype size)
{
    return repeated(size, "{\"output\": [",
                    "{\"type\": \"message\", \"content\": [{\"type\": \"output_text\", \"annotations\": [], "
                    "\"logprobs\": [-0.0123, -1.5e-3, 0.0, -2.25], \"text\": \"Die Gr\xc3\xb6\xc3\x9f"
                    "e des Modells h\xc3\xa4ngt von der Aufgabe ab. \\\"Quoted\\\" a\\tb\"}]}",
                    ", ", "], \"usage\": {\"input_tokens\": 12, \"output_tokens\": 34}}");
}

void measure(const char *shape, const std::function<QByteArray()> &make)
{
    QByteArray doc = make();
    // Memory freed while the document was made goes back to the system, so that what the reading
    // takes shows in the resident size.
    malloc_trim(0);
    resetPeak();
    const qint64 before = statusField("VmRSS");
    const double start = processorSeconds();
    {
        const std::optional<json::Value> value = json::parse(doc);
        if (!value) {
            std::printf("%-22s refused\n", shape);
            return;
        }
        // What an answer's reader does with it: walk the top level.
        qsizetype parts = value->isArray() ? value->elements().size() : value->members().size();
        std::printf("%-22s %8.1f MB  peak %5.2f x the document  %7.3f s processor time  (%lld parts)\n", shape,
                    double(doc.size()) / 1048576.0,
                    double(doc.size() + statusField("VmHWM") - before) / double(doc.size()), processorSeconds() - start,
                    static_cast<long long>(parts));
    }
}

} // namespace

int main(int argc, char **argv)
{
    const qsizetype size = qsizetype(argc > 1 ? std::atoll(argv[1]) : 64) * 1024 * 1024;
    measure("small numbers", [&] { return repeated(size, "[", "0", ",", "]"); });
    measure("empty arrays", [&] { return repeated(size, "[", "[]", ",", "]"); });
    measure("empty objects", [&] { return repeated(size, "[", "{}", ",", "]"); });
    measure("short members", [&] { return repeated(size, "{", "\"\":0", ",", "}"); });
    measure("objects 500 deep", [&] { return nestedObjects(size); });
    measure("long strings", [&] { return longStrings(size); });
    measure("service-shaped", [&] { return serviceShaped(size); });
    return 0;
}
