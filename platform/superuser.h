// Whether the program runs with the system administrator's rights (root), which the browser
// engine's sandbox refuses.
#pragma once

bool runsAsSuperuser();
