/*
 * Checks the rules for trying a failed request again: which HTTP statuses qualify, how a
 * Retry-After header is read, how long to wait without one, and when to give up. decideRetry ties
 * these together, taking the wait from the header if it can be read and from the backoff function
 * otherwise. The current time is passed in as a value, so results for dated headers do not depend
 * on the clock. The backoff is random and is checked by its limits.
 */
#include "jobs/retry.h"

#include <gtest/gtest.h>
#include <limits>
#include <QTimeZone>

namespace {

// All dated headers are measured from this moment, in UTC to match the GMT they are written in.
const QDateTime Now(QDate(2026, 3, 14), QTime(12, 0, 0), QTimeZone::utc());

struct RetryAfterCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char *header;
    // No value means the header could not be read, which is different from 0, "retry at once".
    std::optional<qint64> waitMs;
};

class RetryAfterTest : public ::testing::TestWithParam<RetryAfterCase>
{
};

TEST_P(RetryAfterTest, ReadsSecondsAndHttpDates)
{
    const RetryAfterCase &c = GetParam();
    EXPECT_EQ(retryAfterMs(QString::fromLatin1(c.header), Now), c.waitMs);
}

// The dates come in the three forms HTTP knows; 12:01:30 against noon gives 90000 ms. A date in
// the past gives 0 and not a negative wait. A number too large for qint64 becomes the largest
// value, so it still counts as a very long wait and not as an unreadable header.
INSTANTIATE_TEST_SUITE_P(
    Headers, RetryAfterTest,
    ::testing::Values(RetryAfterCase{"Seconds", "1", 1000}, RetryAfterCase{"Zero", "0", 0},
                      RetryAfterCase{"Blanks", " 20 ", 20000},
                      RetryAfterCase{"ImfDate", "Sat, 14 Mar 2026 12:01:30 GMT", 90000},
                      RetryAfterCase{"Rfc850Date", "Saturday, 14-Mar-26 12:00:05 GMT", 5000},
                      RetryAfterCase{"AsctimeDate", "Sat Mar 14 12:00:07 2026", 7000},
                      RetryAfterCase{"DateInThePast", "Sat, 14 Mar 2026 11:00:00 GMT", 0},
                      RetryAfterCase{"Empty", "", std::nullopt}, RetryAfterCase{"Negative", "-5", std::nullopt},
                      RetryAfterCase{"Fraction", "1.5", std::nullopt}, RetryAfterCase{"Words", "soon", std::nullopt},
                      RetryAfterCase{"Huge", "99999999999999999999999", std::numeric_limits<qint64>::max()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Retry, OnlyTheStatusesOfABusyOrStartingServiceMayPass)
{
    for (const int status : {408, 429, 500, 502, 503, 504, 529}) {
        EXPECT_TRUE(isTransientStatus(status)) << status;
    }
    // 501 and 505 show that not every status from 500 up qualifies: repeating the request would
    // not change such an answer.
    for (const int status : {0, 200, 400, 401, 403, 404, 413, 422, 501, 505}) {
        EXPECT_FALSE(isTransientStatus(status)) << status;
    }
}

TEST(Retry, BackoffGrowsFourfoldWithAFifthOfJitterEitherWay)
{
    // Each base is four times the one before. With a fifth either way, the first wait lies between
    // 4000 and 6000 ms.
    const qint64 bases[] = {5000, 20000, 80000};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        qint64 lowest = std::numeric_limits<qint64>::max();
        qint64 highest = 0;
        for (int i = 0; i < 200; ++i) {
            const qint64 wait = exponentialBackoffMs(attempt);
            lowest = std::min(lowest, wait);
            highest = std::max(highest, wait);
        }
        const qint64 base = bases[attempt - 1];
        EXPECT_GE(lowest, base * 8 / 10) << attempt;
        EXPECT_LE(highest, base * 12 / 10) << attempt;
        // Two hundred draws should spread over nearly the whole range, 2000 ms for the first
        // attempt. Asking for more than 500 ms leaves ample room for chance and still catches a
        // fixed wait.
        EXPECT_GT(highest - lowest, base / 10) << "no jitter at attempt " << attempt;
    }
    // Fourfold growth over fifty attempts would overflow qint64, so the wait has to be capped
    // before that happens.
    EXPECT_LE(exponentialBackoffMs(50), RetryAfterCeilingMs);
}

TEST(Retry, DecisionTakesTheServicesWaitUpToTenMinutesAndNeverPassesTheLastAttempt)
{
    // A fixed backoff in place of the random one, so that 7 and 14 show both where the wait came
    // from and which attempt was passed on.
    const auto backoff = [](int attempt) { return qint64(attempt) * 7; };

    RetryDecision d = decideRetry(1, 3, {}, backoff, Now);
    EXPECT_TRUE(d.retry);
    EXPECT_EQ(d.waitMs, 7);
    d = decideRetry(2, 3, {}, backoff, Now);
    EXPECT_EQ(d.waitMs, 14);

    d = decideRetry(1, 3, QStringLiteral("600"), backoff, Now);
    EXPECT_TRUE(d.retry);
    EXPECT_EQ(d.waitMs, 600000);

    // One second over the limit of 600 ends the retries. The wait is not shortened to the limit,
    // and the reason tells the user how long the service asked for.
    d = decideRetry(1, 3, QStringLiteral("601"), backoff, Now);
    EXPECT_FALSE(d.retry);
    EXPECT_TRUE(d.reason.contains(QStringLiteral("601 s"))) << d.reason.toStdString();

    d = decideRetry(1, 3, QStringLiteral("not a time"), backoff, Now);
    EXPECT_TRUE(d.retry);
    EXPECT_EQ(d.waitMs, 7);

    // The last attempt is checked ahead of the header, so even a wait of one second changes
    // nothing. The reason stays empty, which sets this ordinary end apart from a wait that was too
    // long.
    d = decideRetry(3, 3, QStringLiteral("1"), backoff, Now);
    EXPECT_FALSE(d.retry);
    EXPECT_TRUE(d.reason.isEmpty());
    EXPECT_FALSE(decideRetry(1, 1, {}, backoff, Now).retry);
}

// Seconds are rounded up, so 19001 ms reads as 20 s and the text does not promise a retry too
// early. A negative wait is shown as 0.
TEST(Retry, WaitingTextCountsWholeSecondsUp)
{
    EXPECT_EQ(retryingText(20000, 2, 3), QStringLiteral("Retrying in 20 s (2 of 3)"));
    EXPECT_EQ(retryingText(19001, 2, 3), QStringLiteral("Retrying in 20 s (2 of 3)"));
    EXPECT_EQ(retryingText(-5, 3, 3), QStringLiteral("Retrying in 0 s (3 of 3)"));
}

} // namespace
