// Model discovery: which address to ask, GETs with the service's headers (more than one when the
// service hands out its list in pages), and the two list shapes.
#include "ai/modeldiscovery.h"

#include "ai/charset.h"
#include "ai/dialect.h"
#include "ai/httpclient.h"
#include "ai/sendprompt.h"
#include "base/error.h"
#include "config/endpoints.h"
#include "config/json.h"

#include <optional>
#include <QSet>
#include <QStringList>
#include <QUrl>

namespace {

// Joins the names within a page and also the pages in FetchModelList, so a list gathered from
// several pages reads like one from a single answer.
const QString LineBreak = QStringLiteral("\r\n");

// Decodes by the answer's Content-Type first; the first page and the later ones all pass through
// here before being parsed as JSON.
QString bodyText(const HttpResponse &response)
{
    return QString::fromUtf8(answerAsUtf8(response.body, response.contentType));
}

// Tries the "models" shape first and falls back to "data". The trim matters when the names are
// only blanks: such a list counts as empty and the ids are tried.
QString listOf(const QString &body)
{
    const QString names = ParseModelNames(body);
    return names.trimmed().isEmpty() ? ParseModelIds(body) : names;
}

// The cursor of the page after this answer, as the query that asks for it; empty on the last page.
// Gemini hands out a "nextPageToken", asked for as "pageToken". Lists that say "has_more" name their
// cursor each in their own protocol: Anthropic's "last_id" is asked for as "after_id", OpenAI's as
// "after" (its "last_id", or else the last model's "id").
QString nextPageQuery(ApiDialect dialect, const QString &body)
{
    const std::optional<json::Value> document = json::parse(QStringView(body));
    if (!document || !document->isObject()) {
        return {};
    }
    const auto encoded = [](const QString &cursor) { return QString::fromLatin1(QUrl::toPercentEncoding(cursor)); };
    const json::Value *pageToken = document->member(u"nextPageToken");
    if (pageToken != nullptr && pageToken->isString() && !pageToken->text().isEmpty()) {
        return QStringLiteral("pageToken=") + encoded(pageToken->text());
    }
    const json::Value *hasMore = document->member(u"has_more");
    if (hasMore == nullptr || hasMore->type() != json::Value::Type::True) {
        return {};
    }
    QString cursor;
    if (const json::Value *lastId = document->member(u"last_id"); lastId != nullptr && lastId->isString()) {
        cursor = lastId->text();
    }
    if (cursor.isEmpty() && dialect != ApiDialect::AnthropicMessages) {
        const json::Value *data = document->member(u"data");
        if (data != nullptr && data->isArray() && !data->elements().isEmpty()) {
            const json::Elements models = data->elements();
            const json::Value *id = models.at(models.size() - 1).member(u"id");
            cursor = id != nullptr && id->isString() ? id->text() : QString();
        }
    }
    if (cursor.isEmpty()) {
        return {};
    }
    return (dialect == ApiDialect::AnthropicMessages ? QStringLiteral("after_id=") : QStringLiteral("after=")) +
           encoded(cursor);
}

// The address as the user typed it, without blanks or a closing "/".
QString statedAddress(const QString &apiUrl)
{
    QString stated = apiUrl.trimmed();
    while (stated.endsWith(u'/')) {
        stated.chop(1);
    }
    return stated;
}

} // namespace

QString UrlBaseAddress(const QString &url)
{
    const QString trimmed = url.trimmed();
    // An address typed without a scheme is read as a plain http address rather than as "host:port"
    // being a scheme and a path.
    const QUrl parsed(trimmed.contains(u"://") ? trimmed : QStringLiteral("http://") + trimmed);
    QString host = parsed.host();
    // QUrl::host() gives an IPv6 address without its brackets; without them "::1" and port 8080
    // would run together as "::1:8080".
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
        // Elements without a usable name are passed over, whereas ParseModelIds throws for a
        // missing "id".
        if (name != nullptr && !name->isNull() && !name->text().isEmpty()) {
            names.append(name->text());
        }
    }
    return names.join(LineBreak);
}

QString ParseModelIds(const QString &body)
{
    const std::optional<json::Value> document = json::parse(QStringView(body));
    // Text that is not JSON yields an empty list rather than an error, so FetchModelList can still
    // return it as the body to show.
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
        // One such element fails the whole list; the ids gathered before it are lost with the
        // exception.
        if (id == nullptr) {
            throw AppError(QStringLiteral("A model in the list has no \"id\""));
        }
        ids.append(id->text());
    }
    return ids.join(LineBreak);
}

QList<ModelListAddress> ModelListAddresses(const QString &apiUrl)
{
    // A cloud service's list is asked for under the address as typed, so that a gateway or a proxy
    // with a path of its own is asked, as the requests go to it.
    const QString lowered = asciiLower(apiUrl);
    const QString stated = statedAddress(apiUrl);
    if (lowered.contains(OpenAIDomain) || lowered.contains(AnthropicDomain)) {
        return {{stated + QStringLiteral("/v1/models"), true}};
    }
    if (lowered.contains(GoogleApiDomain)) {
        return {{stated + QStringLiteral("/v1beta/models"), true}};
    }
    const QString base = UrlBaseAddress(apiUrl);
    return {{base + QStringLiteral("/v1/models"), false}, {base + QStringLiteral("/api/tags"), true}};
}

QList<ModelListAddress> ModelListAddresses(const QString &apiUrl, ApiChoice choice)
{
    const QString stated = statedAddress(apiUrl);
    switch (choice) {
    case ApiChoice::Automatic:
        return ModelListAddresses(apiUrl);
    case ApiChoice::AnthropicMessages:
        return {{stated + QStringLiteral("/v1/models"), true}};
    case ApiChoice::GeminiChatCompletions:
        return {{stated + QStringLiteral("/v1beta/models"), true}};
    case ApiChoice::OpenAIResponses:
    case ApiChoice::OpenAIChatCompletions:
        break;
    }
    if (asciiLower(apiUrl).contains(OpenAIDomain)) {
        return {{stated + QStringLiteral("/v1/models"), true}};
    }
    return {{stated + QStringLiteral("/v1/models"), false},
            {UrlBaseAddress(apiUrl) + QStringLiteral("/api/tags"), true}};
}

ModelListAnswer FetchModelList(const QString &endpointUrl, const QString &apiKey, int connectionTimeoutSeconds,
                               int responseTimeoutSeconds)
{
    return FetchModelList(endpointUrl, apiKey, connectionTimeoutSeconds, responseTimeoutSeconds,
                          ApiChoice::Automatic);
}

ModelListAnswer FetchModelList(const QString &endpointUrl, const QString &apiKey, int connectionTimeoutSeconds,
                               int responseTimeoutSeconds, ApiChoice choice)
{
    HttpClient client;
    client.setConnectionTimeout(secondsToMilliseconds(connectionTimeoutSeconds));
    client.setResponseTimeout(secondsToMilliseconds(responseTimeoutSeconds));
    const ApiDialect dialect = dialectFor(choice, endpointUrl);
    setServiceHeaders(client, dialect, apiKey);
    ModelListAnswer answer;
    answer.body = bodyText(client.get(endpointUrl));

    // A server that ignores the cursor answers the same page again: the walk ends where the cursor
    // stands still or a page repeats, and no model is listed twice.
    QStringList models;
    QSet<QString> seen;
    const auto take = [&](const QString &list) {
        for (const QString &model : list.split(LineBreak)) {
            if (!model.isEmpty() && !seen.contains(model)) {
                seen.insert(model);
                models.append(model);
            }
        }
    };
    const QString firstList = listOf(answer.body);
    if (firstList.trimmed().isEmpty()) {
        answer.list = firstList;
        return answer;
    }
    take(firstList);
    QSet<QString> pagesSeen{answer.body};
    QSet<QString> cursorsSeen;
    QString query = nextPageQuery(dialect, answer.body);
    for (int page = 2; page <= MaxModelListPages && !query.isEmpty() && !cursorsSeen.contains(query); ++page) {
        cursorsSeen.insert(query);
        const HttpResponse response =
            client.get(endpointUrl + (endpointUrl.contains(u'?') ? u'&' : u'?') + query);
        const QString body = bodyText(response);
        if (response.status != 200) {
            throw AppError(QStringLiteral("The model list could not be read to its end: page %1 was answered with "
                                          "status %2\n\n%3")
                               .arg(page)
                               .arg(response.status)
                               .arg(body));
        }
        if (pagesSeen.contains(body)) {
            break;
        }
        pagesSeen.insert(body);
        take(listOf(body));
        query = nextPageQuery(dialect, body);
    }
    answer.list = models.join(LineBreak);
    return answer;
}

QStringList AvailableModels(const QString &apiUrl, const QString &apiKey, int connectionTimeoutSeconds,
                            int responseTimeoutSeconds, ApiChoice choice)
{
    const QList<ModelListAddress> addresses = ModelListAddresses(apiUrl, choice);
    QString reason;
    for (const ModelListAddress &address : addresses) {
        try {
            const ModelListAnswer answer =
                FetchModelList(address.url, apiKey, connectionTimeoutSeconds, responseTimeoutSeconds, choice);
            if (!answer.list.trimmed().isEmpty()) {
                return answer.list.split(LineBreak, Qt::SkipEmptyParts);
            }
            reason = answer.body.trimmed().isEmpty()
                         ? QStringLiteral("%1 answered with no list of models").arg(address.url)
                         : answer.body.trimmed();
        } catch (const AppError &error) {
            reason = error.message();
        }
    }
    throw AppError(reason);
}
