// Reading an answer: status first, then the dialect's rule for the text, then the usage counts.
#include "ai/response.h"

#include "ai/charset.h"
#include "ai/httpclient.h"
#include "base/error.h"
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

// The answer's text value: nullptr for an answer without a message (an empty text); nullopt when
// the answer's structure cannot be read, the caller then keeps the whole body.
std::optional<const json::Value *> responsesTextValue(const json::Value *document)
{
    if (document == nullptr) {
        return std::nullopt;
    }
    const json::Value *output = document->member(u"output");
    if (output == nullptr || !output->isArray()) {
        return std::nullopt;
    }
    const json::Elements items = output->elements();
    // By place: at() gives an element that lives as long as the document, as the pointer returned must;
    // a range-based loop would give each element by value. NOLINTNEXTLINE(modernize-loop-convert)
    for (qsizetype i = 0; i < items.size(); ++i) {
        const json::Value &item = items.at(i);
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
        return text;
    }
    return nullptr;
}

[[noreturn]] void unreadableChoice()
{
    throw AppError(QStringLiteral("The answer holds no readable choice"));
}

// The chat completions of any server: a refusal stands where the content is null, and a null content
// without one is an empty answer (nullptr). (The Gemini route reads its content as it stands.)
const json::Value *chatCompletionTextValue(const json::Value *document, QStringView model, ApiDialect dialect)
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
        return text;
    }
    const json::Value *message = choice.member(u"message");
    if (message == nullptr || !message->isObject()) {
        unreadableChoice();
    }
    const json::Value *content = message->member(u"content");
    if (dialect == ApiDialect::OpenAIChatCompletions && (content == nullptr || content->isNull())) {
        const json::Value *refusal = message->member(u"refusal");
        return refusal != nullptr && refusal->isString() ? refusal : nullptr;
    }
    if (content == nullptr) {
        unreadableChoice();
    }
    return content;
}

} // namespace

void readUsageCounts(ApiDialect dialect, const json::Value *document, TOpenAIResponse &result)
{
    const json::Value *usage = document != nullptr ? document->member(u"usage") : nullptr;
    if (usage == nullptr || !usage->isObject()) {
        return;
    }
    const bool chat = isChatForm(dialect);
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

namespace {

// For an answer without text: the service's own mark that it cut the answer off, as "field: value"
// ("incomplete: max_output_tokens"); empty when it marked none.
QString cutOffMark(ApiDialect dialect, const json::Value *document)
{
    if (document == nullptr) {
        return {};
    }
    const auto text = [](const json::Value *value) { return value != nullptr ? value->text() : QString(); };
    switch (dialect) {
    case ApiDialect::OpenAIResponses:
        if (text(document->member(u"status")) == u"incomplete") {
            const json::Value *details = document->member(u"incomplete_details");
            const QString reason =
                details != nullptr && details->isObject() ? text(details->member(u"reason")) : QString();
            return reason.isEmpty() ? QStringLiteral("incomplete") : QStringLiteral("incomplete: ") + reason;
        }
        break;
    case ApiDialect::GeminiChatCompletions:
    case ApiDialect::OpenAIChatCompletions:
        if (const json::Value *choices = document->member(u"choices");
            choices != nullptr && choices->isArray() && !choices->elements().isEmpty()) {
            if (const QString reason = text(choices->elements().first().member(u"finish_reason"));
                reason == u"length") {
                return QStringLiteral("finish_reason: ") + reason;
            }
        }
        break;
    case ApiDialect::AnthropicMessages:
        if (const QString reason = text(document->member(u"stop_reason")); reason == u"max_tokens") {
            return QStringLiteral("stop_reason: ") + reason;
        }
        break;
    }
    return {};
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
    return interpretAnswer(dialect, model, HttpResponse(answer));
}

TOpenAIResponse interpretAnswer(ApiDialect dialect, QStringView model, HttpResponse &&answer)
{
    TOpenAIResponse result;
    QByteArray body = answerAsUtf8(answer.body, answer.contentType);
    answer.body = QByteArray(); // body may now be the only reference to the answer's bytes
    if (answer.status != 200) {
        result.FStatus = RunStatus::Failed;
        result.FResponse = trimControls(QString::fromUtf8(body));
        if (result.FResponse.isEmpty()) {
            // Nothing to show but the status itself: it is the error answer, in the file and the record.
            result.FResponse = QStringLiteral("HTTP status %1").arg(answer.status);
            if (!answer.location.isEmpty()) {
                result.FResponse += QStringLiteral(", a redirect to %1 (not followed: the request would carry the "
                                                   "key there)")
                                        .arg(QString::fromUtf8(answer.location));
            }
        }
        return result;
    }
    result.FStatus = RunStatus::Finished;
    // A text that is one string of the document is decoded once the document is gone (takeLongText),
    // so that a long one and the body are never held whole together.
    qsizetype textAt = -1;
    QString mark; // the service's mark that it cut the answer off, for an answer without text
    {
        const std::optional<json::Value> parsed = json::parse(body);
        if (parsed && !parsed->isObject()) {
            throw AppError(QStringLiteral("The answer is not a JSON object"));
        }
        const json::Value *document = parsed ? &*parsed : nullptr;
        const json::Value *text = nullptr;
        switch (dialect) {
        case ApiDialect::AnthropicMessages:
            if (document != nullptr) {
                result.FResponse = anthropicText(*document);
            }
            break;
        case ApiDialect::OpenAIResponses: {
            const std::optional<const json::Value *> found = responsesTextValue(document);
            if (!found) {
                result.FResponse = QString::fromUtf8(body);
            }
            text = found.value_or(nullptr);
            break;
        }
        case ApiDialect::GeminiChatCompletions:
        case ApiDialect::OpenAIChatCompletions:
            text = chatCompletionTextValue(document, model, dialect);
            break;
        }
        if (text != nullptr) {
            textAt = text->textPosition();
            if (textAt < 0) {
                result.FResponse = text->text(); // a number or a literal where the text belongs
            }
        }
        readUsageCounts(dialect, document, result);
        mark = cutOffMark(dialect, document);
    }
    if (textAt >= 0) {
        result.FResponse = json::takeLongText(body, textAt);
    }
    body = QByteArray();
    // An answer cut off before any text came is no answer: a run that wrote an empty file would
    // look like a success.
    if (isBlankText(result.FResponse) && !mark.isEmpty()) {
        throw AppError(QStringLiteral("The service returned no text (%1)").arg(mark));
    }
    // The document is gone, so the answer text is no longer shared and is trimmed without a copy.
    result.FResponse = trimControls(std::move(result.FResponse));
    return result;
}
