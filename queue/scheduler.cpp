#include "queue/scheduler.h"

#include "config/error.h"
#include "config/taskstore.h"
#include "queue/runqueue.h"

#include <optional>

QList<DueTask> findDueTasks(const QList<TTaskConfig> &tasks, const QDateTime &now, SchedulerMemory &memory)
{
    QList<DueTask> due;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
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
    const QList<DueTask> due = findDueTasks(tasks.TaskList(), now, memory ? *memory : callMemory);
    if (due.isEmpty()) {
        return 0;
    }
    // One save for all of them writes the same file as a save per task would.
    const QString stamp = FormatLastRun(now);
    for (const DueTask &task : due) {
        tasks.task(task.index).LastRun = stamp;
    }
    std::optional<AppError> saveError;
    try {
        tasks.SaveTasks();
    } catch (const AppError &error) {
        saveError = error;
    }
    refreshTaskList();
    for (const DueTask &dueTask : due) {
        const TTaskConfig &task = tasks.TaskList().at(dueTask.index);
        const int row =
            queue.AddQueueEntry(task.Model, task.Prompt, task.Vision, task.Destination, QStringLiteral("task"), task.Name);
        QueueEntry entry = queue.rows().entry(row);
        entry.OnlyWhenChanged = task.OnlyWhenChanged;
        entry.Note = lateNote(dueTask.lateSeconds);
        queue.rows().setEntry(row, entry);
    }
    if (saveError) {
        throw *saveError;
    }
    return int(due.size());
}
