#include "ui/taskrows.h"

#include "ai/runstatus.h"
#include "base/translation.h"
#include "config/taskstore.h"
#include "queue/staletasks.h"
#include "queue/taskschedule.h"
#include "ui/icons.h"

#include <QIcon>

namespace {

// The picture beside a task's name: how its last run went, or that it is paused. The last result is the
// status's word, followed by its reason or attempt ("Failed: <reason>", "Retrying (2 of 3)").
QString pictureFor(const TTaskConfig &task)
{
    const auto endedAs = [&task](RunStatus status) { return task.LastResult.startsWith(runStatusWord(status)); };
    if (task.Paused || endedAs(RunStatus::Failed)) {
        return QStringLiteral("exclamation");
    }
    if (endedAs(RunStatus::Retrying)) {
        return QStringLiteral("hourglass");
    }
    if (endedAs(RunStatus::Finished) || endedAs(RunStatus::Skipped) || endedAs(RunStatus::SkippedNothingNew)) {
        return QStringLiteral("check-icon");
    }
    return {};
}

// The schedule's words in the interface's language: "every 30 min", why a rule cannot be used, and the
// day names of an "at" rule ("09:00 Mon–Fri"); a cron rule shows as it was typed.
QString shownSchedule(const TTaskConfig &task, const QString &text)
{
    QString message = TranslateMessage(text);
    if (message != text || !task.Schedule.trimmed().startsWith(QLatin1StringView("at "), Qt::CaseInsensitive)) {
        return message;
    }
    QString shown;
    qsizetype word = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool letter = i < text.size() && text.at(i).isLetter();
        if (letter && word < 0) {
            word = i;
        } else if (!letter && word >= 0) {
            shown += Translate(text.mid(word, i - word));
            word = -1;
        }
        if (!letter && i < text.size()) {
            shown += text.at(i);
        }
    }
    return shown;
}

// The Next Run column's text ("now", "after Run Task", a time) in the interface's language.
QString shownNextRun(const TTaskConfig &task, const QDateTime &now, SchedulerMemory &memory)
{
    return TranslateMessage(nextRunText(task, now, memory));
}

// The "Last result" text: stored in English (other programs read tasks.json), shown in the
// interface's language, with a paused task's pause first.
QString lastResultText(const TTaskConfig &task)
{
    QString text = TranslateMessage(task.LastResult);
    if (task.Paused) {
        text = Tr("Paused after %1 failures in a row; Run Task resumes it").arg(task.FailuresInRow) +
               (text.isEmpty() ? QString() : QStringLiteral(". ") + text);
    }
    return text;
}

} // namespace

// A task as shown, with the texts reckoned for it when it was first shown or last refreshed.
struct TaskRows::Row
{
    TTaskConfig task;
    bool reckoned = false;
    QString schedule = {};
    QString scheduleHint = {}; // the rule as written, or the schedule's text for an interval
    QString nextRun = {};
    QString lastResult = {};
    QString picture = {};
};

TaskRows::TaskRows(const TaskStore &store, QObject *parent)
    : QAbstractTableModel(parent), m_store(store), m_clock([] { return QDateTime::currentDateTime(); })
{
}

TaskRows::~TaskRows() = default;

int TaskRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TaskRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TaskRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const Row &row = shownRow(index.row());
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        const QString *texts[ColumnCount] = {&row.task.Name, &row.schedule, &row.nextRun, &row.task.LastRun,
                                             &row.lastResult};
        return column < ColumnCount ? *texts[column] : QVariant();
    }
    if (role == Qt::ToolTipRole) {
        // The name and the last result whole, however narrow their columns; the schedule as written.
        if (column == ScheduleColumn) {
            return row.scheduleHint;
        }
        return column == NameColumn || column == LastResultColumn ? data(index, Qt::DisplayRole) : QVariant();
    }
    if (role == Qt::DecorationRole && column == NameColumn && !row.picture.isEmpty()) {
        return Icons::get(row.picture);
    }
    return {};
}

QVariant TaskRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The column's "Schedule" is a noun, the Home tab's button a verb: their translations differ.
    static const char *const captions[ColumnCount] = {TrNoop("Name"), TrNoop("task list column|Schedule"),
                                                      TrNoop("Next Run"), TrNoop("Last Executed"),
                                                      TrNoop("Last result")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) {
        return {};
    }
    return TrIn(captions[section]);
}

void TaskRows::setScheduleContext(SchedulerMemory *memory, std::function<QDateTime()> clock)
{
    m_memory = memory;
    m_clock = std::move(clock);
}

SchedulerMemory &TaskRows::memory() const
{
    if (m_memory == nullptr) {
        m_ownMemory = std::make_unique<SchedulerMemory>();
        m_memory = m_ownMemory.get();
    }
    return *m_memory;
}

void TaskRows::reckon(Row &row) const
{
    // The schedule's words ("every 30 min", "after Run Task") are made in English, as the command line
    // lists them, and shown in the interface's language.
    const TTaskConfig &task = row.task;
    row.schedule = shownSchedule(task, scheduleText(task, memory()));
    row.scheduleHint = task.Schedule.isEmpty() ? row.schedule : task.Schedule;
    row.nextRun = shownNextRun(task, m_clock(), memory());
    row.lastResult = lastResultText(task);
    row.picture = pictureFor(task);
    markStale(row);
    row.reckoned = true;
}

const TaskRows::Row &TaskRows::shownRow(int row) const
{
    Row &shown = m_rows[row];
    if (!shown.reckoned) {
        reckon(shown);
    }
    return shown;
}

void TaskRows::markStale(Row &row) const
{
    // A task that fell silent says so first, with an exclamation mark.
    if (const QString mark = staleMark(row.task, memory()); !mark.isEmpty()) {
        row.lastResult = row.lastResult.isEmpty() ? mark : mark + QStringLiteral(". ") + row.lastResult;
        row.picture = QStringLiteral("exclamation");
    }
}

void TaskRows::reload()
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(m_store.TaskList().size());
    for (const TTaskConfig &task : m_store.TaskList()) {
        m_rows.append(Row{task});
    }
    endResetModel();
}

const TTaskConfig &TaskRows::shownTask(int row) const
{
    return m_rows.at(row).task;
}

void TaskRows::refreshLastResult(int row)
{
    if (row < 0 || row >= m_rows.size() || row >= m_store.TaskList().size()) {
        return;
    }
    const TTaskConfig &stored = m_store.TaskList().at(row);
    Row &shown = m_rows[row];
    shown.task.LastResult = stored.LastResult;
    shown.task.FailuresInRow = stored.FailuresInRow;
    shown.task.Paused = stored.Paused;
    if (shown.reckoned) {
        shown.lastResult = lastResultText(shown.task);
        shown.picture = pictureFor(shown.task);
        markStale(shown);
    }
    Q_EMIT dataChanged(index(row, NameColumn), index(row, LastResultColumn));
}

void TaskRows::refreshNextRuns()
{
    if (m_memory == nullptr) {
        return;
    }
    const QDateTime now = m_clock();
    const QList<TTaskConfig> &tasks = m_store.TaskList();
    for (int row = 0; row < m_rows.size() && row < tasks.size(); ++row) {
        if (!m_rows.at(row).reckoned) {
            continue; // reckoned when it is first shown
        }
        const QString text = shownNextRun(tasks.at(row), now, *m_memory);
        if (m_rows.at(row).nextRun != text) {
            m_rows[row].nextRun = text;
            Q_EMIT dataChanged(index(row, NextRunColumn), index(row, NextRunColumn));
        }
    }
}
