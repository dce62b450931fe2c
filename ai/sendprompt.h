// One service call of a run: compose the request, POST it, read the answer.
#pragma once

#include "ai/response.h"

#include <QString>

// model and prompt arrive already passed through JsonEscape; tokenLimit and temperature are inserted
// as written. input is a local file path, a web address or empty. Time-outs in seconds; totalTimeout
// bounds the whole call (zero or less: no bound). Throws
// AppError for a transport failure, a time-out, an unusable address, an input file that exists but
// cannot be read, and the answers that cannot be interpreted; a non-200 status is a "Failed" record.
TOpenAIResponse SendPrompt(const QString &apiUrl, const QString &apiKey, const QString &model,
                           const QString &tokenLimit, const QString &temperature, const QString &prompt,
                           const QString &input, int connectionTimeout, int responseTimeout, int totalTimeout = 0);

// Seconds to the client's milliseconds, saturating instead of overflowing.
int secondsToMilliseconds(int seconds);
