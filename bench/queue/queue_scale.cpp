// Scale of the queue and the scheduler: a tasks.json of 10,000 tasks of which 1,000 are due in one
// tick (the scheduler's phase against one save of the same list, and its peak memory), once with
// intervals and once with calendar rules (times of day on weekdays and cron), and a queue of
// 10,000 rows (the cost of adding the 10,000th row and of a tick then, against the 1st).
// Prints medians with the spread of the repetitions; it judges nothing.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "queue/scheduler.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

constexpr int Repetitions = 7;

struct Spread
{
    double median, low, high;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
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

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Every task has a calendar rule: half "at HH:MM" on weekdays, half cron with lists, ranges and steps.
// The 1,000 due ones last ran long ago; the others ran this minute.
TaskStore makeCalendarTasks(const QString &file, const QDateTime &now)
{
    TaskStore store(file);
    const QString recent = FormatLastRun(now);
    for (int i = 0; i < 10000; ++i) {
        TTaskConfig task;
        task.Name = QStringLiteral("Task %1").arg(i);
        task.Model = QStringLiteral("Local");
        task.Prompt = QStringLiteral("Summarise the news of the day in five lines, number %1.").arg(i);
        task.Destination = QStringLiteral("/home/user/out/task-%1-{date}.txt").arg(i);
        task.Minutes = 60;
        task.Schedule = i % 2 == 0 ? QStringLiteral("at %1:%2 mon-sun").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("%1,%2 */2 * * *").arg(i % 30).arg(i % 30 + 30);
        task.Enabled = true;
        task.LastRun = i % 10 == 0 ? QStringLiteral("2001-01-01 00:00") : recent;
        store.AddTask(task);
    }
    return store;
}

TaskStore makeTasks(const QString &file, const QDateTime &now)
{
    TaskStore store(file);
    const QString recent = FormatLastRun(now);
    for (int i = 0; i < 10000; ++i) {
        TTaskConfig task;
        task.Name = QStringLiteral("Task %1").arg(i);
        task.Model = QStringLiteral("Local");
        task.Prompt = QStringLiteral("Summarise the news of the day in five lines, number %1.").arg(i);
        task.Destination = QStringLiteral("/home/user/out/task-%1.txt").arg(i);
        task.Minutes = 60;
        task.LastRun = i % 10 == 0 ? QStringLiteral("2001-01-01 00:00") : recent;
        store.AddTask(task);
    }
    return store;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void schedulerFigures(const QString &folder, const char *what, TaskStore (*make)(const QString &, const QDateTime &))
{
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<double> phase, save, ratio, peak;
    for (int r = 0; r < Repetitions; ++r) {
        TaskStore saved = make(folder + QStringLiteral("/save.json"), now);
        QElapsedTimer timer;
        timer.start();
        saved.SaveTasks();
        const double saveMs = msSince(timer);

        TaskStore store = make(folder + QStringLiteral("/phase.json"), now);
        QueueModel rows;
        RunQueue queue(rows);
        // A fresh memory: the phase reads every rule, as the first tick after a start does.
        SchedulerMemory memory;
        resetPeak();
        const long before = statusKb("VmRSS");
        timer.restart();
        const int queued = runSchedulerPhase(store, queue, now, [] {}, &memory);
        const double phaseMs = msSince(timer);
        peak.push_back(double(statusKb("VmHWM") - before) / 1024.0);
        if (queued != 1000) {
            std::fprintf(stderr, "expected 1000 due tasks, queued %d\n", queued);
        }
        phase.push_back(phaseMs);
        save.push_back(saveMs);
        ratio.push_back(phaseMs / saveMs);
    }
    const Spread p = spread(phase), s = spread(save), q = spread(ratio), m = spread(peak);
    std::printf("%s\n", what);
    std::printf("scheduler phase, 10,000 tasks, 1,000 due: %.1f ms (%.1f-%.1f)\n", p.median, p.low, p.high);
    std::printf("one SaveTasks of the same list:           %.1f ms (%.1f-%.1f)\n", s.median, s.low, s.high);
    std::printf("phase / save:                             %.2f (%.2f-%.2f)\n", q.median, q.low, q.high);
    std::printf("peak memory above the loaded list:        %.1f MB (%.1f-%.1f)\n", m.median, m.low, m.high);
}

void queueFigures(const QString &folder)
{
    ModelStore models(folder + QStringLiteral("/models.json"));
    TModelConfig model;
    model.Name = QStringLiteral("Local");
    models.AddModel(model);

    // Per row: adding it, then the tick that starts it and the tick that sees it running.
    std::vector<double> addFirst, addLast, tickFirst, tickLast;
    for (int r = 0; r < Repetitions; ++r) {
        QueueModel rows;
        RunQueue queue(rows);
        for (int i = 1; i <= 10000; ++i) {
            QElapsedTimer timer;
            timer.start();
            queue.AddQueueEntry(QStringLiteral("Local"), QStringLiteral("prompt"), {}, QStringLiteral("/o/r.txt"));
            const double addUs = double(timer.nsecsElapsed()) / 1e3;
            timer.restart();
            queue.dispatch(
                models, [](int, const QString &) {}, [](int, const TModelConfig &) {});
            const int working = queue.workingRow();
            const double tickUs = double(timer.nsecsElapsed()) / 1e3;
            queue.setOutcome(working, RunStatus::Finished);
            if (i == 1) {
                addFirst.push_back(addUs);
                tickFirst.push_back(tickUs);
            } else if (i == 10000) {
                addLast.push_back(addUs);
                tickLast.push_back(tickUs);
            }
        }
    }
    const Spread a1 = spread(addFirst), a2 = spread(addLast), t1 = spread(tickFirst), t2 = spread(tickLast);
    std::printf("add row 1:      %.2f us (%.2f-%.2f)   add row 10,000:  %.2f us (%.2f-%.2f)\n", a1.median, a1.low,
                a1.high, a2.median, a2.low, a2.high);
    std::printf("tick at row 1:  %.2f us (%.2f-%.2f)   tick at row 10,000: %.2f us (%.2f-%.2f)\n", t1.median, t1.low,
                t1.high, t2.median, t2.low, t2.high);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    schedulerFigures(folder.path(), "intervals:", makeTasks);
    schedulerFigures(folder.path(), "calendar rules:", makeCalendarTasks);
    queueFigures(folder.path());
    return 0;
}
