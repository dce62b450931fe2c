// One row of the run queue, as the dispatcher reads it and the Queue tab shows it.
#pragma once

#include <QString>

namespace QueueStatus {
inline const QString Waiting = QStringLiteral("Waiting");
inline const QString Working = QStringLiteral("Working");
inline const QString Finished = QStringLiteral("Finished");
inline const QString Failed = QStringLiteral("Failed");
// Done without a request: the prompt's source had not changed since the task's last successful run.
inline const QString Skipped = QStringLiteral("Skipped (unchanged)");
} // namespace QueueStatus

// The status pictures; the row's picture always goes with its status.
namespace QueueImage {
inline const QString Hourglass = QStringLiteral("hourglass");     // waiting
inline const QString Gear = QStringLiteral("gear");               // working
inline const QString Check = QStringLiteral("check-icon");        // finished
inline const QString Exclamation = QStringLiteral("exclamation"); // failed
} // namespace QueueImage

struct QueueEntry
{
    QString Status;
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
    // What the run did differently from what was asked, empty for nothing; the scheduler starts it with
    // "late by 12 min" for a run queued late.
    QString Note = {};
    bool OnlyWhenChanged = false; // a task's run with a source marker: skipped when the source is unchanged

    bool operator==(const QueueEntry &) const = default;
};
