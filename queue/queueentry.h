// One row of the run queue, as the dispatcher reads it and the Queue tab shows it.
#pragma once

#include <QString>

namespace QueueStatus {
inline const QString Waiting = QStringLiteral("Waiting");
inline const QString Working = QStringLiteral("Working");
inline const QString Finished = QStringLiteral("Finished");
inline const QString Failed = QStringLiteral("Failed");
inline const QString Retrying = QStringLiteral("Retrying"); // waiting for its next attempt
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
    QString Note;     // what the run did differently from what was asked, empty for nothing

    // Attempts of the run: the one running or due next (from 1), and the most there may be.
    int Attempt = 1;
    int Attempts = 1;
    qint64 RetryAtMs = 0;       // a "Retrying" row's next attempt is due at this steady-clock reading
    QString StatusText{};       // what the status column shows instead of Status, when set
    QString Reason{};           // why the last attempt failed
    bool OutputWritten = false; // the output file holds this run's answer (or the service's error)

    bool operator==(const QueueEntry &) const = default;
};
