// The command line: "promptwright run|serve|tasks|models", each with --help. Without a subcommand the
// program opens its window.
#pragma once

#include "cli/options.h"

#include <optional>
#include <QList>
#include <QString>

class ModelStore;
struct TTaskConfig;
struct WindowModule;

struct AnswerRules;

namespace cli {

// Exit statuses of every subcommand.
enum ExitStatus
{
    ExitOk = 0,     // the answer was written (or the listing printed, or serve stopped when asked)
    ExitFailed = 1, // the service answered with an error status, or the run failed
    ExitUsage = 2   // a usage error, an unknown model, an unreadable data file, a data folder in use
};

// The text of --help for a subcommand or one of its actions ("" for the program as a whole).
QString helpText(const QString &command, const QString &action = {});
// "Promptwright 1.0.0.0" from the program file's version block.
QString versionText();

// Runs the subcommand named in argv and returns its exit status, or nullopt when there is none.
// loadWidgets gives the module with the widgets (loaded only for a subcommand that may need the browser).
std::optional<int> runCommandLine(int argc, char **argv, const WindowModule &(*loadWidgets)());

// Standard output and standard error as UTF-8, flushed at once (serve's lines go to a journal).
// Once the browser engine may start, standard error is kept for these alone (see quietEngineOutput).
void printOut(const QString &text);
// The same, saying whether every byte was written; false with the reason in *error otherwise.
bool tryPrintOut(const QString &text, QString *error);
void printError(const QString &text);
// "promptwright <command>: <message>" and a line break on standard error.
void reportError(const QString &command, const QString &message);

// "--check-language FILE": prints what the language file lacks or breaks; 0 when nothing, 1 when
// anything, 2 when the file cannot be read.
int checkLanguageCommand(const QString &file);

// The subcommands; each returns its exit status. The application object exists when they run.
struct RunPlan;
// Checks everything run names (data folder, models.json, the model, the task, --input, the numbers)
// and only then reads standard input. Throws UsageError. Needs no application object.
RunPlan prepareRun(const Arguments &arguments);
int runCommand(RunPlan &plan);
// widgets: the loaded window module, for tasks whose prompt is a page of the built-in browser.
int serveCommand(const Arguments &arguments, const WindowModule *widgets);
int tasksCommand(const Arguments &arguments);
// "promptwright tasks show NAME": one task whole, as lines or as JSON.
int showTask(const Arguments &arguments);
// The place of the one task called name (trimmed as names are saved); a usage error when there is none,
// or several.
int onlyTaskNamed(const QList<TTaskConfig> &tasks, const QString &name);
int modelsCommand(const Arguments &arguments);
// "promptwright models available NAME": what the model's service offers, one identifier a line or as a
// JSON array; the service's reason and exit status 1 when it cannot be asked.
int availableModelsCommand(const Arguments &arguments);
// tasks add|edit|remove, models add|remove and models --default.
int changeTasks(const Arguments &arguments);
int changeModels(const Arguments &arguments);
// history, history show|diff|export.
int historyCommand(const Arguments &arguments);

// The data folder named by --data (absolute, ending with a separator) or chosen by the program's own
// rule. Throws UsageError for a --data folder that does not exist.
QString dataFolder(const Arguments &arguments);

// Standard input, whole, as bytes.
QByteArray readStandardInputBytes();
// True when standard input is a terminal (a person types the prompt).
bool standardInputIsTerminal();

// Loads models.json for run and serve. Throws UsageError when the file is present but unreadable (the
// window would silently fall back to its presets); a missing file gets the presets, as in the window.
void loadModelsOrFail(ModelStore &models);

// --deliver, --no-deliver, --skip-if and --skip-unchanged-answer applied to a task's rules (of run and
// tasks add|edit); throws UsageError for a target of no known form or a skip-if that is no pattern.
void applyAnswerOptions(const Arguments &arguments, AnswerRules &rules);

} // namespace cli
