// The runs in progress in a data folder, one small file each in "running/" there, so that a run whose
// process was killed (kill -9, a crash, a power cut) before it could write its runs.jsonl line is
// still recorded: the next start of the window or of "promptwright serve" finds its file, sees that
// its process is gone and records it as "Interrupted".
//
// An entry is the process's token on its first line and the line runs.jsonl gets if the run is never
// heard of again on its second; a third line, when there is one, holds what the recovery needs besides:
// the output name the run had reserved (cleaned up when the run never wrote it), or the run's own last
// line while it is being appended (so that it is neither lost nor recorded twice).
#pragma once

#include "jobs/runrecord.h"

#include <optional>
#include <QByteArray>
#include <QString>

namespace RunJournal {

// Notes a run as started by this process; returns its entry, to be ended once the run's line is
// written. An entry that cannot be written is reported as a warning; the run goes on without it.
QString begin(const QString &dataFolder, const RunRecord &record);

// What an entry knows of the run's output while the run writes it.
struct OutputNote
{
    QString reserved; // a name the run created empty for its answer, cleaned up if it stays empty
    QString replacing; // an output the run replaces ("!"): a copy it left unfinished is named, not removed
    QString written;  // the output the run has written in full
};

// Replaces what the entry would record: the next attempt of a run that waits, or the output it is writing
// or has written. An entry that cannot be rewritten keeps what it said; a warning says so.
void note(const QString &entry, const RunRecord &interrupted, const OutputNote &output = {});

// Appends the run's line to runs.jsonl, the entry noting the line first, and then ends the entry, or,
// for a run that waits for its next attempt, leaves it noting that attempt. Without an entry the line is
// only appended. False with a message in *error when runs.jsonl cannot be written.
bool recordLine(const QString &dataFolder, const QString &entry, const QByteArray &line,
                const std::optional<RunRecord> &waiting, QString *error);

void end(const QString &entry);
// For a run whose line waits for something after its end (a delivery): the line the entry leaves
// should this process end first, as it is given.
void replace(const QString &entry, const RunRecord &record);

// Records every run whose process is gone as "Interrupted" and removes its entry; runs of processes
// still running are left alone. A run that had appended its own line already is not recorded again, and
// an output name it had reserved but never written is removed with its temporary files (the unfinished
// copy of an output it was replacing, which another run may be writing too, is named in the line). Holds the data
// folder's lock, so two programs starting at once record each run once. Returns how many runs were
// recorded.
int recoverInterrupted(const QString &dataFolder);

} // namespace RunJournal
