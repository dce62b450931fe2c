// The overall time limits of one run's network steps, read from settings.ini. They come on top of
// each model's response time-out, which measures silence: a peer that sends a byte now and then keeps
// a transfer alive for ever without them.
#pragma once

#include <QString>

namespace SettingsKey {
inline const QString AnswerTimeLimit = QStringLiteral("AnswerTimeLimit"); // seconds for one answer
inline const QString PageTimeLimit = QStringLiteral("PageTimeLimit");     // seconds for one "[URL=" page
} // namespace SettingsKey

struct RunLimits
{
    // Zero or less: no overall limit.
    int answerSeconds = 900;
    int pageSeconds = 120;
};

// The limits in dataFolder + "settings.ini"; a missing or unreadable file or a value that is not a
// whole number gives the default. Reads the file only, so any thread may call it.
RunLimits runLimits(const QString &dataFolder);
