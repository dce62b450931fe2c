// The dialect table: domain tests on the lower-cased address, paths, headers and model-name rules.
#include "ai/dialect.h"

#include "ai/httpclient.h"
#include "config/endpoints.h"

namespace {

// Compares the start of the name, so dated and sized variants count too: "o3-mini" and
// "gpt-5-nano" match, "gpt-4o" does not. The comparison is case-sensitive.
bool isReasoningModel(QStringView model)
{
    for (const char *prefix : {"o1", "o3", "o4", "gpt-5"}) {
        if (model.startsWith(QLatin1StringView(prefix))) {
            return true;
        }
    }
    return false;
}

} // namespace

// Changes only A to Z, each by adding 32 ('A' is 65, 'a' is 97), and leaves every other character
// alone, so the result has the same length and does not depend on the locale.
QString asciiLower(QStringView text)
{
    QString lowered = text.toString();
    for (QChar &c : lowered) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return lowered;
}

// The address is lowered first, so the domain constants have to be in lower case to match. An
// address with neither domain, such as a local server's, is taken for the Responses API.
ApiDialect dialectForUrl(QStringView apiUrl)
{
    const QString lowered = asciiLower(apiUrl);
    if (lowered.contains(AnthropicDomain)) {
        return ApiDialect::AnthropicMessages;
    }
    if (lowered.contains(GoogleApiDomain)) {
        return ApiDialect::GeminiChatCompletions;
    }
    return ApiDialect::OpenAIResponses;
}

// An explicit choice wins over the address. It is also the only way to OpenAIChatCompletions,
// which dialectForUrl never returns, so a compatible server that knows only chat completions needs
// it set.
ApiDialect dialectFor(ApiChoice choice, QStringView apiUrl)
{
    switch (choice) {
    case ApiChoice::OpenAIResponses:
        return ApiDialect::OpenAIResponses;
    case ApiChoice::OpenAIChatCompletions:
        return ApiDialect::OpenAIChatCompletions;
    case ApiChoice::AnthropicMessages:
        return ApiDialect::AnthropicMessages;
    case ApiChoice::GeminiChatCompletions:
        return ApiDialect::GeminiChatCompletions;
    case ApiChoice::Automatic:
        break;
    }
    return dialectForUrl(apiUrl);
}

QString dialectName(ApiDialect dialect)
{
    switch (dialect) {
    case ApiDialect::AnthropicMessages:
        return apiChoiceCaption(ApiChoice::AnthropicMessages);
    case ApiDialect::GeminiChatCompletions:
        return apiChoiceCaption(ApiChoice::GeminiChatCompletions);
    case ApiDialect::OpenAIChatCompletions:
        return apiChoiceCaption(ApiChoice::OpenAIChatCompletions);
    case ApiDialect::OpenAIResponses:
        break;
    }
    return apiChoiceCaption(ApiChoice::OpenAIResponses);
}

bool isChatForm(ApiDialect dialect)
{
    return dialect == ApiDialect::GeminiChatCompletions || dialect == ApiDialect::OpenAIChatCompletions;
}

QLatin1StringView endpointPath(ApiDialect dialect)
{
    switch (dialect) {
    case ApiDialect::OpenAIChatCompletions:
        return QLatin1StringView("/v1/chat/completions");
    case ApiDialect::AnthropicMessages:
        return QLatin1StringView("/v1/messages");
    case ApiDialect::GeminiChatCompletions:
        return QLatin1StringView("/v1beta/openai/chat/completions");
    case ApiDialect::OpenAIResponses:
        break;
    }
    return QLatin1StringView("/v1/responses");
}

void setServiceHeaders(HttpClient &client, ApiDialect dialect, const QString &apiKey)
{
    switch (dialect) {
    case ApiDialect::AnthropicMessages:
        client.setHeader(QStringLiteral("x-api-key"), apiKey);
        // Anthropic's API requires a version header with each request; the version fixes the form
        // of the answers.
        client.setHeader(QStringLiteral("anthropic-version"), QStringLiteral("2023-06-01"));
        break;
    case ApiDialect::GeminiChatCompletions:
        client.setHeader(QStringLiteral("x-goog-api-key"), apiKey);
        break;
    case ApiDialect::OpenAIResponses:
    case ApiDialect::OpenAIChatCompletions:
        client.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + apiKey);
        break;
    }
    client.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
}

// The Responses API has one name for every model. In the other dialects the model decides:
// "o3-mini" gets max_completion_tokens, because OpenAI's reasoning models refuse max_tokens, while
// "gpt-4o" and the Claude models get max_tokens.
QLatin1StringView TokensKey(ApiDialect dialect, QStringView model)
{
    if (dialect == ApiDialect::OpenAIResponses) {
        return QLatin1StringView("max_output_tokens");
    }
    return isReasoningModel(model) ? QLatin1StringView("max_completion_tokens") : QLatin1StringView("max_tokens");
}

// Never true together with omitsTemperature: that one covers the Responses dialect, which is
// excluded here, and two "gpt-4o" prefixes that isReasoningModel does not match.
bool forcesDefaultTemperature(ApiDialect dialect, QStringView model)
{
    return dialect != ApiDialect::OpenAIResponses && isReasoningModel(model);
}

bool omitsTemperature(ApiDialect dialect, QStringView model)
{
    // Two prefixes are needed, since "gpt-4o-mini-search-preview" does not start with
    // "gpt-4o-search".
    return dialect == ApiDialect::OpenAIResponses || model.startsWith(QLatin1StringView("gpt-4o-mini-search")) ||
           model.startsWith(QLatin1StringView("gpt-4o-search"));
}
