// How an answer ended, as each service marks it, and the one rule that decides from those marks whether
// an answer is the model's text, the model's refusal, the service's failure, or no answer at all. A whole
// answer and a streamed one gather the same marks and are judged here alike.
#pragma once

#include "ai/dialect.h"

#include <QString>

struct TOpenAIResponse;
namespace json {
class Value;
}

struct AnswerEnd
{
    // The service's own mark that it cut the answer off, as "field: value" ("incomplete: max_output_tokens",
    // "finish_reason: length", "stop_reason: max_tokens"); empty when it marked none.
    QString cutOff;
    bool refused = false; // the model declined to answer
    QString refusal;      // its words, where it gave any
    bool toolCalls = false; // the answer holds calls of tools
    bool reasoning = false; // the answer holds the model's reasoning
    bool failed = false;    // the service says it failed to make the answer, although the status was 200
    QString failure;        // the service's message for that
    QString serviceAnswer;  // and its answer as sent (the body, or the stream's event), set by the reader
};

// The marks of a whole answer document: an unstreamed answer, or the final response object of a
// Responses stream. Nothing is marked without a document.
AnswerEnd answerEndOf(ApiDialect dialect, const json::Value *document);

// Anthropic's marks, shared by the whole answer and the stream's events: the stop reason with its details,
// and the type of each content block.
void noteAnthropicStop(const json::Value *stopReason, const json::Value *stopDetails, AnswerEnd &end);
void noteAnthropicBlock(const QString &type, AnswerEnd &end);

// The message of a service's error object ({"code": ..., "message": ...}): "message (code)", the message
// alone, the code alone, or empty.
QString errorObjectText(const json::Value *error);

// The one rule, applied to a "Finished" record whose text and counts are read:
// - the service's failure makes it "Failed", with the answer as the service sent it kept as the text and
//   the service's message as the reason;
// - a refusal makes it "Failed" with "The model refused: <its words>", and its words become the text;
// - a record without text that is cut off, or that holds only tool calls or only reasoning, raises
//   AppError naming why;
// - anything else stays as it is (an empty answer that is complete is an empty answer).
void settleAnswer(const AnswerEnd &end, TOpenAIResponse &result);
