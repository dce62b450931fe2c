// What tasks.json costs serve per run at scale: for lists of 100 and 10,000 tasks, the two saves of
// one run of a task as serve makes them (the scheduler stamps the due task and saves; the run's
// outcome is recorded and saved) and the look at the file's size and time that tells serve whether
// someone else changed it. The two sizes take turns, round after round, so that a change in the
// machine's load falls on both alike. Prints processor time per run (medians over the rounds with
// their spread, and the ratio of the two sizes in each round) and the peak resident memory during
// the runs above the loaded list, as a multiple of the file's size. For a heap profiler,
// "--write FILE N" writes a list of N tasks and "--runs FILE RUNS" loads it and makes RUNS runs.
// It judges nothing.
#include "config/taskstore.h"
#include "queue/queuerunner.h"
#include "queue/taskoutcome.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

constexpr int Rounds = 7;
constexpr int RunsPerRound = 40;

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

// A list of count tasks written by the program and loaded again, as serve finds it at its start.
void writeTasks(const QString &file, int count)
{
    TaskStore store(file);
    const QString recent = FormatLastRun(QDateTime::currentDateTime());
    for (int i = 0; i < count; ++i) {
        TTaskConfig task;
        task.Name = QStringLiteral("Task %1").arg(i);
        task.Model = QStringLiteral("Local");
        task.Prompt =
            QStringLiteral("Summarise the news of the day in five lines, number %1.\r\nKeep it short.").arg(i);
        task.Destination = QStringLiteral("/home/user/out/task-%1-{date}.txt").arg(i);
        task.Minutes = 60;
        task.LastRun = recent;
        task.LastResult = QStringLiteral("Finished");
        store.AddTask(task);
    }
    store.SaveTasks();
}

struct Serve
{
    explicit Serve(const QString &file) : store(file) { store.LoadTasks(); }

    // One run of the task at index, as serve goes through it.
    void run(int index)
    {
        store.StampTask(index, FormatLastRun(QDateTime::currentDateTime()));
        store.SaveTasks();
        RunOutcome outcome;
        outcome.origin = QStringLiteral("task");
        outcome.task = store.TaskList().at(index).Name;
        outcome.status = (index % 3 == 0) ? RunStatus::Failed : RunStatus::Finished;
        outcome.error = QStringLiteral("Connection refused");
        recordTaskOutcome(store, outcome, 0);
        const QFileInfo info(store.TasksFile());
        stamp = info.size() + info.lastModified().toMSecsSinceEpoch();
        next = (index + 7919) % int(store.TaskList().size());
    }

    TaskStore store;
    qint64 stamp = 0;
    int next = 0;
};

struct Spread
{
    double median, low, high;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (argc == 4 && std::string(argv[1]) == "--write") {
        writeTasks(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--runs") {
        Serve serve(QString::fromLocal8Bit(argv[2]));
        for (int r = 0; r < std::atoi(argv[3]); ++r) {
            serve.run(serve.next);
        }
        return 0;
    }

    const int sizes[2] = {100, 10000};
    std::vector<Serve *> serves;
    for (const int size : sizes) {
        const QString file = folder.filePath(QStringLiteral("tasks-%1.json").arg(size));
        writeTasks(file, size);
        serves.push_back(new Serve(file));
        serves.back()->run(0); // warm-up
    }
    std::vector<double> perRun[2], ratio;
    for (int round = 0; round < Rounds; ++round) {
        double ms[2];
        for (int s = 0; s < 2; ++s) {
            const double start = cpuMs();
            for (int r = 0; r < RunsPerRound; ++r) {
                serves[s]->run(serves[s]->next);
            }
            ms[s] = (cpuMs() - start) / RunsPerRound;
            perRun[s].push_back(ms[s]);
        }
        ratio.push_back(ms[1] / ms[0]);
    }
    for (int s = 0; s < 2; ++s) {
        const Spread p = spread(perRun[s]);
        std::printf("%5d tasks: %.3f ms of processor time per run (%.3f-%.3f)\n", sizes[s], p.median, p.low, p.high);
    }
    const Spread q = spread(ratio);
    std::printf("10,000 / 100 tasks: %.2f (%.2f-%.2f)\n", q.median, q.low, q.high);

    // Memory: the peak during runs above the list as loaded and run once.
    for (int s = 0; s < 2; ++s) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS");
        for (int r = 0; r < 20; ++r) {
            serves[s]->run(serves[s]->next);
        }
        const double peakMb = double(statusKb("VmHWM") - before) / 1024.0;
        const double fileMb = double(QFileInfo(serves[s]->store.TasksFile()).size()) / 1048576.0;
        std::printf("%5d tasks: file %.2f MB, peak during runs above the loaded list %.2f MB (%.2f x the file)\n",
                    sizes[s], fileMb, peakMb, peakMb / fileMb);
    }
    for (Serve *serve : serves) {
        delete serve;
    }
    return 0;
}
