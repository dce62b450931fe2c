// UI steps: closures that a worker thread hands to the UI thread and waits for. An exception thrown
// inside the closure is carried back and rethrown in the worker, at the point of the call.
#pragma once

#include <functional>

class QObject;

// Runs step on the thread of context and blocks until it has run. When the caller already is on that
// thread (the command line, tests), the step simply runs in place.
void runUiStep(QObject *context, const std::function<void()> &step);
