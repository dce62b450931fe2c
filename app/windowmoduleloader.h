// Finding and loading the window module beside the program or where it is installed.
#pragma once

#include "jobs/windowmoduleinterface.h"

// Loads the module on first use; throws AppError naming the places looked at when it cannot.
const WindowModule &loadWindowModule();
