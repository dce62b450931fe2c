// The "[URL=" source: one GET over libcurl that fails loudly only for a page too large to read.
// Whatever arrived before an error, a time-out or the end of the transfer is the page.
#include "ai/curlapi.h"
#include "ai/httpclient.h"
#include "base/error.h"
#include "jobs/promptsource.h"

#include <curl/curl.h>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter
{
    void operator()(CURL *easy) const { curlApi().easy_cleanup(easy); }
};

// The page as it arrives, unpacked, up to the size limit.
struct PageSink
{
    QByteArray body;
    qint64 limit = 0;
    bool overLimit = false;
};

size_t appendToBody(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<PageSink *>(target);
    const size_t bytes = size * count;
    if (bytes > size_t(qMax<qint64>(sink->limit - sink->body.size(), 0))) {
        sink->overLimit = true;
        return 0; // libcurl ends the transfer with a write error
    }
    try {
        sink->body.append(data, qsizetype(bytes));
        return bytes;
    } catch (...) {
        return 0; // libcurl ends the transfer with a write error; what arrived so far stays
    }
}

// The silence clock: reset by every step of the transfer (connection made, request sent, header or
// body bytes received), so a transfer that keeps moving is never cut off.
struct Silence
{
    CURL *easy = nullptr;
    std::chrono::milliseconds limit;
    std::chrono::milliseconds totalLimit; // zero: none
    Clock::time_point started = Clock::now();
    Clock::time_point lastActivity = started;
    curl_off_t lastProgress = -1;

    curl_off_t progress() const
    {
        curl_off_t sent = 0;
        curl_off_t received = 0;
        curl_off_t connected = 0;
        curl_off_t requested = 0;
        long headerBytes = 0;
        curlApi().easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        curlApi().easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curlApi().easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
        curlApi().easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
        curlApi().easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &requested);
        return sent + received + headerBytes + (connected > 0 ? 1 : 0) + (requested > 0 ? 1 : 0);
    }
};

int checkSilence(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *silence = static_cast<Silence *>(data);
    const Clock::time_point now = Clock::now();
    const curl_off_t progress = silence->progress();
    if (progress != silence->lastProgress) {
        silence->lastProgress = progress;
        silence->lastActivity = now;
    }
    const bool overTime = silence->totalLimit.count() > 0 && now - silence->started >= silence->totalLimit;
    return now - silence->lastActivity >= silence->limit || overTime ? 1 : 0;
}

} // namespace

QString FetchUrlText(const QString &address, std::chrono::milliseconds silenceLimit,
                     std::chrono::milliseconds totalLimit)
{
    const CurlApi *api = nullptr;
    try {
        api = &curlApi();
    } catch (const AppError &) {
        return {}; // no HTTP client: nothing arrives, as for an address that cannot be reached
    }
    const std::unique_ptr<CURL, EasyDeleter> handle(api->easy_init());
    if (!handle) {
        return {};
    }
    CURL *easy = handle.get();
    // Everything the handle points at lives until the transfer has ended.
    const QByteArray url = address.toUtf8();
    // Loopback traffic never goes through a proxy named in the environment.
    const QByteArray noProxy = environmentNoProxyHosts();
    PageSink sink{{}, PageSizeLimit};
    Silence silence{easy, silenceLimit, totalLimit};

    api->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(easy, CURLOPT_URL, url.constData());
    // An address without a scheme is an http address; every other scheme is refused.
    api->easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
    api->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    api->easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    api->easy_setopt(easy, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_WHATEVER));
    api->easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/4.0");
    // An empty list names every content coding libcurl can decode, and decodes the answer.
    api->easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    api->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    api->easy_setopt(easy, CURLOPT_NOPROXY, noProxy.constData());
    api->easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendToBody);
    api->easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    api->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(PageSizeLimit));
    api->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkSilence);
    api->easy_setopt(easy, CURLOPT_XFERINFODATA, &silence);

    // The outcome is not judged: a refused address, a time-out or an error page all give what came.
    const CURLcode result = api->easy_perform(easy);
    if (sink.overLimit || result == CURLE_FILESIZE_EXCEEDED) {
        throw AppError(QStringLiteral("The page at %1 is larger than %2 MB; it was not read")
                           .arg(address)
                           .arg(PageSizeLimit / (1024 * 1024)));
    }
    return decodeSourceText(sink.body);
}
