// One service call of a run: compose the request, POST it, read the answer, whole or as a stream.
#pragma once

#include "ai/response.h"
#include "ai/streamanswer.h"
#include "config/apichoice.h"

#include <QString>

struct PromptOptions
{
    ApiChoice api = ApiChoice::Automatic; // the model's choice of protocol
    bool stream = false;                  // ask for the answer as server-sent events
    StreamProgress progress;              // each piece of a streamed answer's text, as it arrives
    // Where a stream that ended before its end (cut off, timed out, or ended by an error event) leaves
    // the text that had arrived; untouched otherwise.
    QString *partialText = nullptr;
    int totalTimeout = 0; // seconds the whole call may take, streamed or not; zero or less: no bound
    QString system;       // the run's system instructions, escaped like the prompt; empty for none
};

// model, prompt and options.system arrive already passed through JsonEscape; tokenLimit and temperature are inserted
// as written. input is a local file path, a web address or empty. Time-outs in seconds; totalTimeout
// bounds the whole call (zero or less: no bound). Throws
// AppError for a transport failure, a time-out, an unusable address, an input file that exists but
// cannot be read, a stream cut off before its end, and the answers that cannot be interpreted; a
// non-200 status, or an error event in a stream, is a "Failed" record.
TOpenAIResponse SendPrompt(const QString &apiUrl, const QString &apiKey, const QString &model,
                           const QString &tokenLimit, const QString &temperature, const QString &prompt,
                           const QString &input, int connectionTimeout, int responseTimeout,
                           const PromptOptions &options);
// The same with the address rule and an unstreamed answer.
TOpenAIResponse SendPrompt(const QString &apiUrl, const QString &apiKey, const QString &model,
                           const QString &tokenLimit, const QString &temperature, const QString &prompt,
                           const QString &input, int connectionTimeout, int responseTimeout, int totalTimeout = 0,
                           const QString &system = {});

// Seconds to the client's milliseconds, saturating instead of overflowing.
int secondsToMilliseconds(int seconds);
