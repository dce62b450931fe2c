// The program's named marker: announces a running instance under a fixed name. It never stops a
// second instance; two instances work side by side on the same data folder.
#pragma once

#include <QString>

// Claims the name for the rest of the process's life; false when another process holds it already.
bool createInstanceMarker(const QString &name);
