/*
 * Turns a failed row into a waiting one for its next fallback model. The row is overwritten, so a
 * caller that needs the old values copies them first.
 */
#include "queue/fallback.h"

#include "queue/queueentry.h"
#include "queue/runqueue.h"

QString moveToFallback(RunQueue &queue, int row, const QString &reason)
{
    QueueEntry entry = queue.rows().entry(row);
    const QString failed = entry.Model;
    // The list must not be empty, as takeFirst has no empty case.
    entry.Model = entry.Fallback.takeFirst();
    const QString note = QStringLiteral("fallback for %1: %2").arg(failed, reason);
    entry.Note = entry.Note.isEmpty() ? note : entry.Note + QStringLiteral("; ") + note;
    entry.Status = RunStatus::Waiting;
    entry.ImageName = QueueImage::Hourglass;
    entry.StatusText.clear();
    entry.Attempt = 1;
    entry.Attempts = 1;
    entry.RetryAtMs = 0;
    entry.Elapsed.clear();
    entry.Reason = reason;
    entry.OutputWritten = false;
    queue.rows().setEntry(row, entry);
    return entry.Model;
}
