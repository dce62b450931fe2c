// Whole-process cost of "promptwright run" against curl: a loopback server answers after a fixed
// delay; promptwright run sends a prompt and writes the answer to a file, then curl sends the very
// bytes promptwright sent (recorded by the server) with the same headers and writes the body to a
// file. Both are timed from process start to exit, alternating, after one warm-up each.
// Usage: cli_run [program file] [runs] [delay ms]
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

double timed(const QString &program, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(60000);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PW_PROGRAM_FILE);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    const int delayMs = argc > 3 ? std::atoi(argv[3]) : 50;

    std::mutex mutex;
    std::string lastBody;
    httplib::Server server;
    server.Post(".*", [&](const httplib::Request &request, httplib::Response &response) {
        {
            const std::lock_guard lock(mutex);
            lastBody = request.body;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        response.set_content(Answer, "application/json");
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

    std::vector<double> promptwright;
    std::vector<double> curl;
    for (int i = 0; i < runs; ++i) {
        promptwright.push_back(timed(program, runArguments));
        curl.push_back(timed(QStringLiteral("curl"), curlArguments));
    }
    server.stop();
    serverThread.join();

    std::printf("%d runs each, server delay %d ms, wall time of the whole process in ms\n\n", runs, delayMs);
    std::printf("| %-22s | %8s | %8s | %8s | %8s | %8s |\n", "command", "median", "p25", "p75", "min", "max");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", "------------------------",
                "---------:", "---------:", "---------:", "---------:", "---------:");
    printRow("promptwright run", promptwright);
    printRow("curl", curl);
    std::sort(promptwright.begin(), promptwright.end());
    std::sort(curl.begin(), curl.end());
    const double p = promptwright[promptwright.size() / 2] - delayMs;
    const double c = curl[curl.size() / 2] - delayMs;
    std::printf("\nbeyond the delay: promptwright %.1f ms, curl %.1f ms, ratio %.2f\n", p, c, p / c);
    return 0;
}
