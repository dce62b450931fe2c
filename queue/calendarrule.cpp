/*
 * Turns a schedule text, either "at HH:MM" with optional weekdays or five cron fields, into bit
 * sets of the allowed minutes, hours, days, months and weekdays. The searches then work on these
 * sets: latestIn walks the days backwards and nextAfter forwards, both asking matchesDay about the
 * day before they look for a minute in it. Times are wall-clock seconds on the scale of
 * wallSecondsOf and know no time zone, so a caller has to convert to and from that scale.
 */
#include "queue/calendarrule.h"

#include "base/translation.h"

#include <bit>
#include <QStringList>

namespace {

constexpr qint64 DaySeconds = 86400;
// Leap days can lie eight years apart, as in 2096 and 2104, because 2100 has none.
constexpr int SearchDays = 8 * 366; // long enough for a 29 February

const char *const WeekdayNames[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
const char *const MonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
// In English wherever the rule's text is stored or listed; the task list shows them translated.
const char *const WeekdayLabels[] = {TrNoop("Sun"), TrNoop("Mon"), TrNoop("Tue"), TrNoop("Wed"),
                                     TrNoop("Thu"), TrNoop("Fri"), TrNoop("Sat")};

struct Field
{
    const char *what;
    int low, high;
    const char *const *names = nullptr; // names[0] stands for `low`
    int nameCount = 0;
};

// The field names go into messages, which are shown translated where they are read.
const Field MinuteField{TrNoop("minute"), 0, 59};
const Field HourField{TrNoop("hour"), 0, 23};
const Field DayField{TrNoop("day of month"), 1, 31};
const Field MonthField{TrNoop("month"), 1, 12, MonthNames, 12};
// 7 is Sunday too; it is folded onto 0 after reading.
const Field WeekdayField{TrNoop("weekday"), 0, 7, WeekdayNames, 7};

// Text that reads as a number is judged by the range alone; names are tried only for other text.
// "mar" is at index 2 of the months, which start at 1, so it gives 3.
std::optional<int> valueOf(const QString &text, const Field &field)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok) {
        return number >= field.low && number <= field.high ? std::optional<int>(number) : std::nullopt;
    }
    for (int i = 0; i < field.nameCount; ++i) {
        if (text.compare(QLatin1StringView(field.names[i]), Qt::CaseInsensitive) == 0) {
            return field.low + i;
        }
    }
    return std::nullopt;
}

// One cron field as a bit set; false with a reason when it cannot be read.
bool readField(const QString &text, const Field &field, std::uint64_t &bits, QString *error)
{
    const auto fail = [&](const QString &part) {
        if (error) {
            *error = QString::fromUtf8(TrNoop("the %1 field cannot be read at \"%2\""))
                         .arg(QLatin1StringView(field.what), part);
        }
        return false;
    };
    // Bit v stands for the value v, so days and months leave bit 0 clear. The comma parts are
    // united, and a value named twice changes nothing.
    bits = 0;
    for (const QString &part : text.split(QLatin1Char(','))) {
        QString range = part;
        int step = 1;
        if (const qsizetype slash = part.indexOf(QLatin1Char('/')); slash >= 0) {
            bool ok = false;
            step = part.mid(slash + 1).toInt(&ok);
            if (!ok || step < 1) {
                return fail(part);
            }
            range = part.left(slash);
        }
        int from = field.low, to = field.high;
        if (range != QLatin1StringView("*")) {
            const qsizetype dash = range.indexOf(QLatin1Char('-'));
            const std::optional<int> first = valueOf(dash < 0 ? range : range.left(dash), field);
            std::optional<int> last = dash < 0 ? first : valueOf(range.mid(dash + 1), field);
            // "mon-sun": Sunday closes a week that starts on Monday.
            if (&field == &WeekdayField && last == 0 && first > 0) {
                // "fri-sun" reads as 5 to 0 and would be refused as a backward range; as 5 to 7 it
                // passes. The test compares addresses, so callers must pass WeekdayField itself,
                // not a copy.
                last = 7;
            }
            // Ranges do not wrap round: hours "22-2" are refused and have to be written
            // "22-23,0-2".
            if (!first || !last || *last < *first) {
                return fail(part);
            }
            from = *first;
            // "5/15" means from 5 to the end in steps of 15.
            to = dash < 0 && part.contains(QLatin1Char('/')) ? field.high : *last;
        }
        // Minutes "5/15" run from 5 to 59 and set 5, 20, 35 and 50. Values up to 59 are why the
        // set needs 64 bits.
        for (int v = from; v <= to; v += step) {
            bits |= std::uint64_t(1) << v;
        }
    }
    return true;
}

// "Mon–Fri", "Mon, Wed, Fri", "Sat–Sun": runs of three or more days joined by a dash.
QString weekdayText(std::uint8_t weekdays)
{
    // Expects Sunday already folded onto bit 0, so that seven set bits mean the whole week.
    if (weekdays == 0x7F) {
        return QString::fromUtf8(TrNoop("daily"));
    }
    // Monday first, as a week is read here.
    const int order[] = {1, 2, 3, 4, 5, 6, 0};
    QStringList parts;
    for (int i = 0; i < 7;) {
        if (!(weekdays & (1u << order[i]))) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < 7 && (weekdays & (1u << order[j + 1]))) {
            ++j;
        }
        // Saturday and Sunday alone become "Sat, Sun", while Friday to Sunday become "Fri–Sun". A
        // run ends at Sunday, so Sunday and Monday give "Mon, Sun".
        if (j - i >= 2) {
            parts.append(QLatin1StringView(WeekdayLabels[order[i]]) + QChar(0x2013) +
                         QLatin1StringView(WeekdayLabels[order[j]]));
        } else {
            for (int k = i; k <= j; ++k) {
                parts.append(QLatin1StringView(WeekdayLabels[order[k]]));
            }
        }
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

int weekdayOf(const QDate &date)
{
    return date.dayOfWeek() % 7; // Qt counts Monday 1 to Sunday 7
}

} // namespace

// Each day counts exactly 86400 seconds, so clock changes do not show. 06:30 is minute 390 and
// adds 23400 seconds to the day's start.
qint64 wallSecondsOf(const QDate &date, int minuteOfDay)
{
    return date.toJulianDay() * DaySeconds + qint64(minuteOfDay) * 60;
}

std::optional<CalendarRule> CalendarRule::parse(const QString &text, QString *error)
{
    CalendarRule rule;
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto fail = [&](const QString &reason) -> std::optional<CalendarRule> {
        if (error) {
            *error = reason;
        }
        return std::nullopt;
    };
    if (words.isEmpty()) {
        return fail(QString::fromUtf8(TrNoop("the schedule is empty")));
    }
    if (words.first().compare(QLatin1StringView("at"), Qt::CaseInsensitive) == 0) {
        if (words.size() < 2 || words.size() > 3) {
            return fail(QString::fromUtf8(TrNoop("write \"at HH:MM\" and, if not every day, the weekdays (mon-fri)")));
        }
        const QStringList clock = words.at(1).split(QLatin1Char(':'));
        bool hourOk = false, minuteOk = false;
        const int hour = clock.size() == 2 ? clock.at(0).toInt(&hourOk) : -1;
        // The minute must have two characters but the hour need not: "7:05" is taken, "7:5" is
        // not.
        const int minute = clock.size() == 2 && clock.at(1).size() == 2 ? clock.at(1).toInt(&minuteOk) : -1;
        if (!hourOk || !minuteOk || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
            return fail(
                QString::fromUtf8(TrNoop("\"%1\" is not a time of day (HH:MM, 00:00 to 23:59)")).arg(words.at(1)));
        }
        std::uint64_t weekdays = 0x7F;
        if (words.size() == 3) {
            QString reason;
            if (!readField(words.at(2), WeekdayField, weekdays, &reason) || weekdays == 0) {
                return fail(QString::fromUtf8(TrNoop("\"%1\" are not weekdays (for instance mon-fri or sat,sun)"))
                                .arg(words.at(2)));
            }
        }
        rule.m_minutes = std::uint64_t(1) << minute;
        rule.m_hours = 1u << hour;
        // Every day from 1 to 31 and, below, every month from 1 to 12.
        rule.m_days = 0xFFFFFFFEu;
        rule.m_months = 0x1FFE;
        // "fri-sun" arrives as 0xE0; bit 7 is copied onto bit 0 and then cut off, which leaves
        // 0x61.
        rule.m_weekdays = std::uint8_t((weekdays | (weekdays >> 7)) & 0x7F);
        // Keeps matchesDay from its either-or rule, so the weekdays alone decide.
        rule.m_anyDay = true;
        rule.m_anyWeekday = rule.m_weekdays == 0x7F;
        rule.m_display = QStringLiteral("%1:%2 ")
                             .arg(hour, 2, 10, QLatin1Char('0'))
                             .arg(minute, 2, 10, QLatin1Char('0')) +
                         weekdayText(rule.m_weekdays);
        return rule;
    }
    if (words.size() != 5) {
        return fail(QString::fromUtf8(TrNoop("a cron schedule has five fields (minute hour day month weekday)")));
    }
    std::uint64_t bits[5] = {};
    const Field *fields[] = {&MinuteField, &HourField, &DayField, &MonthField, &WeekdayField};
    for (int i = 0; i < 5; ++i) {
        QString reason;
        if (!readField(words.at(i), *fields[i], bits[i], &reason)) {
            return fail(reason);
        }
    }
    rule.m_minutes = bits[0];
    rule.m_hours = std::uint32_t(bits[1]);
    rule.m_days = std::uint32_t(bits[2]);
    rule.m_months = std::uint16_t(bits[3]);
    rule.m_weekdays = std::uint8_t((bits[4] | (bits[4] >> 7)) & 0x7F);
    rule.m_anyDay = words.at(2).startsWith(QLatin1Char('*'));
    rule.m_anyWeekday = words.at(4).startsWith(QLatin1Char('*'));
    rule.m_display = words.join(QLatin1Char(' '));
    // A trial search refuses dates that never come, such as 30 February. It reads the sets and
    // both flags, so it must follow their assignment.
    if (!rule.nextAfter(wallSecondsOf(QDate(2000, 1, 1), 0))) {
        return fail(QString::fromUtf8(TrNoop("no day matches \"%1\"")).arg(rule.m_display));
    }
    return rule;
}

bool CalendarRule::matchesDay(const QDate &date) const
{
    if (!(m_months & (1u << date.month()))) {
        return false;
    }
    const bool day = (m_days >> date.day()) & 1u;
    const bool weekday = (m_weekdays >> weekdayOf(date)) & 1u;
    // As cron has it: when both fields are restricted, either one names the day.
    if (!m_anyDay && !m_anyWeekday) {
        // "0 0 13 * fri" is due on every 13th and on every Friday.
        return day || weekday;
    }
    return day && weekday;
}

// The last allowed minute at or before the given one, or -1 when the day has none. Only the
// starting hour is cut at its minute; earlier hours may use all 60.
int CalendarRule::latestMinuteOfDay(int minuteOfDay) const
{
    for (int hour = minuteOfDay / 60; hour >= 0; --hour) {
        if (!((m_hours >> hour) & 1u)) {
            continue;
        }
        const int limit = hour == minuteOfDay / 60 ? minuteOfDay % 60 : 59;
        // Shifting 2 instead of 1 keeps the bit of limit itself. With minutes 0, 15 and 45 and a
        // bound of 10:30, bits 0 and 15 remain; the highest gives 10 * 60 + 15 = 615.
        const std::uint64_t allowed = m_minutes & ((std::uint64_t(2) << limit) - 1);
        if (allowed != 0) {
            return hour * 60 + (63 - std::countl_zero(allowed));
        }
    }
    return -1;
}

int CalendarRule::firstMinuteOfDay(int minuteOfDay) const
{
    for (int hour = minuteOfDay / 60; hour < 24; ++hour) {
        if (!((m_hours >> hour) & 1u)) {
            continue;
        }
        const int from = hour == minuteOfDay / 60 ? minuteOfDay % 60 : 0;
        // Clears the bits below from but keeps from itself. With minutes 0 and 15, a start at
        // 10:05 gives 615, while 10:20 leaves nothing in that hour and moves on to 11:00, which is
        // 660 if hour 11 is allowed.
        const std::uint64_t allowed = m_minutes & ~((std::uint64_t(1) << from) - 1);
        if (allowed != 0) {
            return hour * 60 + std::countr_zero(allowed);
        }
    }
    return -1;
}

// The latest due time later than after and no later than upTo. Several missed times thus come down
// to one.
std::optional<qint64> CalendarRule::latestIn(qint64 after, qint64 upTo) const
{
    if (upTo <= after) {
        return std::nullopt;
    }
    const qint64 firstDay = after / DaySeconds;
    qint64 day = upTo / DaySeconds;
    // Seconds are dropped, so at 10:30:59 a time of 10:30 is already due. Earlier days are
    // searched from 23:59.
    int bound = int((upTo - day * DaySeconds) / 60);
    // Only the days since the last run are looked at, and never more than the search horizon.
    for (int n = 0; day >= firstDay && n < SearchDays; --day, ++n, bound = 24 * 60 - 1) {
        const QDate date = QDate::fromJulianDay(day);
        if (!matchesDay(date)) {
            continue;
        }
        const int minute = latestMinuteOfDay(bound);
        if (minute < 0) {
            continue;
        }
        const qint64 when = day * DaySeconds + qint64(minute) * 60;
        // Days run backwards, so if this time is not later than after, no remaining one can be.
        return when > after ? std::optional<qint64>(when) : std::nullopt;
    }
    return std::nullopt;
}

// Strictly later than after: from 10:30:00 the search starts at 10:31, so feeding a result back in
// gives the following due time. Only the first day starts part way through; the others start at
// midnight.
std::optional<qint64> CalendarRule::nextAfter(qint64 after) const
{
    // The next whole minute after `after`.
    const qint64 start = (after / 60 + 1) * 60;
    qint64 day = start / DaySeconds;
    int from = int((start - day * DaySeconds) / 60);
    for (int n = 0; n < SearchDays; ++day, ++n, from = 0) {
        const QDate date = QDate::fromJulianDay(day);
        if (!matchesDay(date)) {
            continue;
        }
        const int minute = firstMinuteOfDay(from);
        if (minute >= 0) {
            return day * DaySeconds + qint64(minute) * 60;
        }
    }
    return std::nullopt;
}
