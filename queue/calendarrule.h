// Calendar schedules of tasks: "at HH:MM" on chosen weekdays, or five cron fields (minute, hour, day of
// month, month, weekday) with lists, ranges and steps.
//
// Times are wall-clock times of the local zone, counted as in LastRunWallSeconds (a day is 86,400
// seconds of the calendar, whatever the daylight-saving offset is). So every time a rule names runs
// once on each day it names: a time that the spring change skips (02:30 when the clock jumps from
// 02:00 to 03:00) is due as soon as the clock has passed it, at 03:00, and a time that the autumn
// change repeats runs the first time only, since the last run's stamp is then not older than it.
#pragma once

#include <cstdint>
#include <optional>
#include <QDate>
#include <QString>

class CalendarRule
{
public:
    // Reads "at 09:00", "at 09:00 mon-fri", "at 7:30 sat,sun" (day names in English, any letter case,
    // lists and ranges) or a cron expression such as "0 9 * * 1-5", "*/15 8-18 * * mon-fri" or
    // "0 0 1,15 * *" (names of months and weekdays allowed, 0 and 7 both Sunday). On an error returns
    // nullopt with a one-line reason in *error.
    static std::optional<CalendarRule> parse(const QString &text, QString *error = nullptr);

    // Whether the rule names this day.
    bool matchesDay(const QDate &date) const;

    // Wall seconds of the latest time the rule names in (after, upTo]; nullopt when there is none.
    std::optional<qint64> latestIn(qint64 after, qint64 upTo) const;
    // Wall seconds of the first time the rule names after `after`; nullopt when none comes within
    // eight years (a rule such as "0 0 30 2 *").
    std::optional<qint64> nextAfter(qint64 after) const;

    // How the task list shows the rule: "09:00 Mon–Fri", "09:00 daily", or the cron text as typed.
    const QString &displayText() const { return m_display; }

private:
    // The latest minute of the day no later than `minuteOfDay` that the rule names, or -1.
    int latestMinuteOfDay(int minuteOfDay) const;
    // The first minute of the day no earlier than `minuteOfDay` that the rule names, or -1.
    int firstMinuteOfDay(int minuteOfDay) const;

    std::uint64_t m_minutes = 0;  // bit n: minute n
    std::uint32_t m_hours = 0;    // bit n: hour n
    std::uint32_t m_days = 0;     // bit n: day of month n (1-31)
    std::uint16_t m_months = 0;   // bit n: month n (1-12)
    std::uint8_t m_weekdays = 0;  // bit n: weekday n, 0 Sunday to 6 Saturday
    bool m_anyDay = true;         // the day-of-month field was "*"
    bool m_anyWeekday = true;     // the weekday field was "*"
    QString m_display;
};

// Wall seconds of a date and a minute of the day, and back.
qint64 wallSecondsOf(const QDate &date, int minuteOfDay);
