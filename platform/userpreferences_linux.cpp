// The per-user store on Linux: Qt's native per-user settings of organisation BRALMEN and application
// Promptwright ($XDG_CONFIG_HOME/BRALMEN/Promptwright.conf).
#include "base/error.h"
#include "platform/userpreferences.h"

#include <QSettings>

namespace {

// QSettings can be neither copied nor moved, so this must stay a direct return of a temporary,
// built in the caller's place.
QSettings userStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("BRALMEN"),
                     QStringLiteral("Promptwright"));
}

} // namespace

int readUserPreference(const QString &section, const QString &name, int defaultValue)
{
    const QSettings store = userStore();
    bool ok = false;
    // An absent key and text that is not a number both leave ok false, while a stored 0 is kept.
    const int value = store.value(section + QLatin1Char('/') + name).toInt(&ok);
    return ok ? value : defaultValue;
}

void writeUserPreference(const QString &section, const QString &name, int value)
{
    QSettings store = userStore();
    store.setValue(section + QLatin1Char('/') + name, value);
    // The write may be delayed until sync(), so status() is asked only afterwards.
    store.sync();
    if (store.status() != QSettings::NoError) {
        throw AppError(QStringLiteral("The preference could not be saved in %1").arg(store.fileName()));
    }
}
