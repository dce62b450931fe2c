/*
 * Builds one answer out of a stream of server events. onEvent() drops whatever follows the end or
 * an error, parses the event's JSON and gives it to the handler of the dialect. The handlers share
 * their state: append() gathers text, m_counts holds the token counts, and m_end notes refusals,
 * tool calls, reasoning and cut-offs. flushProgress() passes waiting text to the progress callback
 * between events. take() turns the gathered state into one response and gives the text's memory
 * away, so partialText() has to be read before it.
 */
#include "ai/streamanswer.h"

#include "config/json.h"

#include <optional>

namespace {

// A missing, non-numeric or unreadable index counts as 0, so a choice that a server sends without
// an index is taken for the first one.
int indexOf(const json::Value &data, QStringView name)
{
    const json::Value *index = data.member(name);
    return index != nullptr && index->isNumber() ? index->text().toInt() : 0;
}

// The type inside the data wins over the event's name; the name counts only where the data has no
// string type.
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
    // A finish_reason alone does not close the answer: complete() also needs the connection's end
    // then, so a usage chunk that follows is still read here.
    if (m_complete || failed()) {
        return; // anything after the end or after an error is not part of the answer
    }
    // Tested before parsing, because the marker is not JSON and would be dropped below as a
    // foreign line.
    if (isChatForm(m_dialect) && event.data.trimmed() == "[DONE]") {
        m_complete = true;
        return;
    }
    // Bytes that are no UTF-8 are read as U+FFFD, as a whole answer's are: the text around them is kept.
    const QByteArray lenient =
        QUtf8StringView(event.data).isValidUtf8() ? QByteArray() : QString::fromUtf8(event.data).toUtf8();
    // A null lenient means the data was valid UTF-8 and is parsed without a copy.
    const QByteArray &bytes = lenient.isNull() ? event.data : lenient;
    const std::optional<json::Value> data = json::parse(QByteArrayView(bytes));
    if (!data || !data->isObject()) {
        return; // a line a server sends for its own reasons; not an event of the answer
    }
    // The pointer may lead to the local lenient copy, so it is set for the handler call only and
    // cleared after it. Handlers must not keep it.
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

// Sizes differ by design: m_characters counts UTF-16 units while m_text holds UTF-8 bytes, so "é"
// adds 1 to the first and 2 to the second. m_pending grows only when there is a callback, since
// nothing else empties it.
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
        // Moved out and cleared before the call, so the callback sees a text that no later
        // append() changes. Deltas "Hel" and "lo" gathered since the last flush arrive as one call
        // with "Hello"; the total also counts all earlier text.
        const QString pending = std::move(m_pending);
        m_pending.clear();
        m_progress(pending, m_characters);
    }
}

void StreamedAnswer::responsesEvent(const json::Value &data)
{
    const QString type = typeOf(data, {});
    if (type == u"response.output_text.delta") {
        // The answer is every text part of every message, in the order they come, as a whole answer's.
        if (const json::Value *delta = data.member(u"delta"); delta != nullptr) {
            append(delta->text());
        }
    } else if (type == u"response.refusal.delta") {
        if (const json::Value *delta = data.member(u"delta"); delta != nullptr) {
            // Refusal text goes to m_end and not to append(), so it is neither counted nor shown
            // as progress.
            m_end.refused = true;
            m_end.refusal += delta->text();
        }
    } else if (type == u"response.completed" || type == u"response.incomplete" || type == u"response.failed") {
        // The last event carries the whole response: its status, its items and its usage.
        const json::Value *response = data.member(u"response");
        readUsageCounts(m_dialect, response, m_counts);
        const AnswerEnd end = answerEndOf(m_dialect, response);
        m_end.cutOff = end.cutOff;
        m_end.toolCalls = end.toolCalls;
        m_end.reasoning = end.reasoning;
        // A refusal gathered from deltas is kept; the one in the final response is used only when
        // no refusal delta came.
        if (!m_end.refused) {
            m_end.refused = end.refused;
            m_end.refusal = end.refusal;
        }
        // m_error stays empty here, so take() does not return early but leaves the failure in
        // m_end to settleAnswer(). Both failed() and complete() are true afterwards.
        if (type == u"response.failed") {
            m_end.failed = true;
            m_end.failure = end.failed ? end.failure
                                       : errorObjectText(response != nullptr ? response->member(u"error") : nullptr);
            m_end.serviceAnswer = QString::fromUtf8(*m_eventData);
        }
        m_complete = true;
    } else if (type == u"error") {
        m_error = QString::fromUtf8(*m_eventData);
    }
}

void StreamedAnswer::chatEvent(const json::Value &data)
{
    // An "error" member that is null is no error, and the chunk is read on as usual.
    if (const json::Value *error = data.member(u"error"); error != nullptr && !error->isNull()) {
        m_error = QString::fromUtf8(*m_eventData);
        return;
    }
    if (const json::Value *usage = data.member(u"usage"); usage != nullptr && usage->isObject()) {
        // Cleared first, so a later usage object replaces the earlier counts instead of mixing
        // with them: 10 tokens followed by 25 gives 25.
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
    // For these models the text stands directly in the choice; for the others it is inside the
    // delta object.
    if (m_model.endsWith(u"-instruct")) {
        if (const json::Value *text = choice.member(u"text"); text != nullptr && text->isString()) {
            append(text->text());
        }
    } else if (const json::Value *delta = choice.member(u"delta"); delta != nullptr && delta->isObject()) {
        if (const json::Value *text = delta->member(u"content"); text != nullptr && text->isString()) {
            append(text->text());
        }
        if (const json::Value *refusal = delta->member(u"refusal"); refusal != nullptr && refusal->isString()) {
            m_end.refused = true;
            m_end.refusal += refusal->text();
        }
        if (const json::Value *calls = delta->member(u"tool_calls");
            calls != nullptr && calls->isArray() && !calls->elements().isEmpty()) {
            m_end.toolCalls = true;
        }
        // Only the fact that the model reasoned is kept; the reasoning text does not become part
        // of the answer.
        if (const json::Value *thinking = delta->member(u"reasoning_content");
            thinking != nullptr && thinking->isString() && !thinking->text().isEmpty()) {
            m_end.reasoning = true;
        }
    }
    if (const json::Value *finish = choice.member(u"finish_reason"); finish != nullptr && !finish->isNull()) {
        // Set for every reason that is not null. "stop" changes nothing in m_end, while "length"
        // is kept as the cut-off's wording.
        m_finishSeen = true;
        if (finish->text() == u"length") {
            m_end.cutOff = QStringLiteral("finish_reason: length");
        } else if (finish->text() == u"tool_calls" || finish->text() == u"function_call") {
            m_end.toolCalls = true;
        }
    }
}

void StreamedAnswer::anthropicEvent(const json::Value &data)
{
    const QString type = typeOf(data, {});
    if (type == u"content_block_delta") {
        const json::Value *delta = data.member(u"delta");
        const json::Value *deltaType = delta != nullptr ? delta->member(u"type") : nullptr;
        const json::Value *text = delta != nullptr ? delta->member(u"text") : nullptr;
        // Other delta types, such as the pieces of a tool's input, are passed over, so only text
        // blocks reach the answer.
        if (deltaType != nullptr && deltaType->text() == u"text_delta" && text != nullptr) {
            append(text->text());
        }
    } else if (type == u"content_block_start") {
        const json::Value *block = data.member(u"content_block");
        const json::Value *blockType = block != nullptr ? block->member(u"type") : nullptr;
        if (blockType != nullptr && blockType->isString()) {
            noteAnthropicBlock(blockType->text(), m_end);
        }
    } else if (type == u"message_start") {
        // The input count comes with the first event and the output count with message_delta, so
        // the total can be made only there.
        const json::Value *message = data.member(u"message");
        const json::Value *usage = message != nullptr ? message->member(u"usage") : nullptr;
        const json::Value *input = usage != nullptr ? usage->member(u"input_tokens") : nullptr;
        if (input != nullptr) {
            m_counts.FPromptTokens = input->text();
        }
    } else if (type == u"message_delta") {
        if (const json::Value *delta = data.member(u"delta"); delta != nullptr && delta->isObject()) {
            noteAnthropicStop(delta->member(u"stop_reason"), delta->member(u"stop_details"), m_end);
        }
        // The final usage is cumulative: where it names the input tokens, they win over message_start's.
        const json::Value *usage = data.member(u"usage");
        const json::Value *input = usage != nullptr ? usage->member(u"input_tokens") : nullptr;
        if (input != nullptr && input->isNumber()) {
            m_counts.FPromptTokens = input->text();
        }
        const json::Value *output = usage != nullptr ? usage->member(u"output_tokens") : nullptr;
        if (output != nullptr) {
            m_counts.FCompletionTokens = output->text();
            bool inputOk = false;
            bool outputOk = false;
            const qint64 in = m_counts.FPromptTokens.toLongLong(&inputOk);
            const qint64 out = m_counts.FCompletionTokens.toLongLong(&outputOk);
            // The total is written only when both counts are whole numbers: 25 from message_start
            // and 15 from message_delta give 40. Otherwise FTotalTokens stays as it was.
            if (inputOk && outputOk) {
                m_counts.FTotalTokens = QString::number(in + out);
            }
        }
    } else if (type == u"message_stop") {
        m_complete = true;
    }
}

// To be called once, after the last event. settleAnswer() may throw, and m_text is already empty
// by then, so a caller that wants the partial text must fetch it first.
TOpenAIResponse StreamedAnswer::take()
{
    TOpenAIResponse result;
    // With an error event the record holds the error's data alone; text and counts gathered before
    // it are left out.
    if (!m_error.isEmpty()) {
        result.FStatus = RunStatus::Failed;
        result.FResponse = trimControls(m_error);
        return result;
    }
    // The counts are the base of the record, so this assignment has to come before the status and
    // the text are set.
    result = m_counts;
    result.FStatus = RunStatus::Finished;
    QString text = QString::fromUtf8(m_text);
    m_text = QByteArray(); // its memory goes back before the text is trimmed and written
    result.FResponse = trimControls(std::move(text));
    settleAnswer(m_end, result);
    return result;
}
