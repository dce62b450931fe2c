// What a scheduled task's runs leave on the task: its last result, its failures in a row, and the
// pause that too many of them bring.
#pragma once

#include "queue/queuerunner.h"

class TaskStore;

// "Finished", "Skipped (unchanged)", "Failed: <reason>" or "Retrying (2 of 3)".
QString lastResultText(const RunOutcome &outcome);

struct TaskOutcomeChange
{
    int index = -1;      // the task's position, -1 when no task has the run's name
    bool paused = false; // this outcome paused it
};

// Records the outcome of a task's run on the first task of that name and saves tasks.json (throws
// AppError when it cannot). A failure for the last time counts one more in a row and pauses the task
// once pauseAfterFailures (0: never) is reached; a finished run counts from zero again.
TaskOutcomeChange recordTaskOutcome(TaskStore &tasks, const RunOutcome &outcome, int pauseAfterFailures);
