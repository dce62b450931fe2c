// Calendar schedules against an injected clock and time zone: weekday sets, cron lists, ranges and
// steps, month ends, the leap day, both daylight-saving changes of the year, missed times run once,
// and tasks that never ran.
#include "config/taskstore.h"
#include "queue/calendarrule.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "queue/scheduler.h"
#include "queue/taskschedule.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QTimeZone>
#include <vector>

namespace {

const QTimeZone Berlin("Europe/Berlin");

// A moment given in UTC, seen on the clocks of Berlin.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toTimeZone(Berlin);
}

// A wall-clock time of Berlin.
QDateTime wall(const char *text)
{
    return QDateTime(QDate::fromString(QString::fromLatin1(text).left(10), Qt::ISODate),
                     QTime::fromString(QString::fromLatin1(text).mid(11), QStringLiteral("HH:mm")), Berlin);
}

TTaskConfig calendarTask(const char *rule, const char *lastRun, std::optional<bool> enabled = std::nullopt)
{
    TTaskConfig task;
    task.Name = QStringLiteral("t");
    task.Model = QStringLiteral("m");
    task.Prompt = QStringLiteral("p");
    task.Destination = QStringLiteral("/o/t.txt");
    task.Minutes = 30;
    task.Schedule = QString::fromLatin1(rule);
    task.LastRun = QString::fromLatin1(lastRun);
    task.Enabled = enabled;
    return task;
}

struct DueCase
{
    const char *rule;
    const char *lastRun; // wall time of the last start
    QDateTime now;
    bool due;
    qint64 lateMinutes;
};

} // namespace

TEST(CalendarRule, DueRuleForTimesOfDayCronFieldsMonthEndsLeapDaysAndDaylightSaving)
{
    ASSERT_TRUE(Berlin.isValid());
    const DueCase cases[] = {
        // Weekdays: 14 December 2026 is a Monday.
        {"at 09:00 mon-fri", "2026-12-14 09:00", wall("2026-12-15 08:59"), false, 0},
        {"at 09:00 mon-fri", "2026-12-14 09:00", wall("2026-12-15 09:00"), true, 0},
        {"at 09:00 mon-fri", "2026-12-18 09:00", wall("2026-12-20 12:00"), false, 0},
        {"at 09:00 mon-fri", "2026-12-18 09:00", wall("2026-12-21 09:00"), true, 0},
        {"at 07:30 sat,sun", "2026-12-13 07:30", wall("2026-12-18 23:59"), false, 0},
        {"at 07:30 sat,sun", "2026-12-13 07:30", wall("2026-12-19 07:45"), true, 15},
        // Missed for three days: due once, late from the latest time only.
        {"at 09:00", "2026-12-10 09:00", wall("2026-12-13 09:30"), true, 30},
        // Steps, ranges and lists.
        {"*/15 8-10 * * *", "2026-12-15 08:15", wall("2026-12-15 08:29"), false, 0},
        {"*/15 8-10 * * *", "2026-12-15 08:15", wall("2026-12-15 08:30"), true, 0},
        {"*/15 8-10 * * *", "2026-12-15 10:45", wall("2026-12-15 11:59"), false, 0},
        {"0 9,17 * * *", "2026-12-15 09:00", wall("2026-12-15 16:59"), false, 0},
        {"0 9,17 * * *", "2026-12-15 09:00", wall("2026-12-15 17:02"), true, 2},
        {"5/20 * * * *", "2026-12-15 10:45", wall("2026-12-15 11:04"), false, 0},
        {"5/20 * * * *", "2026-12-15 10:45", wall("2026-12-15 11:05"), true, 0},
        // Day of month and weekday both given: either one names the day (7 December 2026 is a Monday).
        {"0 6 1 * mon", "2026-12-01 06:00", wall("2026-12-07 06:00"), true, 0},
        {"0 6 1 * 7", "2026-12-01 06:00", wall("2026-12-05 23:00"), false, 0},
        {"0 6 1 * 7", "2026-12-01 06:00", wall("2026-12-06 06:00"), true, 0},
        // Month ends: the 31st skips the months without one.
        {"0 0 31 * *", "2026-01-31 00:00", wall("2026-03-30 23:59"), false, 0},
        {"0 0 31 * *", "2026-01-31 00:00", wall("2026-03-31 00:00"), true, 0},
        {"0 12 28-31 feb *", "2026-02-28 12:00", wall("2027-02-27 12:00"), false, 0},
        // The leap day comes every four years.
        {"0 8 29 2 *", "2024-02-29 08:00", wall("2027-12-31 08:00"), false, 0},
        {"0 8 29 2 *", "2024-02-29 08:00", wall("2028-02-29 08:00"), true, 0},
        // Spring: Berlin's clocks jump from 02:00 to 03:00 on 29 March 2026. 02:30 is not skipped: it is
        // due at 03:00, on time, and not again within the same hour.
        {"at 02:30", "2026-03-28 02:30", utc("2026-03-29T00:59:00Z"), false, 0},
        {"at 02:30", "2026-03-28 02:30", utc("2026-03-29T01:00:00Z"), true, 0},
        {"at 02:30", "2026-03-29 03:00", utc("2026-03-29T01:30:00Z"), false, 0},
        // Autumn: on 25 October 2026 the hour from 02:00 to 03:00 comes twice; 02:30 runs the first time.
        {"at 02:30", "2026-10-24 02:30", utc("2026-10-25T00:30:00Z"), true, 0},
        {"at 02:30", "2026-10-25 02:30", utc("2026-10-25T01:30:00Z"), false, 0},
        {"at 02:30", "2026-10-25 02:30", utc("2026-10-26T01:29:00Z"), false, 0},
        {"at 02:30", "2026-10-25 02:30", utc("2026-10-26T01:30:00Z"), true, 0},
    };
    for (const DueCase &c : cases) {
        SchedulerMemory memory;
        const DueCheck check = checkDue(calendarTask(c.rule, c.lastRun), c.now, memory, true);
        EXPECT_EQ(check.due, c.due) << c.rule << " last " << c.lastRun << " now " << c.now.toString().toStdString();
        EXPECT_EQ(check.lateSeconds / 60, c.lateMinutes) << c.rule << " now " << c.now.toString().toStdString();
    }
}

TEST(CalendarRule, NextTimesFollowTheRuleAcrossWeekendsMonthsLeapYearsAndTheSpringGap)
{
    const struct
    {
        const char *rule;
        QDateTime from;
        std::vector<const char *> expected; // ISO with offset
    } cases[] = {
        {"at 09:00 mon-fri",
         wall("2026-12-18 10:00"),
         {"2026-12-21T09:00:00+01:00", "2026-12-22T09:00:00+01:00", "2026-12-23T09:00:00+01:00"}},
        {"0 0 29 2 *",
         wall("2026-01-01 00:00"),
         {"2028-02-29T00:00:00+01:00", "2032-02-29T00:00:00+01:00", "2036-02-29T00:00:00+01:00"}},
        {"30 23 31 * *",
         wall("2026-01-31 23:30"),
         {"2026-03-31T23:30:00+02:00", "2026-05-31T23:30:00+02:00", "2026-07-31T23:30:00+02:00"}},
        {"*/20 * * * *",
         wall("2026-12-15 10:05"),
         {"2026-12-15T10:20:00+01:00", "2026-12-15T10:40:00+01:00", "2026-12-15T11:00:00+01:00"}},
        // The time the clock skips is reached at the jump.
        {"at 02:30",
         wall("2026-03-28 12:00"),
         {"2026-03-29T03:00:00+02:00", "2026-03-30T02:30:00+02:00", "2026-03-31T02:30:00+02:00"}},
    };
    for (const auto &c : cases) {
        QStringList got, expected;
        for (const QDateTime &when : upcomingRuns(QString::fromLatin1(c.rule), 0, c.from, 3)) {
            got.append(when.toString(Qt::ISODate));
        }
        for (const char *text : c.expected) {
            expected.append(QString::fromLatin1(text));
        }
        EXPECT_EQ(got, expected) << c.rule;
    }
    EXPECT_EQ(upcomingRuns({}, 45, wall("2026-12-15 10:05"), 2).constLast(), wall("2026-12-15 11:35"));
}

TEST(CalendarRule, ReadsTimesNamesAndFieldsAndRefusesWhatItCannotRead)
{
    const struct
    {
        const char *text;
        const char *display; // nullptr: refused
    } cases[] = {
        {"at 09:00 mon-fri", "09:00 Mon–Fri"},
        {"AT 7:05 Sat,Sun", "07:05 Sat, Sun"},
        {"at 18:30", "18:30 daily"},
        {"at 08:00 mon,wed,fri", "08:00 Mon, Wed, Fri"},
        {"at 08:00 sun-sat", "08:00 daily"},
        {"at 08:00 mon-sun", "08:00 daily"},
        {"at 08:00 fri-sun", "08:00 Fri–Sun"},
        {"0  9 * *  1-5", "0 9 * * 1-5"},
        {"*/15 8-18 * jan-mar mon-fri", "*/15 8-18 * jan-mar mon-fri"},
        {"at 24:00", nullptr},
        {"at 9", nullptr},
        {"at 09:00 someday", nullptr},
        {"0 9 * *", nullptr},
        {"60 9 * * *", nullptr},
        {"0 9 * * 1-", nullptr},
        {"*/0 9 * * *", nullptr},
        {"5-1 9 * * *", nullptr},
        {"0 0 30 2 *", nullptr}, // 30 February never comes
        {"", nullptr},
    };
    for (const auto &c : cases) {
        QString error;
        const std::optional<CalendarRule> rule = CalendarRule::parse(QString::fromUtf8(c.text), &error);
        if (c.display == nullptr) {
            EXPECT_FALSE(rule.has_value()) << c.text;
            EXPECT_FALSE(error.isEmpty()) << c.text;
        } else {
            ASSERT_TRUE(rule.has_value()) << c.text << ": " << error.toStdString();
            EXPECT_EQ(rule->displayText(), QString::fromUtf8(c.display));
        }
    }
}

TEST(CalendarRule, ATaskMissedForThreeTimesIsQueuedOnceWithItsLateness)
{
    testsupport::TempFolder folder;
    TaskStore store(folder.file(QStringLiteral("tasks.json")));
    store.AddTask(calendarTask("at 09:00", "2026-12-10 09:00"));
    QueueModel rows;
    RunQueue queue(rows);
    SchedulerMemory memory;

    EXPECT_EQ(runSchedulerPhase(store, queue, wall("2026-12-13 09:42"), [] {}, &memory), 1);
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.entry(0).Note, QStringLiteral("late by 42 min"));
    EXPECT_EQ(store.TaskList().at(0).LastRun, QStringLiteral("2026-12-13 09:42"));
    EXPECT_EQ(runSchedulerPhase(store, queue, wall("2026-12-13 23:59"), [] {}, &memory), 0);
    EXPECT_EQ(runSchedulerPhase(store, queue, wall("2026-12-14 09:00"), [] {}, &memory), 1);
    EXPECT_EQ(rows.entry(1).Note, QString());
}

TEST(CalendarRule, TheSwitchDecidesAndATaskThatNeverRanCountsFromWhenItWasFirstSeen)
{
    SchedulerMemory memory;
    const TTaskConfig fresh = calendarTask("at 09:00", "", true);
    // First seen at 10:00: the 09:00 of that day is not made up.
    EXPECT_FALSE(checkDue(fresh, wall("2026-12-15 10:00"), memory, true).due);
    EXPECT_EQ(nextRunText(fresh, wall("2026-12-15 10:00"), memory), QStringLiteral("2026-12-16 09:00"));
    EXPECT_TRUE(checkDue(fresh, wall("2026-12-16 09:00"), memory, true).due);

    TTaskConfig interval = calendarTask("", "", true);
    interval.Minutes = 5;
    EXPECT_FALSE(checkDue(interval, wall("2026-12-15 10:00"), memory, true).due);
    EXPECT_TRUE(checkDue(interval, wall("2026-12-15 10:05"), memory, true).due);

    // Without the switch a task that never ran waits for Run Task, as before; switched off it never runs.
    EXPECT_FALSE(checkDue(calendarTask("at 09:00", ""), wall("2026-12-16 09:00"), memory, true).due);
    EXPECT_EQ(nextRunText(calendarTask("at 09:00", ""), wall("2026-12-16 09:00"), memory),
              QStringLiteral("after Run Task"));
    const TTaskConfig off = calendarTask("at 09:00", "2026-12-01 09:00", false);
    EXPECT_FALSE(checkDue(off, wall("2026-12-16 09:00"), memory, true).due);
    EXPECT_EQ(nextRunText(off, wall("2026-12-16 09:00"), memory), QStringLiteral("off"));
    EXPECT_EQ(nextRunText(calendarTask("at 09:00", "2026-12-01 09:00"), wall("2026-12-16 09:00"), memory),
              QStringLiteral("now"));
    EXPECT_EQ(scheduleText(calendarTask("0 25 * * *", ""), memory).left(9), QStringLiteral("invalid: "));
    EXPECT_EQ(scheduleText(interval, memory), QStringLiteral("every 5 min"));
}
