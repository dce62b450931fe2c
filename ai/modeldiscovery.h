// Asking a service which model identifiers it offers: where to ask, one GET, and the two answer shapes.
#pragma once

#include "config/apichoice.h"

#include <QList>
#include <QString>

// Scheme "://" host, and ":" port only when the address names one; path, query and user info dropped.
QString UrlBaseAddress(const QString &url);

// The "name" of every element of the top-level "models" array, one per line ("\r\n" between lines).
QString ParseModelNames(const QString &body);
// The "id" of every element of the top-level "data" array; throws AppError for an element without
// "id" or a document whose top level is not an object.
QString ParseModelIds(const QString &body);

struct ModelListAddress
{
    QString url;
    bool showErrors = true;
};
// The addresses to ask for an API URL, in order; a second address is asked only when the first
// attempt fails.
QList<ModelListAddress> ModelListAddresses(const QString &apiUrl);
// The same for a protocol chosen by hand: the chosen service's list, asked for under the API URL as
// it stands (its path kept, as the requests keep it) unless the address is the service's own;
// OpenAI's protocols also try Ollama's "/api/tags" after a failed first attempt. Automatic is the
// address rule above.
QList<ModelListAddress> ModelListAddresses(const QString &apiUrl, ApiChoice choice);

struct ModelListAnswer
{
    QString list; // ParseModelNames, or ParseModelIds when that is empty (blank-only counts as empty)
    QString body; // the whole text of the first answer, shown to the user when the list is empty
};
// Pages of a paged list that are asked for at most, the first one included.
inline constexpr int MaxModelListPages = 50;
// One GET of endpointUrl with the authentication headers of the address's service and
// "Content-Type: application/json"; the status code of that first answer is not looked at. When
// the answer says that more pages follow (Anthropic's "has_more" and "last_id", Gemini's
// "nextPageToken"), the next pages are asked for too, up to MaxModelListPages in all, and their
// lists appended. Throws AppError for a transport failure, a time-out, an unreadable answer
// structure, or a later page that is not answered with status 200. Time-outs in seconds.
ModelListAnswer FetchModelList(const QString &endpointUrl, const QString &apiKey, int connectionTimeoutSeconds,
                               int responseTimeoutSeconds);
// The same with the key headers of the chosen protocol (the address's for Automatic).
ModelListAnswer FetchModelList(const QString &endpointUrl, const QString &apiKey, int connectionTimeoutSeconds,
                               int responseTimeoutSeconds, ApiChoice choice);
