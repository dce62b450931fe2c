// A blocking HTTP client over libcurl for the service calls and the model lists: custom headers only,
// a connection time-out and a response time-out (the longest silence), http/https addresses only,
// answers unpacked whatever their content encoding, a size limit on answers, proxies from the
// environment for remote hosts only, and no credentials taken from the address.
#pragma once

#include "config/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

struct HttpResponse
{
    int status = 0;
    QByteArray contentType; // the answer's Content-Type header as sent, empty when absent
    QByteArray body;        // the raw bytes of the answer
    QByteArray retryAfter;  // the answer's Retry-After header as sent, empty when absent
};

// A transport failure that may well pass when the request is made again: the connection refused or
// reset, nothing answered, a connect or response time-out.
class TransientTransportError final : public AppError
{
public:
    using AppError::AppError;
};

// Answers larger than this are refused; far above any real answer of a service.
inline constexpr qint64 DefaultAnswerLimit = qint64(256) * 1024 * 1024;

// The hosts that never go through a proxy: localhost, 127.0.0.0/8 and ::1, then the user's own
// no_proxy list as given ("*" alone stays alone: no proxy at all).
QByteArray noProxyHosts(QByteArrayView userNoProxy);
// The same for the user's own list in the environment (no_proxy, else NO_PROXY): what every request
// of the program hands to libcurl.
QByteArray environmentNoProxyHosts();

class HttpClient final
{
public:
    // Milliseconds; zero or less leaves the limit to the client's defaults (connection) or removes it
    // (response).
    void setConnectionTimeout(int milliseconds) { m_connectionTimeoutMs = milliseconds; }
    void setResponseTimeout(int milliseconds) { m_responseTimeoutMs = milliseconds; }
    // The longest the whole request may take, however steadily bytes arrive; zero or less: no bound.
    void setTotalTimeout(int milliseconds) { m_totalTimeoutMs = milliseconds; }
    // The most bytes an answer body may have once unpacked; a larger answer throws AppError.
    void setAnswerLimit(qint64 bytes) { m_answerLimit = bytes; }

    // Sets a request header; a second call with the same name replaces the value. An empty value is
    // sent as an empty header, not dropped. Throws AppError for a name or value holding a line break,
    // without repeating the value (it may be a key).
    void setHeader(const QString &name, const QString &value);

    // Both block until the whole answer arrived and throw AppError with the client's message for a
    // transport failure (TransientTransportError for the kinds that may pass), a time-out or an address the client
    // cannot use. The status is not judged. The body is sent from the caller's buffer as it is, without a copy. User
    // name and password in the address are dropped: they never become an Authorization header.
    HttpResponse post(const QString &url, QByteArrayView body) const;
    HttpResponse get(const QString &url) const;

private:
    HttpResponse perform(const QString &url, const QByteArrayView *body) const;

    int m_connectionTimeoutMs = 0;
    int m_responseTimeoutMs = 0;
    int m_totalTimeoutMs = 0;
    qint64 m_answerLimit = DefaultAnswerLimit;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
};
