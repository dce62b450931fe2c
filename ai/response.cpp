// Reading an answer: status first, then the dialect's rule for the text, then the usage counts.
#include "ai/response.h"

#include "ai/answerend.h"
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

// The answer's text: every "output_text" part of every message item, in order (a part without a
// "type" that has a "text" counts too, as small servers write it). A single part is given by its value,
// so that a long text is decoded once the document is gone; nullopt when the answer's structure cannot
// be read, the caller then keeps the whole body.
struct ResponsesText
{
    const json::Value *single = nullptr; // the one text part, when there is exactly one
    QString joined;                      // the parts joined, when there are several
};
std::optional<ResponsesText> responsesText(const json::Value *document)
{
    if (document == nullptr) {
        return std::nullopt;
    }
    const json::Value *output = document->member(u"output");
    if (output == nullptr || !output->isArray()) {
        return std::nullopt;
    }
    ResponsesText found;
    QList<const json::Value *> parts;
    const json::Elements items = output->elements();
    // By place: at() gives an element that lives as long as the document, as the pointers kept must;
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
        if (content == nullptr || !content->isArray()) {
            return std::nullopt;
        }
        const json::Elements contentParts = content->elements();
        for (qsizetype j = 0; j < contentParts.size(); ++j) { // NOLINT(modernize-loop-convert): as above
            const json::Value &part = contentParts.at(j);
            if (!part.isObject()) {
                return std::nullopt;
            }
            const json::Value *partType = part.member(u"type");
            if (partType != nullptr && partType->text() != u"output_text") {
                continue; // a refusal, or a part of a kind this version does not know
            }
            const json::Value *text = part.member(u"text");
            if (text == nullptr) {
                return std::nullopt;
            }
            parts.append(text);
        }
    }
    if (parts.size() == 1) {
        found.single = parts.constFirst();
    } else {
        for (const json::Value *part : std::as_const(parts)) {
            found.joined += part->text();
        }
    }
    return found;
}

[[noreturn]] void unreadableChoice()
{
    throw AppError(QStringLiteral("The answer holds no readable choice"));
}

// The chat completions of any server and of the Gemini route: a null content (where a refusal or tool
// calls stand instead) is no text (nullptr).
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
    if (content == nullptr) {
        // OpenAI's own form may leave the content out where a refusal or tool calls stand.
        if (dialect == ApiDialect::OpenAIChatCompletions) {
            return nullptr;
        }
        unreadableChoice();
    }
    return content->isNull() ? nullptr : content;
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
    AnswerEnd end; // how the service says the answer ended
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
            const std::optional<ResponsesText> found = responsesText(document);
            if (!found) {
                result.FResponse = QString::fromUtf8(body);
            } else if (found->single != nullptr) {
                text = found->single;
            } else {
                result.FResponse = found->joined;
            }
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
        end = answerEndOf(dialect, document);
        if (end.failed) {
            end.serviceAnswer = QString::fromUtf8(body);
        }
    }
    if (textAt >= 0) {
        result.FResponse = json::takeLongText(body, textAt);
    }
    body = QByteArray();
    // The document is gone, so the answer text is no longer shared and is trimmed without a copy.
    result.FResponse = trimControls(std::move(result.FResponse));
    settleAnswer(end, result);
    return result;
}
