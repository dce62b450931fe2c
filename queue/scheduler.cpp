#include "queue/scheduler.h"

#include "config/error.h"
#include "config/taskstore.h"
#include "queue/runqueue.h"

#include <optional>

QList<int> dueTasks(const QList<TTaskConfig> &tasks, const QDateTime &now)
{
    QList<int> due;
    const qint64 nowSeconds = WallSeconds(now);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const std::optional<qint64> lastRun = LastRunWallSeconds(tasks[i].LastRun);
        if (lastRun && !tasks[i].Paused && nowSeconds >= *lastRun + qint64(tasks[i].Minutes) * 60) {
            due.append(int(i));
        }
    }
    return due;
}

int runSchedulerPhase(TaskStore &tasks, RunQueue &queue, const QDateTime &now,
                      const std::function<void()> &refreshTaskList)
{
    const QList<int> due = dueTasks(tasks.TaskList(), now);
    if (due.isEmpty()) {
        return 0;
    }
    // One save for all of them writes the same file as a save per task would.
    const QString stamp = FormatLastRun(now);
    for (const int index : due) {
        tasks.task(index).LastRun = stamp;
    }
    std::optional<AppError> saveError;
    try {
        tasks.SaveTasks();
    } catch (const AppError &error) {
        saveError = error;
    }
    refreshTaskList();
    for (const int index : due) {
        const TTaskConfig &task = tasks.TaskList().at(index);
        queue.AddQueueEntry(task.Model, task.Prompt, task.Vision, task.Destination, QStringLiteral("task"), task.Name);
    }
    if (saveError) {
        throw *saveError;
    }
    return int(due.size());
}
