// When a run is tried again: which failures may pass, how long to wait before the next attempt, and
// the service's own Retry-After, which wins over the back-off within a ceiling.
#pragma once

#include <functional>
#include <optional>
#include <QDateTime>
#include <QString>

// The longest wait a Retry-After may ask for; a service that asks for more fails the run.
inline constexpr qint64 RetryAfterCeilingMs = qint64(10) * 60 * 1000;

// The HTTP statuses of a service that is busy, overloaded or starting: 408, 429, 500, 502, 503,
// 504 and 529.
bool isTransientStatus(int status);

// The wait a Retry-After header asks for: a number of seconds, or an HTTP date compared with now.
// A date in the past asks for no wait; a text of neither kind gives nullopt.
std::optional<qint64> retryAfterMs(const QString &header, const QDateTime &now);

// The wait before the attempt after failedAttempt (1 for the first): about 5 s, 20 s, 80 s, ... with
// a fifth either way of random jitter, so that many runs that failed together do not come back
// together.
qint64 exponentialBackoffMs(int failedAttempt);

struct RetryPolicy
{
    int retries = 2; // attempts after the first; 0 is a single try
    // The wait after a failed attempt when the service named none; replaceable so that tests need
    // not wait seconds.
    std::function<qint64(int failedAttempt)> backoffMs = exponentialBackoffMs;
};

// The decision after a failed attempt.
struct RetryDecision
{
    bool retry = false;
    qint64 waitMs = 0;
    QString reason; // why there is no retry although the failure may pass; empty otherwise
};

// attempt counts from 1; attempts is the most there may be. serviceRetryAfter is the answer's header
// ("" when none or when no answer came).
RetryDecision decideRetry(int attempt, int attempts, const QString &serviceRetryAfter,
                          const std::function<qint64(int)> &backoffMs, const QDateTime &now);

// "Retrying in 20 s (2 of 3)": the row's status while it waits for attempt of attempts.
QString retryingText(qint64 waitMs, int attempt, int attempts);
