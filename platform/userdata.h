// The per-user roaming data folder of the platform.
#pragma once

#include <QString>

// $XDG_DATA_HOME, or ~/.local/share when that is not set; without a trailing separator.
QString roamingDataFolder();
