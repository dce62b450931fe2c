// The run queue's rows as a table model: the rows are the queue's only state, the list shows them.
#pragma once

#include "queue/queueentry.h"

#include <QAbstractTableModel>
#include <QList>

class QueueModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        StatusColumn,
        IdColumn,
        ElapsedColumn,
        ModelColumn,
        PromptColumn,
        LengthColumn,
        InputColumn,
        OutputColumn,
        ColumnCount
    };
    // The row's picture name (QString) in the status column; views turn it into a picture.
    static constexpr int ImageNameRole = Qt::UserRole + 1;

    explicit QueueModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QList<QueueEntry> &entries() const { return m_entries; }
    const QueueEntry &entry(int row) const { return m_entries.at(row); }
    // Returns the new row's position.
    int appendEntry(const QueueEntry &entry);
    void setEntry(int row, const QueueEntry &entry);
    void removeEntry(int row);

    // The column's text; used by the list and by the dispatcher alike.
    static QString field(const QueueEntry &entry, int column);
    // A failed row's tooltip, in the interface's language: how many attempts, why, and the file
    // written (or that none was).
    static QString failureSummary(const QueueEntry &entry);
    // The English caption of a column, as the header shows it translated.
    static const char *columnCaption(int column);
    // The statuses a row shows in the window, whose words the status column is made wide enough for.
    static constexpr RunStatus ShownStatuses[] = {RunStatus::Waiting, RunStatus::Working, RunStatus::Finished,
                                                  RunStatus::Failed, RunStatus::Retrying};

private:
    QList<QueueEntry> m_entries;
};
