// One row of the run queue, as the dispatcher reads it and the Queue tab shows it.
#pragma once

#include "ai/runstatus.h"
#include "jobs/runrequest.h"

#include <QString>
#include <QStringList>

// The status pictures; the row's picture always goes with its status.
namespace QueueImage {
inline const QString Hourglass = QStringLiteral("hourglass");     // waiting
inline const QString Gear = QStringLiteral("gear");               // working
inline const QString Check = QStringLiteral("check-icon");        // finished
inline const QString Exclamation = QStringLiteral("exclamation"); // failed
} // namespace QueueImage

struct QueueEntry
{
    RunStatus Status = RunStatus::Waiting;
    QString ImageName;
    QString ID;      // the queue counter's value in decimal
    QString Elapsed; // empty until the row runs
    QString Model;   // a model's Name
    QString Prompt;  // as queued, source marker included
    QString Length;  // empty until the runner has resolved the prompt
    QString InputImageAudio;
    QString OutputFile; // with its leading "!" when it has one

    // Not shown as columns: where the run came from, and its token counts once it finished.
    QString Origin;   // "window" or "task"
    QString TaskName; // the task's name for a task's run
    QString Tokens;   // "Input tokens: 3, output tokens: 2", empty until known
    QString System;   // system instructions sent with the prompt; empty for none
    QString Schema;   // the JSON Schema the answer must follow, inline or "@file"; empty for none
    QStringList MoreInputs; // the inputs sent after InputImageAudio, in order
    // What the run did differently from what was asked, or where its error answer went; the scheduler
    // starts it with "late by 12 min" for a run queued late.
    QString Note = {};
    QString Received;             // characters of a streamed answer received so far, shown with the length
    bool OnlyWhenChanged = false; // a task's run with a source marker: skipped when the source is unchanged
    // The models still to try, in order, when this one fails for a reason of its service.
    QStringList Fallback{};
    AnswerRules Rules = {};       // delivery targets and the gates of "nothing new"
    bool IgnoreBudget = false; // sent even when a budget is spent ("run --ignore-budget")

    // Attempts of the run: the one running or due next (from 1), and the most there may be.
    int Attempt = 1;
    int Attempts = 1;
    qint64 RetryAtMs = 0;       // a "Retrying" row's next attempt is due at this steady-clock reading
    QString StatusText{};       // what the status column shows instead of Status, when set
    QString Reason{};           // why the last attempt failed
    bool OutputWritten = false; // the output file holds this run's answer (or the service's error)
    QString Journal{};          // a "Retrying" row's entry among the runs in progress, for its next attempt

    bool operator==(const QueueEntry &) const = default;
};

// What the runner is asked to do for a row, with the model it goes to.
RunRequest runRequestFor(const QueueEntry &row, const TModelConfig &model);
