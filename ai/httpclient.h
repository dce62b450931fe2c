// A blocking HTTP client over libcurl for the service calls and the model lists: custom headers only,
// a connection time-out and a response time-out (the longest silence), and http/https addresses only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

struct HttpResponse
{
    int status = 0;
    QByteArray contentType; // the answer's Content-Type header as sent, empty when absent
    QByteArray body;        // the raw bytes of the answer
};

class HttpClient final
{
public:
    // Milliseconds; zero or less leaves the limit to the client's defaults (connection) or removes it
    // (response).
    void setConnectionTimeout(int milliseconds) { m_connectionTimeoutMs = milliseconds; }
    void setResponseTimeout(int milliseconds) { m_responseTimeoutMs = milliseconds; }

    // Sets a request header; a second call with the same name replaces the value. An empty value is
    // sent as an empty header, not dropped. Throws AppError for a name or value holding a line break,
    // without repeating the value (it may be a key).
    void setHeader(const QString &name, const QString &value);

    // Both block until the whole answer arrived and throw AppError with the client's message for a
    // transport failure, a time-out or an address the client cannot use. The status is not judged.
    // The body is sent from the caller's buffer as it is, without a copy.
    HttpResponse post(const QString &url, QByteArrayView body) const;
    HttpResponse get(const QString &url) const;

private:
    HttpResponse perform(const QString &url, const QByteArrayView *body) const;

    int m_connectionTimeoutMs = 0;
    int m_responseTimeoutMs = 0;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
};
