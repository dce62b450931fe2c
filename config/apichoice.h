// Which protocol a model is spoken to in: by its address (the default), or one the user chose.
#pragma once

#include <optional>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

enum class ApiChoice
{
    Automatic, // Anthropic's and Google's addresses by their domain, every other address in Responses
    OpenAIResponses,
    OpenAIChatCompletions,
    AnthropicMessages,
    GeminiChatCompletions // Gemini's OpenAI-compatible route, for a gateway whose address lacks Google's domain
};

// The value of the optional "api" member of models.json; Automatic is never written.
QLatin1StringView apiChoiceKey(ApiChoice choice);
// nullopt for a value this version does not know.
std::optional<ApiChoice> apiChoiceFromKey(QStringView key);

// The choices in the order the Models tab lists them, with their captions.
const QList<ApiChoice> &apiChoices();
QString apiChoiceCaption(ApiChoice choice);
