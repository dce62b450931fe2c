// The runs in progress in a data folder, one small file each in "running/" there, so that a run whose
// process was killed (kill -9, a crash, a power cut) before it could write its runs.jsonl line is
// still recorded: the next start of the window or of "promptwright serve" finds its file, sees that
// its process is gone and records it as "Interrupted".
#pragma once

#include "jobs/runrecord.h"

#include <QString>

namespace RunJournal {

// Notes a run as started by this process; returns its entry, to be ended once the run's line is
// written. An entry that cannot be written is reported as a warning; the run goes on without it.
QString begin(const QString &dataFolder, const RunRecord &record);
void end(const QString &entry);

// Records every run whose process is gone as "Interrupted" and removes its entry; runs of processes
// still running are left alone. Holds the data folder's lock, so two programs starting at once record
// each run once. Returns how many runs were recorded.
int recoverInterrupted(const QString &dataFolder);

} // namespace RunJournal
