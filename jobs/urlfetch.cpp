// The "[URL=" source: one GET of the HTTP client, asked as a browser asks, that fails loudly only for a
// page too large to read. Whatever arrived before an error, a time-out or the end of the transfer is the
// page.
#include "ai/httpclient.h"
#include "base/error.h"
#include "jobs/promptsource.h"

#include <algorithm>
#include <limits>

namespace {

int clampedMilliseconds(std::chrono::milliseconds duration)
{
    return int(std::clamp<std::chrono::milliseconds::rep>(duration.count(), 0, std::numeric_limits<int>::max()));
}

} // namespace

QString FetchUrlText(const QString &address, std::chrono::milliseconds silenceLimit,
                     std::chrono::milliseconds totalLimit)
{
    HttpClient client;
    client.setBrowserRequest(QStringLiteral("Mozilla/4.0"), 5);
    client.setResponseTimeout(clampedMilliseconds(silenceLimit));
    client.setTotalTimeout(clampedMilliseconds(totalLimit));
    client.setAnswerLimit(PageSizeLimit);
    try {
        return decodeSourceText(client.getWhatArrives(address).body);
    } catch (const AnswerTooLargeError &) {
        throw AppError(QStringLiteral("The page at %1 is larger than %2 MB; it was not read")
                           .arg(address)
                           .arg(PageSizeLimit / (qint64(1024) * 1024)));
    }
}
