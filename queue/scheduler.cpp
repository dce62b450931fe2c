#include "queue/scheduler.h"

#include "config/error.h"
#include "config/taskstore.h"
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

QList<int> dueTasks(const QList<TTaskConfig> &tasks, const QDateTime &now)
{
    QList<int> due;
    const qint64 nowSeconds = WallSeconds(now);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        if (belowOneMinute(tasks[i])) {
            continue;
        }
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
