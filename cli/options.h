// The options of every subcommand in one table: parsing, the option lines of --help, the man page and
// the shell completions all read it, so a new option is one row here and one field in Arguments.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

namespace cli {

// The parsed arguments of one subcommand.
struct Arguments
{
    QString command; // "run", "serve", "tasks", "models"; empty for the program as a whole
    QString action;  // "add", "edit", "remove", "show" after "tasks", "add", "remove" after "models"; empty for the listing
    QString name;    // the task or model that an action names
    bool help = false;
    bool version = false;
    QStringList given; // the long names of the options on the command line, in their order

    // run
    QString model;
    QString input;       // the first --input
    QStringList inputs;  // every --input, in order
    QString output;
    QString data;                  // empty: the program's own rule picks the data folder
    std::optional<QString> prompt; // the prompt argument; absent or "-": standard input only
    QString system;
    QString schema; // --schema FILE|JSON (run, tasks add and edit)
    QString temperature;
    QString maxTokens;
    QString api;         // --api WORD (models add)
    QString priceInput;  // --price-input NUMBER (models add)
    QString priceOutput; // --price-output NUMBER (models add)
    QString timeout;
    QString task;
    bool quiet = false;
    bool json = false;
    bool verbose = false;
    bool stream = false;       // --stream
    bool errorsBeside = false; // --errors-beside
    QString retries;           // --retries; not given: settings.ini "Retries"
    QString onFailure;         // --on-failure (run and serve); not given: settings.ini "OnFailureCommand"
    QString fallback;          // --fallback NAME[,NAME] (run, tasks add and edit)
    QString onSuccess;         // --on-success (run and serve); not given: settings.ini "OnSuccessCommand"
    QStringList deliver;       // --deliver, once per target (run, tasks add and edit)
    bool noDeliver = false;    // --no-deliver: none of the task's targets (run), or none kept (tasks edit)
    QString skipIf;            // --skip-if REGEX (run, tasks add and edit)
    bool skipUnchangedAnswer = false; // --skip-unchanged-answer (run, tasks add and edit)
    bool everyAnswer = false;         // --every-answer: --skip-unchanged-answer switched off (tasks edit)
    bool ignoreBudget = false; // --ignore-budget: run even when a budget is spent

    // serve
    bool once = false;
    QString web;             // --web [ADDRESS:]PORT; not given: settings.ini "WebAddress"
    QString webTls;          // --web-tls CERT KEY: the certificate...
    QString webTlsKey;       // ...and the private key, the argument after it
    bool webNewToken = false; // --web-new-token

    // history
    QString otherName; // the second ID of "history diff"
    QString status;
    QString since;
    QString search;
    QString limit;
    QString format;
    bool showPrompt = false;
    bool cost = false; // history --cost: the costs summed per task and model

    // tasks and models
    QString promptText; // --prompt of a task
    QString minutes;
    QString rename;
    QString url;
    QString key;
    QString modelId;
    QString connectTimeout;
    QString defaultModel;
    QString schedule;             // --schedule of a task
    bool enabled = false;         // --enabled
    bool disabled = false;        // --disabled
    bool onlyWhenChanged = false; // --only-when-changed
    bool always = false;          // --always

    bool has(const char *longName) const { return given.contains(QLatin1StringView(longName)); }
};

// One option: where it applies, how it is written and what it fills.
struct OptionSpec
{
    const char *longName;  // without the dashes
    char shortName;        // 0 for none
    const char *valueName; // nullptr for a switch
    const char *scopes;    // blank-separated: "run", "tasks.add", "models" (the listing), ...
    QString Arguments::*text = nullptr;
    bool Arguments::*flag = nullptr;
    const char *help = "";
    QStringList Arguments::*list = nullptr; // an option given once per value
};

const QList<OptionSpec> &optionTable();
// The options of one scope ("run", "tasks.edit", ...) in table order.
QList<OptionSpec> optionsOf(const QString &scope);
// "command" or "command.action".
QString scopeOf(const Arguments &arguments);

// The subcommands, and the actions of one of them.
const QStringList &commandNames();
QStringList actionsOf(const QString &command);

// An error in the command line itself, or in what it names; its message is one line.
struct UsageError
{
    QString message;
};

// nullopt when argv asks for the window (no argument, "/auto" and the window's own Qt switches);
// otherwise the parsed arguments. Throws UsageError, for an unknown command too.
std::optional<Arguments> parseArguments(int argc, char **argv);

// The "  -m, --model NAME   text" lines of a scope, for --help.
QString optionLines(const QString &scope);

} // namespace cli
