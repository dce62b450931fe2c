// The states and ends of a run, one list for the service's answer, the queue's rows, runs.jsonl, the
// task list and the command line. Each is written as its English word wherever it is stored or handed
// to another program; the Queue tab shows the word translated.
#pragma once

#include <QString>

enum class RunStatus
{
    Waiting,
    Working,  // being sent, or running
    Finished, // the service answered with status 200
    Failed,
    // Done without a request: the prompt's source had not changed since the task's last successful run.
    Skipped,
    Retrying,    // waiting for its next attempt
    Abandoned,   // given up while in progress
    NotRun,      // still waiting when its queue went
    Interrupted, // its process ended without a word
    // Answered, but a gate of the task found nothing new in the answer ("skipIf" matched, or the same
    // answer as the last time): nothing written or delivered. Counts like Skipped.
    SkippedNothingNew,
    SkippedBudget, // not sent: the day's or the month's budget was spent
};

// Skipped or SkippedNothingNew: a finished run that left nothing, never a failure.
inline bool isSkipped(RunStatus status)
{
    return status == RunStatus::Skipped || status == RunStatus::SkippedNothingNew;
}

// The status's word as it is written and stored: "Finished", "Skipped (unchanged)", "Not run".
const QString &runStatusWord(RunStatus status);
