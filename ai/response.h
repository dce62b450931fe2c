// The result of one service call and the rules that read it from the HTTP answer of each dialect.
#pragma once

#include "ai/dialect.h"
#include "ai/runstatus.h"
#include "config/blanktext.h" // trimControls, which the answers use

#include <QString>
#include <QStringView>

struct HttpResponse;
namespace json {
class Value;
}

struct TOpenAIResponse
{
    QString FResponse;
    QString FPromptTokens;
    QString FCompletionTokens;
    QString FTotalTokens;
    RunStatus FStatus = RunStatus::Working; // while sending; then Finished (status 200) or Failed
    // Why a "Failed" record failed, in English, when that is not the service's error answer in FResponse:
    // the model's refusal, or a failure the service reported with status 200. Empty otherwise.
    QString FailureReason;

    // What the retry rules read: the HTTP status and the answer's Retry-After header as sent.
    int HttpStatus = 0;
    QString RetryAfter;
};

// The text blocks of an Anthropic Messages answer joined with nothing between them; empty when the
// body is no JSON object or has no "content" array. Throws AppError for a "content" element that is
// not an object.
QString ExtractAnthropicText(const QString &body);

// "Finished" or "Failed" with the answer text (or the service's body) trimmed of characters up to
// code 32 at both ends, and the usage counts; then judged by the one rule of settleAnswer (a refusal
// or a failure the service reports is "Failed"). The Responses text is every "output_text" part of every
// message, in order. Throws AppError for an answer whose charset is not known, a status-200 JSON answer
// that is not an object, an unreadable chat-completions answer, and an answer without text that is cut
// off or holds only tool calls or reasoning.
// model is the identifier as sent to the service.
TOpenAIResponse interpretAnswer(ApiDialect dialect, QStringView model, const HttpResponse &answer);
// The same, taking the answer's body: a long answer text is then never held together with the whole
// body it came in.
TOpenAIResponse interpretAnswer(ApiDialect dialect, QStringView model, HttpResponse &&answer);

// The counts of the document's "usage" object under each dialect's own names, in their fixed order;
// the first one missing ends the reading. Anthropic names no total, so its total is the sum of the
// two counts it gives. Nothing happens without a document or a "usage" object.
void readUsageCounts(ApiDialect dialect, const json::Value *document, TOpenAIResponse &result);
