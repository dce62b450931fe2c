// The run queue's dispatcher: rows are added as "Waiting", started one at a time in list order with
// the model looked up by name at start, and marked with their outcome. The rows themselves are the
// queue's only state.
#pragma once

#include "queue/queuemodel.h"

#include <functional>
#include <QtGlobal>

class ModelStore;
struct TModelConfig;
struct TTaskConfig;

class RunQueue final
{
public:
    explicit RunQueue(QueueModel &rows);

    QueueModel &rows() { return m_rows; }

    // Appends a "Waiting" row whose ID is the next value of the counter; nothing is trimmed or checked.
    // Returns the new row's position.
    int AddQueueEntry(const QString &model, const QString &prompt, const QString &input, const QString &output,
                      const QString &origin = QStringLiteral("window"), const QString &taskName = {});

    // Appends a "Waiting" row for a run of the task as it stands: its prompt, inputs, output, system
    // instructions, schema, fallback models and answer rules. Every way a task's run is queued (the
    // schedule, Run Task, the web view, Run Again) goes through here, so none leaves a field behind.
    int AddTaskEntry(const TTaskConfig &task, const QString &note = {});

    // The first row with this ID (exact text), or -1.
    int findRow(const QString &id) const;
    // The first "Working" row, or -1.
    int workingRow();

    // Walks the rows from the first: a "Waiting" row, or a "Retrying" row whose wait is over, whose model is missing
    // becomes "Failed" and modelNotFound hears its position and name (then the walk goes on); the first one whose model
    // exists becomes "Working" and start gets its position and a copy of the model. True when a row was started.
    // A row that passedOver takes (true: it has ended without a run) is left as it made it, and the walk goes on.
    bool dispatch(const ModelStore &models, const std::function<void(int row, const QString &model)> &modelNotFound,
                  const std::function<void(int row, const TModelConfig &model)> &start,
                  const std::function<bool(int row)> &passedOver = {});

    void setOutcome(int row, RunStatus status);
    // The row waits waitMs for attempt Attempt + 1 as "Retrying"; the rows below it may run meanwhile.
    void scheduleRetry(int row, qint64 waitMs, const QString &reason);
    // Brings the "Retrying in N s" countdown of the waiting rows up to date.
    void refreshRetryTexts();
    // The number of "Failed" rows.
    int failedCount() const;

    // Test seam: the steady clock, in milliseconds, that retry waits are measured on.
    std::function<qint64()> steadyMs;
    // Every "Working" row becomes "Failed"; used when a run ended with an error.
    void failWorkingRows();

    qint32 QueueCounter = 0; // never reset: IDs are not reused

private:
    void setStatus(int row, RunStatus status, const QString &image);
    // The position of the first row with an ID of at least id; IDs grow along the list.
    int lowerBound(qint64 id) const;
    // The first row that is neither finished nor failed, or the row count. Rows above it never change
    // again, so each tick looks at the rows from there on: a long queue costs no more per tick.
    int firstActiveRow();

    QueueModel &m_rows;
    qint64 m_firstActiveId = 0;
};
