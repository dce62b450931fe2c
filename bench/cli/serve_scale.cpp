// Whole-process cost of a run of "promptwright serve" at 100 and at 10,000 tasks: a loopback server
// answers every request at once; a data folder holds one model and a tasks.json of N tasks, of which
// DUE last ran long ago and the others this minute, and "serve --once" runs the due ones and exits.
// The same with no task due gives what the start costs (loading the files); a run costs the
// difference divided by DUE. The two sizes take turns, round after round, so that a change in load
// falls on both; processor time (user + system) of the serve process. Prints the per-run cost of each
// size per round and the ratio. It judges nothing.
// Usage: serve_scale [program file] [rounds] [due tasks]
#include "config/modelstore.h"
#include "config/taskstore.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <httplib.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

const char *const Answer =
    R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "Hello from the loopback service."}]}],
  "usage": {"input_tokens": 12, "output_tokens": 9, "total_tokens": 21}})";

double cpuMsOf(const QString &program, const QStringList &arguments)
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
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "%s cannot be started\n", qPrintable(program));
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// tasks.json of count tasks, the first `due` of them due now.
void writeTasks(const QString &folder, int count, int due)
{
    QFile::remove(folder + QStringLiteral("/tasks.json"));
    TaskStore store(folder + QStringLiteral("/tasks.json"));
    const QString recent = FormatLastRun(QDateTime::currentDateTime());
    for (int i = 0; i < count; ++i) {
        TTaskConfig task;
        task.Name = QStringLiteral("Task %1").arg(i);
        task.Model = QStringLiteral("Local");
        task.Prompt = QStringLiteral("Summarise the news of the day in five lines, number %1.").arg(i);
        task.Destination = QStringLiteral("!%1/out/task-%2.txt").arg(folder).arg(i);
        task.Minutes = 60;
        task.LastRun = i < due ? QStringLiteral("2001-01-01 00:00") : recent;
        task.LastResult = QStringLiteral("Finished");
        store.AddTask(task);
    }
    store.SaveTasks();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PW_PROGRAM_FILE);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int due = argc > 3 ? std::atoi(argv[3]) : 20;

    httplib::Server server;
    server.Post(".*", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(Answer, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::yield();
    }

    const int sizes[2] = {100, 10000};
    QTemporaryDir folders[2];
    for (int s = 0; s < 2; ++s) {
        QDir(folders[s].path()).mkpath(QStringLiteral("out"));
        ModelStore models(folders[s].filePath(QStringLiteral("models.json")));
        models.AddModel({QStringLiteral("Local"), QStringLiteral("http://127.0.0.1:%1").arg(port),
                         QStringLiteral("key"), QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5, 30});
        models.SaveModels();
    }
    const auto serveOnce = [&](int s, int dueNow) {
        writeTasks(folders[s].path(), sizes[s], dueNow);
        return cpuMsOf(
            program, {QStringLiteral("serve"), QStringLiteral("--once"), QStringLiteral("--data"), folders[s].path()});
    };
    serveOnce(0, due); // warm-up
    serveOnce(1, due);
    std::vector<double> perRun[2], ratio;
    for (int round = 0; round < rounds; ++round) {
        double ms[2];
        for (int s = 0; s < 2; ++s) {
            const double idle = serveOnce(s, 0);
            const double busy = serveOnce(s, due);
            ms[s] = (busy - idle) / due;
            perRun[s].push_back(ms[s]);
        }
        ratio.push_back(ms[1] / ms[0]);
        std::printf("round %d: %.2f ms per run at 100 tasks, %.2f ms at 10,000, ratio %.2f\n", round + 1, ms[0], ms[1],
                    ms[1] / ms[0]);
    }
    std::printf("medians: %.2f ms at 100 tasks, %.2f ms at 10,000, ratio %.2f\n", median(perRun[0]), median(perRun[1]),
                median(ratio));
    server.stop();
    serverThread.join();
    return 0;
}
