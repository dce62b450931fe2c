// Asking a service which model identifiers it offers: where to ask, one GET, and the two answer shapes.
#pragma once

#include "config/apichoice.h"

#include <QList>
#include <QString>
#include <QStringList>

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
// attempt fails. A cloud service's address (OpenAI's, Anthropic's or Google's domain anywhere in it) is
// asked as typed, its path kept, as its requests go; any other server at its base address.
QList<ModelListAddress> ModelListAddresses(const QString &apiUrl);
// The same for a protocol chosen by hand: the chosen service's list, asked for under the API URL as
// it stands (its path kept, as the requests keep it); OpenAI's protocols also try Ollama's
// "/api/tags" after a failed first attempt, except at OpenAI's own address. Automatic is the address
// rule above.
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
// the answer says that more pages follow, the next pages are asked for too, each with its protocol's
// own cursor (OpenAI's "after", Anthropic's "after_id", Gemini's "pageToken"), up to MaxModelListPages
// in all, until the cursor stands still or a page comes again; their models are appended, none twice.
// Throws AppError for a transport failure, a time-out, an unreadable answer structure, or a later page
// that is not answered with status 200. Time-outs in seconds.
ModelListAnswer FetchModelList(const QString &endpointUrl, const QString &apiKey, int connectionTimeoutSeconds,
                               int responseTimeoutSeconds);
// The same with the key headers of the chosen protocol (the address's for Automatic).
ModelListAnswer FetchModelList(const QString &endpointUrl, const QString &apiKey, int connectionTimeoutSeconds,
                               int responseTimeoutSeconds, ApiChoice choice);

// What the model's service offers, as the Refresh button asks for it: the addresses of
// ModelListAddresses in turn until one gives a list. Throws AppError with the service's reason (its
// answer, or the failure of the last attempt) when none does.
QStringList AvailableModels(const QString &apiUrl, const QString &apiKey, int connectionTimeoutSeconds,
                            int responseTimeoutSeconds, ApiChoice choice);
