/*
 * Puts a run's outcome into words and records it on the task that the run belongs to.
 * recordTaskOutcome finds the task by name, changes it through ModifyTask and then saves; the
 * returned change tells the caller which place in the list was touched and whether this outcome
 * brought the pause.
 */
#include "queue/taskoutcome.h"

#include "base/translation.h"
#include "config/taskstore.h"

#include <limits>

QString lastResultText(const RunOutcome &outcome)
{
    // Tested before the plain retry, which has the same status but no fallback model to name.
    if (outcome.status == RunStatus::Retrying && !outcome.fallbackTo.isEmpty()) {
        return QString::fromUtf8(TrNoop("Trying %1")).arg(outcome.fallbackTo);
    }
    if (outcome.status == RunStatus::Retrying) {
        // The text names the attempt to come: attempt 1 of 3 gives "Retrying (2 of 3)".
        return QString::fromUtf8(TrNoop("Retrying (%1 of %2)")).arg(outcome.attempt + 1).arg(outcome.attempts);
    }
    if (outcome.status == RunStatus::Failed) {
        return outcome.error.isEmpty() ? runStatusWord(RunStatus::Failed)
                                       : QString::fromUtf8(TrNoop("Failed: %1")).arg(outcome.error);
    }
    if (outcome.status == RunStatus::SkippedBudget) {
        return runStatusWord(RunStatus::SkippedBudget) + QStringLiteral(": ") + outcome.error;
    }
    // A run whose source had not changed says so: no answer was asked for.
    return runStatusWord(isSkipped(outcome.status) ? outcome.status : RunStatus::Finished);
}

TaskOutcomeChange recordTaskOutcome(TaskStore &tasks, const RunOutcome &outcome, int pauseAfterFailures)
{
    TaskOutcomeChange change;
    // Runs of any other origin leave index at -1, and nothing is saved.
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
    // The change is kept and replayed on tasks.json at every save until one succeeds, long after this
    // call has returned: it holds copies of what it needs and reports nothing back through it.
    const bool wasPaused = list.at(change.index).Paused;
    // The function counts up from the value in the task it is given instead of storing a total
    // worked out here, so a replay builds on the count found in the file.
    tasks.ModifyTask(change.index, [result = lastResultText(outcome), status = outcome.status,
                                    pauseAfterFailures](TTaskConfig &task) {
        task.LastResult = result;
        if (status == RunStatus::Failed) {
            // The count stops at the largest qint32, since going past it would overflow.
            task.FailuresInRow = task.FailuresInRow < std::numeric_limits<qint32>::max() ? task.FailuresInRow + 1
                                                                                          : task.FailuresInRow;
            // With a limit of 3, the third failure in a row pauses the task; >= also catches a
            // count already above a limit that was lowered since.
            if (pauseAfterFailures > 0 && task.FailuresInRow >= pauseAfterFailures) {
                task.Paused = true;
            }
        } else if (status == RunStatus::Finished || isSkipped(status)) {
            // A Retrying outcome reaches neither branch: it changes the text but not the count.
            // Paused is left as it is here.
            task.FailuresInRow = 0;
        }
    });
    // Read back from the store because the function reports nothing, and before SaveTasks, which
    // can throw. A task that was already paused gives false.
    change.paused = !wasPaused && tasks.TaskList().at(change.index).Paused;
    tasks.SaveTasks();
    return change;
}
