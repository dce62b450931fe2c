/*
 * Maps each ApiChoice to its stored key and its caption, and a key back to its choice.
 * apiChoices() is the shared list: the reverse lookup walks it, so a new choice needs an entry
 * there as well as a case in both switches.
 */
#include "config/apichoice.h"

#include "base/translation.h"

QLatin1StringView apiChoiceKey(ApiChoice choice)
{
    switch (choice) {
    case ApiChoice::OpenAIResponses:
        return QLatin1StringView("responses");
    case ApiChoice::OpenAIChatCompletions:
        return QLatin1StringView("chat-completions");
    case ApiChoice::AnthropicMessages:
        return QLatin1StringView("anthropic-messages");
    case ApiChoice::GeminiChatCompletions:
        return QLatin1StringView("gemini-chat-completions");
    // Leaves the switch for the return below, which also serves a value outside the enumeration.
    // Without a default label, compilers can warn about a forgotten choice.
    case ApiChoice::Automatic:
        break;
    }
    return QLatin1StringView("automatic");
}

// Compares exactly, so "responses" is found, while "Responses" or an empty key gives nullopt.
std::optional<ApiChoice> apiChoiceFromKey(QStringView key)
{
    for (const ApiChoice choice : apiChoices()) {
        if (key == apiChoiceKey(choice)) {
            return choice;
        }
    }
    return std::nullopt;
}

const QList<ApiChoice> &apiChoices()
{
    static const QList<ApiChoice> choices{ApiChoice::Automatic, ApiChoice::OpenAIResponses,
                                          ApiChoice::OpenAIChatCompletions, ApiChoice::AnthropicMessages,
                                          ApiChoice::GeminiChatCompletions};
    return choices;
}

QString apiChoiceCaption(ApiChoice choice)
{
    switch (choice) {
    case ApiChoice::OpenAIResponses:
        return QStringLiteral("OpenAI Responses");
    case ApiChoice::OpenAIChatCompletions:
        return QStringLiteral("OpenAI Chat Completions");
    case ApiChoice::AnthropicMessages:
        return QStringLiteral("Anthropic Messages");
    case ApiChoice::GeminiChatCompletions:
        return QStringLiteral("Gemini (OpenAI-compatible)");
    case ApiChoice::Automatic:
        break;
    }
    return QString::fromUtf8(TrNoop("Automatic")); // translated where the box shows it
}
