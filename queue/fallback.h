// Fallback models: when a run's model fails for a reason of its service, the next model of the row's
// list runs the same prompt with its own settings and retries. The row shows the model that runs; the
// answering run's record notes which model it stood in for and why.
#pragma once

#include <QString>

class RunQueue;

// Hands the row to its next fallback model: waiting again, with a fresh count of attempts, and with
// "fallback for MODEL: REASON" added to its note. Answers the model it goes to.
QString moveToFallback(RunQueue &queue, int row, const QString &reason);
