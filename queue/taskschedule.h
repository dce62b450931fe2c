// When a task runs: every N minutes (counted from its last start) or by a calendar rule, switched on or
// off, and how the task list and "promptwright tasks" describe it.
#pragma once

#include "queue/calendarrule.h"

#include <optional>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

struct TTaskConfig;

// What the scheduler remembers between its phases: when it first saw an enabled task that never ran
// (its first run is counted from then, so no run is made up for the time before), and the calendar
// rules it has read. Lives as long as the window or `serve`.
struct SchedulerMemory
{
    QHash<QString, qint64> firstSeen;                        // by taskKey
    QHash<QString, std::optional<CalendarRule>> rules;       // by rule text
    std::optional<qint64> firstLookWall;                     // the first scheduler phase, in wall seconds
    QHash<QString, int> stale;                               // tasks gone stale, by name: their staleAfter
    qint64 lastStaleLookMinute = -1;
    const std::optional<CalendarRule> &rule(const QString &text);
};

// The identity of a task's schedule: a renamed or rescheduled task starts afresh.
QString taskKey(const TTaskConfig &task);

// Whether the scheduler may queue the task: "enabled" when stated, otherwise once it has been started.
bool scheduledByItself(const TTaskConfig &task);

// "every 30 min", "09:00 Mon–Fri", the cron text, or "invalid: <reason>" for a rule that cannot be read.
QString scheduleText(const TTaskConfig &task, SchedulerMemory &memory);

struct DueCheck
{
    bool due = false;
    qint64 lateSeconds = 0; // how long after its time the task is queued (0 when on time or unknown)
};

// Whether the task is due at now (local wall time), and how late. A task that never ran and is enabled
// is counted from the first time the memory saw it; without a record it is not due yet.
DueCheck checkDue(const TTaskConfig &task, const QDateTime &now, SchedulerMemory &memory, bool remember);

// The next time the task runs by itself after now, as wall seconds: nullopt when it does not (switched
// off, never started without the switch, an invalid rule); now's own seconds when it is overdue.
std::optional<qint64> nextRunWall(const TTaskConfig &task, const QDateTime &now, SchedulerMemory &memory);

// The Next Run text of the task list and `tasks`: "yyyy-mm-dd hh:nn", "now" when overdue, "off" when
// switched off, "after Run Task" when it waits to be started, "-" for an invalid rule.
QString nextRunText(const TTaskConfig &task, const QDateTime &now, SchedulerMemory &memory);

// The next `count` times a schedule (empty: an interval of `minutes`, counted from now) names after now,
// in now's time zone; empty with a reason in *error when the rule cannot be read.
QList<QDateTime> upcomingRuns(const QString &schedule, qint32 minutes, const QDateTime &now, int count,
                              QString *error = nullptr);

// Wall seconds as a date and time of now's time zone (a time that zone skips moves past the gap).
QDateTime fromWallSeconds(qint64 wall, const QDateTime &zoneOf);
