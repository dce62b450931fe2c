// Restarting the program through a small script in the data folder: the script waits a moment, so
// that the ending instance is gone, and starts the program file again.
#pragma once

#include <QString>

// Writes the script into dataFolder (ending in a separator), replacing an earlier one, and returns
// its path. Throws AppError when it cannot be written.
QString writeRestartScript(const QString &dataFolder, const QString &programFile);

// Starts the script detached from this process; whether it started is not examined.
void startRestartScript(const QString &scriptPath);
