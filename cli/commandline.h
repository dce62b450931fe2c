// The command line: "promptwright run|serve|tasks|models", each with --help. Without a subcommand the
// program opens its window.
#pragma once

#include <optional>
#include <QString>

class ModelStore;
struct WindowModule;

namespace cli {

// Exit statuses of every subcommand.
enum ExitStatus
{
    ExitOk = 0,     // the answer was written (or the listing printed, or serve stopped when asked)
    ExitFailed = 1, // the service answered with an error status, or the run failed
    ExitUsage = 2   // a usage error, an unknown model, an unreadable data file, a data folder in use
};

// The parsed arguments of one subcommand.
struct Arguments
{
    QString command; // "run", "serve", "tasks", "models"
    bool help = false;
    QString model;
    QString input;
    QString output;
    QString data;                  // empty: the program's own rule picks the data folder
    std::optional<QString> prompt; // absent or "-": standard input
    std::optional<int> retries;    // run --retries; absent: settings.ini "Retries"
    std::optional<QString> onFailure; // --on-failure; absent: settings.ini "OnFailureCommand"
};

// An error in the command line itself, or in what it names; its message is one line.
struct UsageError
{
    QString message;
};

// nullopt when argv names no subcommand (the window opens); otherwise the subcommand's parsed
// arguments. Throws UsageError.
std::optional<Arguments> parseArguments(int argc, char **argv);

// The text of --help for a subcommand ("" for the program as a whole).
QString helpText(const QString &command);

// Runs the subcommand named in argv and returns its exit status, or nullopt when there is none.
// loadWidgets gives the module with the widgets (loaded only for a subcommand that may need the browser).
std::optional<int> runCommandLine(int argc, char **argv, const WindowModule &(*loadWidgets)());

// The widgets module once a subcommand has loaded it, or nullptr.
const WindowModule *widgetsModule();

// Standard output and standard error as UTF-8, flushed at once (serve's lines go to a journal).
void printOut(const QString &text);
void printError(const QString &text);
// "promptwright <command>: <message>" and a line break on standard error.
void reportError(const QString &command, const QString &message);

// The subcommands; each returns its exit status. The application object exists when they run.
int runCommand(const Arguments &arguments, const QString &prompt);
int serveCommand(const Arguments &arguments);
int tasksCommand(const Arguments &arguments);
int modelsCommand(const Arguments &arguments);

// The data folder named by --data (absolute, ending with a separator) or chosen by the program's own
// rule. Throws UsageError for a --data folder that does not exist.
QString dataFolder(const Arguments &arguments);

// Loads models.json for run and serve. Throws UsageError when the file is present but unreadable (the
// window would silently fall back to its presets); a missing file gets the presets, as in the window.
void loadModelsOrFail(ModelStore &models);

} // namespace cli
