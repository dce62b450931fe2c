// One libcurl easy handle per request, driven through a private multi handle so that the response
// time-out can measure silence on the connection with millisecond precision.
//
// Settings beyond the caller's: every content encoding libcurl knows is unpacked, although none is
// asked for (servers and proxies do send gzip unasked); the environment's proxies are used except
// for loopback hosts, where a proxy would carry the key in clear; credentials in the address are
// dropped rather than sent as Basic authentication next to the service's own key header.
#include "ai/httpclient.h"

#include "base/translation.h"

#include "ai/curlapi.h"
#include "base/error.h"
#include "platform/hugepages.h"
#include "platform/secretmemory.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <QLocale>
#include <QtGlobal>

namespace {

using Clock = std::chrono::steady_clock;

bool holdsLineBreak(QByteArrayView bytes)
{
    return bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0');
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where the answer's body bytes go, with the most bytes it may grow to: into the response's body, or,
// for a request with a receiver whose answer turns out to be a stream of events, to that receiver.
struct Sink
{
    CURL *easy = nullptr;
    QByteArray *body = nullptr;
    qint64 limit = 0;
    StreamReceiver *receiver = nullptr; // none: the answer is always read whole into the body
    qint64 received = 0;                // body bytes so far, wherever they went, against the limit
    bool overLimit = false;
    bool decided = false;
    bool streaming = false;     // the answer is a stream of events, handed to the receiver
    std::exception_ptr failure; // thrown by the receiver; rethrown once libcurl has let go
};

bool isEventStream(const char *contentType)
{
    return contentType != nullptr &&
           QByteArrayView(contentType).trimmed().toByteArray().toLower().startsWith("text/event-stream");
}

bool appendToBody(Sink &sink, const char *data, size_t bytes)
{
    try {
        if (sink.body->isEmpty()) {
            // A long answer is held once, in a buffer of its announced size, rather than copied along
            // as the buffer grows.
            curl_off_t announced = -1;
            if (curlApi().easy_getinfo(sink.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
                announced > 0 && announced <= sink.limit) {
                sink.body->reserve(qsizetype(announced));
                adviseHugePages(sink.body->data(), size_t(announced));
            }
        }
        sink.body->append(data, qsizetype(bytes));
        return true;
    } catch (...) {
        return false;
    }
}

size_t receivePiece(char *data, size_t size, size_t count, void *target)
{
    auto *sink = static_cast<Sink *>(target);
    const size_t bytes = size * count;
    if (!sink->decided) {
        sink->decided = true;
        if (sink->receiver != nullptr) {
            long status = 0;
            const char *contentType = nullptr;
            curlApi().easy_getinfo(sink->easy, CURLINFO_RESPONSE_CODE, &status);
            curlApi().easy_getinfo(sink->easy, CURLINFO_CONTENT_TYPE, &contentType);
            sink->streaming = status == 200 && isEventStream(contentType);
        }
    }
    if (bytes > size_t(qMax<qint64>(sink->limit - sink->received, 0))) {
        sink->overLimit = true;
        return 0; // libcurl ends the transfer with a write error
    }
    sink->received += qint64(bytes);
    if (!sink->streaming) {
        return appendToBody(*sink, data, bytes) ? bytes : 0;
    }
    try {
        sink->receiver->receive(QByteArrayView(data, qsizetype(bytes)));
        return bytes;
    } catch (...) {
        sink->failure = std::current_exception();
        return 0; // libcurl ends the transfer with a write error
    }
}

QString answerTooLarge(qint64 limit)
{
    constexpr qint64 Megabyte = qint64(1024) * 1024;
    const QString size =
        limit % Megabyte == 0 ? QStringLiteral("%1 MB").arg(limit / Megabyte) : QStringLiteral("%1 bytes").arg(limit);
    return QStringLiteral("The answer is larger than %1; it was not read to its end").arg(size);
}

// Keeps the values of the Retry-After and Location headers of the final answer (a followed redirect's
// headers come first).
size_t readHeaderLine(char *data, size_t size, size_t count, void *target)
{
    auto *response = static_cast<HttpResponse *>(target);
    const size_t bytes = size * count;
    const QByteArrayView line(data, qsizetype(bytes));
    if (line.startsWith("HTTP/")) {
        response->retryAfter.clear();
        response->location.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        const QByteArrayView name = line.first(colon).trimmed();
        if (sameName(name, "Retry-After")) {
            response->retryAfter = line.sliced(colon + 1).trimmed().toByteArray();
        } else if (sameName(name, "Location")) {
            response->location = line.sliced(colon + 1).trimmed().toByteArray().left(2000);
        }
    }
    return bytes;
}

// The client's message for a failed transfer. libcurl's word for a header line longer than it takes is
// "Out of memory"; an answer that failed so before any of its body arrived is told as what it was.
QString transportMessage(CURL *easy, CURLcode result, const char *errorBuffer)
{
    if (result == CURLE_OUT_OF_MEMORY) {
        curl_off_t received = 0;
        curlApi().easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        if (received == 0) {
            return QStringLiteral("The answer's headers are larger than the HTTP client takes; the answer was not read");
        }
    }
    const QString detail =
        QString::fromUtf8(errorBuffer[0] != '\0' ? errorBuffer : curlApi().easy_strerror(result)).trimmed();
    // What happened in the program's words, which are translated where the message is shown; the
    // library's own English after them, for whoever looks further.
    const char *said = TrNoop("The request could not be sent (%1)");
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        said = TrNoop("The service's address could not be found (%1)");
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        said = TrNoop("The proxy's address could not be found (%1)");
        break;
    case CURLE_COULDNT_CONNECT:
        said = TrNoop("No connection to the service could be made (%1)");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        said = TrNoop("The service did not answer in time (%1)");
        break;
    case CURLE_GOT_NOTHING:
        said = TrNoop("The service closed the connection without an answer (%1)");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        said = TrNoop("The connection to the service broke off (%1)");
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        said = TrNoop("The secure connection to the service failed (%1)");
        break;
    default:
        break;
    }
    return QString::fromUtf8(said).arg(detail);
}

bool mayPass(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return true;
    default:
        return false;
    }
}

struct UrlDeleter
{
    void operator()(CURLU *url) const { curlApi().url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// The address as libcurl reads it (a missing scheme guessed, unknown schemes left to the protocol
// check), without user name, password and login options.
Url addressWithoutCredentials(const QByteArray &url)
{
    Url parsed(curlApi().url());
    if (parsed == nullptr) {
        throw AppError(QStringLiteral("The HTTP client could not be created"));
    }
    const CURLUcode code =
        curlApi().url_set(parsed.get(), CURLUPART_URL, url.constData(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        throw AppError(QString::fromUtf8(curlApi().url_strerror(code)));
    }
    for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        curlApi().url_set(parsed.get(), part, nullptr, 0);
    }
    return parsed;
}

// The user's own list, read as libcurl reads it when no list is set.
QByteArray userNoProxy()
{
    const char *name = qEnvironmentVariableIsSet("no_proxy") ? "no_proxy" : "NO_PROXY";
    return qgetenv(name);
}

struct SlistDeleter
{
    // The header lines hold the key: overwritten before libcurl frees them.
    void operator()(curl_slist *list) const
    {
        for (curl_slist *item = list; item != nullptr; item = item->next) {
            wipeMemory(item->data, std::strlen(item->data));
        }
        curlApi().slist_free_all(list);
    }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// The easy handle inside its multi handle; both are released on every path.
class Transfer final
{
public:
    Transfer() : m_easy(curlApi().easy_init()), m_multi(curlApi().multi_init())
    {
        if (m_easy == nullptr || m_multi == nullptr) {
            release();
            throw AppError(QStringLiteral("The HTTP client could not be created"));
        }
    }
    ~Transfer() { release(); }
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    CURL *easy() const { return m_easy; }
    CURLM *multi() const { return m_multi; }
    void start()
    {
        if (curlApi().multi_add_handle(m_multi, m_easy) != CURLM_OK) {
            throw AppError(QStringLiteral("The HTTP client could not start the request"));
        }
        m_added = true;
    }

private:
    void release()
    {
        if (m_added) {
            curlApi().multi_remove_handle(m_multi, m_easy);
        }
        if (m_easy != nullptr) {
            curlApi().easy_cleanup(m_easy);
        }
        if (m_multi != nullptr) {
            curlApi().multi_cleanup(m_multi);
        }
        m_easy = nullptr;
        m_multi = nullptr;
        m_added = false;
    }

    CURL *m_easy;
    CURLM *m_multi;
    bool m_added = false;
};

// browser: libcurl's own Accept and Accept-Encoding stay, as a browser sends them.
Slist headerList(const QList<std::pair<QByteArray, QByteArray>> &headers, bool post, bool browser)
{
    QList<QByteArray> lines;
    bool hasContentType = false;
    bool hasAccept = false;
    bool hasAcceptEncoding = false;
    for (const auto &[name, value] : headers) {
        hasContentType = hasContentType || sameName(name, "Content-Type");
        hasAccept = hasAccept || sameName(name, "Accept");
        hasAcceptEncoding = hasAcceptEncoding || sameName(name, "Accept-Encoding");
        // libcurl drops "Name:" without a value; "Name;" is its form of an empty header.
        lines.append(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    // Only what HTTP itself needs goes out besides the caller's headers: no default Accept, no
    // Accept-Encoding (unpacking stays on all the same), no form content type, no
    // "Expect: 100-continue" handshake for large bodies.
    if (!hasAccept && !browser) {
        lines.append("Accept:");
    }
    if (!hasAcceptEncoding && !browser) {
        lines.append("Accept-Encoding:");
    }
    if (post && !hasContentType) {
        lines.append("Content-Type:");
    }
    lines.append("Expect:");

    Slist list;
    for (const QByteArray &line : std::as_const(lines)) {
        curl_slist *extended = curlApi().slist_append(list.get(), line.constData());
        if (extended == nullptr) {
            throw AppError(QStringLiteral("The HTTP client could not set the request headers"));
        }
        static_cast<void>(list.release());
        list.reset(extended);
    }
    return list;
}

// Bytes moved in either direction so far; any change counts as activity of the connection.
curl_off_t bytesMoved(CURL *easy)
{
    curl_off_t sent = 0;
    curl_off_t received = 0;
    long headerBytes = 0;
    curlApi().easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curlApi().easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curlApi().easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
    return sent + received + headerBytes;
}

bool requestUnderWay(CURL *easy)
{
    curl_off_t pretransfer = 0;
    curlApi().easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return pretransfer > 0 || bytesMoved(easy) > 0;
}

// Bytes moved, plus one for the connection made and one for the request about to be sent.
curl_off_t stepsAndBytes(CURL *easy)
{
    curl_off_t connected = 0;
    curl_off_t pretransfer = 0;
    curlApi().easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
    curlApi().easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    return bytesMoved(easy) + (connected > 0 ? 1 : 0) + (pretransfer > 0 ? 1 : 0);
}

// What counts as a sign of life of the transfer. For an answer read whole: any byte moved (with
// silenceFromStart also the connection made and the request under way). Once a stream of events runs,
// its body bytes do not count, its whole events and comment lines do; the request and the headers
// count as ever.
qint64 signsOfLife(CURL *easy, const Sink &sink, bool silenceFromStart)
{
    if (!sink.streaming) {
        return qint64(silenceFromStart ? stepsAndBytes(easy) : bytesMoved(easy));
    }
    curl_off_t received = 0;
    curlApi().easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    return qint64(bytesMoved(easy)) - qint64(received) + sink.receiver->signsOfLife();
}

// Drives the transfer to its end, whatever becomes of the answer's bytes. The silence clock starts
// once the connection is made (the connection time-out covers the time before) and is reset by every
// sign of life; with silenceFromStart it runs from the start, and the connection made and the request
// under way count as activity too. So a stream of events that keeps sending never times out, and one
// that stalls in the middle of an event does. The overall limit runs from the start and is checked at
// least once a second, as is the stop flag.
CURLcode run(const Transfer &transfer, int responseTimeoutMs, int totalTimeoutMs, bool silenceFromStart,
             const std::atomic<bool> *stop, const Sink &sink)
{
    const CurlApi &curl = curlApi();
    const std::chrono::milliseconds silenceLimit(responseTimeoutMs);
    const Clock::time_point started = Clock::now();
    bool underWay = silenceFromStart;
    qint64 lastLife = -1;
    Clock::time_point lastActivity = Clock::now();
    for (;;) {
        int running = 0;
        const CURLMcode code = curl.multi_perform(transfer.multi(), &running);
        if (code != CURLM_OK) {
            throw AppError(QString::fromUtf8(curl.multi_strerror(code)));
        }
        if (running == 0 || sink.failure) {
            break;
        }
        if (stop != nullptr && stop->load()) {
            throw TransportError(QStringLiteral("The request was stopped"), TransportFailure::Other, false);
        }
        int waitMs = 1000;
        if (totalTimeoutMs > 0) {
            const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            if (taken.count() >= totalTimeoutMs) {
                throw AppError(QStringLiteral("The answer took longer than %1 seconds in all; it was cut off")
                                   .arg(QLocale::c().toString(double(totalTimeoutMs) / 1000.0, 'g', 6)));
            }
            waitMs = int(std::clamp<std::chrono::milliseconds::rep>(totalTimeoutMs - taken.count(), 1, 1000));
        }
        if (responseTimeoutMs > 0) {
            const Clock::time_point now = Clock::now();
            underWay = underWay || requestUnderWay(transfer.easy());
            if (underWay) {
                const qint64 life = signsOfLife(transfer.easy(), sink, silenceFromStart);
                if (life != lastLife) {
                    lastLife = life;
                    lastActivity = now;
                }
                const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity);
                if (silent >= silenceLimit) {
                    // Once some of a stream of events was handed on, sending the request again would
                    // repeat it: the failure does not pass. (The stream's message is translated where it
                    // is shown, as it always was.)
                    const char *said = sink.streaming
                                           ? TrNoop("Response timed out: no event received for %1 milliseconds")
                                           : "Response timed out: nothing received for %1 milliseconds";
                    throw TransportError(QString::fromUtf8(said).arg(responseTimeoutMs), TransportFailure::TimedOut,
                                         !sink.streaming);
                }
                waitMs = std::min(
                    waitMs, int(std::clamp<std::chrono::milliseconds::rep>((silenceLimit - silent).count(), 1, 1000)));
            }
        }
        const CURLMcode polled = curl.multi_poll(transfer.multi(), nullptr, 0, waitMs, nullptr);
        if (polled != CURLM_OK) {
            throw AppError(QString::fromUtf8(curl.multi_strerror(polled)));
        }
    }
    CURLcode result = CURLE_OK;
    int left = 0;
    while (const CURLMsg *message = curl.multi_info_read(transfer.multi(), &left)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
        }
    }
    return result;
}

TransportFailure failureOf(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return TransportFailure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return TransportFailure::TimedOut;
    default:
        return TransportFailure::Other;
    }
}

} // namespace

QByteArray noProxyHosts(QByteArrayView userNoProxy)
{
    const QByteArrayView user = userNoProxy.trimmed();
    if (user == "*") {
        return user.toByteArray();
    }
    QByteArray hosts("localhost,127.0.0.0/8,::1");
    if (!user.isEmpty()) {
        hosts += ',';
        hosts += user;
    }
    return hosts;
}

QByteArray environmentNoProxyHosts()
{
    return noProxyHosts(userNoProxy());
}

void HttpClient::setHeader(const QString &name, const QString &value)
{
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray valueBytes = value.toUtf8();
    if (nameBytes.isEmpty() || nameBytes.contains(':') || nameBytes.contains(' ') || holdsLineBreak(nameBytes)) {
        throw AppError(QStringLiteral("Invalid request header name \"%1\"").arg(name.simplified()));
    }
    if (holdsLineBreak(valueBytes)) {
        throw AppError(QStringLiteral("The value of the request header \"%1\" holds a line break").arg(name));
    }
    for (auto &header : m_headers) {
        if (sameName(header.first, nameBytes)) {
            header.second = valueBytes;
            return;
        }
    }
    m_headers.append({nameBytes, valueBytes});
}

void HttpClient::setBrowserRequest(const QString &userAgent, int maxRedirects)
{
    m_browser = true;
    m_userAgent = userAgent.toUtf8();
    m_maxRedirects = maxRedirects;
}

HttpResponse HttpClient::post(const QString &url, QByteArrayView body) const
{
    HttpResponse response;
    perform(url, &body, response, nullptr);
    return response;
}

HttpResponse HttpClient::get(const QString &url) const
{
    HttpResponse response;
    perform(url, nullptr, response, nullptr);
    return response;
}

HttpResponse HttpClient::getWhatArrives(const QString &url) const
{
    HttpResponse response;
    try {
        perform(url, nullptr, response, nullptr);
    } catch (const AnswerTooLargeError &) {
        throw;
    } catch (const AppError &) {
        // The failure ends the transfer; what arrived before it is the answer.
    }
    return response;
}

HttpResponse HttpClient::postStream(const QString &url, QByteArrayView body, StreamReceiver &receiver) const
{
    HttpResponse response;
    perform(url, &body, response, &receiver);
    return response;
}

void HttpClient::perform(const QString &url, const QByteArrayView *body, HttpResponse &response,
                         StreamReceiver *receiver) const
{
    const CurlApi &curl = curlApi();
    // A request whose answer may be a stream always asks as a service client.
    const bool browser = m_browser && receiver == nullptr;
    // Everything the handle points at is declared before it, so it outlives the handle.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    // A browser request goes to the address as written; every other one without its credentials.
    const Url address = browser ? Url() : addressWithoutCredentials(urlBytes);
    const QByteArray noProxy = environmentNoProxyHosts();
    const Slist headers = headerList(m_headers, body != nullptr, browser);
    Transfer transfer;
    CURL *easy = transfer.easy();
    Sink sink;
    sink.easy = easy;
    sink.body = &response.body;
    sink.limit = m_answerLimit;
    sink.receiver = receiver;

    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (browser) {
        curl.easy_setopt(easy, CURLOPT_URL, urlBytes.constData());
        curl.easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
        curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl.easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.constData());
        curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl.easy_setopt(easy, CURLOPT_MAXREDIRS, long(m_maxRedirects));
    } else {
        curl.easy_setopt(easy, CURLOPT_CURLU, address.get());
    }
    curl.easy_setopt(easy, CURLOPT_NOPROXY, noProxy.constData());
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_answerLimit));
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, receivePiece);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, readHeaderLine);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &response);
    curl.easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    if (m_connectionTimeoutMs > 0) {
        curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectionTimeoutMs));
    }
    if (body != nullptr) {
        curl.easy_setopt(easy, CURLOPT_POST, 1L);
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, body->isEmpty() ? "" : body->data());
    } else {
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }

    transfer.start();
    const CURLcode result = run(transfer, m_responseTimeoutMs, m_totalTimeoutMs, browser, m_stop, sink);
    if (sink.failure) {
        std::rethrow_exception(sink.failure);
    }
    if (sink.overLimit || result == CURLE_FILESIZE_EXCEEDED) {
        throw AnswerTooLargeError(answerTooLarge(m_answerLimit));
    }
    if (result != CURLE_OK) {
        // A stream cut off midway is not sent again: its partial text is what the run keeps.
        throw TransportError(transportMessage(easy, result, errorBuffer), failureOf(result),
                             !sink.streaming && mayPass(result));
    }

    long status = 0;
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    const char *contentType = nullptr;
    if (curl.easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr) {
        response.contentType = QByteArray(contentType);
    }
    response.streamed = sink.streaming;
}

HttpClient::~HttpClient()
{
    for (auto &header : m_headers) {
        if (header.second.isEmpty() || !header.second.isDetached()) {
            continue; // nothing to overwrite, or shared with a copy that is not ours
        }
        wipeMemory(header.second.data(), size_t(header.second.size()));
    }
}
