#include "ai/streamanswer.h"

#include "config/json.h"

#include <optional>

namespace {

int indexOf(const json::Value &data, QStringView name)
{
    const json::Value *index = data.member(name);
    return index != nullptr && index->isNumber() ? index->text().toInt() : 0;
}

QString typeOf(const json::Value &data, const QByteArray &eventName)
{
    const json::Value *type = data.member(u"type");
    return type != nullptr && type->isString() ? type->text() : QString::fromUtf8(eventName);
}

} // namespace

StreamedAnswer::StreamedAnswer(ApiDialect dialect, QString model, StreamProgress progress)
    : m_dialect(dialect), m_model(std::move(model)), m_progress(std::move(progress))
{
}

void StreamedAnswer::onEvent(const ServerEvent &event)
{
    if (m_complete || failed()) {
        return; // anything after the end or after an error is not part of the answer
    }
    if (isChatForm(m_dialect) && event.data.trimmed() == "[DONE]") {
        m_complete = true;
        return;
    }
    // Bytes that are no UTF-8 are read as U+FFFD, as a whole answer's are: the text around them is kept.
    const QByteArray lenient =
        QUtf8StringView(event.data).isValidUtf8() ? QByteArray() : QString::fromUtf8(event.data).toUtf8();
    const QByteArray &bytes = lenient.isNull() ? event.data : lenient;
    const std::optional<json::Value> data = json::parse(QByteArrayView(bytes));
    if (!data || !data->isObject()) {
        return; // a line a server sends for its own reasons; not an event of the answer
    }
    m_eventData = &bytes;
    switch (m_dialect) {
    case ApiDialect::OpenAIResponses:
        responsesEvent(*data);
        break;
    case ApiDialect::GeminiChatCompletions:
    case ApiDialect::OpenAIChatCompletions:
        chatEvent(*data);
        break;
    case ApiDialect::AnthropicMessages:
        if (event.name == "error" || typeOf(*data, event.name) == u"error") {
            m_error = QString::fromUtf8(event.data);
        } else {
            anthropicEvent(*data);
        }
        break;
    }
    m_eventData = nullptr;
}

void StreamedAnswer::append(const QString &delta)
{
    if (delta.isEmpty()) {
        return;
    }
    m_text.append(delta.toUtf8());
    m_characters += delta.size();
    if (m_progress) {
        m_pending += delta;
    }
}

void StreamedAnswer::flushProgress()
{
    if (m_progress && !m_pending.isEmpty()) {
        const QString pending = std::move(m_pending);
        m_pending.clear();
        m_progress(pending, m_characters);
    }
}

void StreamedAnswer::responsesEvent(const json::Value &data)
{
    const QString type = typeOf(data, {});
    if (type == u"response.output_text.delta" || type == u"response.refusal.delta") {
        // The answer is the first content part of the first message, as for an unstreamed answer.
        const int output = indexOf(data, u"output_index");
        const int content = indexOf(data, u"content_index");
        if (m_outputIndex < 0) {
            m_outputIndex = output;
            m_contentIndex = content;
        }
        const json::Value *delta = data.member(u"delta");
        if (output == m_outputIndex && content == m_contentIndex && delta != nullptr) {
            append(delta->text());
        }
    } else if (type == u"response.completed" || type == u"response.incomplete") {
        readUsageCounts(m_dialect, data.member(u"response"), m_counts);
        m_complete = true;
    } else if (type == u"error" || type == u"response.failed") {
        m_error = QString::fromUtf8(*m_eventData);
    }
}

void StreamedAnswer::chatEvent(const json::Value &data)
{
    if (const json::Value *error = data.member(u"error"); error != nullptr && !error->isNull()) {
        m_error = QString::fromUtf8(*m_eventData);
        return;
    }
    if (const json::Value *usage = data.member(u"usage"); usage != nullptr && usage->isObject()) {
        m_counts = {};
        readUsageCounts(m_dialect, &data, m_counts);
    }
    const json::Value *choices = data.member(u"choices");
    if (choices == nullptr || !choices->isArray() || choices->elements().isEmpty()) {
        return; // the usage chunk has no choices
    }
    const json::Value &choice = choices->elements().first();
    if (indexOf(choice, u"index") != 0) {
        return; // the answer is the first choice
    }
    if (m_model.endsWith(u"-instruct")) {
        if (const json::Value *text = choice.member(u"text"); text != nullptr && text->isString()) {
            append(text->text());
        }
    } else if (const json::Value *delta = choice.member(u"delta"); delta != nullptr && delta->isObject()) {
        for (const QStringView part : {u"content", u"refusal"}) {
            if (const json::Value *text = delta->member(part); text != nullptr && text->isString()) {
                append(text->text());
            }
        }
    }
    if (const json::Value *finish = choice.member(u"finish_reason"); finish != nullptr && !finish->isNull()) {
        m_finishSeen = true;
    }
}

void StreamedAnswer::anthropicEvent(const json::Value &data)
{
    const QString type = typeOf(data, {});
    if (type == u"content_block_delta") {
        const json::Value *delta = data.member(u"delta");
        const json::Value *deltaType = delta != nullptr ? delta->member(u"type") : nullptr;
        const json::Value *text = delta != nullptr ? delta->member(u"text") : nullptr;
        if (deltaType != nullptr && deltaType->text() == u"text_delta" && text != nullptr) {
            append(text->text());
        }
    } else if (type == u"message_start") {
        const json::Value *message = data.member(u"message");
        const json::Value *usage = message != nullptr ? message->member(u"usage") : nullptr;
        const json::Value *input = usage != nullptr ? usage->member(u"input_tokens") : nullptr;
        if (input != nullptr) {
            m_counts.FPromptTokens = input->text();
        }
    } else if (type == u"message_delta") {
        const json::Value *usage = data.member(u"usage");
        const json::Value *output = usage != nullptr ? usage->member(u"output_tokens") : nullptr;
        if (output != nullptr) {
            m_counts.FCompletionTokens = output->text();
            bool inputOk = false;
            bool outputOk = false;
            const qint64 in = m_counts.FPromptTokens.toLongLong(&inputOk);
            const qint64 out = m_counts.FCompletionTokens.toLongLong(&outputOk);
            if (inputOk && outputOk) {
                m_counts.FTotalTokens = QString::number(in + out);
            }
        }
    } else if (type == u"message_stop") {
        m_complete = true;
    }
}

TOpenAIResponse StreamedAnswer::take()
{
    TOpenAIResponse result;
    if (failed()) {
        result.FStatus = RunStatus::Failed;
        result.FResponse = trimControls(m_error);
        return result;
    }
    result = m_counts;
    result.FStatus = RunStatus::Finished;
    QString text = QString::fromUtf8(m_text);
    m_text = QByteArray(); // its memory goes back before the text is trimmed and written
    result.FResponse = trimControls(std::move(text));
    return result;
}
