// Model discovery: which address to ask, one GET with the service's headers, and the two list shapes.
#include "ai/modeldiscovery.h"

#include "ai/charset.h"
#include "ai/dialect.h"
#include "ai/httpclient.h"
#include "ai/sendprompt.h"
#include "config/endpoints.h"
#include "config/error.h"
#include "config/json.h"

#include <optional>
#include <QStringList>
#include <QUrl>

namespace {

const QString LineBreak = QStringLiteral("\r\n");

} // namespace

QString UrlBaseAddress(const QString &url)
{
    const QString trimmed = url.trimmed();
    // An address typed without a scheme is read as a plain http address rather than as "host:port"
    // being a scheme and a path.
    const QUrl parsed(trimmed.contains(u"://") ? trimmed : QStringLiteral("http://") + trimmed);
    QString host = parsed.host();
    if (host.contains(u':')) {
        host = u'[' + host + u']';
    }
    QString base = parsed.scheme() + QStringLiteral("://") + host;
    if (parsed.port() != -1) {
        base += u':' + QString::number(parsed.port());
    }
    return base;
}

QString ParseModelNames(const QString &body)
{
    const std::optional<json::Value> document = json::parse(QStringView(body));
    const json::Value *models = document ? document->member(u"models") : nullptr;
    if (models == nullptr || !models->isArray()) {
        return {};
    }
    QStringList names;
    for (const json::Value &model : models->elements()) {
        const json::Value *name = model.member(u"name");
        if (name != nullptr && !name->isNull() && !name->text().isEmpty()) {
            names.append(name->text());
        }
    }
    return names.join(LineBreak);
}

QString ParseModelIds(const QString &body)
{
    const std::optional<json::Value> document = json::parse(QStringView(body));
    if (!document) {
        return {};
    }
    if (!document->isObject()) {
        throw AppError(QStringLiteral("The model list is not a JSON object"));
    }
    const json::Value *data = document->member(u"data");
    if (data == nullptr || !data->isArray()) {
        return {};
    }
    QStringList ids;
    for (const json::Value &model : data->elements()) {
        const json::Value *id = model.member(u"id");
        if (id == nullptr) {
            throw AppError(QStringLiteral("A model in the list has no \"id\""));
        }
        ids.append(id->text());
    }
    return ids.join(LineBreak);
}

QList<ModelListAddress> ModelListAddresses(const QString &apiUrl)
{
    const QString lowered = asciiLower(apiUrl);
    if (lowered.contains(OpenAIDomain)) {
        return {{OpenAIBaseUrl + QStringLiteral("/v1/models"), true}};
    }
    if (lowered.contains(AnthropicDomain)) {
        return {{AnthropicBaseUrl + QStringLiteral("/v1/models"), true}};
    }
    if (lowered.contains(GoogleApiDomain)) {
        return {{GeminiBaseUrl + QStringLiteral("/v1beta/models"), true}};
    }
    const QString base = UrlBaseAddress(apiUrl);
    return {{base + QStringLiteral("/v1/models"), false}, {base + QStringLiteral("/api/tags"), true}};
}

ModelListAnswer FetchModelList(const QString &endpointUrl, const QString &apiKey, int connectionTimeoutSeconds,
                               int responseTimeoutSeconds)
{
    HttpClient client;
    client.setConnectionTimeout(secondsToMilliseconds(connectionTimeoutSeconds));
    client.setResponseTimeout(secondsToMilliseconds(responseTimeoutSeconds));
    setServiceHeaders(client, dialectForUrl(endpointUrl), apiKey);
    const HttpResponse response = client.get(endpointUrl);

    ModelListAnswer answer;
    answer.body = QString::fromUtf8(answerAsUtf8(response.body, response.contentType));
    answer.list = ParseModelNames(answer.body);
    if (answer.list.trimmed().isEmpty()) {
        answer.list = ParseModelIds(answer.body);
    }
    return answer;
}
