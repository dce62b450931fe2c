// A 200 MB input file sent through SendPrompt to a loopback sink, side by side with the curl program
// sending the same request body to the same sink: wall time and peak memory above the baseline,
// each as a ratio (memory to the input size, time to curl's).
//
// Every measured send runs in a fresh child process so that its peak resident size is its own.
// Usage: sendprompt_large_input_bench [input size in MB, default 200] [runs, default 3]
#include "ai/requestbody.h"
#include "ai/sendprompt.h"
#include "base/error.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run does not distort the result.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The colon is added to the name so that only the whole field name matches at the start of a line.
// For "VmHWM:   5120 kB" atol skips the blanks, stops at the unit and gives 5120. A field that is
// not found gives -1.
long statusField(const char *name) // kB, from /proc/self/status
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

// Reads each request whole, throws the body away and answers a small Responses-style JSON.
class SinkServer final
{
public:
    // The port is left at zero, so the kernel picks a free one and getsockname reads it back for
    // url(). The socket already listens when the thread starts, so a client may connect as soon as
    // the constructor returns.
    SinkServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(m_socket, 4);
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: shutdown makes the blocked accept fail, which ends serve(), and only then
    // can the join return. The descriptor is closed last, when the thread no longer uses it.
    ~SinkServer()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // Holds the size for the latest request whose head arrived whole. It is stored before the
    // answer goes out, so a caller that waits for its client to finish with the answer reads that
    // client's size.
    long long lastBodySize() const { return m_lastBodySize; }

private:
    // Handles one connection at a time and one request per connection, until accept fails.
    void serve()
    {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            std::string head;
            long long bodyRead = 0;
            ssize_t got = 0;
            // A single recv may bring the head together with the first part of the body, so
            // everything is collected until the blank line shows up. A peer that closes early ends
            // the loop, and the connection is dropped below without an answer.
            while (head.find("\r\n\r\n") == std::string::npos &&
                   (got = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0) {
                head.append(buffer.data(), size_t(got));
            }
            const size_t headEnd = head.find("\r\n\r\n");
            if (headEnd == std::string::npos) {
                ::close(connection);
                continue;
            }
            // What came after the blank line already belongs to the body: with 1000 bytes read and
            // the head ending at 200, 1000 - 200 - 4 = 796 body bytes are counted before the next
            // recv.
            bodyRead = (long long)(head.size() - headEnd - 4);
            // Header names are case-insensitive, so the searches below run on a lower-case copy.
            std::string lower = head.substr(0, headEnd);
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            const size_t at = lower.find("content-length:");
            // 15 is the length of "content-length:", and atoll skips the blank after it. Without
            // the header the length is 0 and no more of the body is read.
            const long long length = at == std::string::npos ? 0 : std::atoll(lower.c_str() + at + 15);
            // A client that sent this header holds its body back until it gets the interim reply
            // or gives up waiting, which would add idle time to the measurement.
            if (lower.find("expect: 100-continue") != std::string::npos) {
                const char proceed[] = "HTTP/1.1 100 Continue\r\n\r\n";
                ::send(connection, proceed, sizeof proceed - 1, MSG_NOSIGNAL);
            }
            // The same buffer is overwritten each time; only the count is kept, so the sink's
            // memory does not grow with the body.
            while (bodyRead < length && (got = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0) {
                bodyRead += got;
            }
            m_lastBodySize = bodyRead;
            const std::string body =
                R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "ok"}]}],)"
                R"( "usage": {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2}})";
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
            ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<long long> m_lastBodySize{0};
};

struct ChildRun
{
    double wallSeconds = 0; // as seen by the parent, process start to exit
    long maxRssKb = 0;      // the child's peak resident size
    std::string output;
    int exitCode = -1;
};

// Runs a program with its standard output caught in a pipe and its standard error left on the
// terminal. The pipe is read to its end before the wait, because a child that fills the pipe would
// otherwise block while the parent waits for it. That end comes only once the parent has closed
// its own write end.
ChildRun runChild(const std::vector<std::string> &arguments)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    // Taken before the fork, so the wall time includes starting the process and loading the
    // program.
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // The pointers refer to the strings in arguments, which stay alive until execvp replaces
        // the process; the list must end with a null pointer.
        std::vector<char *> argv;
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        // Reached only when execvp failed. _Exit skips the exit handlers and the flushing of stdio
        // buffers copied from the parent; the caller sees exit code 127.
        std::_Exit(127);
    }
    ::close(pipeFds[1]);
    ChildRun run;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, size_t(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.wallSeconds = secondsSince(start);
    // wait4 reports the usage of this one child, and Linux gives the value in kB.
    run.maxRssKb = usage.ru_maxrss;
    // A child ended by a signal has no exit code and is reported as -1, so callers that test for 0
    // count it as failed.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Child side: one SendPrompt, timed, with the peak resident size counted from just before the call.
int sendOnce(const char *url, const char *inputPath)
{
    try {
        const long baselineKb = statusField("VmRSS");
        const Clock::time_point start = Clock::now();
        const TOpenAIResponse result = SendPrompt({.apiUrl = QString::fromUtf8(url),
                                                   .apiKey = QStringLiteral("sk-bench"),
                                                   .model = QStringLiteral("gpt-4.1"),
                                                   .tokenLimit = QStringLiteral("100"),
                                                   .temperature = QStringLiteral("0.1"),
                                                   .prompt = QStringLiteral("Describe the picture."),
                                                   .input = QString::fromUtf8(inputPath),
                                                   .connectionTimeout = 10,
                                                   .responseTimeout = 60});
        const double seconds = secondsSince(start);
        const long peakKb = statusField("VmHWM");
        // The parent reads the two leading numbers of this line with sscanf, so their order and
        // the blank between them must stay.
        std::printf("%.3f %ld %s\n", seconds, peakKb - baselineKb, qPrintable(runStatusWord(result.FStatus)));
        return result.FStatus == RunStatus::Finished ? 0 : 1;
    } catch (const AppError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
}

// Writes the signature and then 1 MiB blocks, the last one cut to fit. For 200 MB that is 8 bytes,
// 199 full blocks and one of 1,048,568 bytes, 209,715,200 in all. The fixed start value makes the
// content the same on every run.
void writeInputFile(const QString &path, long long bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    // A PNG's signature first: an input is sent only as what its first bytes say it is.
    const char signature[] = "\x89PNG\r\n\x1a\n";
    file.write(signature, 8);
    std::vector<unsigned long long> block(1 << 17);
    // Must not be zero: the shifts and exclusive-ors below would then yield nothing but zeros.
    unsigned long long state = 0x9E3779B97F4A7C15ULL;
    for (long long written = 8; written < bytes;) {
        for (unsigned long long &word : block) { // xorshift: incompressible, like a photograph
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const long long size = std::min<long long>(bytes - written, (long long)(block.size() * sizeof block[0]));
        file.write(reinterpret_cast<const char *>(block.data()), size);
        written += size;
    }
}

// Works on its own copy, so the caller's order is kept. It needs at least one value; for an even
// count it takes the upper of the two middle ones, such as the third of four.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The program starts itself again in this mode for each measured send, so the check comes
    // before any file or server is set up.
    if (argc == 4 && std::strcmp(argv[1], "--send") == 0) {
        return sendOnce(argv[2], argv[3]);
    }
    const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const long long inputBytes = megabytes * 1024 * 1024;

    QTemporaryDir folder;
    const QString inputPath = folder.filePath(QStringLiteral("input.bin"));
    const QString bodyPath = folder.filePath(QStringLiteral("body.json"));
    const QString smallBodyPath = folder.filePath(QStringLiteral("small.json"));
    writeInputFile(inputPath, inputBytes);
    long long bodyBytes = 0;
    {
        // These values must match the ones in sendOnce, since the size of this body is compared
        // with what the sink received from SendPrompt. The enclosing block frees the large body
        // and closes both files, which flushes them before curl reads them.
        const QByteArray body = composeRequestBody({.model = QStringLiteral("gpt-4.1"),
                                                    .tokenLimit = QStringLiteral("100"),
                                                    .temperature = QStringLiteral("0.1"),
                                                    .prompt = QStringLiteral("Describe the picture."),
                                                    .input = inputPath,
                                                    .api = ApiChoice::OpenAIResponses});
        bodyBytes = body.size();
        QFile out(bodyPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size()) {
            std::fprintf(stderr, "cannot write the body file\n");
            return 1;
        }
        QFile small(smallBodyPath);
        if (!small.open(QIODevice::WriteOnly) || small.write(R"({"model": "m"})") < 0) {
            return 1;
        }
    }

    SinkServer sink;
    const std::string endpoint = sink.url() + "/v1/responses";
    // The empty "Expect:" stops curl from adding that header and waiting for an interim reply.
    // "--data-binary" must stay last, because curlWith appends its value next.
    const std::vector<std::string> curlCommon = {"curl",         "-s",
                                                 "-o",           "/dev/null",
                                                 "-H",           "Content-Type: application/json",
                                                 "-H",           "Authorization: Bearer sk-bench",
                                                 "-H",           "Expect:",
                                                 "--data-binary"};
    auto curlWith = [&](const QString &file) {
        std::vector<std::string> arguments = curlCommon;
        arguments.push_back("@" + file.toStdString());
        arguments.push_back(endpoint);
        return runChild(arguments);
    };
    // A request with a tiny body shows what curl needs for itself; its peak is subtracted from
    // that of the large sends.
    const ChildRun curlBaseline = curlWith(smallBodyPath);
    if (curlBaseline.exitCode != 0) {
        std::fprintf(stderr, "the curl program did not run (exit %d)\n", curlBaseline.exitCode);
        return 1;
    }

    std::printf("input %lld bytes, request body %lld bytes, %d runs each\n", inputBytes, bodyBytes, runs);
    std::printf("%-12s %10s %12s %14s %12s\n", "run", "wall s", "call s", "peak+ MB", "peak/input");
    std::vector<double> ourTimes, curlTimes, ourRatios, curlRatios;
    for (int i = 0; i < runs; ++i) {
        const ChildRun ours = runChild({argv[0], "--send", sink.url(), inputPath.toStdString()});
        double callSeconds = 0;
        long aboveKb = 0;
        if (ours.exitCode != 0 || std::sscanf(ours.output.c_str(), "%lf %ld", &callSeconds, &aboveKb) != 2) {
            std::fprintf(stderr, "SendPrompt run failed: %s\n", ours.output.c_str());
            return 1;
        }
        // A send counts only if the sink got exactly as many bytes as the composed body has.
        if (sink.lastBodySize() != bodyBytes) {
            std::fprintf(stderr, "the sink received %lld bytes\n", sink.lastBodySize());
            return 1;
        }
        // Converts kB to bytes first: 204,800 kB above the baseline for a 200 MB input gives 1.00.
        const double ourRatio = double(aboveKb) * 1024 / double(inputBytes);
        std::printf("%-12s %10.3f %12.3f %14.1f %12.2f\n", "SendPrompt", ours.wallSeconds, callSeconds,
                    aboveKb / 1024.0, ourRatio);

        const ChildRun theirs = curlWith(bodyPath);
        if (theirs.exitCode != 0 || sink.lastBodySize() != bodyBytes) {
            std::fprintf(stderr, "curl run failed (exit %d)\n", theirs.exitCode);
            return 1;
        }
        const double curlRatio = double(theirs.maxRssKb - curlBaseline.maxRssKb) * 1024 / double(inputBytes);
        std::printf("%-12s %10.3f %12s %14.1f %12.2f\n", "curl", theirs.wallSeconds, "-",
                    (theirs.maxRssKb - curlBaseline.maxRssKb) / 1024.0, curlRatio);
        // The medians use the wall time of the whole process for both programs, so each side
        // includes its own start and exit; the call time is only printed.
        ourTimes.push_back(ours.wallSeconds);
        curlTimes.push_back(theirs.wallSeconds);
        ourRatios.push_back(ourRatio);
        curlRatios.push_back(curlRatio);
    }
    std::printf("median wall time: SendPrompt %.3f s, curl %.3f s, ratio %.2f\n", median(ourTimes), median(curlTimes),
                median(ourTimes) / median(curlTimes));
    std::printf("median peak memory above baseline / input size: SendPrompt %.2f, curl %.2f\n", median(ourRatios),
                median(curlRatios));
    return 0;
}
