// One service call of a run: compose the request, POST it, read the answer, whole or as a stream.
#pragma once

#include "ai/promptrequest.h"
#include "ai/response.h"
#include "ai/streamanswer.h"

#include <QString>

// Where the text of a streamed answer goes while it arrives; an unstreamed call needs none of it.
struct PromptOptions
{
    StreamProgress progress; // each piece of a streamed answer's text, as it arrives
    // Where a stream that ended before its end (cut off, timed out, or ended by an error event) leaves
    // the text that had arrived; untouched otherwise.
    QString *partialText = nullptr;
};

// The dialect follows request.api, or the address rule for Automatic. Throws AppError for a transport
// failure, a time-out, an unusable address, an input file that exists but cannot be read, a stream cut
// off before its end, and the answers that cannot be interpreted; a non-200 status, or an error event in
// a stream, is a "Failed" record.
TOpenAIResponse SendPrompt(const PromptRequest &request, const PromptOptions &options = {});

// Seconds to the client's milliseconds, saturating instead of overflowing.
int secondsToMilliseconds(int seconds);
