/*
 * Turns the command line into an Arguments value and writes the option part of the help text. Both
 * work from one table, in which each option names the scopes it belongs to, such as "tasks" or
 * "tasks.add", so parsing and help cannot disagree about what a command accepts. Parsing first
 * rules out a start of the window, then fixes the command and its action, and only then picks the
 * options of that scope and walks through the remaining arguments. Mistakes are thrown as
 * UsageError; an empty result means that the window should start.
 */
#include "cli/options.h"

#include "i18n/language.h"

#include <algorithm>

namespace cli {

namespace {

using A = Arguments;

// Qt's own switches of a windowed program, with and without a value: the session manager restarts a
// window with "-session ID", a user may give "-style fusion" or "-platform xcb".
const QStringList WindowSwitchesWithValue = {
    QStringLiteral("-platform"),
    QStringLiteral("-platformpluginpath"),
    QStringLiteral("-platformtheme"),
    QStringLiteral("-plugin"),
    QStringLiteral("-qwindowgeometry"),
    QStringLiteral("-qwindowicon"),
    QStringLiteral("-qwindowtitle"),
    QStringLiteral("-session"),
    QStringLiteral("-display"),
    QStringLiteral("-geometry"),
    QStringLiteral("-style"),
    QStringLiteral("-stylesheet"),
    QStringLiteral("-name"),
    QStringLiteral("-title"),
    QStringLiteral("-visual"),
    QStringLiteral("-qmljsdebugger"),
};
// Compared as whole arguments and without a value, so "-sync=1" and "--sync" are not recognised as
// one of these.
const QStringList WindowSwitches = {QStringLiteral("/auto"),   QStringLiteral("-reverse"),
                                    QStringLiteral("-nograb"), QStringLiteral("-dograb"),
                                    QStringLiteral("-sync"),   QStringLiteral("-widgetcount")};

// Compares whole words, not parts of them: an option with the scopes "run tasks.add" is in scope
// for "tasks.add" but not for "tasks". An option meant for a command and its actions must list
// each of them.
bool inScope(const OptionSpec &option, const QString &scope)
{
    return QString::fromLatin1(option.scopes).split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(scope);
}

// True when every argument belongs to the window.
bool windowArguments(int argc, char **argv)
{
    // Starts after the program's name. With no arguments the loop does not run and the answer is
    // true, which is what makes a plain start open the window.
    for (int i = 1; i < argc; ++i) {
        QString argument = QString::fromLocal8Bit(argv[i]);
        if (WindowSwitches.contains(argument)) {
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (WindowSwitchesWithValue.contains(equals < 0 ? argument : argument.left(equals))) {
            // "-style fusion" uses two arguments, so the value is skipped as well; "-style=fusion"
            // uses one. A switch that stands last without its value moves i past the end and still
            // counts as the window's.
            i += equals < 0 ? 1 : 0;
            continue;
        }
        // Qt also takes these switches with two dashes. For "--style=fusion" the equals sign is at
        // 7, so mid(1, 6) gives "-style", the spelling in the list; without an equals sign the
        // length -1 takes the rest of the argument.
        if (argument.startsWith(QLatin1StringView("--")) &&
            WindowSwitchesWithValue.contains(argument.mid(1, equals < 0 ? -1 : equals - 1))) {
            i += equals < 0 ? 1 : 0;
            continue;
        }
        return false;
    }
    return true;
}

// Serves both messages about an unknown command, so they name the commands from the same list that
// the parser checks against.
QString commandList()
{
    return commandNames().join(QStringLiteral(", "));
}

// Writes a value through the member pointers of the option's table row, which is why a new option
// needs a row and a member but no code here. The long name is noted in given at each use, also
// when the value is empty, so that an option set to "" can be told from one left out.
void store(Arguments &arguments, const OptionSpec &option, const QString &value)
{
    arguments.given.append(QLatin1StringView(option.longName));
    if (option.list != nullptr) {
        (arguments.*option.list).append(value);
    }
    // An option with both keeps every value in its list and the first as its text.
    if (option.text != nullptr && (option.list == nullptr || (arguments.*option.list).size() == 1)) {
        // For "--input a --input b" the list becomes a, b while the text stays a, since the list's
        // size is 1 only at the first call. An option without a list is overwritten by each
        // repeat, so its last value counts.
        arguments.*option.text = value;
    } else if (option.list == nullptr && option.flag != nullptr) {
        arguments.*option.flag = true;
    }
}

// The argument at i is an option of the scope: store it, taking its value from "=VALUE", the rest of
// a short option ("-mNAME") or the next argument. Returns the position of the last argument used.
int takeOption(Arguments &arguments, const QList<OptionSpec> &options, int i, int argc, char **argv)
{
    // The caller hands over only arguments that start with a dash and are neither "-" nor "--", so
    // the second character read for a short option exists.
    const QString argument = QString::fromLocal8Bit(argv[i]);
    const OptionSpec *found = nullptr;
    // Optional rather than a plain text because an empty value is a value: "--fallback=" attaches
    // "" and clears the models, while "--fallback" goes on to take the next argument.
    std::optional<QString> attached;
    QString written;
    if (argument.startsWith(QLatin1StringView("--"))) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        written = equals < 0 ? argument : argument.left(equals);
        if (equals >= 0) {
            attached = argument.mid(equals + 1);
        }
        // Several table rows may share a long name, such as "json" or "timeout", each with its own
        // scopes. The options passed in are already narrowed to one scope, where a name occurs
        // once, so the search needs no rule for duplicates.
        for (const OptionSpec &option : options) {
            if (written.mid(2) == QLatin1StringView(option.longName)) {
                found = &option;
            }
        }
    } else {
        written = argument.left(2);
        for (const OptionSpec &option : options) {
            if (option.shortName != 0 && argument.at(1) == QLatin1Char(option.shortName)) {
                found = &option;
            }
        }
        // Everything after the letter is the value, so "-m=x" gives "=x". Short switches cannot be
        // run together either: "-qd" is "-q" with the value "d", which is refused below.
        if (argument.size() > 2) {
            attached = argument.mid(2);
        }
    }
    // The message quotes only the option's name: "--foo=bar" is reported as "--foo" and "-xyz" as
    // "-x".
    if (found == nullptr) {
        throw UsageError{QStringLiteral("unknown option %1 (see --help)").arg(written)};
    }
    // A row without a valueName is a switch. A value attached to it is refused instead of dropped,
    // so that "--json=no" is not taken for "--json".
    if (found->valueName == nullptr) {
        if (attached) {
            throw UsageError{QStringLiteral("option %1 takes no value").arg(written)};
        }
        store(arguments, *found, {});
        return i;
    }
    if (attached) {
        store(arguments, *found, *attached);
        return i;
    }
    // The next argument is used whatever it looks like, even with a leading dash, so "--output -"
    // works and a prompt may begin with "-". Only the end of the command line counts as a missing
    // value.
    if (i + 1 >= argc) {
        throw UsageError{QStringLiteral("option %1 needs a value").arg(written)};
    }
    store(arguments, *found, QString::fromLocal8Bit(argv[i + 1]));
    return i + 1;
}

} // namespace

// The one description of all options, built at the first call and kept from then on. A row gives
// the long name, the short letter or 0, the placeholder of its value or null for a switch, the
// scopes separated by blanks, the member that receives the value, the help text and, where the
// option may be repeated, a list.
const QList<OptionSpec> &optionTable()
{
    // The order of the rows is the order of the help text. Two rows may use the same long name or
    // letter only if their scopes do not overlap, as "--task" does for run and for history. A
    // row's value is a single argument: for "--web-tls CERT KEY" the parser takes CERT here and
    // parseArguments picks up KEY on its own.
    static const QList<OptionSpec> table = {
        {"model", 'm', "NAME", "run tasks.add tasks.edit", &A::model, nullptr,
         "the model's name in models.json; run uses the default model (models --default) without it"},
        {"input", 'i', "PATH|URL", "run tasks.add tasks.edit", &A::input, nullptr,
         "an image, audio or PDF file, or an image address, sent with the prompt; give it once per input, "
         "sent in that order; \"-\" reads the first file from standard input",
         &A::inputs},
        {"output", 'o', "PATH", "run tasks.add tasks.edit", &A::output, nullptr,
         "where the answer goes: a leading \"!\" overwrites, a leading \"+\" appends, otherwise a free "
         "numbered name is chosen; \".html\" and \".htm\" give an HTML page; {date} {time} {datetime} "
         "{weekday} {task} {model} are filled in and \"~/\" is the home folder; \"-\" is standard output"},
        {"system", 's', "TEXT", "run tasks.add tasks.edit", &A::system, nullptr,
         "system instructions sent with the prompt"},
        {"schema", 0, "FILE|JSON", "run tasks.add tasks.edit", &A::schema, nullptr,
         "a JSON Schema the answer must follow, as a file or inline JSON: the answer is written as JSON "
         "(pretty-printed for a \".json\" output); one that breaks the schema fails the run and is kept "
         "beside the output as NAME.invalid.json; \"\" removes it from a task"},
        {"temperature", 0, "NUMBER", "run", &A::temperature, nullptr, "the model's temperature for this run"},
        {"max-tokens", 0, "N", "run", &A::maxTokens, nullptr, "the model's token limit for this run"},
        {"timeout", 0, "SECONDS", "run", &A::timeout, nullptr,
         "the response time-out for this run (the connection time-out is no longer than it)"},
        {"task", 0, "NAME", "run", &A::task, nullptr,
         "run the saved task NAME now with its model, prompt, input, output, targets and gates (\"Only when the "
         "source changed\" too), and stamp its last run as Run Task does"},
        {"quiet", 'q', nullptr, "run", nullptr, &A::quiet, "no token counts on standard error"},
        {"json", 0, nullptr, "run", nullptr, &A::json,
         "one JSON object on standard output: text, model, tokens, output, status, elapsed (seconds), "
         "error"},
        {"json", 0, nullptr, "tasks", nullptr, &A::json, "every field of every task as one JSON array"},
        {"json", 0, nullptr, "tasks.show", nullptr, &A::json, "every field of the task as one JSON object"},
        {"json", 0, nullptr, "models.available", nullptr, &A::json, "the identifiers as one JSON array"},
        {"stream", 0, nullptr, "run", nullptr, &A::stream,
         "ask for the answer as a stream of events (as the model's \"Stream answers\" does) and, without "
         "--output, write its text to standard output as it arrives; a stream cut off midway fails, its text "
         "kept as NAME.partial.txt beside the output file"},
        {"errors-beside", 0, nullptr, "run", nullptr, &A::errorsBeside,
         "a service's error answer goes beside the output as NAME.error.txt and the output is left alone "
         "(settings.ini: WriteServiceErrors=OFF)"},
        {"retries", 0, "N", "run", &A::retries, nullptr,
         "attempts after one that failed for a reason that may pass (connection refused or reset, a "
         "time-out, HTTP 408, 429, 500, 502, 503, 504, 529), 0 to 10; waits of about 5 s, 20 s, 80 s, or the "
         "service's Retry-After up to 10 minutes (default: settings.ini \"Retries\", else 2)"},
        {"on-failure", 0, "CMD", "run serve", &A::onFailure, nullptr,
         "run CMD through /bin/sh -c when a run failed for the last time, with PROMPTWRIGHT_TASK, _MODEL, "
         "_STATUS, _ERROR, _OUTPUT and _ATTEMPTS in its environment (default: settings.ini "
         "\"OnFailureCommand\")"},
        {"fallback", 0, "MODELS", "run tasks.add tasks.edit", &A::fallback, nullptr,
         "the models that run the same prompt in turn when the model fails for a reason of its service "
         "(every failure that is retried, HTTP 400, 401, 403, 404, a key that cannot be had); not when a "
         "source or input cannot be read or the output cannot be written; \"\" for none"},
        {"on-success", 0, "CMD", "run serve", &A::onSuccess, nullptr,
         "run CMD through /bin/sh -c when a run finished, with PROMPTWRIGHT_TASK, _MODEL, _STATUS, _OUTPUT, "
         "_ATTEMPTS and _ANSWER_FILE (a private temporary file holding the answer, removed afterwards) in its "
         "environment (default: settings.ini \"OnSuccessCommand\")"},
        {"deliver", 0, "ADDRESS", "run tasks.add tasks.edit", nullptr, nullptr,
         "deliver the answer, once it is written, to ADDRESS; give it once per target: https://... or http://... "
         "(a JSON POST with text, task, model, status, output, start), ntfy+https://host/topic (the text with a "
         "Title header) or mailto:NAME@DOMAIN[,...] (through settings.ini's SmtpUrl); for run --task and tasks "
         "edit they replace the task's targets",
         &A::deliver},
        {"no-deliver", 0, nullptr, "run tasks.edit", nullptr, &A::noDeliver,
         "deliver to none of the task's targets this time (tasks edit: remove them all)"},
        {"skip-if", 0, "REGEX", "run tasks.add tasks.edit", &A::skipIf, nullptr,
         "an answer that the regular expression matches is neither written nor delivered: the run is "
         "\"Skipped (nothing new)\"; (?i) ignores case, (?m) lets ^ and $ match at every line"},
        {"skip-unchanged-answer", 0, nullptr, "run tasks.add tasks.edit", nullptr, &A::skipUnchangedAnswer,
         "an answer equal to the task's previous one (trailing blanks aside) is neither written nor delivered"},
        {"every-answer", 0, nullptr, "tasks.edit", nullptr, &A::everyAnswer,
         "write and deliver every answer, also one equal to the previous one (--skip-unchanged-answer off)"},
        {"ignore-budget", 0, nullptr, "run", nullptr, &A::ignoreBudget,
         "send the prompt even when settings.ini's BudgetPerDay or BudgetPerMonth is spent"},
        {"once", 0, nullptr, "serve", nullptr, &A::once, "run every due task once, then exit (1 when any run failed)"},
        {"web", 0, "[ADDRESS:]PORT", "serve", &A::web, nullptr,
         "show the tasks, the history and today's cost on web pages at ADDRESS (default 127.0.0.1) and PORT, for "
         "whoever has the data folder's web-token (default: settings.ini \"WebAddress\"; none: no pages)"},
        {"web-tls", 0, "CERT KEY", "serve", &A::webTls, nullptr,
         "serve the pages over HTTPS with this PEM certificate and unencrypted PEM private key; needed for an "
         "address other than the loopback one"},
        {"web-new-token", 0, nullptr, "serve", nullptr, &A::webNewToken,
         "replace the data folder's web-token with a new one, so that old links and cookies open nothing"},
        {"verbose", 0, nullptr, "run serve", nullptr, &A::verbose,
         "let the browser engine's own messages through to standard error"},
        {"prompt", 'p', "TEXT", "tasks.add tasks.edit", &A::promptText, nullptr,
         "the task's prompt; \"-\" reads it from standard input"},
        {"minutes", 0, "N", "tasks.add tasks.edit", &A::minutes, nullptr,
         "the task's interval in minutes (30 for a new task, as in the window)"},
        {"schedule", 0, "TEXT", "tasks.add tasks.edit", &A::schedule, nullptr,
         "when the task runs, written as the list shows it: \"every 45 min\", \"at 09:00 mon-fri\" (or \"09:00 "
         "Mon-Fri\", \"at 18:00\" for every day), or five cron fields such as \"30 7 * * 1-5\""},
        {"enabled", 0, nullptr, "tasks.add tasks.edit", nullptr, &A::enabled,
         "the schedule runs the task (the default for a new task)"},
        {"disabled", 0, nullptr, "tasks.add tasks.edit", nullptr, &A::disabled,
         "the task runs only when started by hand (Run Task, run --task)"},
        {"only-when-changed", 0, nullptr, "tasks.add tasks.edit", nullptr, &A::onlyWhenChanged,
         "for a prompt read from a file, a web address or the browser: no request while the text read is "
         "the same as at the last successful run"},
        {"always", 0, nullptr, "tasks.add tasks.edit", nullptr, &A::always,
         "send the prompt at every run (the default)"},
        {"rename", 0, "NEW", "tasks.edit", &A::rename, nullptr, "a new name for the task"},
        {"url", 0, "ADDRESS", "models.add models.edit", &A::url, nullptr, "the service's base address"},
        {"model-id", 0, "ID", "models.add models.edit", &A::modelId, nullptr, "the service's model identifier"},
        {"key", 0, "-", "models.add", &A::key, nullptr,
         "\"-\" reads the API key from the first line of standard input (a key written on the command "
         "line would be visible to other users)"},
        {"temperature", 0, "NUMBER", "models.add models.edit", &A::temperature, nullptr, "the temperature (default 0.1)"},
        {"max-tokens", 0, "N", "models.add models.edit", &A::maxTokens, nullptr, "the token limit (default 10000)"},
        {"connect-timeout", 0, "SECONDS", "models.add models.edit", &A::connectTimeout, nullptr,
         "the connection time-out (default 10)"},
        {"timeout", 0, "SECONDS", "models.add models.edit", &A::timeout, nullptr, "the response time-out (default 120)"},
        {"api", 0, "WORD", "models.add models.edit", &A::api, nullptr,
         "the protocol, as the list's API column writes it: automatic (the default: by the address), responses, "
         "chat-completions, anthropic-messages or gemini-chat-completions"},
        {"price-input", 0, "NUMBER", "models.add models.edit", &A::priceInput, nullptr,
         "the price of a million input tokens, in your own currency (the Models tab's price box)"},
        {"price-output", 0, "NUMBER", "models.add models.edit", &A::priceOutput, nullptr,
         "the price of a million output tokens"},
        {"default", 0, "NAME", "models", &A::defaultModel, nullptr,
         "make NAME the default model of run (settings.ini \"DefaultModel\")"},
        {"task", 't', "NAME", "history history.export", &A::task, nullptr, "only the runs of this task"},
        {"model", 'm', "NAME", "history history.export", &A::model, nullptr, "only the runs of this model"},
        {"status", 0, "WORD", "history history.export", &A::status, nullptr,
         "only the runs that ended so: Finished, Failed, Skipped, Retrying, Abandoned, ..."},
        {"since", 0, "DATE", "history history.export", &A::since, nullptr,
         "only the runs that started at or after DATE: 2027-01-31, 2027-01-31T08:00, or 7d, 12h for days or "
         "hours ago"},
        {"search", 0, "TEXT", "history history.export", &A::search, nullptr,
         "only the runs whose prompt or answer holds every word of TEXT (each as a word's beginning)"},
        {"limit", 'n', "N", "history history.export", &A::limit, nullptr, "at most N runs, the newest (default: 50 "
         "for the listing, all for export)"},
        {"json", 0, nullptr, "history", nullptr, &A::json,
         "one JSON array, newest first, of objects with id, start, origin, task, model, status, elapsedMs, "
         "inputTokens, outputTokens, cost, output, error, note, attempt, input, prompt, system and answer "
         "(null when no text was kept or no price was set)"},
        {"cost", 0, nullptr, "history", nullptr, &A::cost,
         "what the runs cost, summed per task and model (with --since, --task and --model), and in all; runs "
         "without a price are left out"},
        {"prompt", 0, nullptr, "history.show", nullptr, &A::showPrompt, "the prompt as sent instead of the answer"},
        {"format", 0, "jsonl|md", "history.export", &A::format, nullptr,
         "jsonl: one JSON object a line, as history --json has them (default); md: a Markdown document"},
        {"data", 'd', "DIR",
         "run serve tasks tasks.add tasks.edit tasks.remove tasks.show models models.add models.edit models.remove "
         "models.available history "
         "history.show "
         "history.diff history.export",
         &A::data, nullptr,
         "the data folder (models.json, tasks.json, settings.ini, runs.jsonl); by default the program's "
         "own folder when writable, else ~/.local/share/BRALMEN/Promptwright"},
    };
    return table;
}

// Keeps the table's order, which optionLines relies on. A scope that no row names, such as "help"
// or an empty one, gives an empty list and not an error.
QList<OptionSpec> optionsOf(const QString &scope)
{
    QList<OptionSpec> options;
    for (const OptionSpec &option : optionTable()) {
        if (inScope(option, scope)) {
            options.append(option);
        }
    }
    return options;
}

// Gives the word that the table's scopes use: command "tasks" with action "add" becomes
// "tasks.add", and without an action it stays "tasks".
QString scopeOf(const Arguments &arguments)
{
    return arguments.action.isEmpty() ? arguments.command : arguments.command + QLatin1Char('.') + arguments.action;
}

// Both the check of the first argument and the error messages use this list. A name added here is
// accepted at once, but takes no options until table rows name it as a scope.
const QStringList &commandNames()
{
    static const QStringList names = {QStringLiteral("run"), QStringLiteral("serve"), QStringLiteral("tasks"),
                                      QStringLiteral("models"), QStringLiteral("history"),
                                      QStringLiteral("help")};
    return names;
}

// An empty result marks a command without actions, whose second argument is then an ordinary one.
// "list" is deliberately absent: parseArguments accepts it as another way to write the bare
// command, with that command's scope and options.
QStringList actionsOf(const QString &command)
{
    if (command == QLatin1StringView("tasks")) {
        return {QStringLiteral("add"), QStringLiteral("edit"), QStringLiteral("remove"), QStringLiteral("show")};
    }
    if (command == QLatin1StringView("models")) {
        return {QStringLiteral("add"), QStringLiteral("edit"), QStringLiteral("remove"), QStringLiteral("available")};
    }
    if (command == QLatin1StringView("history")) {
        return {QStringLiteral("show"), QStringLiteral("diff"), QStringLiteral("export")};
    }
    return {};
}

// Returns nothing for a start of the window and otherwise the filled Arguments, or throws
// UsageError. The order matters: version and help are settled first, the action must be known
// before the options can be chosen, and the checks for missing names come last, when all arguments
// have been seen.
std::optional<Arguments> parseArguments(int argc, char **argv)
{
    if (windowArguments(argc, argv)) {
        return std::nullopt;
    }
    // argv[1] exists here: a start without arguments has already returned as a window start.
    const QString first = QString::fromLocal8Bit(argv[1]);
    Arguments arguments;
    if (first == QLatin1StringView("--version") || first == QLatin1StringView("-V")) {
        arguments.version = true;
        return arguments;
    }
    if (first == QLatin1StringView("--help") || first == QLatin1StringView("-h")) {
        arguments.help = true;
        return arguments;
    }
    if (first == QLatin1StringView("help")) {
        // "help run" is "run --help".
        arguments.help = true;
        // A bare "help" leaves the command empty, the same result as "--help" alone. Arguments
        // after the command's name are not read, so "help tasks add" asks for the help of "tasks".
        if (argc > 2) {
            arguments.command = QString::fromLocal8Bit(argv[2]);
            if (!commandNames().contains(arguments.command)) {
                throw UsageError{
                    QStringLiteral("unknown command '%1'; the commands are %2").arg(arguments.command, commandList())};
            }
            // "help help" passes the check above because "help" is itself a command name; clearing
            // it gives the general help.
            if (arguments.command == first) {
                arguments.command.clear();
            }
        }
        return arguments;
    }
    if (!commandNames().contains(first)) {
        // Only the wording depends on the dash. An option ahead of the command, as in "--json
        // tasks", is refused here, since options are read only once the command is known.
        const QString what = first.startsWith(QLatin1Char('-')) ? QStringLiteral("option") : QStringLiteral("command");
        throw UsageError{QStringLiteral("unknown %1 '%2'; the commands are %3").arg(what, first, commandList())};
    }
    arguments.command = first;
    int i = 2;
    if (argc > 2) {
        const QString second = QString::fromLocal8Bit(argv[2]);
        // An action is recognised only directly after the command. In "tasks --json show" the
        // action stays empty, and "show" is later refused as an unexpected argument.
        if (actionsOf(first).contains(second)) {
            arguments.action = second;
            ++i;
        } else if (!actionsOf(first).isEmpty() && second == QLatin1StringView("list")) {
            // Steps over the word and leaves the action empty, so "tasks list --json" is parsed
            // just like "tasks --json". For run, which has no actions, "list" is a prompt.
            ++i;
        }
    }
    // Fixed before the loop and kept for all of it, because takeOption holds a pointer to one of
    // these entries while it stores the value.
    const QList<OptionSpec> options = optionsOf(scopeOf(arguments));
    bool optionsEnded = false;
    for (; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!optionsEnded && (argument == QLatin1StringView("--help") || argument == QLatin1StringView("-h"))) {
            // The loop goes on after this, so a wrong option beside "--help" is still reported.
            // The word counts as help only where an argument is expected: in "--output --help" it
            // is the value of "--output".
            arguments.help = true;
            continue;
        }
        if (!optionsEnded && argument == QLatin1StringView("--")) {
            // From here on a leading dash means nothing, so "run -- --help" sends the prompt
            // "--help". Only the first "--" is dropped; a second one is an ordinary argument.
            optionsEnded = true;
            continue;
        }
        // A lone "-" is let through as an ordinary argument and not looked up as an option.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1StringView("-")) {
            // takeOption returns the last position it used and the loop then adds one, so a value
            // taken from the next argument is not read a second time.
            i = takeOption(arguments, options, i, argc, argv);
            continue;
        }
        // The branches fill the free places in order, and an argument that finds none is an error.
        // The key file counts only after "--web-tls" has been seen: "serve --web-tls cert.pem
        // key.pem" works, while a file named before the option is unexpected.
        if (first == QLatin1StringView("serve") && arguments.has("web-tls") && arguments.webTlsKey.isEmpty()) {
            arguments.webTlsKey = argument; // --web-tls CERT KEY
        } else if (first == QLatin1StringView("run") && !arguments.prompt) {
            // A prompt counts as given even when it is "", since the test asks whether the
            // optional is set. A second free argument of run is refused, so a prompt of several
            // words must be quoted.
            arguments.prompt = argument;
        } else if (!arguments.action.isEmpty() && arguments.name.isEmpty()) {
            arguments.name = argument;
        } else if (arguments.action == QLatin1StringView("diff") && arguments.otherName.isEmpty()) {
            // Reached only once the name is filled: "history diff 12 15" puts 12 into name and 15
            // into otherName.
            arguments.otherName = argument;
        } else {
            throw UsageError{QStringLiteral("unexpected argument \"%1\" (see --help)").arg(argument)};
        }
    }
    // Ahead of the checks below, so that "tasks add --help" shows its help without asking for a
    // NAME first.
    if (arguments.help) {
        return arguments;
    }
    // History is treated apart because its export works without an ID, while each action of tasks
    // and models needs a NAME. A name of blanks alone counts as missing.
    if (first == QLatin1StringView("history")) {
        if ((arguments.action == QLatin1StringView("show") || arguments.action == QLatin1StringView("diff")) &&
            arguments.name.trimmed().isEmpty()) {
            throw UsageError{QStringLiteral("history %1 needs the ID of a run (see --help)").arg(arguments.action)};
        }
    } else if (!arguments.action.isEmpty() && arguments.name.trimmed().isEmpty()) {
        throw UsageError{QStringLiteral("%1 %2 needs a NAME (see --help)").arg(first, arguments.action)};
    }
    if (arguments.has("web-tls") && arguments.webTlsKey.isEmpty()) {
        throw UsageError{QStringLiteral("--web-tls needs a certificate and a key file: --web-tls CERT KEY")};
    }
    // The prompt is filled only for run, so the "--task" filter of history never meets this
    // condition.
    if (arguments.has("task") && arguments.prompt) {
        throw UsageError{QStringLiteral("--task runs the task's own prompt; give no prompt with it")};
    }
    return arguments;
}

// Writes the options of one scope as two columns. All left halves are collected first, because the
// width of the column, and with it the place where the help text starts and wraps, is known only
// after the longest one.
QString optionLines(const QString &scope)
{
    QList<QPair<QString, QString>> rows;
    qsizetype width = 0;
    for (const OptionSpec &option : optionsOf(scope)) {
        // An option without a letter gets four blanks, the length of "-m, ", so that all long
        // names start in the same column.
        QString left =
            option.shortName != 0 ? QStringLiteral("-%1, ").arg(QLatin1Char(option.shortName)) : QStringLiteral("    ");
        left += QStringLiteral("--") + QLatin1StringView(option.longName);
        if (option.valueName != nullptr) {
            left += QLatin1Char(' ') + QLatin1StringView(option.valueName);
        }
        width = std::max(width, left.size());
        rows.append({left, Tr(option.help)});
    }
    rows.append({QStringLiteral("-h, --help"), Tr("this text")});
    // 10 is the length of "-h, --help", the row added by hand; without this the column would be
    // too narrow for it in a scope with no options.
    width = std::max<qsizetype>(width, 10);
    QString text;
    for (const auto &[left, help] : rows) {
        // Wrapped at 100 columns under the text column.
        const QString indent(2 + width + 2, QLatin1Char(' '));
        // Two blanks, the padded left half and two more blanks make the line as long as the
        // indent. With a width of 16 both are 20, and that equality is how the loop below knows
        // that no word is on the line yet.
        QString line = QStringLiteral("  ") + left.leftJustified(width) + QStringLiteral("  ");
        qsizetype column = line.size();
        for (const QString &word : help.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The 1 is the blank before the word: at column 95 a word of 4 letters ends exactly at
            // 100 and stays, one of 5 moves down. The second condition keeps a word too long for
            // the column on the line it starts, since wrapping would only leave an empty line
            // above it.
            if (column + 1 + word.size() > 100 && column > indent.size()) {
                text += line + QLatin1Char('\n');
                line = indent;
                // After a wrap the column is back at the indent's length, so the first word of the
                // new line gets no blank in front of it.
                column = line.size();
            } else if (column > indent.size()) {
                line += QLatin1Char(' ');
                ++column;
            }
            line += word;
            column += word.size();
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace cli
