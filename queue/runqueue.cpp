/*
 * Moves queue rows from Waiting through Working to an outcome, or to Retrying and back. Rows are
 * appended with growing IDs, and that order carries the rest: lowerBound searches by it, and
 * firstActiveRow uses it to remember where the unfinished rows begin. dispatch, workingRow and the
 * retry countdown all walk from there. Each change copies the entry, edits it and writes it back
 * with setEntry.
 */
#include "queue/runqueue.h"

#include "config/modelstore.h"
#include "config/taskstore.h"
#include "jobs/runrecord.h"
#include "jobs/retry.h"

#include <algorithm>
#include <chrono>

// A steady clock keeps retry waits right when the system time is changed. Its values mean
// something only relative to each other within this process.
RunQueue::RunQueue(QueueModel &rows)
    : steadyMs([] {
          using namespace std::chrono;
          return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
      }),
      m_rows(rows)
{
}

int RunQueue::AddQueueEntry(const QString &model, const QString &prompt, const QString &input, const QString &output,
                            const QString &origin, const QString &taskName)
{
    // Counted up before use, so the first ID is "1" and the initial m_firstActiveId of 0 lies
    // below every row.
    ++QueueCounter;
    QueueEntry entry;
    entry.Status = RunStatus::Waiting;
    entry.ImageName = QueueImage::Hourglass;
    entry.ID = QString::number(QueueCounter);
    entry.Model = model;
    entry.Prompt = prompt;
    entry.InputImageAudio = input;
    entry.OutputFile = output;
    entry.Origin = origin;
    entry.TaskName = taskName;
    return m_rows.appendEntry(entry);
}

namespace {

bool isDone(const QueueEntry &entry)
{
    // firstActiveRow moves past rows in these states for good. A status that can still lead to a
    // run must stay out, or dispatch would no longer reach the row.
    return entry.Status == RunStatus::Finished || entry.Status == RunStatus::Failed ||
           isSkipped(entry.Status) || entry.Status == RunStatus::SkippedBudget;
}

} // namespace

int RunQueue::lowerBound(qint64 id) const
{
    const QList<QueueEntry> &entries = m_rows.entries();
    // A binary search, valid only while IDs ascend. They are compared as numbers, since as text
    // "10" sorts before "9". With IDs 3, 5 and 9, looking for 5 gives 1, 6 gives 2 and 10 gives 3,
    // the row count.
    const auto found = std::partition_point(entries.cbegin(), entries.cend(),
                                            [id](const QueueEntry &entry) { return entry.ID.toLongLong() < id; });
    return int(found - entries.cbegin());
}

int RunQueue::AddTaskEntry(const TTaskConfig &task, const QString &note)
{
    const int row = AddQueueEntry(task.Model, task.Prompt, task.Vision, task.Destination, RunOrigin::Task, task.Name);
    // Read back so that the ID and Waiting state set by AddQueueEntry survive when the task's
    // remaining fields are written.
    QueueEntry entry = m_rows.entry(row);
    entry.OnlyWhenChanged = task.OnlyWhenChanged;
    entry.Fallback = task.Fallback;
    entry.System = task.System;
    entry.Schema = task.Schema;
    entry.MoreInputs = task.MoreInputs;
    entry.Rules = task.Rules;
    entry.Note = note;
    m_rows.setEntry(row, entry);
    return row;
}

int RunQueue::findRow(const QString &id) const
{
    bool ok = false;
    const qint64 number = id.toLongLong(&ok);
    if (!ok) {
        return -1;
    }
    const int row = lowerBound(number);
    // lowerBound lands on the next higher ID when the wanted one is gone, hence the comparison. It
    // is by text, so "07" does not find row "7".
    return row < m_rows.rowCount() && m_rows.entry(row).ID == id ? row : -1;
}

int RunQueue::firstActiveRow()
{
    // An ID is remembered and not a position, because removing rows shifts positions. If the
    // remembered row itself is gone, the search lands on the one after it.
    int row = lowerBound(m_firstActiveId);
    while (row < m_rows.rowCount() && isDone(m_rows.entry(row))) {
        ++row;
    }
    // With every row done the mark stays where it was, and the next call walks on from there to
    // any row added since.
    if (row < m_rows.rowCount()) {
        m_firstActiveId = m_rows.entry(row).ID.toLongLong();
    }
    return row;
}

int RunQueue::workingRow()
{
    // Rows start in list order, so only rows waiting for another attempt can be above the running one.
    for (int row = firstActiveRow(); row < m_rows.rowCount(); ++row) {
        const RunStatus status = m_rows.entry(row).Status;
        if (status == RunStatus::Working) {
            return row;
        }
        // A Waiting row ends the search: Retrying, Finished, Working gives 2, but Waiting in first
        // place gives -1.
        if (status != RunStatus::Retrying && !isDone(m_rows.entry(row))) {
            return -1;
        }
    }
    return -1;
}

bool RunQueue::dispatch(const ModelStore &models, const std::function<void(int, const QString &)> &modelNotFound,
                        const std::function<void(int, const TModelConfig &)> &start,
                        const std::function<bool(int)> &passedOver)
{
    // The row count is read anew at every step: a dialog shown for a missing model lets the list change.
    const qint64 now = steadyMs();
    for (int row = firstActiveRow(); row < m_rows.rowCount(); ++row) {
        const QueueEntry &entry = m_rows.entry(row);
        // A wait ends exactly at its time: with RetryAtMs 5000 the row is not due at 4999 and is
        // due at 5000.
        const bool due =
            entry.Status == RunStatus::Waiting || (entry.Status == RunStatus::Retrying && entry.RetryAtMs <= now);
        // A Working row is stepped over too and does not stop the walk, so whether another run may
        // start now is for the caller to decide.
        if (!due) {
            continue;
        }
        // A copy, because setStatus replaces the entry and the name is still needed for
        // modelNotFound.
        const QString name = m_rows.entry(row).Model;
        const int index = models.FindModelIndex(name);
        if (index < 0) {
            setStatus(row, RunStatus::Failed, QueueImage::Exclamation);
            modelNotFound(row, name);
            continue;
        }
        // Asked before the row becomes Working, so a row passed over never shows as running. The
        // callback must give it a final status, or it is due again at the next dispatch.
        if (passedOver && passedOver(row)) {
            continue;
        }
        setStatus(row, RunStatus::Working, QueueImage::Gear);
        start(row, models.ModelList().at(index));
        return true;
    }
    return false;
}

void RunQueue::setOutcome(int row, RunStatus status)
{
    // Every status but Failed gets the check mark, a skipped run included.
    setStatus(row, status, status == RunStatus::Failed ? QueueImage::Exclamation : QueueImage::Check);
}

void RunQueue::failWorkingRows()
{
    for (int row = firstActiveRow(); row < m_rows.rowCount(); ++row) {
        if (m_rows.entry(row).Status == RunStatus::Working) {
            setStatus(row, RunStatus::Failed, QueueImage::Exclamation);
        }
    }
}

void RunQueue::setStatus(int row, RunStatus status, const QString &image)
{
    QueueEntry entry = m_rows.entry(row);
    entry.Status = status;
    entry.ImageName = image;
    // Drops the countdown text that scheduleRetry left, which would otherwise outlast the wait.
    entry.StatusText.clear();
    m_rows.setEntry(row, entry);
}

void RunQueue::scheduleRetry(int row, qint64 waitMs, const QString &reason)
{
    QueueEntry entry = m_rows.entry(row);
    entry.Status = RunStatus::Retrying;
    entry.ImageName = QueueImage::Hourglass;
    entry.Reason = reason;
    // Attempt now names the attempt to come, and Attempts is raised if it falls behind: 1 of 1
    // becomes 2 of 2. A negative wait counts as 0, so the row is due at once.
    entry.Attempt += 1;
    entry.Attempts = std::max(entry.Attempts, entry.Attempt);
    entry.RetryAtMs = steadyMs() + std::max<qint64>(waitMs, 0);
    entry.StatusText = retryingText(waitMs, entry.Attempt, entry.Attempts);
    m_rows.setEntry(row, entry);
}

void RunQueue::refreshRetryTexts()
{
    const qint64 now = steadyMs();
    for (int row = firstActiveRow(); row < m_rows.rowCount(); ++row) {
        const QueueEntry &entry = m_rows.entry(row);
        if (entry.Status != RunStatus::Retrying) {
            continue;
        }
        const QString text = retryingText(entry.RetryAtMs - now, entry.Attempt, entry.Attempts);
        // Rows are written only when their text differs, so a tick that changes nothing visible
        // causes no row update.
        if (text != entry.StatusText) {
            QueueEntry changed = entry;
            changed.StatusText = text;
            m_rows.setEntry(row, changed);
        }
    }
}

int RunQueue::failedCount() const
{
    // Counts from the top of the list, since failed rows lie mostly above firstActiveRow.
    return int(std::count_if(m_rows.entries().cbegin(), m_rows.entries().cend(),
                             [](const QueueEntry &entry) { return entry.Status == RunStatus::Failed; }));
}
