// Streamed answers through the whole program, against curl reading the same stream:
// 1. time to the first byte on standard output: "promptwright run --stream" (the first text of the
//    answer) and "curl -N" (the first byte of the stream itself), both from process start, the
//    loopback server sending its first event after a fixed delay, alternating, after a warm-up each;
// 2. peak memory (maximum resident set, from /usr/bin/time) of "promptwright run --stream" with a
//    5 MB answer sent in 2,000-character deltas, written to a file and to standard output, minus the
//    same with a one-line answer.
// Usage: stream_run [program file] [runs] [first event delay ms]
#include "config/modelstore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <thread>
#include <vector>

namespace {

// The text goes into the JSON as it stands, with no escaping, so callers must pass text without
// quotes, backslashes or line breaks. The blank line at the end is what closes a server-sent
// event.
std::string delta(const std::string &text)
{
    return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + text + "\"},\"finish_reason\":null}]}\n\n";
}

// The order matters to a streaming client: first the chunk with the finish reason, then a chunk
// with empty choices that carries the token counts, then the [DONE] mark that ends the stream.
const std::string Ending = "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
                           "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":3,\"completion_tokens\":2,"
                           "\"total_tokens\":5}}\n\ndata: [DONE]\n\n";

// Takes its values by copy, so sorting here leaves the caller's vector in the order of the runs.
// At least one value is required.
void printRow(const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Nearest rank, rounding half up: with 20 values the median is 0.5 * 19 + 0.5 = index 10, p25
    // is index 5 (from 5.25) and p75 index 14 (from 14.75). The median index equals size / 2, so
    // it agrees with the medians main picks for the ratio.
    const auto at = [&](double q) { return values[size_t(q * double(values.size() - 1) + 0.5)]; };
    std::printf("| %-28s | %8.1f | %8.1f | %8.1f | %8.1f | %8.1f |\n", what, at(0.5), at(0.25), at(0.75),
                values.front(), values.back());
}

// Milliseconds from process start to its first byte on standard output; the process is then run to
// its end.
double firstByte(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // run reads piped standard input as part of the prompt: give it none, as a terminal user would.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Started before the process is, so that creating the process and loading the program count in
    // the figure.
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double ms = -1;
    // The wait returns false when 30 seconds pass without output or the process ends; ms then
    // stays at -1, which the check below treats as a failure.
    while (ms < 0 && process.waitForReadyRead(30000)) {
        if (process.bytesAvailable() > 0) {
            ms = double(timer.nsecsElapsed()) / 1e6;
        }
    }
    // Drops what has arrived so far. Waiting for the end keeps emptying the pipe, so a child with
    // more to write does not block on a full one.
    process.readAll();
    process.waitForFinished(60000);
    if (ms < 0 || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return ms;
}

// Maximum resident set in kilobytes, as GNU time reports it.
double peakKilobytes(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // The answer is discarded, but standard error stays piped because time writes its figure
    // there.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-f"), QStringLiteral("%M"), program} + arguments);
    process.waitForFinished(120000);
    // The program's own messages may come first on standard error; time writes after the program
    // has ended, so its figure is the last line. Without trimming, the final newline would make
    // that last line empty.
    const QList<QByteArray> lines = process.readAllStandardError().trimmed().split('\n');
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return lines.constLast().toDouble();
}

} // namespace

// Builds the streams, serves them from a second thread, saves the models the child processes will
// use, then takes the timings and the memory figures. Printing waits until all measuring is over
// and the server has stopped.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PW_PROGRAM_FILE);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    const int delayMs = argc > 3 ? std::atoi(argv[3]) : 100;

    // "/small" answers one line; "/large" 5 MB; "/v1/..." (the timing) a few deltas after the delay.
    std::string large;
    const std::string piece(2000, 'x');
    // The limit counts whole events, not just their text: each delta is 2,000 characters plus 77
    // bytes of framing, so the loop stops after 2,525 deltas, at 5,244,425 bytes.
    while (large.size() < 5 * 1024 * 1024) {
        large += delta(piece);
    }
    large += Ending;
    const std::string small = delta("Hello from the loopback service.") + Ending;
    httplib::Server server;
    server.Post(".*", [&](const httplib::Request &request, httplib::Response &response) {
        // The model's base URL puts its prefix at the start of the path, which selects the stream
        // here. The timing path has neither prefix, so it gets the small stream and, in addition,
        // the delay.
        const std::string *stream = request.path.starts_with("/large") ? &large : &small;
        const bool timing = !request.path.starts_with("/large") && !request.path.starts_with("/small");
        // The provider runs after this handler has returned, so it holds copies of the pointer,
        // flag and delay and nothing of the request. The strings it points to live in main until
        // the server thread is joined.
        response.set_chunked_content_provider(
            "text/event-stream", [stream, timing, delayMs](size_t offset, httplib::DataSink &sink) {
                // The library calls again with the number of bytes already sent until done() is
                // called.
                if (offset >= stream->size()) {
                    sink.done();
                    return true;
                }
                if (offset == 0 && timing) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                }
                // At most 64 KiB a call: the small stream leaves in one write, the large one in
                // 81. The cuts fall inside events, so a reader has to join the pieces.
                return sink.write(stream->data() + offset, std::min<size_t>(64 * 1024, stream->size() - offset));
            });
    });
    // Binding before the thread starts makes the port known here; listening blocks, hence the
    // thread of its own.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::yield();
    }
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QTemporaryDir folder;
    {
        // The names become "Local", "Local/large" and "Local/small", which the runs pass to
        // --model. The file has to be saved before the first child process starts with --data on
        // this folder.
        ModelStore store(folder.filePath(QStringLiteral("models.json")));
        for (const char *path : {"", "/large", "/small"}) {
            TModelConfig model{QStringLiteral("Local") + QLatin1StringView(path), baseUrl + QLatin1StringView(path),
                               QStringLiteral("key"), QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 30};
            model.Api = ApiChoice::OpenAIChatCompletions;
            store.AddModel(model);
        }
        store.SaveModels();
    }
    const auto runArguments = [&](const QString &model, const QStringList &more) {
        return QStringList{QStringLiteral("run"), QStringLiteral("--data"), folder.path(), QStringLiteral("--model"),
                           model, QStringLiteral("--stream")} +
               more + QStringList{QStringLiteral("Say hello.")};
    };
    const QStringList streamArguments = runArguments(QStringLiteral("Local"), {});
    // -N turns off curl's output buffering, which could otherwise hold back the first event and
    // make curl look slower than it is.
    const QStringList curlArguments{QStringLiteral("-s"),
                                    QStringLiteral("-N"),
                                    QStringLiteral("-H"),
                                    QStringLiteral("Authorization: Bearer key"),
                                    QStringLiteral("-H"),
                                    QStringLiteral("Content-Type: application/json"),
                                    QStringLiteral("--data-binary"),
                                    QStringLiteral(R"({"model": "tiny", "stream": true})"),
                                    baseUrl + QStringLiteral("/v1/chat/completions")};
    // Warm-up: both results are dropped, so that loading the programs from a cold disk cache does
    // not count.
    firstByte(program, streamArguments);
    firstByte(QStringLiteral("curl"), curlArguments);
    std::vector<double> promptwright;
    std::vector<double> curl;
    // Taking turns spreads any drift in the machine's load over both commands.
    for (int i = 0; i < runs; ++i) {
        promptwright.push_back(firstByte(program, streamArguments));
        curl.push_back(firstByte(QStringLiteral("curl"), curlArguments));
    }

    std::vector<double> toFile;
    std::vector<double> toStdout;
    std::vector<double> baseline;
    const QString output = QLatin1Char('!') + folder.filePath(QStringLiteral("answer.txt"));
    for (int i = 0; i < 5; ++i) {
        // The baseline writes to a file as well, so its difference from the large file run comes
        // from the answer's size and not from the way of output.
        baseline.push_back(peakKilobytes(program, runArguments(QStringLiteral("Local/small"),
                                                               {QStringLiteral("--output"), output})));
        toFile.push_back(peakKilobytes(program, runArguments(QStringLiteral("Local/large"),
                                                             {QStringLiteral("--output"), output})));
        toStdout.push_back(peakKilobytes(program, runArguments(QStringLiteral("Local/large"), {})));
    }
    // Stopping makes the listening call return, so the join can finish; a thread still joinable
    // when destroyed would end the program.
    server.stop();
    serverThread.join();

    std::printf("%d runs each, first event %d ms after the request, ms from process start to the first byte "
                "on standard output\n\n",
                runs, delayMs);
    std::printf("| %-28s | %8s | %8s | %8s | %8s | %8s |\n", "command", "median", "p25", "p75", "min", "max");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", "------------------------------", "---------:", "---------:",
                "---------:", "---------:", "---------:");
    printRow("promptwright run --stream", promptwright);
    printRow("curl -N", curl);
    // printRow sorted only its copies, so the medians below need these sorted too.
    std::sort(promptwright.begin(), promptwright.end());
    std::sort(curl.begin(), curl.end());
    const double p = promptwright[promptwright.size() / 2];
    const double c = curl[curl.size() / 2];
    // With a curl median of 110 ms the goal reads 1.5 * 110 + 5 = 170 ms.
    std::printf("\nmedian ratio %.2f; the goal 1.5 x curl + 5 ms is %.1f ms\n\n", p / c, 1.5 * c + 5);

    const double answerKb = double(large.size()) / 1024.0;
    std::printf("5 MB answer (%.0f KB of events), peak resident set in KB, 5 runs each\n\n", answerKb);
    std::printf("| %-28s | %8s | %8s | %8s |\n", "run", "median", "min", "max");
    std::printf("|%s|%s|%s|%s|\n", "------------------------------", "---------:", "---------:", "---------:");
    // Sorted in place through pointers, because both row and the closing ratios read the middle
    // element as the median.
    for (auto *values : {&baseline, &toFile, &toStdout}) {
        std::sort(values->begin(), values->end());
    }
    const auto row = [](const char *what, const std::vector<double> &values) {
        std::printf("| %-28s | %8.0f | %8.0f | %8.0f |\n", what, values[values.size() / 2], values.front(),
                    values.back());
    };
    row("one-line answer, to a file", baseline);
    row("5 MB answer, to a file", toFile);
    row("5 MB answer, to stdout", toStdout);
    const double base = baseline[baseline.size() / 2];
    // Both sides are in units of 1,024 bytes: a median 5,122 KB above the baseline reads as about
    // 1.00 x the answer, event framing included.
    std::printf("\nabove the one-line run: to a file %.2f x the answer, to stdout %.2f x the answer\n",
                (toFile[toFile.size() / 2] - base) / answerKb, (toStdout[toStdout.size() / 2] - base) / answerKb);
    return 0;
}
