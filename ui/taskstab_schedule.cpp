// The "Scheduled Tasks" tab's schedules: the Schedule, Next Run and Last Executed columns, and the
// editor's schedule kinds (every N minutes, at a time of day on chosen weekdays, a cron expression)
// with a preview of the next three times, the "Enabled" switch and "Only when the source changed".
#include "base/translation.h"
#include "config/taskstore.h"
#include "queue/calendarrule.h"
#include "queue/taskschedule.h"
#include "ui/dialogs.h"
#include "ui/numberfield.h"
#include "ui/reportlist.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

using ReportList::named;

namespace {

enum ScheduleKind
{
    Interval,
    AtTime,
    Cron
};

const QString WeekdayNames[] = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                QStringLiteral("sun")};
const QString WeekdayLabels[] = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                 QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                 QStringLiteral("Sun")};

// The column captions in the active language; the columns are found by them.
QString ScheduleColumn()
{
    return Tr("Schedule");
}
QString NextRunColumn()
{
    return Tr("Next Run");
}
QString LastExecutedColumn()
{
    return Tr("Last Executed");
}
QString LastResultColumn()
{
    return Tr("Last result");
}

int columnOf(const QTreeWidget *list, const QString &caption)
{
    const QTreeWidgetItem *header = list->headerItem();
    for (int column = 0; column < header->columnCount(); ++column) {
        if (header->text(column) == caption) {
            return column;
        }
    }
    return -1;
}

// The checked weekdays (Monday first) as the rule writes them: "mon-fri", "sat,sun", "mon,wed,fri".
QString weekdayText(const QList<bool> &checked)
{
    QStringList parts;
    for (int i = 0; i < 7;) {
        if (!checked[i]) {
            ++i;
            continue;
        }
        int j = i;
        // Sunday is day 0 of a cron range, so a range never runs into it.
        while (j + 1 < 6 && checked[j + 1]) {
            ++j;
        }
        if (j - i >= 2) {
            parts.append(WeekdayNames[i] + QLatin1Char('-') + WeekdayNames[j]);
        } else {
            for (int k = i; k <= j; ++k) {
                parts.append(WeekdayNames[k]);
            }
        }
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

// Calls back whenever the list changes its size.
class ResizeWatcher final : public QObject
{
public:
    ResizeWatcher(QWidget *watched, std::function<void()> resized) : QObject(watched), m_resized(std::move(resized))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            m_resized();
        }
        return false;
    }

private:
    std::function<void()> m_resized;
};

} // namespace

TasksTab::~TasksTab() = default;

void TasksTab::setScheduleContext(SchedulerMemory *memory, std::function<QDateTime()> clock)
{
    m_memory = memory;
    m_clock = std::move(clock);
    RefreshTaskList();
    updatePreview();
}

void TasksTab::addScheduleColumns()
{
    ListViewS->setColumnCount(5);
    ListViewS->setHeaderLabels(
        {Tr("Name"), ScheduleColumn(), NextRunColumn(), LastExecutedColumn(), LastResultColumn()});
    QHeaderView *header = ListViewS->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setMinimumSectionSize(40);
    // Wide enough for the texts they hold while the list is wide enough, so the name keeps the rest.
    for (const QString &caption : {ScheduleColumn(), NextRunColumn(), LastExecutedColumn(), LastResultColumn()}) {
        header->setSectionResizeMode(columnOf(ListViewS, caption), QHeaderView::Fixed);
    }
    fitScheduleColumns();
    header->setStretchLastSection(false);
    ListViewS->setTextElideMode(Qt::ElideRight);
    new ResizeWatcher(ListViewS, [this] { fitScheduleColumns(); });
}

void TasksTab::fitScheduleColumns()
{
    QHeaderView *header = ListViewS->header();
    const QFontMetrics metrics(ListViewS->font());
    const int stamp = metrics.horizontalAdvance(QStringLiteral("2026-12-31 23:59")) + 16;
    const int wanted[] = {metrics.horizontalAdvance(QStringLiteral("09:00 Mon–Fri")) + 16, stamp, std::max(150, stamp),
                          150};
    const int columns[] = {columnOf(ListViewS, ScheduleColumn()), columnOf(ListViewS, NextRunColumn()),
                           columnOf(ListViewS, LastExecutedColumn()), columnOf(ListViewS, LastResultColumn())};
    // The name keeps at least a third of the list; the other columns share the rest and elide.
    const int width = ListViewS->viewport()->width();
    const int room = std::max(0, width - std::max(width / 3, 60));
    const int total = wanted[0] + wanted[1] + wanted[2] + wanted[3];
    for (int i = 0; i < 4; ++i) {
        header->resizeSection(columns[i], total <= room ? wanted[i] : std::max(30, wanted[i] * room / total));
    }
}

int TasksTab::lastExecutedColumn() const
{
    return columnOf(ListViewS, LastExecutedColumn());
}

int TasksTab::lastResultColumn() const
{
    return columnOf(ListViewS, LastResultColumn());
}

void TasksTab::fillScheduleColumns(QTreeWidgetItem *item, const TTaskConfig &task)
{
    if (!m_memory) {
        m_ownMemory = std::make_unique<SchedulerMemory>();
        m_memory = m_ownMemory.get();
    }
    const QDateTime now = m_clock();
    item->setText(columnOf(ListViewS, ScheduleColumn()), scheduleText(task, *m_memory));
    item->setText(columnOf(ListViewS, NextRunColumn()), nextRunText(task, now, *m_memory));
    item->setText(columnOf(ListViewS, LastExecutedColumn()), task.LastRun);
    item->setToolTip(0, task.Name);
    item->setToolTip(columnOf(ListViewS, ScheduleColumn()), task.Schedule.isEmpty() ? scheduleText(task, *m_memory) : task.Schedule);
}

void TasksTab::updateNextRuns()
{
    if (!m_memory) {
        return;
    }
    const QDateTime now = m_clock();
    const int column = columnOf(ListViewS, NextRunColumn());
    const QList<TTaskConfig> &tasks = m_store.TaskList();
    for (int i = 0; i < ListViewS->topLevelItemCount() && i < tasks.size(); ++i) {
        const QString text = nextRunText(tasks.at(i), now, *m_memory);
        QTreeWidgetItem *item = ListViewS->topLevelItem(i);
        if (item->text(column) != text) {
            item->setText(column, text);
        }
    }
}

void TasksTab::addScheduleRows(QGridLayout *grid, int &row, QWidget *side)
{
    ComboScheduleKind = named(new QComboBox(side), QStringLiteral("ComboScheduleKind"));
    ComboScheduleKind->addItems(
        {QStringLiteral("Every N minutes"), QStringLiteral("At a time of day"), QStringLiteral("Cron expression")});
    grid->addWidget(new QLabel(QStringLiteral("Schedule:"), side), row, 0);
    grid->addWidget(ComboScheduleKind, row, 1, Qt::AlignLeft);
    ++row;

    // One row whose label and fields follow the kind, so the editor keeps its height.
    m_scheduleFieldLabel = new QLabel(QStringLiteral("Execution Interval:"), side);
    m_scheduleFields = new QStackedWidget(side);
    const auto page = [this] {
        auto *widget = new QWidget(m_scheduleFields);
        auto *layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        m_scheduleFields->addWidget(widget);
        return layout;
    };
    QHBoxLayout *interval = page();
    interval->addWidget(SpinEdit1, 1);
    interval->addWidget(new QLabel(QStringLiteral("minutes"), SpinEdit1->parentWidget()));

    QHBoxLayout *at = page();
    TimeEditAt = named(new QTimeEdit(QTime(9, 0), at->parentWidget()), QStringLiteral("TimeEditAt"));
    TimeEditAt->setDisplayFormat(QStringLiteral("HH:mm"));
    at->addWidget(TimeEditAt);
    for (int day = 0; day < 7; ++day) {
        auto *box = named(new QToolButton(at->parentWidget()), QStringLiteral("CheckBox") + WeekdayLabels[day]);
        box->setText(WeekdayLabels[day]);
        box->setCheckable(true);
        box->setChecked(true);
        box->setAccessibleName(WeekdayLabels[day]);
        CheckBoxWeekdays.append(box);
        at->addWidget(box);
    }
    at->addStretch();

    QHBoxLayout *cron = page();
    EditCron = named(new QLineEdit(cron->parentWidget()), QStringLiteral("EditCron"));
    EditCron->setPlaceholderText(QStringLiteral("minute hour day month weekday, e.g. 0 9 * * 1-5"));
    cron->addWidget(EditCron);

    m_scheduleFields->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    grid->addWidget(m_scheduleFieldLabel, row, 0);
    grid->addWidget(m_scheduleFields, row, 1, 1, 2);
    ++row;

    LabelNextRuns = named(new QLabel(side), QStringLiteral("LabelNextRuns"));
    LabelNextRuns->setWordWrap(true);
    LabelNextRuns->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(new QLabel(QStringLiteral("Next runs:"), side), row, 0, Qt::AlignTop);
    grid->addWidget(LabelNextRuns, row, 1, 1, 2);
    ++row;
}

void TasksTab::addOptionRow(QGridLayout *grid, int &row, QWidget *side)
{
    CheckBoxEnabled = named(new QCheckBox(QStringLiteral("Enabled"), side), QStringLiteral("CheckBoxEnabled"));
    CheckBoxEnabled->setToolTip(QStringLiteral("Run by the schedule; when off, the task runs only by Run Task"));
    CheckBoxEnabled->setChecked(true);
    CheckBoxOnlyWhenChanged = named(new QCheckBox(QStringLiteral("Only when the source changed"), side),
                                    QStringLiteral("CheckBoxOnlyWhenChanged"));
    CheckBoxOnlyWhenChanged->setToolTip(
        QStringLiteral("For a prompt read from a file, a web address or the browser: no request is sent while "
                       "the text it reads is the same as at the last successful run"));
    auto *options = new QHBoxLayout;
    options->addWidget(CheckBoxEnabled);
    options->addWidget(CheckBoxOnlyWhenChanged);
    options->addStretch();
    grid->addLayout(options, row, 1, 1, 2);
    ++row;
}

void TasksTab::connectScheduleEditor()
{
    connect(ComboScheduleKind, &QComboBox::currentIndexChanged, this, SlotGuard::slot(this, &TasksTab::showScheduleKind));
    connect(TimeEditAt, &QTimeEdit::timeChanged, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    connect(EditCron, &QLineEdit::textChanged, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    connect(SpinEdit1, &QLineEdit::textChanged, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    for (QToolButton *box : std::as_const(CheckBoxWeekdays)) {
        connect(box, &QToolButton::toggled, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    }
    showScheduleKind();
}

void TasksTab::showScheduleKind()
{
    const int kind = std::max(0, ComboScheduleKind->currentIndex());
    m_scheduleFields->setCurrentIndex(kind);
    const QString labels[] = {QStringLiteral("Execution Interval:"), QStringLiteral("At:"), QStringLiteral("Cron:")};
    m_scheduleFieldLabel->setText(labels[kind]);
    updatePreview();
}

QString TasksTab::scheduleFromEditor() const
{
    switch (ComboScheduleKind->currentIndex()) {
    case AtTime: {
        QList<bool> checked;
        for (const QToolButton *box : CheckBoxWeekdays) {
            checked.append(box->isChecked());
        }
        const QString time = QStringLiteral("at ") + TimeEditAt->time().toString(QStringLiteral("HH:mm"));
        if (!checked.contains(false)) {
            return time;
        }
        return checked.contains(true) ? time + QLatin1Char(' ') + weekdayText(checked) : time + QStringLiteral(" none");
    }
    case Cron:
        return EditCron->text().simplified();
    default:
        return {};
    }
}

void TasksTab::updatePreview()
{
    QString error;
    const QList<QDateTime> times = upcomingRuns(scheduleFromEditor(), SpinEdit1->valueOr(1), m_clock(), 3, &error);
    if (times.isEmpty()) {
        LabelNextRuns->setText(error.isEmpty() ? QStringLiteral("-") : error);
        return;
    }
    QStringList lines;
    for (const QDateTime &when : times) {
        lines.append(QLocale::c().toString(when, QStringLiteral("ddd yyyy-MM-dd HH:mm")));
    }
    LabelNextRuns->setText(lines.join(QStringLiteral(", ")));
}

bool TasksTab::onlyWhenChangedChecked() const
{
    return CheckBoxOnlyWhenChanged->isChecked();
}

void TasksTab::resetSchedule()
{
    ComboScheduleKind->setCurrentIndex(Interval);
    TimeEditAt->setTime(QTime(9, 0));
    for (QToolButton *box : std::as_const(CheckBoxWeekdays)) {
        box->setChecked(true);
    }
    EditCron->clear();
    CheckBoxEnabled->setChecked(true);
    CheckBoxOnlyWhenChanged->setChecked(false);
    showScheduleKind();
}

void TasksTab::loadSchedule(const TTaskConfig &task)
{
    resetSchedule();
    const QStringList words = task.Schedule.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<CalendarRule> rule = CalendarRule::parse(task.Schedule);
    if (task.Schedule.trimmed().isEmpty()) {
        ComboScheduleKind->setCurrentIndex(Interval);
    } else if (rule && words.first().compare(QLatin1StringView("at"), Qt::CaseInsensitive) == 0) {
        ComboScheduleKind->setCurrentIndex(AtTime);
        TimeEditAt->setTime(QTime::fromString(words.at(1), QStringLiteral("H:mm")));
        // 1 January 2024 was a Monday.
        for (int day = 0; day < 7; ++day) {
            CheckBoxWeekdays[day]->setChecked(rule->matchesDay(QDate(2024, 1, 1 + day)));
        }
    } else {
        ComboScheduleKind->setCurrentIndex(Cron);
        EditCron->setText(task.Schedule);
    }
    CheckBoxEnabled->setChecked(scheduledByItself(task));
    CheckBoxOnlyWhenChanged->setChecked(task.OnlyWhenChanged);
    showScheduleKind();
}

bool TasksTab::applySchedule(TTaskConfig &task, const TTaskConfig *previous)
{
    task.Schedule = scheduleFromEditor();
    if (!task.Schedule.isEmpty()) {
        QString error;
        if (!CalendarRule::parse(task.Schedule, &error)) {
            Dialogs::warning(QStringLiteral("The schedule cannot be used: %1").arg(error));
            (ComboScheduleKind->currentIndex() == Cron ? static_cast<QWidget *>(EditCron) : TimeEditAt)->setFocus();
            return false;
        }
    }
    task.OnlyWhenChanged = CheckBoxOnlyWhenChanged->isChecked();
    const bool enabled = CheckBoxEnabled->isChecked();
    // A task from a file without the switch keeps that form while the switch says what it did.
    if (previous && !previous->Enabled && enabled == scheduledByItself(*previous)) {
        task.Enabled = std::nullopt;
    } else {
        task.Enabled = enabled;
    }
    return true;
}
