// The queue's rows that were still waiting when a window closed: kept in waiting.json in the data
// folder, so that the next start can offer to queue them again.
#pragma once

#include "queue/queueentry.h"

#include <QList>
#include <QString>

inline constexpr char WaitingRowsFile[] = "waiting.json";

// Adds the waiting rows of entries (Waiting, or Retrying between attempts) to what waiting.json holds
// (another window's rows not offered yet stay), under the data folder's lock. Nothing to keep leaves
// the file as it is. Throws AppError when the file cannot be written.
void keepWaitingRows(const QString &dataFolder, const QList<QueueEntry> &entries);

// The rows waiting.json holds, in their order; the file is removed, so that only one start offers
// them. Unreadable elements are passed over; an unreadable file gives nothing and is kept aside as
// waiting.json.unreadable.
QList<QueueEntry> takeWaitingRows(const QString &dataFolder);
