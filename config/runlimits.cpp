/*
 * Copies settings into plain structs by value, so a later settings change does not reach limits or
 * switches already taken.
 */
#include "config/runlimits.h"

#include "config/settings.h"

RunLimits runLimits(const Settings &settings)
{
    RunLimits limits;
    const auto read = [&settings](const QString &key, int &field) {
        bool ok = false;
        // A missing key reads as empty text, which fails toInt just as "90s" does, so the field
        // keeps its initializer; "0" or "-5" passes through unclamped.
        const int value = settings.read(key, QString()).trimmed().toInt(&ok);
        if (ok) {
            field = value;
        }
    };
    read(SettingsKey::AnswerTimeLimit, limits.answerSeconds);
    read(SettingsKey::PageTimeLimit, limits.pageSeconds);
    return limits;
}

RunSwitches runSwitches(const Settings &settings)
{
    RunSwitches switches;
    switches.convertAudioFiles = settings.convertAudioFiles();
    switches.writeServiceErrors = settings.writeServiceErrors();
    switches.limits = runLimits(settings);
    return switches;
}
