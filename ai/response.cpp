// Reading an answer: status first, then the dialect's rule for the text, then the usage counts.
#include "ai/response.h"

#include "ai/charset.h"
#include "ai/httpclient.h"
#include "config/error.h"
#include "config/json.h"

#include <optional>

namespace {

QString anthropicText(const json::Value &document)
{
    const json::Value *content = document.member(u"content");
    if (content == nullptr || !content->isArray()) {
        return {};
    }
    QList<QString> parts;
    qsizetype size = 0;
    for (const json::Value &block : content->elements()) {
        if (!block.isObject()) {
            throw AppError(QStringLiteral("The answer holds a content block that is not an object"));
        }
        const json::Value *type = block.member(u"type");
        const json::Value *text = block.member(u"text");
        if (type != nullptr && text != nullptr && type->text() == u"text") {
            parts.append(text->text());
            size += parts.constLast().size();
        }
    }
    if (parts.size() == 1) {
        return parts.constFirst();
    }
    QString result;
    result.reserve(size);
    for (const QString &part : std::as_const(parts)) {
        result += part;
    }
    return result;
}

// nullopt when the answer's structure cannot be read; the caller then keeps the whole body.
std::optional<QString> responsesText(const json::Value *document)
{
    if (document == nullptr) {
        return std::nullopt;
    }
    const json::Value *output = document->member(u"output");
    if (output == nullptr || !output->isArray()) {
        return std::nullopt;
    }
    for (const json::Value &item : output->elements()) {
        const json::Value *type = item.member(u"type");
        if (type == nullptr) {
            return std::nullopt;
        }
        if (type->text() != u"message") {
            continue;
        }
        const json::Value *content = item.member(u"content");
        if (content == nullptr || !content->isArray() || content->elements().isEmpty()) {
            return std::nullopt;
        }
        const json::Value *text = content->elements().first().member(u"text");
        if (text == nullptr) {
            return std::nullopt;
        }
        return text->text();
    }
    return QString();
}

[[noreturn]] void unreadableChoice()
{
    throw AppError(QStringLiteral("The answer holds no readable choice"));
}

QString chatCompletionText(const json::Value *document, QStringView model)
{
    const json::Value *choices = document != nullptr ? document->member(u"choices") : nullptr;
    if (choices == nullptr || !choices->isArray() || choices->elements().isEmpty()) {
        unreadableChoice();
    }
    const json::Value &choice = choices->elements().first();
    if (model.endsWith(u"-instruct")) {
        const json::Value *text = choice.member(u"text");
        if (text == nullptr) {
            unreadableChoice();
        }
        return text->text();
    }
    const json::Value *message = choice.member(u"message");
    if (message == nullptr || !message->isObject()) {
        unreadableChoice();
    }
    const json::Value *content = message->member(u"content");
    if (content == nullptr) {
        unreadableChoice();
    }
    return content->text();
}

// The counts under each dialect's own names, in their fixed order; the first one missing ends the
// reading. Anthropic names no total, so its total is the sum of the two counts it gives.
void readUsage(ApiDialect dialect, const json::Value *document, TOpenAIResponse &result)
{
    const json::Value *usage = document != nullptr ? document->member(u"usage") : nullptr;
    if (usage == nullptr || !usage->isObject()) {
        return;
    }
    const bool chat = dialect == ApiDialect::GeminiChatCompletions;
    const std::pair<QStringView, QString *> counts[] = {
        {chat ? u"prompt_tokens" : u"input_tokens", &result.FPromptTokens},
        {chat ? u"completion_tokens" : u"output_tokens", &result.FCompletionTokens},
        {u"total_tokens", &result.FTotalTokens}};
    for (const auto &[name, field] : counts) {
        if (dialect == ApiDialect::AnthropicMessages && field == &result.FTotalTokens) {
            bool inputOk = false;
            bool outputOk = false;
            const qint64 input = result.FPromptTokens.toLongLong(&inputOk);
            const qint64 output = result.FCompletionTokens.toLongLong(&outputOk);
            if (inputOk && outputOk) {
                result.FTotalTokens = QString::number(input + output);
            }
            return;
        }
        const json::Value *count = usage->member(name);
        if (count == nullptr) {
            return;
        }
        *field = count->text();
    }
}

} // namespace

QString ExtractAnthropicText(const QString &body)
{
    const std::optional<json::Value> document = json::parse(QStringView(body));
    if (!document || !document->isObject()) {
        return {};
    }
    return anthropicText(*document);
}

TOpenAIResponse interpretAnswer(ApiDialect dialect, QStringView model, const HttpResponse &answer)
{
    TOpenAIResponse result;
    const QByteArray body = answerAsUtf8(answer.body, answer.contentType);
    if (answer.status != 200) {
        result.FStatus = QStringLiteral("Failed");
        result.FResponse = trimControls(QString::fromUtf8(body));
        return result;
    }
    result.FStatus = QStringLiteral("Finished");
    {
        const std::optional<json::Value> parsed = json::parse(body);
        if (parsed && !parsed->isObject()) {
            throw AppError(QStringLiteral("The answer is not a JSON object"));
        }
        const json::Value *document = parsed ? &*parsed : nullptr;
        switch (dialect) {
        case ApiDialect::AnthropicMessages:
            if (document != nullptr) {
                result.FResponse = anthropicText(*document);
            }
            break;
        case ApiDialect::OpenAIResponses: {
            std::optional<QString> text = responsesText(document);
            result.FResponse = text ? std::move(*text) : QString::fromUtf8(body);
            break;
        }
        case ApiDialect::GeminiChatCompletions:
            result.FResponse = chatCompletionText(document, model);
            break;
        }
        readUsage(dialect, document, result);
    }
    // The document is gone, so the answer text is no longer shared and is trimmed without a copy.
    result.FResponse = trimControls(std::move(result.FResponse));
    return result;
}
