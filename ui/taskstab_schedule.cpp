// The "Scheduled Tasks" tab's schedules: the widths of the list's Schedule, Next Run, Last Executed and
// Last result columns, and the editor's schedule kinds (every N minutes, at a time of day on chosen
// weekdays, a cron expression) with a preview of the next three times, the "Enabled" switch and "Only
// when the source changed".
#include "base/translation.h"
#include "config/taskstore.h"
#include "queue/calendarrule.h"
#include "queue/taskschedule.h"
#include "ui/dialogs.h"
#include "ui/numberfield.h"
#include "ui/reportlist.h"
#include "ui/slotguard.h"
#include "ui/taskrows.h"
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
#include <QTreeView>
#include <QVBoxLayout>

using ReportList::named;

namespace {

// The values are positions shared by three places: the entries of m_scheduleKindBox, the pages of
// m_scheduleFields and the labels in showScheduleKind. A kind added or moved here must be added or
// moved in all of them, or the editor shows one kind's fields under another's name.
enum ScheduleKind
{
    Interval,
    AtTime,
    Cron
};

// Written into the stored rule, so these are not translated. Monday is index 0, the same order as
// WeekdayLabels and m_weekdayButtons.
const QString WeekdayNames[] = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                QStringLiteral("sun")};
// The day buttons' names (their object names end with these) and captions, translated where shown.
constexpr const char *WeekdayLabels[] = {TrNoop("Mon"), TrNoop("Tue"), TrNoop("Wed"), TrNoop("Thu"),
                                         TrNoop("Fri"), TrNoop("Sat"), TrNoop("Sun")};

// The checked weekdays (Monday first) as the rule writes them: "mon-fri", "sat,sun", "mon,wed,fri".
QString weekdayText(const QList<bool> &checked)
{
    QStringList parts;
    // Each pass takes one run of neighbouring checked days, from i to j, and goes on behind it.
    // With Mon, Tue, Wed, Fri and Sun checked, the first run is 0 to 2 and gives "mon-wed", then 4
    // gives "fri" and 6 gives "sun": "mon-wed,fri,sun".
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
        // A range is used from three days on; a run of two is listed, so Mon and Tue give
        // "mon,tue".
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
    // The watcher is a child of the widget it watches and is deleted with it, which is why the
    // caller can create it and keep no pointer.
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
        // The event is only observed: returning true would keep the resize from the widget itself.
        return false;
    }

private:
    std::function<void()> m_resized;
};

} // namespace

TasksTab::~TasksTab()
{
    // The children outlive this body: ~QWidget deletes them later, and a field that loses the focus
    // then (the interval box clamps its value) would still call a slot of a tab that is gone.
    const auto children = findChildren<QObject *>();
    for (QObject *child : children)
        QObject::disconnect(child, nullptr, this, nullptr);
}

// Gives the tab its clock and the rows their scheduling state, then redraws what depends on them.
// The clock is copied before it is moved on to m_rows; in the other order m_clock would be
// assigned from a moved-from function, and updatePreview calls m_clock.
void TasksTab::setScheduleContext(SchedulerMemory *memory, std::function<QDateTime()> clock)
{
    m_clock = clock;
    m_rows->setScheduleContext(memory, std::move(clock));
    RefreshTaskList();
    updatePreview();
}

void TasksTab::addScheduleColumns()
{
    QHeaderView *header = m_taskList->header();
    header->setMinimumSectionSize(30);
    // Every column is sized here, as the list's width changes: see fitScheduleColumns.
    for (int column = TaskRows::NameColumn; column <= TaskRows::LastResultColumn; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
    }
    fitScheduleColumns();
    // A stretched last section would take up the leftover width and override the size that
    // fitScheduleColumns gives it.
    header->setStretchLastSection(false);
    m_taskList->setTextElideMode(Qt::ElideRight);
    // The viewport's own resize: by then it has its new width (the list's resize comes before it).
    new ResizeWatcher(m_taskList->viewport(), [this] { fitScheduleColumns(); });
}

void TasksTab::fitScheduleColumns()
{
    QHeaderView *header = m_taskList->header();
    const QFontMetrics metrics(m_taskList->font());
    const int stamp = metrics.horizontalAdvance(QStringLiteral("2026-12-31 23:59")) + 16;
    const int schedule = std::max(metrics.horizontalAdvance(QStringLiteral("09:00 Mon–Fri")),
                                  metrics.horizontalAdvance(TranslateMessage(QStringLiteral("every 30 min")))) +
                         16;
    const int columns[] = {TaskRows::ScheduleColumn, TaskRows::NextRunColumn, TaskRows::LastExecutedColumn,
                           TaskRows::LastResultColumn};
    const QFontMetrics captionMetrics(header->font());
    const auto captionOf = [&](int i) {
        return captionMetrics.horizontalAdvance(m_rows->headerData(columns[i], Qt::Horizontal).toString()) + 16;
    };
    // Each column wants room for its contents and its whole caption (longer in some languages).
    int wanted[] = {schedule, stamp, std::max(150, stamp), 150};
    for (int i = 0; i < 4; ++i) {
        wanted[i] = std::max(wanted[i], captionOf(i));
    }
    // The name column shows at least the start of a name (the status picture and about sixteen letters)
    // and keeps at least a third of a wide list. The other columns share the rest, down to the width
    // of their captions; a list narrower than that scrolls sideways rather than hide every name.
    const int width = m_taskList->viewport()->width();
    const int nameLeast = std::max(m_taskList->iconSize().width(), 16) + 12 + metrics.averageCharWidth() * 16;
    const int room = std::max(0, width - std::max(width / 3, nameLeast));
    const int total = wanted[0] + wanted[1] + wanted[2] + wanted[3];
    int others = 0;
    for (int i = 0; i < 4; ++i) {
        const int caption = captionOf(i);
        const int size = total <= room ? wanted[i] : std::max(std::min(caption, wanted[i]), wanted[i] * room / total);
        header->resizeSection(columns[i], size);
        others += size;
    }
    header->resizeSection(TaskRows::NameColumn, std::max(nameLeast, width - others));
}

void TasksTab::updateNextRuns()
{
    m_rows->refreshNextRuns();
}

namespace {

// The schedule's row is as tall as the fields of its kind: the time and weekdays take two lines, the
// others one; the row keeps the width of the widest kind.
void fitScheduleFields(QStackedWidget *fields, int kind)
{
    for (int i = 0; i < fields->count(); ++i) {
        fields->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                         i == kind ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    fields->updateGeometry();
}

} // namespace

void TasksTab::addScheduleRows(QGridLayout *grid, int &row, QWidget *side)
{
    m_scheduleKindBox = named(new QComboBox(side), QStringLiteral("ComboScheduleKind"));
    m_scheduleKindBox->addItems({Tr("Every N minutes"), Tr("At a time of day"), Tr("Cron expression")});
    grid->addWidget(new QLabel(Tr("Schedule:"), side), row, 0);
    grid->addWidget(m_scheduleKindBox, row, 1, Qt::AlignLeft);
    ++row;

    // One row whose label and fields follow the kind, so the editor keeps its height.
    m_scheduleFieldLabel = new QLabel(Tr("Execution Interval:"), side);
    m_scheduleFields = new QStackedWidget(side);
    const auto page = [this] {
        auto *widget = new QWidget(m_scheduleFields);
        auto *layout = new QHBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        m_scheduleFields->addWidget(widget);
        return layout;
    };
    QHBoxLayout *interval = page();
    interval->addWidget(m_intervalField, 1);
    interval->addWidget(new QLabel(Tr("minutes"), m_intervalField->parentWidget()));

    // The time above the weekdays, so that the editor stays narrow.
    QHBoxLayout *at = page();
    auto *atLines = new QVBoxLayout;
    auto *time = new QHBoxLayout;
    auto *days = new QHBoxLayout;
    at->addLayout(atLines);
    atLines->addLayout(time);
    atLines->addLayout(days);
    m_atTimeEdit = named(new QTimeEdit(QTime(9, 0), at->parentWidget()), QStringLiteral("TimeEditAt"));
    m_atTimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    time->addWidget(m_atTimeEdit);
    time->addStretch();
    for (const char *day : WeekdayLabels) {
        auto *box = named(new QToolButton(at->parentWidget()), QStringLiteral("CheckBox") + QLatin1StringView(day));
        box->setText(Translate(QString::fromUtf8(day)));
        box->setCheckable(true);
        box->setChecked(true);
        box->setAccessibleName(box->text());
        m_weekdayButtons.append(box);
        days->addWidget(box);
    }
    days->addStretch();

    QHBoxLayout *cron = page();
    m_cronEdit = named(new QLineEdit(cron->parentWidget()), QStringLiteral("EditCron"));
    m_cronEdit->setPlaceholderText(Tr("minute hour day month weekday, e.g. 0 9 * * 1-5"));
    cron->addWidget(m_cronEdit);

    m_scheduleFields->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    fitScheduleFields(m_scheduleFields, 0);
    grid->addWidget(m_scheduleFieldLabel, row, 0);
    grid->addWidget(m_scheduleFields, row, 1, 1, 2);
    ++row;

    m_nextRunsLabel = named(new QLabel(side), QStringLiteral("LabelNextRuns"));
    m_nextRunsLabel->setWordWrap(true);
    m_nextRunsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(new QLabel(Tr("Next runs:"), side), row, 0, Qt::AlignTop);
    grid->addWidget(m_nextRunsLabel, row, 1, 1, 2);
    ++row;
}

// Adds one grid row and moves row past it. The starting states are the same as those resetSchedule
// restores.
void TasksTab::addOptionRow(QGridLayout *grid, int &row, QWidget *side)
{
    m_enabledBox = named(new QCheckBox(Tr("Enabled"), side), QStringLiteral("CheckBoxEnabled"));
    m_enabledBox->setToolTip(Tr("Run by the schedule; when off, the task runs only by Run Task"));
    m_enabledBox->setChecked(true);
    m_onlyWhenChangedBox =
        named(new QCheckBox(Tr("Only when the source changed"), side), QStringLiteral("CheckBoxOnlyWhenChanged"));
    m_onlyWhenChangedBox->setToolTip(Tr("For a prompt read from a file, a web address or the browser: no request is "
                                        "sent while the text it reads is the same as at the last successful run"));
    auto *options = new QHBoxLayout;
    options->addWidget(m_enabledBox);
    options->addWidget(m_onlyWhenChangedBox);
    options->addStretch();
    grid->addLayout(options, row, 1, 1, 2);
    ++row;
}

void TasksTab::connectScheduleEditor()
{
    connect(m_scheduleKindBox, &QComboBox::currentIndexChanged, this,
            SlotGuard::slot(this, &TasksTab::showScheduleKind));
    connect(m_atTimeEdit, &QTimeEdit::timeChanged, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    connect(m_cronEdit, &QLineEdit::textChanged, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    connect(m_intervalField, &QLineEdit::textChanged, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    for (QToolButton *box : std::as_const(m_weekdayButtons)) {
        connect(box, &QToolButton::toggled, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    }
    connect(m_enabledBox, &QCheckBox::toggled, this, SlotGuard::slot(this, &TasksTab::updatePreview));
    showScheduleKind();
}

void TasksTab::showScheduleKind()
{
    const int kind = std::max(0, m_scheduleKindBox->currentIndex());
    m_scheduleFields->setCurrentIndex(kind);
    // The row is as tall as the shown fields: the time and weekdays take two lines, the others one.
    fitScheduleFields(m_scheduleFields, kind);
    const char *const labels[] = {TrNoop("Execution Interval:"), TrNoop("At:"), TrNoop("Cron:")};
    m_scheduleFieldLabel->setText(Translate(QString::fromUtf8(labels[kind])));
    updatePreview();
}

// Turns the editor into the text kept in TTaskConfig::Schedule. The interval kind gives an empty
// text, meaning that the number of minutes applies. At 09:00, all days checked give "at 09:00",
// Monday to Friday "at 09:00 mon-fri", and no day "at 09:00 none": leaving the days out would mean
// every day.
QString TasksTab::scheduleFromEditor() const
{
    switch (m_scheduleKindBox->currentIndex()) {
    case AtTime: {
        QList<bool> checked;
        for (const QToolButton *box : m_weekdayButtons) {
            checked.append(box->isChecked());
        }
        QString time = QStringLiteral("at ") + m_atTimeEdit->time().toString(QStringLiteral("HH:mm"));
        if (!checked.contains(false)) {
            return time;
        }
        return checked.contains(true) ? time + QLatin1Char(' ') + weekdayText(checked) : time + QStringLiteral(" none");
    }
    case Cron:
        return m_cronEdit->text().simplified();
    default:
        return {};
    }
}

void TasksTab::updatePreview()
{
    // A switched-off task has no next runs, and an empty cron box no rule yet.
    if (!m_enabledBox->isChecked()) {
        m_nextRunsLabel->setText(Tr("None: the task is switched off and runs only by Run Task"));
        return;
    }
    if (m_scheduleKindBox->currentIndex() == Cron && m_cronEdit->text().trimmed().isEmpty()) {
        m_nextRunsLabel->setText(Tr("None until five cron fields are entered"));
        return;
    }
    QString error;
    const QList<QDateTime> times =
        upcomingRuns(scheduleFromEditor(), m_intervalField->valueOr(1), m_clock(), 3, &error);
    if (times.isEmpty()) {
        // The rule's reason stands alone here, as a sentence.
        QString reason = error.isEmpty() ? QStringLiteral("-") : TranslateMessage(error);
        if (!reason.isEmpty()) {
            reason[0] = reason.at(0).toUpper();
        }
        m_nextRunsLabel->setText(reason);
        return;
    }
    QStringList lines;
    for (const QDateTime &when : times) {
        lines.append(Translate(QString::fromUtf8(WeekdayLabels[when.date().dayOfWeek() - 1])) + QLatin1Char(' ') +
                     when.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    m_nextRunsLabel->setText(lines.join(QStringLiteral(", ")));
}

bool TasksTab::onlyWhenChangedChecked() const
{
    return m_onlyWhenChangedBox->isChecked();
}

void TasksTab::resetSchedule()
{
    m_scheduleKindBox->setCurrentIndex(Interval);
    m_atTimeEdit->setTime(QTime(9, 0));
    for (QToolButton *box : std::as_const(m_weekdayButtons)) {
        box->setChecked(true);
    }
    m_cronEdit->clear();
    m_enabledBox->setChecked(true);
    m_onlyWhenChangedBox->setChecked(false);
    resetUnattended();
    resetAnswerRules();
    showScheduleKind();
}

void TasksTab::loadSchedule(const TTaskConfig &task)
{
    resetSchedule();
    const QStringList words = task.Schedule.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<CalendarRule> rule = CalendarRule::parse(task.Schedule);
    if (task.Schedule.trimmed().isEmpty()) {
        m_scheduleKindBox->setCurrentIndex(Interval);
    } else if (rule && words.first().compare(QLatin1StringView("at"), Qt::CaseInsensitive) == 0) {
        m_scheduleKindBox->setCurrentIndex(AtTime);
        m_atTimeEdit->setTime(QTime::fromString(words.at(1), QStringLiteral("H:mm")));
        // 1 January 2024 was a Monday.
        for (int day = 0; day < 7; ++day) {
            m_weekdayButtons[day]->setChecked(rule->matchesDay(QDate(2024, 1, 1 + day)));
        }
    } else {
        m_scheduleKindBox->setCurrentIndex(Cron);
        m_cronEdit->setText(task.Schedule);
    }
    m_enabledBox->setChecked(scheduledByItself(task));
    m_onlyWhenChangedBox->setChecked(task.OnlyWhenChanged);
    loadUnattended(task);
    loadAnswerRules(task);
    showScheduleKind();
}

bool TasksTab::applySchedule(TTaskConfig &task, const TTaskConfig *previous)
{
    task.Schedule = scheduleFromEditor();
    if (!task.Schedule.isEmpty()) {
        QString error;
        if (!CalendarRule::parse(task.Schedule, &error)) {
            Dialogs::warning(QString::fromUtf8(TrNoop("The schedule cannot be used: %1")).arg(error));
            (m_scheduleKindBox->currentIndex() == Cron ? static_cast<QWidget *>(m_cronEdit) : m_atTimeEdit)->setFocus();
            return false;
        }
    }
    task.OnlyWhenChanged = m_onlyWhenChangedBox->isChecked();
    if (!applyUnattended(task) || !applyAnswerRules(task)) {
        return false;
    }
    const bool enabled = m_enabledBox->isChecked();
    // A task from a file without the switch keeps that form while the switch says what it did.
    if (previous && !previous->Enabled && enabled == scheduledByItself(*previous)) {
        task.Enabled = std::nullopt;
    } else {
        task.Enabled = enabled;
    }
    return true;
}
