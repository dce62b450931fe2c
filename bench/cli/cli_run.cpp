// Whole-process cost of "promptwright run" against curl: a loopback server answers after a fixed
// delay; promptwright run sends a prompt and writes the answer to a file, then curl sends the very
// bytes promptwright sent (recorded by the server) with the same headers and writes the body to a
// file. A third program, qt_curl_request, sends the same bytes with libcurl from a bare Qt Core
// program: the least any Qt Core program pays for the request. All three are timed from process start
// to exit, alternating, after one warm-up each: wall time, and processor time (user + system) of each
// process. (Peak memory is not taken here: a child started
// from this process counts the bench's own pages until it runs the program; see docs/benchmarks.md.)
// Usage: cli_run [program file] [runs] [delay ms] [answer size in MB, 0 for a short answer]
#include "config/modelstore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <httplib.h>
#include <mutex>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

const char *const Answer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hello from the loopback service.\nSecond line."}]}],
  "usage": {"input_tokens": 12, "output_tokens": 9, "total_tokens": 21}})";

void printRow(const char *what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) { return values[size_t(q * double(values.size() - 1) + 0.5)]; };
    std::printf("| %-22s | %8.1f | %8.1f | %8.1f | %8.1f | %8.1f |\n", what, at(0.5), at(0.25), at(0.75),
                values.front(), values.back());
}

struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs the program with its output streams on /dev/null and takes its own resource use from wait4.
Cost timed(const QString &program, const QStringList &arguments)
{
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString &argument : arguments) {
        storage.push_back(argument.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "%s cannot be started\n", qPrintable(program));
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return {ms, cpu};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PW_PROGRAM_FILE);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    const int delayMs = argc > 3 ? std::atoi(argv[3]) : 50;
    const int answerMiB = argc > 4 ? std::atoi(argv[4]) : 0;
    // A large answer: lines of Markdown-free text, escaped as a service escapes them.
    std::string answer = Answer;
    if (answerMiB > 0) {
        std::string text;
        const std::string line = "The quick brown fox jumps over the lazy dog, again and again.\\n";
        while (text.size() < size_t(answerMiB) * 1024 * 1024) {
            text += line;
        }
        answer = R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": ")" + text +
                 R"("}]}], "usage": {"input_tokens": 12, "output_tokens": 9, "total_tokens": 21}})";
    }

    std::mutex mutex;
    std::string lastBody;
    httplib::Server server;
    server.Post(".*", [&](const httplib::Request &request, httplib::Response &response) {
        {
            const std::lock_guard lock(mutex);
            lastBody = request.body;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        response.set_content(answer, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::yield();
    }
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QTemporaryDir folder;
    {
        ModelStore store(folder.filePath(QStringLiteral("models.json")));
        store.AddModel({QStringLiteral("Local"), baseUrl, QStringLiteral("key"), QStringLiteral("tiny"),
                        QStringLiteral("0.5"), 100, 5, 30});
        store.SaveModels();
    }
    const QStringList runArguments{QStringLiteral("run"),
                                   QStringLiteral("--data"),
                                   folder.path(),
                                   QStringLiteral("--model"),
                                   QStringLiteral("Local"),
                                   QStringLiteral("--output"),
                                   QLatin1Char('!') + folder.filePath(QStringLiteral("answer.txt")),
                                   QStringLiteral("Say hello.")};
    timed(program, runArguments); // warm-up, and the request curl will repeat
    QFile body(folder.filePath(QStringLiteral("body.json")));
    body.open(QIODevice::WriteOnly);
    body.write(QByteArray::fromStdString(lastBody));
    body.close();
    const QStringList curlArguments{QStringLiteral("-s"),
                                    QStringLiteral("-o"),
                                    folder.filePath(QStringLiteral("curl.txt")),
                                    QStringLiteral("-H"),
                                    QStringLiteral("Authorization: Bearer key"),
                                    QStringLiteral("-H"),
                                    QStringLiteral("Content-Type: application/json"),
                                    QStringLiteral("--data-binary"),
                                    QLatin1Char('@') + body.fileName(),
                                    baseUrl + QStringLiteral("/v1/responses")};
    timed(QStringLiteral("curl"), curlArguments);
    const QString floorProgram = QStringLiteral(PW_FLOOR_FILE);
    const QStringList floorArguments{baseUrl + QStringLiteral("/v1/responses"), body.fileName(),
                                     folder.filePath(QStringLiteral("floor.txt"))};
    timed(floorProgram, floorArguments);

    std::vector<double> promptwright;
    std::vector<double> curl;
    std::vector<double> floor;
    std::vector<double> promptwrightCpu;
    std::vector<double> curlCpu;
    std::vector<double> floorCpu;

    for (int i = 0; i < runs; ++i) {
        const Cost ours = timed(program, runArguments);
        const Cost theirs = timed(QStringLiteral("curl"), curlArguments);
        const Cost bare = timed(floorProgram, floorArguments);
        promptwright.push_back(ours.wallMs);
        promptwrightCpu.push_back(ours.cpuMs);
        curl.push_back(theirs.wallMs);
        curlCpu.push_back(theirs.cpuMs);
        floor.push_back(bare.wallMs);
        floorCpu.push_back(bare.cpuMs);
    }
    server.stop();
    serverThread.join();

    std::printf("%d runs each, server delay %d ms, wall time of the whole process in ms\n\n", runs, delayMs);
    std::printf("| %-22s | %8s | %8s | %8s | %8s | %8s |\n", "command", "median", "p25", "p75", "min", "max");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", "------------------------",
                "---------:", "---------:", "---------:", "---------:", "---------:");
    printRow("promptwright run", promptwright);
    printRow("curl", curl);
    printRow("Qt Core + libcurl", floor);
    std::sort(promptwright.begin(), promptwright.end());
    std::sort(curl.begin(), curl.end());
    const double p = promptwright[promptwright.size() / 2] - delayMs;
    const double c = curl[curl.size() / 2] - delayMs;
    std::printf("\nbeyond the delay: promptwright %.1f ms, curl %.1f ms, ratio %.2f\n", p, c, p / c);
    std::printf("whole process: ratio %.2f\n\n", promptwright[promptwright.size() / 2] / curl[curl.size() / 2]);

    std::printf("processor time (user + system) of the whole process in ms\n\n");
    std::printf("| %-22s | %8s | %8s | %8s | %8s | %8s |\n", "command", "median", "p25", "p75", "min", "max");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", "------------------------",
                "---------:", "---------:", "---------:", "---------:", "---------:");
    printRow("promptwright run", promptwrightCpu);
    printRow("curl", curlCpu);
    printRow("Qt Core + libcurl", floorCpu);
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("\nprocessor time ratio to curl: promptwright run %.2f, Qt Core + libcurl %.2f\n\n",
                median(promptwrightCpu) / median(curlCpu), median(floorCpu) / median(curlCpu));

    return 0;
}
