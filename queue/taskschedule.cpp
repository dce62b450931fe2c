#include "queue/taskschedule.h"

#include "base/translation.h"
#include "config/taskstore.h"

#include <QTimeZone>

namespace {

// A LastRun that did not parse counts as the earliest time; no lateness is reckoned from it.
const qint64 EarliestPlausible = wallSecondsOf(QDate(1900, 1, 1), 0);

// Where the task's schedule is counted from: its last start, or for an enabled task that never ran the
// moment the scheduler first saw it.
std::optional<qint64> anchorOf(const TTaskConfig &task, qint64 nowWall, SchedulerMemory &memory, bool remember)
{
    if (const std::optional<qint64> lastRun = LastRunWallSeconds(task.LastRun)) {
        return lastRun;
    }
    if (task.Enabled != true) {
        return std::nullopt;
    }
    const QString key = taskKey(task);
    if (const auto seen = memory.firstSeen.constFind(key); seen != memory.firstSeen.cend()) {
        return *seen;
    }
    // An interval is counted from the minute, as the stamp of the runs that follow is: a task first seen
    // at 10:00:50 runs every 3 minutes from 10:03:00 on, not at 10:03:50 and again at 10:06:00.
    const qint64 seen = task.Schedule.isEmpty() ? nowWall - nowWall % 60 : nowWall;
    if (remember) {
        memory.firstSeen.insert(key, seen);
    }
    return seen;
}

} // namespace

const std::optional<CalendarRule> &SchedulerMemory::rule(const QString &text)
{
    auto found = rules.find(text);
    if (found == rules.end()) {
        // Text that fails to parse is stored too, as an empty optional, so a broken rule is not
        // parsed again at each check.
        found = rules.insert(text, CalendarRule::parse(text));
    }
    return *found;
}

QString taskKey(const TTaskConfig &task)
{
    // The separator keeps the parts apart: name "a" with schedule "b" must not get the same key as
    // name "ab" with no schedule.
    return task.Name + QChar(0x1F) + task.Schedule + QChar(0x1F) + QString::number(task.Minutes);
}

bool scheduledByItself(const TTaskConfig &task)
{
    // An explicit Enabled value decides. When it is unset, a task counts as scheduled once it has
    // a LastRun.
    return task.Enabled.value_or(!task.LastRun.isEmpty());
}

QString scheduleText(const TTaskConfig &task, SchedulerMemory &memory)
{
    if (task.Schedule.isEmpty()) {
        return QString::fromUtf8(TrNoop("every %1 min")).arg(task.Minutes);
    }
    if (const std::optional<CalendarRule> &rule = memory.rule(task.Schedule)) {
        return rule->displayText();
    }
    QString reason;
    // The memory keeps only the failed result, so the text is parsed once more to get the reason.
    CalendarRule::parse(task.Schedule, &reason);
    return QString::fromUtf8(TrNoop("invalid: %1")).arg(reason);
}

QDateTime fromWallSeconds(qint64 wall, const QDateTime &zoneOf)
{
    const qint64 day = wall / 86400;
    const QDate date = QDate::fromJulianDay(day);
    // The remainder is at most 86399 seconds, so the milliseconds fit an int. A remainder of 3600
    // gives 01:00.
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(wall - day * 86400) * 1000);
    const QTimeZone zone = zoneOf.timeZone();
    QDateTime when(date, time, zone);
    // A time inside a daylight-saving gap either is invalid or comes back shifted, so both are
    // checked. If clocks go from 02:00 to 03:00, 02:30 fails here and becomes the moment of the
    // jump, searched for from noon of the day before.
    if (when.isValid() && when.date() == date && when.time() == time) {
        return when;
    }
    // A time the clock jumps over is reached at the jump.
    const QTimeZone::OffsetData jump = zone.nextTransition(QDateTime(date.addDays(-1), QTime(12, 0), zone));
    return jump.atUtc.isValid() ? jump.atUtc.toTimeZone(zone) : when;
}

DueCheck checkDue(const TTaskConfig &task, const QDateTime &now, SchedulerMemory &memory, bool remember)
{
    // Enabled has three states. Only an explicit false stops here; an unset one goes on and is due
    // only if a last run gives it an anchor.
    if (task.Enabled == false) {
        return {};
    }
    const qint64 nowWall = WallSeconds(now);
    const std::optional<qint64> anchor = anchorOf(task, nowWall, memory, remember);
    if (!anchor) {
        return {};
    }
    std::optional<qint64> slot;
    if (task.Schedule.isEmpty()) {
        // With an anchor at 10:00 and 15 minutes, a check at 10:20 gives the slot 10:15, five
        // minutes late. Widening to qint64 first keeps a large interval from overflowing.
        const qint64 due = *anchor + qint64(task.Minutes) * 60;
        if (nowWall >= due) {
            slot = due;
        }
    } else if (const std::optional<CalendarRule> &rule = memory.rule(task.Schedule)) {
        // Only the latest time missed counts: a task asleep through three of its times runs once.
        slot = rule->latestIn(*anchor, nowWall);
    }
    if (!slot) {
        return {};
    }
    DueCheck check{true, 0};
    if (*anchor > EarliestPlausible) {
        // Real seconds, not wall seconds, so a daylight-saving jump does not count as lateness.
        check.lateSeconds = std::max<qint64>(0, fromWallSeconds(*slot, now).secsTo(now));
    }
    return check;
}

std::optional<qint64> nextRunWall(const TTaskConfig &task, const QDateTime &now, SchedulerMemory &memory)
{
    if (task.Enabled == false) {
        return std::nullopt;
    }
    const qint64 nowWall = WallSeconds(now);
    const std::optional<qint64> anchor = anchorOf(task, nowWall, memory, false);
    if (!anchor) {
        return std::nullopt;
    }
    if (task.Schedule.isEmpty()) {
        // An overdue task is shown as due now, not at a time already past.
        return std::max(nowWall, *anchor + qint64(task.Minutes) * 60);
    }
    const std::optional<CalendarRule> &rule = memory.rule(task.Schedule);
    if (!rule) {
        return std::nullopt;
    }
    // A calendar time between the anchor and now has not been run yet, so it comes before the next
    // future time.
    if (rule->latestIn(*anchor, nowWall)) {
        return nowWall;
    }
    return rule->nextAfter(nowWall);
}

QString nextRunText(const TTaskConfig &task, const QDateTime &now, SchedulerMemory &memory)
{
    if (task.Enabled == false) {
        return QString::fromUtf8(TrNoop("off"));
    }
    // This case has no anchor and would otherwise show as "-"; the text tells the user what starts
    // the schedule.
    if (!task.Enabled && task.LastRun.isEmpty()) {
        return QString::fromUtf8(TrNoop("after Run Task"));
    }
    const std::optional<qint64> next = nextRunWall(task, now, memory);
    if (!next) {
        return QStringLiteral("-");
    }
    if (*next <= WallSeconds(now)) {
        return QString::fromUtf8(TrNoop("now"));
    }
    const qint64 day = *next / 86400;
    return FormatLastRun(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(*next - day * 86400) * 1000)));
}

QList<QDateTime> upcomingRuns(const QString &schedule, qint32 minutes, const QDateTime &now, int count,
                              QString *error)
{
    QList<QDateTime> times;
    qint64 at = WallSeconds(now);
    if (schedule.trimmed().isEmpty()) {
        for (int i = 1; i <= count; ++i) {
            // Each time is counted from now, not from a last run: at 10:00 with 60 minutes and a
            // count of 3, the list is 11:00, 12:00 and 13:00.
            times.append(fromWallSeconds(at + qint64(minutes) * 60 * i, now));
        }
        return times;
    }
    const std::optional<CalendarRule> rule = CalendarRule::parse(schedule, error);
    if (!rule) {
        return times;
    }
    // Each time found becomes the start of the next search. A rule that has no further time ends
    // the list early, so it can hold fewer than count entries.
    for (int i = 0; i < count; ++i) {
        const std::optional<qint64> next = rule->nextAfter(at);
        if (!next) {
            break;
        }
        times.append(fromWallSeconds(*next, now));
        at = *next;
    }
    return times;
}
