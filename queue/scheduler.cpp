#include "queue/scheduler.h"

#include "base/error.h"
#include "config/taskstore.h"
#include "queue/missedruns.h"
#include "queue/runqueue.h"

#include <optional>
#include <QSet>

namespace {

// A task whose interval is below a minute (written by hand, or by another program) would run at every
// tick: it is never due, and said so once per task and interval.
bool belowOneMinute(const TTaskConfig &task)
{
    if (task.Minutes >= 1) {
        return false;
    }
    static QSet<QString> warned;
    const QString key = task.Name + QLatin1Char('\n') + QString::number(task.Minutes);
    if (!warned.contains(key)) {
        warned.insert(key);
        qWarning("The task \"%s\" runs every %d minutes; it needs at least 1 minute and is not scheduled",
                 qUtf8Printable(task.Name), task.Minutes);
    }
    return true;
}

} // namespace

QList<DueTask> findDueTasks(const QList<TTaskConfig> &tasks, const QDateTime &now, SchedulerMemory &memory)
{
    QList<DueTask> due;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        // A calendar rule does not use the interval.
        if (tasks[i].Schedule.isEmpty() && belowOneMinute(tasks[i])) {
            continue;
        }
        if (tasks[i].Paused) {
            continue; // failed too often in a row; Run Task resumes it
        }
        const DueCheck check = checkDue(tasks[i], now, memory, true);
        if (check.due) {
            due.append({int(i), check.lateSeconds});
        }
    }
    return due;
}

QList<int> dueTasks(const QList<TTaskConfig> &tasks, const QDateTime &now)
{
    SchedulerMemory memory;
    QList<int> indexes;
    for (const DueTask &task : findDueTasks(tasks, now, memory)) {
        indexes.append(task.index);
    }
    return indexes;
}

QString lateNote(qint64 lateSeconds)
{
    return lateSeconds < 60 ? QString() : QStringLiteral("late by %1 min").arg(lateSeconds / 60);
}

int runSchedulerPhase(TaskStore &tasks, RunQueue &queue, const QDateTime &now,
                      const std::function<void()> &refreshTaskList, SchedulerMemory *memory)
{
    SchedulerMemory callMemory;
    SchedulerMemory &remembered = memory ? *memory : callMemory;
    noteSchedulerLook(remembered, now);
    QList<DueTask> due = findDueTasks(tasks.TaskList(), now, remembered);
    // A task that skips the times it missed waits for its next one.
    const qsizetype dueCount = due.size();
    due.removeIf([&](const DueTask &task) {
        const TTaskConfig &config = tasks.TaskList().at(task.index);
        if (!skipsThisMissedTime(config, task.lateSeconds, now, remembered)) {
            return false;
        }
        tasks.StampTask(task.index, skippedStamp(config, now));
        return true;
    });
    if (due.isEmpty()) {
        if (due.size() != dueCount) {
            tasks.SaveTasks();
            refreshTaskList();
        }
        return 0;
    }
    // One save for all of them writes the same file as a save per task would.
    const QString stamp = FormatLastRun(now);
    // The runs are queued as the tasks stand now; the save may bring other processes' changes in.
    QList<std::pair<TTaskConfig, qint64>> runs;
    for (const DueTask &task : due) {
        runs.append({tasks.TaskList().at(task.index), task.lateSeconds});
        tasks.StampTask(task.index, stamp);
    }
    std::optional<AppError> saveError;
    try {
        tasks.SaveTasks();
    } catch (const AppError &error) {
        saveError = error;
    }
    refreshTaskList();
    for (const auto &[task, lateSeconds] : std::as_const(runs)) {
        queue.AddTaskEntry(task, lateNote(lateSeconds));
    }
    if (saveError) {
        throw *saveError;
    }
    return int(due.size());
}
