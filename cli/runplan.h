// Everything "promptwright run" has checked and gathered before the application object exists: the
// data folder, the model with the run's own settings, the prompt (standard input included) and where
// the answer goes.
#pragma once

#include "cli/options.h"
#include "config/answerrules.h"
#include "config/modelstore.h"
#include "queue/runcore.h"

#include <memory>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

struct WindowModule;

namespace cli {

struct RunPlan
{
    QString command = QStringLiteral("run"); // for the messages
    QString folder;                          // the data folder, ending with a separator
    std::unique_ptr<RunCore> core;           // the data folder's, with models.json loaded
    TModelConfig model;                      // with --temperature, --max-tokens and --timeout applied
    QString prompt;
    QString system;
    QString schema; // the JSON Schema the answer must follow, inline or "@file"; empty for none
    QString input;  // an absolute path, an address, or empty
    QStringList moreInputs; // the inputs after it, absolute paths or addresses
    QString output; // as queued ("!" kept); empty: the answer goes to standard output
    QString origin; // "cli", or "task" for run --task
    QString taskName;
    bool quiet = false;
    bool json = false;
    bool stream = false;       // ask for a stream; without --output its text goes out as it arrives
    bool errorsBeside = false; // a service's error answer goes beside the output
    int retries = 0;           // attempts after one that failed for a reason that may pass
    QString onFailure;         // the command run after the run failed for the last time; empty: none
    bool ignoreBudget = false; // sent even when a budget is spent
    QStringList fallback;      // the models that answer, in turn, when the model fails for its service's reason
    QString onSuccess;         // the command run after the run finished; empty: none
    AnswerRules rules;
    bool onlyWhenChanged = false; // run --task of a task with "Only when the source changed", as Run Task         // the targets of the answer and its gates, the task's with the options applied
    std::unique_ptr<QTemporaryFile> inputFromStdin; // holds "--input -" until the run has sent it
    const WindowModule *widgets = nullptr;          // loaded for a prompt of the built-in browser
};

} // namespace cli
