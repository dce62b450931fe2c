/*
 * Parses settings.ini afresh on every call, so an edited limit counts from the next call on.
 */
#include "config/runlimits.h"

#include "base/error.h"
#include "config/settings.h"

RunLimits runLimits(const QString &dataFolder)
{
    RunLimits limits;
    try {
        // The folder must end with a separator; none is added here.
        const IniFile ini(dataFolder + QStringLiteral("settings.ini"));
        const auto read = [&ini](const QString &key, int &field) {
            bool ok = false;
            // A missing key gives an empty text, which fails toInt like "15 min" does; "-5" passes
            // unclamped.
            const int value = ini.ReadString(QStringLiteral("Settings"), key, QString()).trimmed().toInt(&ok);
            if (ok) {
                field = value;
            }
        };
        read(SettingsKey::AnswerTimeLimit, limits.answerSeconds);
        read(SettingsKey::PageTimeLimit, limits.pageSeconds);
    } catch (const AppError &) {
        // The window reports an unreadable settings.ini; a run goes on with the defaults.
    }
    return limits;
}
