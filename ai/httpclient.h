// A blocking HTTP client over libcurl for the service calls, the model lists and the pages of the
// "[URL=" prompt source: custom headers only, a connection time-out and a response time-out (the
// longest silence), http/https addresses only, answers unpacked whatever their content encoding, a
// size limit on answers, proxies from the environment for remote hosts only, and no credentials taken
// from the address; a page is asked for as a browser asks (setBrowserRequest).
#pragma once

#include "base/error.h"

#include <atomic>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

struct HttpResponse
{
    int status = 0;
    QByteArray contentType; // the answer's Content-Type header as sent, empty when absent
    QByteArray body;        // the raw bytes of the answer (of a streamed one: nothing, it went to the receiver)
    QByteArray retryAfter{}; // the answer's Retry-After header as sent, empty when absent
    QByteArray location{};   // the Location header of a redirect that was not followed, empty when absent
    bool streamed = false;  // postStream: the answer was a stream of events, handed to the receiver
};

// Where the events of a streamed answer go, piece by piece as they arrive.
class StreamReceiver
{
public:
    virtual ~StreamReceiver() = default;
    // The next bytes of the stream, on the thread that called postStream. May throw: the transfer
    // then ends and postStream rethrows the exception.
    virtual void receive(QByteArrayView bytes) = 0;
    // A count that grows with every whole event or comment line received; the response time-out is
    // the longest time it may stand still once the stream has begun.
    virtual qint64 signsOfLife() const = 0;
};

// Answers larger than this are refused; far above any real answer of a service.
inline constexpr qint64 DefaultAnswerLimit = qint64(256) * 1024 * 1024;

// The hosts that never go through a proxy: localhost, 127.0.0.0/8 and ::1, then the user's own
// no_proxy list as given ("*" alone stays alone: no proxy at all).
QByteArray noProxyHosts(QByteArrayView userNoProxy);
// The same for the user's own list in the environment (no_proxy, else NO_PROXY): what every request
// of the program hands to libcurl.
QByteArray environmentNoProxyHosts();

// The error a request throws when the answer grows past the client's answer limit.
class AnswerTooLargeError final : public AppError
{
public:
    using AppError::AppError;
};

// What kind of transport failure ended a request, for messages that say what happened.
enum class TransportFailure
{
    NoConnection, // the host could not be resolved or did not take the connection
    TimedOut,     // no connection in time, or silence longer than the response time-out
    Other         // anything else: a protocol or security error, a broken connection
};

// The error a request throws when the transport failed; its message is the client's own.
class TransportError final : public AppError
{
public:
    TransportError(const QString &message, TransportFailure failure, bool mayPass = false)
        : AppError(message), m_failure(failure), m_mayPass(mayPass)
    {
    }
    TransportFailure failure() const noexcept { return m_failure; }
    // The failure may well pass when the request is made again: the connection refused or reset,
    // nothing answered, a connect or response time-out, before any of a stream had arrived.
    bool mayPass() const noexcept { return m_mayPass; }

private:
    TransportFailure m_failure;
    bool m_mayPass;
};

class HttpClient final
{
public:
    // Milliseconds; zero or less leaves the limit to the client's defaults (connection) or removes it
    // (response).
    void setConnectionTimeout(int milliseconds) { m_connectionTimeoutMs = milliseconds; }
    void setResponseTimeout(int milliseconds) { m_responseTimeoutMs = milliseconds; }
    // The longest the whole request may take, however steadily bytes arrive; zero or less: no bound.
    void setTotalTimeout(int milliseconds) { m_totalTimeoutMs = milliseconds; }
    // The most bytes an answer body may have once unpacked, a stream of events included; a larger
    // answer throws AnswerTooLargeError.
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }
    // post, get, getWhatArrives and postStream end within about a second once *stop turns true, with
    // a TransportError that may not pass; the flag must outlive the request.
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }
    // Asks for pages as a web browser does rather than as a service client: HTTP/1.1, this User-Agent,
    // "Accept: */*" and an "Accept-Encoding" header naming every content coding the client unpacks;
    // redirects followed, at most maxRedirects; the address used as written (one without a scheme is
    // an http address, a user name and password in it are sent). The response time-out then covers
    // connecting too: silence is counted from the start, and the connection made counts as activity.
    // post, get and getWhatArrives follow it; postStream always asks as a service client.
    void setBrowserRequest(const QString &userAgent, int maxRedirects);

    // Sets a request header; a second call with the same name replaces the value. An empty value is
    // sent as an empty header, not dropped. Throws AppError for a name or value holding a line break,
    // without repeating the value (it may be a key).
    void setHeader(const QString &name, const QString &value);

    // Both block until the whole answer arrived and throw AppError with the client's message for a
    // transport failure or a time-out (a TransportError, which says whether it may pass), or an address the client
    // cannot use. The status is not judged. The body is sent from the caller's buffer as it is, without a copy. User
    // name and password in the address are dropped: they never become an Authorization header (a browser request
    // excepted).
    HttpResponse post(const QString &url, QByteArrayView body) const;
    HttpResponse get(const QString &url) const;
    // A GET that keeps whatever arrived: a transport failure, a time-out or an address the client cannot
    // use ends it without an error, and the body holds the bytes received until then (the status and
    // type only when the answer arrived whole). Only an answer over the limit throws, AnswerTooLargeError.
    HttpResponse getWhatArrives(const QString &url) const;

    // A POST whose answer may come as server-sent events: a status-200 answer of type
    // text/event-stream goes to the receiver as it arrives, and its response time-out measures the
    // silence between events rather than between bytes; any other answer is read whole into the body
    // as post() reads it. Throws as post() does, also when the stream breaks off midway (then with a
    // TransportError that may not pass, a time-out between events included).
    HttpResponse postStream(const QString &url, QByteArrayView body, StreamReceiver &receiver) const;

    // The header values (keys among them) are overwritten before their memory is freed.
    ~HttpClient();
    HttpClient() = default;
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

private:
    // The one transfer of every request: fills response as the answer arrives, so that what came
    // before a failure is kept there. With a receiver, a stream of events goes to it rather than into
    // the body; the size limit, the time-outs and which failures may pass are the same either way.
    void perform(const QString &url, const QByteArrayView *body, HttpResponse &response,
                 StreamReceiver *receiver) const;

    int m_connectionTimeoutMs = 0;
    int m_responseTimeoutMs = 0;
    int m_totalTimeoutMs = 0;
    qint64 m_answerLimit = DefaultAnswerLimit;
    bool m_browser = false;
    QByteArray m_userAgent;
    int m_maxRedirects = 0;
    const std::atomic<bool> *m_stop = nullptr;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
};
