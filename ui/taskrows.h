// The rows of the Scheduled Tasks list: each task's name, schedule, next run, last run and last result,
// as one table model over the task list.
#pragma once

#include <functional>
#include <memory>
#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

class TaskStore;
struct SchedulerMemory;
struct TTaskConfig;

// The rows hold the task list as it stood at the last reload, whatever the store holds meanwhile: what
// the list shows is what the user chose from, so a selected row still names the task it showed until
// the list is reloaded. Only the last results and the next runs follow the store between reloads, when
// asked to.
class TaskRows final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn,
        ScheduleColumn,
        NextRunColumn,
        LastExecutedColumn,
        LastResultColumn,
        ColumnCount
    };

    explicit TaskRows(const TaskStore &store, QObject *parent = nullptr);
    ~TaskRows() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // What the Schedule and Next Run columns are reckoned with: the scheduler's memory (tasks that never
    // ran count from when it first saw them) and the clock. Until it is given, a memory of the rows' own.
    void setScheduleContext(SchedulerMemory *memory, std::function<QDateTime()> clock);

    // Shows the store's task list as it is now.
    void reload();
    // The task shown at row, as it was when the rows were last reloaded; row must be in range.
    const TTaskConfig &shownTask(int row) const;

    // Takes the row's last result (and its pause) from the store as it is now.
    void refreshLastResult(int row);
    // Reckons the Next Run column again, as time passes.
    void refreshNextRuns();

private:
    struct Row;
    // The row with its texts, reckoned when it is first asked for: a list of thousands of tasks shows
    // a screenful of them, so loading it reckons no schedule it does not show.
    const Row &shownRow(int row) const;
    void reckon(Row &row) const;
    SchedulerMemory &memory() const;
    void markStale(Row &row) const;

    const TaskStore &m_store;
    mutable QList<Row> m_rows;
    mutable SchedulerMemory *m_memory = nullptr;
    mutable std::unique_ptr<SchedulerMemory> m_ownMemory;
    std::function<QDateTime()> m_clock;
};
