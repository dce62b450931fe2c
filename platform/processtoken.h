// A process named so that it cannot be mistaken for a later one that the system gave the same id:
// its id and the moment it started.
#pragma once

#include <QString>

// This process's token, "<id>:<start>".
QString currentProcessToken();

// Whether the process of a token still runs. A token that cannot be read counts as running, so that
// nothing is declared lost on a guess.
bool processTokenAlive(const QString &token);
