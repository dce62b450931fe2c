// The per-user preference store that lives outside the data folder (it survives Reset to Defaults
// and is shared by portable copies), holding "ShowUpdate" in the section "Settings".
#pragma once

#include <QString>

// The stored integer, or defaultValue when the value is absent or not a number.
int readUserPreference(const QString &section, const QString &name, int defaultValue);
// Throws AppError when the store cannot be written.
void writeUserPreference(const QString &section, const QString &name, int value);
