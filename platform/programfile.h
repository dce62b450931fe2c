// The running program's own file, known before any application object exists.
#pragma once

#include <QString>

// The absolute path of the program file; empty when the system does not say.
QString runningProgramFile();
