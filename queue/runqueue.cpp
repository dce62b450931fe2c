#include "queue/runqueue.h"

#include "config/modelstore.h"

RunQueue::RunQueue(QueueModel &rows) : m_rows(rows) {}

int RunQueue::AddQueueEntry(const QString &model, const QString &prompt, const QString &input, const QString &output)
{
    ++QueueCounter;
    QueueEntry entry;
    entry.Status = QueueStatus::Waiting;
    entry.ImageName = QueueImage::Hourglass;
    entry.ID = QString::number(QueueCounter);
    entry.Model = model;
    entry.Prompt = prompt;
    entry.InputImageAudio = input;
    entry.OutputFile = output;
    return m_rows.appendEntry(entry);
}

int RunQueue::findRow(const QString &id) const
{
    const QList<QueueEntry> &entries = m_rows.entries();
    for (qsizetype row = 0; row < entries.size(); ++row) {
        if (entries[row].ID == id) {
            return int(row);
        }
    }
    return -1;
}

int RunQueue::workingRow() const
{
    const QList<QueueEntry> &entries = m_rows.entries();
    for (qsizetype row = 0; row < entries.size(); ++row) {
        if (entries[row].Status == QueueStatus::Working) {
            return int(row);
        }
    }
    return -1;
}

bool RunQueue::dispatch(const ModelStore &models, const std::function<void(const QString &)> &modelNotFound,
                        const std::function<void(int, const TModelConfig &)> &start)
{
    // The row count is read anew at every step: a dialog shown for a missing model lets the list change.
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        if (m_rows.entry(row).Status != QueueStatus::Waiting) {
            continue;
        }
        const QString name = m_rows.entry(row).Model;
        const int index = models.FindModelIndex(name);
        if (index < 0) {
            setStatus(row, QueueStatus::Failed, QueueImage::Exclamation);
            modelNotFound(name);
            continue;
        }
        setStatus(row, QueueStatus::Working, QueueImage::Gear);
        start(row, models.ModelList().at(index));
        return true;
    }
    return false;
}

void RunQueue::setOutcome(int row, const QString &status)
{
    setStatus(row, status, status == QueueStatus::Failed ? QueueImage::Exclamation : QueueImage::Check);
}

void RunQueue::failWorkingRows()
{
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        if (m_rows.entry(row).Status == QueueStatus::Working) {
            setStatus(row, QueueStatus::Failed, QueueImage::Exclamation);
        }
    }
}

void RunQueue::setStatus(int row, const QString &status, const QString &image)
{
    QueueEntry entry = m_rows.entry(row);
    entry.Status = status;
    entry.ImageName = image;
    m_rows.setEntry(row, entry);
}
