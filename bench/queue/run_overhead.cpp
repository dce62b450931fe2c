// The cost of one run beyond the service's own time: the real window (offscreen) runs N prompts
// against a loopback server that answers after a fixed delay, timed from the tick that starts a row
// to the answer written in its output file; then curl sends the same request N times and writes the
// body to a file, timed from start to exit. Both medians minus the delay are printed side by side.
// The one-second tick between rows is the design and is not counted: the bench calls the tick itself.
// Usage: run_overhead <program file> [runs] [delay ms]   (the program file carries the version block)
#include "app/appwindow.h"
#include "config/modelstore.h"
#include "queue/runqueue.h"
#include "ui/hometab.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <thread>
#include <vector>

namespace {

// The window's widget of that object name (the window keeps its widgets to itself).
template <typename T> T *child(const QObject *parent, const char *name)
{
    return parent->findChild<T *>(QLatin1StringView(name));
}

const char *const Answer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hello from the loopback service.\nSecond line."}]}]})";

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printRow(const char *what, std::vector<double> values, int delayMs)
{
    std::sort(values.begin(), values.end());
    std::printf("%-34s median %7.2f ms   min %7.2f   max %7.2f   (beyond the %d ms delay)\n", what,
                median(values) - delayMs, values.front() - delayMs, values.back() - delayMs, delayMs);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: run_overhead <program file> [runs] [delay ms]\n", stderr);
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 30;
    const int delayMs = argc > 3 ? std::atoi(argv[3]) : 50;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    httplib::Server server;
    server.Post(".*", [delayMs](const httplib::Request &, httplib::Response &response) {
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
        TModelConfig model{QStringLiteral("Local"),
                           baseUrl,
                           QStringLiteral("key"),
                           QStringLiteral("tiny"),
                           QStringLiteral("0.5"),
                           100,
                           5,
                           30};
        store.AddModel(model);
        store.SaveModels();
    }
    std::vector<double> window;
    {
        AppWindow appWindow(QString::fromLocal8Bit(argv[1]), folder.path());
        TAppForm &form = *appWindow;
        child<QTimer>(&form, "Timer1")->stop();
        child<QPlainTextEdit>(&form, "Memo1")->setPlainText(QStringLiteral("Say hello."));
        for (int i = 0; i <= runs; ++i) {
            const QString output = folder.filePath(QStringLiteral("out/r%1.txt").arg(i));
            child<QLineEdit>(&form, "EditDest")->setText(QLatin1Char('!') + output);
            child<QPushButton>(&form, "ButtonAddToQ")->click();
            QElapsedTimer timer;
            timer.start();
            form.Timer1Timer();
            while (form.runner() != nullptr) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (!QFile::exists(output)) {
                std::fprintf(stderr, "run %d wrote no file\n", i);
                return 1;
            }
            if (i > 0) { // the first run warms the caches
                window.push_back(ms);
            }
        }
    }

    QFile body(folder.filePath(QStringLiteral("body.json")));
    body.open(QIODevice::WriteOnly);
    body.write(R"({"model":"tiny","input":"Say hello.","max_output_tokens":100})");
    body.close();
    std::vector<double> curl;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess::execute(QStringLiteral("curl"),
                          {QStringLiteral("-s"), QStringLiteral("-o"), folder.filePath(QStringLiteral("curl.txt")),
                           QStringLiteral("-H"), QStringLiteral("Authorization: Bearer key"), QStringLiteral("-H"),
                           QStringLiteral("Content-Type: application/json"), QStringLiteral("--data-binary"),
                           QLatin1Char('@') + body.fileName(), baseUrl + QStringLiteral("/v1/responses")});
        if (i > 0) {
            curl.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    server.stop();
    serverThread.join();

    std::printf("%d runs each\n", runs);
    printRow("Promptwright, tick to file written", window, delayMs);
    printRow("curl, start to exit", curl, delayMs);
    return 0;
}
