// The words a run's status is written as: on a queue row, in runs.jsonl, in serve's lines and in
// the task list. They stay English wherever they are stored; the window shows them translated.
#pragma once

#include "base/translation.h"

#include <QString>

// The status words stay English in the rows and wherever they are written; the Queue tab shows them
// translated.
namespace QueueStatus {
inline const QString Waiting = QString::fromUtf8(TrNoop("Waiting"));
inline const QString Working = QString::fromUtf8(TrNoop("Working"));
inline const QString Finished = QString::fromUtf8(TrNoop("Finished"));
inline const QString Failed = QString::fromUtf8(TrNoop("Failed"));
// Done without a request: the prompt's source had not changed since the task's last successful run.
inline const QString Skipped = QString::fromUtf8(TrNoop("Skipped (unchanged)"));
inline const QString Retrying = QString::fromUtf8(TrNoop("Retrying")); // waiting for its next attempt
} // namespace QueueStatus
