// The "[URL=" source: one GET over libcurl that never fails loudly. Whatever arrived before an error,
// a time-out or the end of the transfer is the page.
#include "ai/curlapi.h"
#include "ai/httpclient.h"
#include "config/error.h"
#include "jobs/promptsource.h"

#include <curl/curl.h>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter
{
    void operator()(CURL *easy) const { curlApi().easy_cleanup(easy); }
};

size_t appendToBody(char *data, size_t size, size_t count, void *target)
{
    try {
        static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
        return size * count;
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
    Clock::time_point lastActivity = Clock::now();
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
    return now - silence->lastActivity >= silence->limit ? 1 : 0;
}

} // namespace

QString FetchUrlText(const QString &address, std::chrono::milliseconds silenceLimit)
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
    QByteArray body;
    Silence silence{easy, silenceLimit};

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
    api->easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    api->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    api->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkSilence);
    api->easy_setopt(easy, CURLOPT_XFERINFODATA, &silence);

    // The outcome is not judged: a refused address, a time-out or an error page all give what came.
    api->easy_perform(easy);
    return decodeSourceText(body);
}
