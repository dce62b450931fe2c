/*
 * Turns a failed attempt into a wait or a refusal. decideRetry first checks that attempts are
 * left, then takes the wait the service named through retryAfterMs, and only without one asks the
 * back-off function. Waits are in milliseconds until they are put into text as seconds. The caller
 * passes the clock in as now, so apart from the random jitter the results depend on the arguments
 * alone.
 */
#include "jobs/retry.h"

#include "base/translation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

bool isTransientStatus(int status)
{
    switch (status) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
    case 529:
        return true;
    default:
        return false;
    }
}

namespace {

// The three forms of an HTTP date (RFC 9110 5.6.7), always in GMT. The name of the weekday is left
// aside: the date itself says which day it is.
std::optional<QDateTime> httpDate(const QString &text)
{
    const QString simplified = text.simplified();
    const qsizetype comma = simplified.indexOf(QLatin1Char(','));
    const qsizetype blank = simplified.indexOf(QLatin1Char(' '));
    // The asctime form has no comma, so its weekday ends at the first blank: "Sun Nov  6 08:49:37
    // 1994" is simplified to single blanks and leaves "Nov 6 08:49:37 1994".
    const QString rest = comma >= 0 ? simplified.mid(comma + 1).trimmed() : simplified.mid(blank + 1);
    const QStringList formats = comma >= 0 ? QStringList{QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"), // IMF-fixdate
                                                         QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'")}   // RFC 850
                                           : QStringList{QStringLiteral("MMM d HH:mm:ss yyyy")};       // asctime()
    for (const QString &format : formats) {
        QDateTime when = QLocale::c().toDateTime(rest, format);
        if (when.isValid()) {
            if (when.date().year() < 1970) {
                // A two-digit year is read as 19yy, so 26 arrives as 1926 and becomes 2026, while
                // 94 stays 1994.
                when = when.addYears(100); // two-digit years of the RFC 850 form
            }
            // The parsed value counts as local time; the same date and clock reading are
            // relabelled as UTC, not converted.
            return QDateTime(when.date(), when.time(), QTimeZone::utc());
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> retryAfterMs(const QString &header, const QDateTime &now)
{
    const QString text = header.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(text).hasMatch()) {
        bool ok = false;
        const qint64 seconds = text.toLongLong(&ok);
        // A number too long for 64 bits is still a wait beyond any ceiling.
        return ok && seconds < std::numeric_limits<qint64>::max() / 1000 ? seconds * 1000
                                                                         : std::numeric_limits<qint64>::max();
    }
    const std::optional<QDateTime> when = httpDate(text);
    if (!when) {
        return std::nullopt;
    }
    return std::max<qint64>(now.msecsTo(*when), 0);
}

qint64 exponentialBackoffMs(int failedAttempt)
{
    const int step = std::clamp(failedAttempt, 1, 8) - 1;
    const double base = 5000.0 * std::pow(4.0, step);
    const double jitter = 0.8 + 0.4 * QRandomGenerator::global()->generateDouble();
    // The ceiling bounds the back-off too: the fourth failure gives 320 s times 0.8 to 1.2, but
    // the fifth starts from 1280 s and so is 600 s whatever the jitter.
    return std::min<qint64>(qint64(base * jitter), RetryAfterCeilingMs);
}

RetryDecision decideRetry(int attempt, int attempts, const QString &serviceRetryAfter,
                          const std::function<qint64(int)> &backoffMs, const QDateTime &now)
{
    RetryDecision decision;
    if (attempt >= attempts) {
        return decision;
    }
    if (const std::optional<qint64> asked = retryAfterMs(serviceRetryAfter, now)) {
        // Exactly 600 s is still accepted; 601 s refuses the retry instead of shortening the wait,
        // and only this refusal carries a reason.
        if (*asked > RetryAfterCeilingMs) {
            decision.reason = QStringLiteral("the service asked to wait %1 s before trying again, longer than %2 s")
                                  .arg(*asked / 1000)
                                  .arg(RetryAfterCeilingMs / 1000);
            return decision;
        }
        decision.retry = true;
        decision.waitMs = *asked;
        return decision;
    }
    decision.retry = true;
    // An empty function falls back to the exponential wait. A replacement is not held to the
    // ceiling, only kept from going below zero.
    decision.waitMs = std::max<qint64>(backoffMs ? backoffMs(attempt) : exponentialBackoffMs(attempt), 0);
    return decision;
}

QString retryingText(qint64 waitMs, int attempt, int attempts)
{
    // Rounds up, so 1 ms shows as 1 s and 20001 ms as 21 s.
    const qint64 seconds = (std::max<qint64>(waitMs, 0) + 999) / 1000;
    // Kept in English on the row and shown in the interface's language.
    return QString::fromUtf8(TrNoop("Retrying in %1 s (%2 of %3)")).arg(seconds).arg(attempt).arg(attempts);
}
