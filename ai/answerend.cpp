/*
 * Works in two steps: answerEndOf reads a parsed answer document into an AnswerEnd, and
 * settleAnswer later turns those marks into a changed record, an AppError or nothing. A switch on
 * the dialect picks one of three readers, which only add marks to the AnswerEnd they are given and
 * pass over members that are absent or of an unexpected type. The readers judge nothing, so a
 * document may carry several marks at once, and the order of the tests in settleAnswer decides
 * which one counts. The record's text must be filled in before settleAnswer runs, because the
 * later tests depend on whether it is blank.
 */
#include "ai/answerend.h"

#include "ai/response.h"
#include "base/error.h"
#include "base/translation.h"
#include "config/blanktext.h"
#include "config/json.h"

namespace {

// A missing member, a null and a value of another type all read as the empty string, so callers
// can compare or test the result without checking the pointer first.
QString textOf(const json::Value *value)
{
    return value != nullptr && value->isString() ? value->text() : QString();
}

bool isNonEmptyArray(const json::Value *value)
{
    return value != nullptr && value->isArray() && !value->elements().isEmpty();
}

// Responses: every output item that is neither a message nor reasoning is a call of a tool
// ("function_call", "web_search_call", "mcp_call", ...). A refusal is a content part of a message.
void readResponses(const json::Value &document, AnswerEnd &end)
{
    const QString status = textOf(document.member(u"status"));
    if (status == u"failed") {
        end.failed = true;
        end.failure = errorObjectText(document.member(u"error"));
        if (end.failure.isEmpty()) {
            // Keeps the reason from being empty, since settleAnswer puts this text into the
            // message the user sees.
            end.failure = QStringLiteral("status: failed");
        }
    } else if (status == u"incomplete") {
        const json::Value *details = document.member(u"incomplete_details");
        const QString reason = details != nullptr && details->isObject() ? textOf(details->member(u"reason")) : QString();
        // The reason "max_output_tokens" gives "incomplete: max_output_tokens". Without a reason
        // the bare word still has to be stored, because settleAnswer recognises a cut-off answer
        // by this text not being empty.
        end.cutOff = reason.isEmpty() ? QStringLiteral("incomplete") : QStringLiteral("incomplete: ") + reason;
    }
    const json::Value *output = document.member(u"output");
    if (output == nullptr || !output->isArray()) {
        return;
    }
    for (const json::Value &item : output->elements()) {
        const QString type = textOf(item.member(u"type"));
        if (type == u"reasoning") {
            end.reasoning = true;
            continue;
        }
        if (type != u"message") {
            // An item without a type marks nothing, and the "or" keeps a mark that an earlier item
            // has set.
            end.toolCalls = end.toolCalls || !type.isEmpty();
            continue;
        }
        const json::Value *content = item.member(u"content");
        if (content == nullptr || !content->isArray()) {
            continue;
        }
        for (const json::Value &part : content->elements()) {
            if (textOf(part.member(u"type")) == u"refusal") {
                end.refused = true;
                // A message may hold several refusal parts; their words are joined in order, with
                // nothing between them.
                end.refusal += textOf(part.member(u"refusal"));
            }
        }
    }
}

void readChat(const json::Value &document, AnswerEnd &end)
{
    const json::Value *choices = document.member(u"choices");
    if (!isNonEmptyArray(choices)) {
        return;
    }
    // Only the first choice is read. isNonEmptyArray has made sure that there is one, so first()
    // is valid here.
    const json::Value &choice = choices->elements().first();
    const QString finish = textOf(choice.member(u"finish_reason"));
    if (finish == u"length") {
        end.cutOff = QStringLiteral("finish_reason: length");
    } else if (finish == u"tool_calls" || finish == u"function_call") {
        end.toolCalls = true;
    }
    const json::Value *message = choice.member(u"message");
    if (message == nullptr || !message->isObject()) {
        return;
    }
    // A null refusal, as an ordinary answer carries it, fails isString and marks nothing.
    if (const json::Value *refusal = message->member(u"refusal"); refusal != nullptr && refusal->isString()) {
        end.refused = true;
        end.refusal = refusal->text();
    }
    // Tool calls are also looked for in the message itself, so they are noted when finish_reason
    // names something else, such as "length". "function_call" is the older form, a single object
    // instead of an array.
    if (isNonEmptyArray(message->member(u"tool_calls")) ||
        (message->member(u"function_call") != nullptr && message->member(u"function_call")->isObject())) {
        end.toolCalls = true;
    }
    if (!textOf(message->member(u"reasoning_content")).isEmpty()) {
        end.reasoning = true; // DeepSeek's reasoning models give their thinking beside the content
    }
}

void readAnthropic(const json::Value &document, AnswerEnd &end)
{
    noteAnthropicStop(document.member(u"stop_reason"), document.member(u"stop_details"), end);
    const json::Value *content = document.member(u"content");
    if (content == nullptr || !content->isArray()) {
        return;
    }
    for (const json::Value &block : content->elements()) {
        noteAnthropicBlock(textOf(block.member(u"type")), end);
    }
}

} // namespace

void noteAnthropicStop(const json::Value *stopReason, const json::Value *stopDetails, AnswerEnd &end)
{
    const QString reason = textOf(stopReason);
    if (reason == u"max_tokens" || reason == u"model_context_window_exceeded") {
        // The value is kept in the mark, so that the two limits stay apart in the error text:
        // "stop_reason: max_tokens" is one of them.
        end.cutOff = QStringLiteral("stop_reason: ") + reason;
    } else if (reason == u"tool_use") {
        end.toolCalls = true;
    } else if (reason == u"refusal") {
        end.refused = true;
        if (stopDetails != nullptr && stopDetails->isObject()) {
            end.refusal = textOf(stopDetails->member(u"explanation"));
        }
    }
}

void noteAnthropicBlock(const QString &type, AnswerEnd &end)
{
    // Matching the ending leaves out result blocks such as "web_search_tool_result". Text blocks
    // mark nothing either.
    if (type.endsWith(u"tool_use")) { // "tool_use", "server_tool_use", "mcp_tool_use"
        end.toolCalls = true;
    } else if (type == u"thinking" || type == u"redacted_thinking") {
        end.reasoning = true;
    }
}

// A message "Overloaded" with the code 529 gives "Overloaded (529)". An error that is a plain
// string instead of an object is returned as it is, and a missing one gives an empty text.
QString errorObjectText(const json::Value *error)
{
    if (error == nullptr || !error->isObject()) {
        return textOf(error);
    }
    const QString message = textOf(error->member(u"message"));
    const json::Value *codeValue = error->member(u"code");
    // Services send the code as a string or as a number, so anything but null, an object or an
    // array is taken by its text.
    const QString code = codeValue != nullptr && !codeValue->isNull() && !codeValue->isObject() && !codeValue->isArray()
                             ? codeValue->text()
                             : QString();
    if (message.isEmpty()) {
        return code;
    }
    return code.isEmpty() ? message : message + QStringLiteral(" (") + code + u')';
}

AnswerEnd answerEndOf(ApiDialect dialect, const json::Value *document)
{
    AnswerEnd end;
    if (document == nullptr || !document->isObject()) {
        return end;
    }
    // Gemini is reached through its OpenAI-compatible form, so both chat dialects share one
    // reader. There is no default case, which lets the compiler warn when a new dialect is not
    // handled.
    switch (dialect) {
    case ApiDialect::OpenAIResponses:
        readResponses(*document, end);
        break;
    case ApiDialect::GeminiChatCompletions:
    case ApiDialect::OpenAIChatCompletions:
        readChat(*document, end);
        break;
    case ApiDialect::AnthropicMessages:
        readAnthropic(*document, end);
        break;
    }
    return end;
}

// The tests run from the strongest mark to the weakest: failure, refusal, then the marks that
// matter only when there is no text. Each AppError is thrown before anything in the record is
// changed.
void settleAnswer(const AnswerEnd &end, TOpenAIResponse &result)
{
    // A record with any other status has already been decided and keeps its own reason.
    if (result.FStatus != RunStatus::Finished) {
        return;
    }
    if (end.failed) {
        result.FStatus = RunStatus::Failed;
        result.FResponse = trimControls(end.serviceAnswer);
        result.FailureReason =
            QString::fromUtf8(TrNoop("The service answered with an error: %1")).arg(end.failure);
        return;
    }
    if (end.refused) {
        const QString words = trimControls(end.refusal);
        result.FStatus = RunStatus::Failed;
        result.FailureReason = words.isEmpty() ? QString::fromUtf8(TrNoop("The model refused to answer"))
                                               : QString::fromUtf8(TrNoop("The model refused: %1")).arg(words);
        // The model's words are its answer to the prompt; where it gave none, the reason stands for them.
        result.FResponse = words.isEmpty() ? result.FailureReason : words;
        return;
    }
    // Any visible text is enough to keep the record as it is, even when the answer was cut off or
    // also holds tool calls.
    if (!isBlankText(result.FResponse)) {
        return;
    }
    // An answer without text that is no plain empty answer: a run that wrote an empty file would look
    // like a success.
    if (!end.cutOff.isEmpty()) {
        // Tested before the other two because it is the cause: a model that spent its whole token
        // limit on thinking sets both cutOff and reasoning, and the limit is what the user can
        // change.
        throw AppError(QStringLiteral("The service returned no text (%1)").arg(end.cutOff));
    }
    if (end.toolCalls) {
        throw AppError(QStringLiteral("The service returned no text, only calls of tools"));
    }
    if (end.reasoning) {
        throw AppError(QStringLiteral("The service returned no text, only the model's reasoning"));
    }
}
