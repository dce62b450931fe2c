// What one run is asked to do: the prompt with its input and output, the names it is known by, and
// the model it goes to. The queue makes one from a row (queue/queueentry.h); the runner takes it.
#pragma once

#include "config/answerrules.h"
#include "config/modelstore.h"
#include "config/runlimits.h"

#include <QString>
#include <QStringList>

struct RunRequest
{
    QString queueId;
    QString prompt;
    QString system; // system instructions; empty for none
    QString schema; // a JSON Schema the answer must follow, inline or "@file"; empty for none
    QString inputImageAudio;
    QStringList moreInputs; // sent after inputImageAudio, in order
    QString origin;     // "window", "task" or "cli"
    QString taskName;   // empty for a run that is no task's
    QString modelName;  // the model's Name, as the row shows it
    QString outputFile; // as queued, with its "!" or "+" mark
    QString note;       // for the record: "late by 12 min"
    // A task's run whose prompt names a source: no request when the source's text is the one of the
    // task's last successful run.
    bool onlyWhenChanged = false;
    // Another model answers when this one fails for a reason of its service: such a failure then writes
    // nothing and leaves the row to it.
    bool hasFallback = false;
    // Where the answer goes besides its file, and the gates that find nothing new in it.
    AnswerRules rules = {};
    TModelConfig model; // a copy, with any settings of this run applied
    // The switches and limits of the settings as they were when the run was made.
    RunSwitches switches = {};
};
