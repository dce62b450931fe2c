// Which protocol an endpoint address speaks, where its requests go and how they authenticate.
#pragma once

#include "config/apichoice.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

class HttpClient;

enum class ApiDialect
{
    AnthropicMessages,
    GeminiChatCompletions,
    OpenAIResponses,
    OpenAIChatCompletions // any server's "/v1/chat/completions"; the Gemini route's protocol under OpenAI's paths
};

// Lower-cases the ASCII letters A to Z only, as every address and input test of the service client does.
QString asciiLower(QStringView text);

// The first matching service domain found anywhere in the lower-cased address; OpenAIResponses otherwise.
ApiDialect dialectForUrl(QStringView apiUrl);
// The model's own choice, or the address rule for Automatic.
ApiDialect dialectFor(ApiChoice choice, QStringView apiUrl);

// The protocol's name as the API box shows it: "OpenAI Responses", "Anthropic Messages".
QString dialectName(ApiDialect dialect);

// The dialects that speak chat completions: the Gemini route and any server's own.
bool isChatForm(ApiDialect dialect);

// The path appended to the API URL as it stands.
QLatin1StringView endpointPath(ApiDialect dialect);

// The dialect's key headers (set even for an empty key), then "Content-Type: application/json".
void setServiceHeaders(HttpClient &client, ApiDialect dialect, const QString &apiKey);

// The member name of the token limit; the model identifier is tested case-sensitively.
QLatin1StringView TokensKey(ApiDialect dialect, QStringView model);
// Reasoning models on the chat form take only the default temperature, sent as "1".
bool forcesDefaultTemperature(ApiDialect dialect, QStringView model);
// The responses form never carries a temperature; the search models of the chat form reject one.
bool omitsTemperature(ApiDialect dialect, QStringView model);
