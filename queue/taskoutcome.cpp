#include "queue/taskoutcome.h"

#include "config/taskstore.h"

#include <limits>

QString lastResultText(const RunOutcome &outcome)
{
    if (outcome.status == QueueStatus::Retrying) {
        return QStringLiteral("Retrying (%1 of %2)").arg(outcome.attempt + 1).arg(outcome.attempts);
    }
    if (outcome.status == QueueStatus::Failed) {
        return outcome.error.isEmpty() ? QStringLiteral("Failed") : QStringLiteral("Failed: ") + outcome.error;
    }
    return QueueStatus::Finished;
}

TaskOutcomeChange recordTaskOutcome(TaskStore &tasks, const RunOutcome &outcome, int pauseAfterFailures)
{
    TaskOutcomeChange change;
    if (outcome.origin != QLatin1StringView("task") || outcome.task.isEmpty()) {
        return change;
    }
    const QList<TTaskConfig> &list = tasks.TaskList();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).Name == outcome.task) {
            change.index = i;
            break;
        }
    }
    if (change.index < 0) {
        return change;
    }
    TTaskConfig &task = tasks.task(change.index);
    task.LastResult = lastResultText(outcome);
    if (outcome.status == QueueStatus::Failed) {
        task.FailuresInRow =
            task.FailuresInRow < std::numeric_limits<qint32>::max() ? task.FailuresInRow + 1 : task.FailuresInRow;
        if (pauseAfterFailures > 0 && task.FailuresInRow >= pauseAfterFailures && !task.Paused) {
            task.Paused = true;
            change.paused = true;
        }
    } else if (outcome.status == QueueStatus::Finished) {
        task.FailuresInRow = 0;
    }
    tasks.SaveTasks();
    return change;
}
