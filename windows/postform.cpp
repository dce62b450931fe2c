/*
 * Encodes name and value pairs as a form body, posts it and waits for the answer, and separately
 * checks the shape of an e-mail address. PostForm() builds the body once and then takes one of two
 * paths by the address scheme.
 */
#include "windows/postform.h"

#include "ai/httpclient.h"
#include "base/error.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr int TimeoutMs = 3000;

} // namespace

QByteArray formBody(const FormFields &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields) {
        // A written field leaves at least "=", so this test is false just for the first one. The
        // fields a = "x y" and b = "1&2" give a=x%20y&b=1%262.
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QString PostForm(const QString &address, const FormFields &fields)
{
    const QByteArray body = formBody(fields);
    HttpClient client;
    client.setConnectionTimeout(TimeoutMs);
    client.setResponseTimeout(TimeoutMs);
    if (address.toLower().startsWith(QLatin1StringView("https://"))) {
        client.setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
        client.setHeader(QStringLiteral("Content-Type"),
                         QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
        return QString::fromUtf8(client.post(address, body).body);
    }
    client.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    const HttpResponse response = client.post(address, body);
    if (response.status < 200 || response.status > 299) {
        throw AppError(QStringLiteral("HTTP/1.1 %1").arg(response.status));
    }
    return QString::fromUtf8(response.body);
}

bool IsValidEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && !match.captured(0).isEmpty();
}
