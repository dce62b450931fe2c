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

// The address of the page after this answer; empty on the last page. Anthropic says "has_more"
// and names the page's "last_id", asked for as "after_id"; Gemini hands out a "nextPageToken",
// asked for as "pageToken".
QString nextPageUrl(const QString &firstPageUrl, const QString &body)
{
    const std::optional<json::Value> document = json::parse(QStringView(body));
    if (!document || !document->isObject()) {
        return {};
    }
    const json::Value *hasMore = document->member(u"has_more");
    const json::Value *lastId = document->member(u"last_id");
    const json::Value *pageToken = document->member(u"nextPageToken");
    QString query;
    // The cursor alone is not enough: an answer with a "last_id" but "has_more" false is not
    // followed through "after_id".
    if (hasMore != nullptr && hasMore->type() == json::Value::Type::True && lastId != nullptr && lastId->isString() &&
        !lastId->text().isEmpty()) {
        // Encoded so that a cursor cannot break up the query: "a+b=" is sent as "a%2Bb%3D".
        query = QStringLiteral("after_id=") + QString::fromLatin1(QUrl::toPercentEncoding(lastId->text()));
    } else if (pageToken != nullptr && pageToken->isString() && !pageToken->text().isEmpty()) {
        query = QStringLiteral("pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken->text()));
    } else {
        return {};
    }
    // Built on the first page's address, so cursors replace each other instead of piling up. An
    // address ending in "/models" gets "?after_id=x", one ending in "?limit=5" gets "&after_id=x".
    return firstPageUrl + (firstPageUrl.contains(u'?') ? u'&' : u'?') + query;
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
    // Errors of the first attempt stay quiet because a second one follows; only the last address
    // reports its failure.
    return {{base + QStringLiteral("/v1/models"), false}, {base + QStringLiteral("/api/tags"), true}};
}

QList<ModelListAddress> ModelListAddresses(const QString &apiUrl, ApiChoice choice)
{
    if (choice == ApiChoice::Automatic) {
        return ModelListAddresses(apiUrl);
    }
    const QString lowered = asciiLower(apiUrl);
    QString stated = apiUrl.trimmed();
    while (stated.endsWith(u'/')) {
        stated.chop(1);
    }
    if (choice == ApiChoice::AnthropicMessages) {
        return {{(lowered.contains(AnthropicDomain) ? QString(AnthropicBaseUrl) : stated) +
                     QStringLiteral("/v1/models"),
                 true}};
    }
    if (lowered.contains(OpenAIDomain)) {
        return {{OpenAIBaseUrl + QStringLiteral("/v1/models"), true}};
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
    // Set once on the client, so the requests for later pages carry the same key headers as the
    // first.
    setServiceHeaders(client, dialectFor(choice, endpointUrl), apiKey);
    ModelListAnswer answer;
    answer.body = bodyText(client.get(endpointUrl));
    answer.list = listOf(answer.body);

    QString next = nextPageUrl(endpointUrl, answer.body);
    // Counting starts at 2 because the first page is already read, which leaves at most 49 further
    // requests. A service that keeps naming a next page is cut off there without an error, and the
    // list gathered so far is returned.
    for (int page = 2; page <= MaxModelListPages && !next.isEmpty(); ++page) {
        const HttpResponse response = client.get(next);
        const QString body = bodyText(response);
        // Throwing here keeps a partial list from passing for the complete one.
        if (response.status != 200) {
            // The body is filled in last, so a "%1" inside the service's text is not taken for a
            // placeholder.
            throw AppError(QStringLiteral("The model list could not be read to its end: page %1 was answered with "
                                          "status %2\n\n%3")
                               .arg(page)
                               .arg(response.status)
                               .arg(body));
        }
        const QString list = listOf(body);
        // A page without names adds nothing, not even a line break; the separator is also left out
        // while the list is still empty.
        if (!list.trimmed().isEmpty()) {
            answer.list += (answer.list.isEmpty() ? QString() : LineBreak) + list;
        }
        next = nextPageUrl(endpointUrl, body);
    }
    return answer;
}
