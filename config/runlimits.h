// What a run obeys from the settings, taken from the program's settings object when the run is made:
// the overall time limits of its network steps, and the switches of its audio input and of a service's
// error answer. The time limits come on top of each model's response time-out, which measures silence:
// a peer that sends a byte now and then keeps a transfer alive for ever without them.
#pragma once

#include <QString>

class Settings;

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

// The limits in the settings; a value that is not a whole number gives the default.
RunLimits runLimits(const Settings &settings);

struct RunSwitches
{
    bool convertAudioFiles = true; // "Convert Audio Files": MP3 and WAV inputs go through ffmpeg
    bool writeServiceErrors = true; // a service's error answer replaces the output (otherwise beside it)
    RunLimits limits;
};

RunSwitches runSwitches(const Settings &settings);
