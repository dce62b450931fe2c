// The --help texts of the program and of each subcommand; their option lines come from the option
// table, so that every option is described where it is parsed.
#include "cli/commandline.h"
#include "i18n/language.h"

namespace cli {

namespace {

// Turns a command and an optional action into one finished help page. The two are joined into a
// key such as "history.diff", a constant table of string literals is searched from top to bottom
// for that key, and the row's usage, description and exit statuses are laid around the option
// lines fetched with the same key. A key without a row ends in the program's own page, so the
// caller gets a page whatever it asks for and isn't told that the key was unknown.
struct HelpText
{
    // The search key: a command alone ("tasks"), or command, dot and action ("tasks.add"). It is
    // compared whole and with regard to case, so "tasks" does not catch "tasks.add" and a parent
    // row may stand before or after its actions. The comparison reads these bytes as Latin-1, so a
    // key has to stay plain ASCII. The same key is handed to optionLines, so its spelling must
    // agree with the scopes used there.
    const char *scope;
    // The command forms without the leading "Usage: ", which the page's format supplies. A second
    // or third form starts on a new line with seven spaces, the width of "Usage: ", so that the
    // forms stand under one another. This field is converted straight from UTF-8 and does not pass
    // through TrLines, because commands and option names must be typed exactly as they stand.
    const char *usage;
    // Prose broken into lines by hand and handed to TrLines as one text. It ends without a line
    // break, since the format puts the blank line after it. What it says about output is typed by
    // hand too: the column order and "newest first" of the history row, for example, describe
    // listingLine and the store's query in cli/historycommand.cpp, and have to be changed together
    // with them.
    const char *description;
    // The numbers repeat the values of ExitStatus by hand, so nothing ties them to the enum when
    // it changes. Each reason stands for a path in the subcommand: "1 no earlier answer" in the
    // history.diff row is diffCommand returning ExitFailed, and its "2 ... an unknown ID" is the
    // UsageError thrown by entryOf. A new way to fail needs its words here. Like the description,
    // the text ends without a line break.
    const char *exitStatus;
};

// One row a page, its fields in the order of HelpText. Neighbouring literals are joined into one
// string, and only the commas part the fields: without one of them two fields merge, the later
// ones move up and the last pointer becomes null, all of which still compiles. Should two rows
// have the same scope, the later one is never reached. A new action needs a row of its own here,
// or its --help shows the program's page. The rows hold only pointers to literals, so the table is
// ready before main starts.
const HelpText Texts[] = {
    {"run",
     "promptwright run [-m NAME] [-i PATH|URL|-] [-o PATH|-] [-s TEXT] [OPTIONS] [PROMPT]\n"
     "       promptwright run --task NAME [OPTIONS]",
     "Sends one prompt to a model of models.json, the way a queued row of the window runs.\n"
     "A prompt \"[FILE=path]\", \"[URL=address]\" or \"[BROWSER=address]\" is replaced by the file's\n"
     "text, the downloaded text or the page captured in the built-in browser (no display needed).\n"
     "Without PROMPT, or with \"-\", the prompt is read from standard input as UTF-8; one final line\n"
     "break of standard input is not part of it. With PROMPT and piped standard input, the prompt is\n"
     "PROMPT, a blank line, then the piped text (git diff | promptwright run \"Review this diff\").\n"
     "Every argument is checked before standard input is read.\n"
     "\n"
     "Without --output the answer goes to standard output as UTF-8 text ending with one line break,\n"
     "and the token counts follow on standard error. Every run appends a line to runs.jsonl.\n"
     "A service's error answer is one line on standard error (keys masked), never on standard\n"
     "output. An answer that cannot be written fails the run; one whose output folder cannot be\n"
     "written is put on standard output instead. A folder as --output is refused; when the answer\n"
     "lands in a numbered file, standard error says so.\n"
     "A run that fails for a reason that may pass is tried again (--retries); each attempt that is\n"
     "tried again is said on standard error and leaves its own line in runs.jsonl.\n"
     "With --deliver (or the task's targets) the written answer also goes to each target; how that\n"
     "went is said on standard error and in the note of the run's line in runs.jsonl, and a failed\n"
     "delivery leaves the exit status 0. An answer that --skip-if matches, or that equals the task's\n"
     "previous answer with --skip-unchanged-answer, is neither written nor delivered: the run is\n"
     "\"Skipped (nothing new)\", with exit status 0 and nothing on standard output.",
     "Exit status: 0 the answer was written; 1 the service answered with an error status, or the\n"
     "run failed; 2 a usage error, an unknown model or task, an input file that cannot be read, or\n"
     "an unreadable models.json."},
    {"serve", "promptwright serve [--once] [--on-failure CMD] [--on-success CMD] [-d DIR]\n"
              "       promptwright serve --web [ADDRESS:]PORT [--web-tls CERT KEY] [-d DIR]\n"
              "       promptwright serve --web-new-token [-d DIR]",
     "Runs the scheduled tasks of tasks.json without a window: every second, when no run is in\n"
     "progress, the due tasks are queued in list order (their last run stamped in tasks.json, as the\n"
     "window does) and run one at a time. tasks.json and models.json edited on disk are read again\n"
     "without a restart. With --once, the tasks due now run once and serve exits (for cron).\n"
     "\n"
     "One tab-separated line per queued and per finished run goes to standard output:\n"
     "  time  ID  task  model  status  elapsed  output\n"
     "Failures are explained on standard error.\n"
     "\n"
     "Only one scheduler runs on a data folder: serve holds scheduler.lock there, a second serve\n"
     "refuses to start, and a window on the same folder runs only what is queued by hand.\n"
     "SIGINT, SIGTERM or SIGHUP lets the running run finish, then serve exits with status 0; a\n"
     "second one ends the running run at once, recorded in runs.jsonl as \"Abandoned\".\n"
     "\n"
     "A run that fails for a reason that may pass is tried again (settings.ini \"Retries\", default\n"
     "2) while the next runs go on; a task that fails \"PauseAfterFailures\" times in a row is paused\n"
     "until it is run by hand (Run Task, or promptwright run --task NAME).\n"
     "\n"
     "With --web (or settings.ini \"WebAddress\"), serve also shows web pages: the tasks with their\n"
     "schedule, next run and last result and a Run now button, the history with its filters and\n"
     "search, each run's answer, prompt and facts, and today's cost. They listen on 127.0.0.1\n"
     "unless an address is given; any other address needs --web-tls. Every request needs the data\n"
     "folder's token (the file web-token, made on first use): the header \"Authorization: Bearer\n"
     "TOKEN\", or the link ADDRESS/?token=TOKEN opened once, which keeps the browser signed in.\n"
     "Scripts may use the same API: GET /api/tasks, /api/history?task=&search=&limit=,\n"
     "/api/history/ID, /api/today; POST /api/tasks/NAME/run and /api/tasks/NAME/enabled\n"
     "with {\"enabled\": true|false} and the header X-Promptwright: 1.",
     "Exit status: 0 stopped when asked (with --once: every run finished); 1 with --once, a run\n"
     "failed; 2 a usage error, an unreadable models.json, or another scheduler already serving the\n"
     "data folder."},
    {"tasks",
     "promptwright tasks [list] [--json] [-d DIR]\n"
     "       promptwright tasks add|edit|remove|show NAME [OPTIONS]",
     "Lists the scheduled tasks as the window does, tab-separated: name, schedule (\"every 30 min\",\n"
     "\"09:00 Mon-Fri\", a cron text), next run (\"now\" when due, \"off\" when switched off, \"after Run\n"
     "Task\" when never started) and last executed; --json gives every field. Listing never writes a file.\n"
     "\"promptwright tasks add --help\" and the other actions describe the changes.",
     "Exit status: 0 listed; 2 a usage error or an unreadable tasks.json."},
    {"tasks.add",
     "promptwright tasks add NAME -m MODEL -p PROMPT -o PATH [-i PATH|URL] [--schedule TEXT]\n"
     "                            [--minutes N] [--disabled] [--only-when-changed] [-s TEXT]\n"
     "                            [--deliver ADDRESS]... [--skip-if REGEX] [--skip-unchanged-answer]\n"
     "                            [-d DIR]",
     "Adds a scheduled task to tasks.json, as the Scheduled Tasks tab saves a new one: switched on\n"
     "and counted from now, so an \"every 30 min\" task first runs 30 minutes after the window or\n"
     "serve first sees it, and an \"at 09:00\" task at the next 09:00. Without --schedule it runs\n"
     "every 30 minutes (or every --minutes N). Input that the tab would refuse is refused with the\n"
     "tab's message.",
     "Exit status: 0 added; 2 a usage error, input the tab would refuse, a task of that name already\n"
     "there, an unknown model or an unreadable data file."},
    {"tasks.edit",
     "promptwright tasks edit NAME [--rename NEW] [-m MODEL] [-p PROMPT] [-o PATH] [-i PATH|URL]\n"
     "                             [--schedule TEXT] [--minutes N] [--enabled|--disabled]\n"
     "                             [--only-when-changed|--always] [-s TEXT]\n"
     "                             [--deliver ADDRESS]...|[--no-deliver] [--skip-if REGEX]\n"
     "                             [--skip-unchanged-answer|--every-answer] [-d DIR]",
     "Changes the given fields of the task NAME in tasks.json; the others, and its last run, stay.\n"
     "\"-i ''\" removes the input file, \"-s ''\" the system instructions.",
     "Exit status: 0 changed; 2 a usage error, input the tab would refuse, an unknown task or model,\n"
     "or an unreadable data file."},
    {"tasks.remove", "promptwright tasks remove NAME [-d DIR]", "Removes the task NAME from tasks.json.",
     "Exit status: 0 removed; 2 a usage error, an unknown task or an unreadable tasks.json."},
    {"tasks.show", "promptwright tasks show NAME [--json] [-d DIR]",
     "Prints the task NAME whole, one field a line: its model, schedule, switches, next and last run,\n"
     "last result, input and output files, system instructions and prompt. --json gives the same\n"
     "fields as one JSON object. Showing never writes a file.",
     "Exit status: 0 shown; 2 a usage error, an unknown task or an unreadable tasks.json."},
    {"models",
     "promptwright models [list] [--default NAME] [-d DIR]\n"
     "       promptwright models add|edit|remove|available NAME [OPTIONS]",
     "Lists the models, tab-separated: name, model identifier, service address, temperature, token\n"
     "limit, the two time-outs in seconds, the protocol (API) and where the key is kept: env:NAME,\n"
     "keyring:, \"(in models.json)\" or \"-\" for none, and the prices of a million input and output\n"
     "tokens (\"-\" when not set). Keys themselves are never shown, and listing never writes a file:\n"
     "without a models.json the presets that the window would create are listed.\n"
     "\"promptwright models add --help\", \"models edit --help\" and \"models remove --help\" describe the changes;\n"
     "\"models available --help\" the list of what a model's service offers.",
     "Exit status: 0 listed (or the default set); 2 a usage error, an unknown model or an unreadable\n"
     "models.json."},
    {"models.add", "promptwright models add NAME --url ADDRESS --model-id ID [--key -] [--api WORD] [OPTIONS]",
     "Adds a model to models.json, as the Models tab saves a new one. The address is the service's\n"
     "base address, as the README's table of services gives it: the protocol's path (/v1/responses,\n"
     "/v1/messages, ...) is added to it, so it never ends in /v1 itself.\n"
     "Examples: printf '%s\\n' \"$KEY\" | promptwright models add OpenAI --url https://api.openai.com \\\n"
     "              --model-id gpt-5-mini --key -\n"
     "          promptwright models add Local --url http://127.0.0.1:11434 --model-id llama3.2 \\\n"
     "              --api chat-completions --price-input 0 --price-output 0",
     "Exit status: 0 added; 2 a usage error, a model of that name already there or an unreadable\n"
     "models.json."},
    {"models.edit",
     "promptwright models edit NAME [--url ADDRESS] [--model-id ID] [--api WORD] [--price-input N]\n"
     "                              [--price-output N] [OPTIONS]",
     "Changes the given fields of the model NAME in models.json, as the Models tab saves an edited one;\n"
     "the others, and its key, stay. \"--price-input ''\" removes that price.",
     "Exit status: 0 changed; 2 a usage error, input the tab would refuse, an unknown model or an\n"
     "unreadable models.json."},
    {"models.available", "promptwright models available NAME [--json] [-d DIR]",
     "Lists the model identifiers that the service of the model NAME offers, one a line, asked as the\n"
     "Models tab's Refresh button asks: the same addresses, the model's key and time-outs, and every\n"
     "page of a paged list. Nothing is written.",
     "Exit status: 0 listed; 1 the service could not be asked or gave no list (its reason on standard\n"
     "error); 2 a usage error, an unknown model or an unreadable models.json."},
    {"models.remove", "promptwright models remove NAME [-d DIR]",
     "Removes the model NAME from models.json, and its key from the system keyring when it is kept\n"
     "there (a keyring that does not answer is reported on standard error; the model is removed all\n"
     "the same).",
     "Exit status: 0 removed; 2 a usage error, an unknown model or an unreadable models.json."},
    {"history",
     "promptwright history [-t NAME] [-m NAME] [--status WORD] [--since DATE] [--search TEXT] [-n N]\n"
     "                     [--json] [-d DIR]\n"
     "       promptwright history show|diff|export ...",
     "Lists the runs of the answer history (history.db in the data folder), newest first, one\n"
     "tab-separated line each: id, start, task, model, status, tokens (input/output) and the first\n"
     "words of the answer. Every face records there: the window, serve and run. On its first use\n"
     "the history takes in the lines of an existing runs.jsonl, without their texts.\n"
     "settings.ini: KeepHistory=OFF keeps no prompt or answer text, HistoryDays and HistoryMaxMB\n"
     "bound its age and size (old runs go first).\n"
     "\"promptwright history show --help\", \"diff --help\" and \"export --help\" describe the others.",
     "Exit status: 0 listed; 2 a usage error or a history that cannot be read."},
    {"history.show", "promptwright history show ID [--prompt] [-d DIR]",
     "Prints the answer of run ID as it was kept (keys masked), or with --prompt the prompt as sent.",
     "Exit status: 0 printed; 1 the run kept no such text; 2 a usage error, an unknown ID or a\n"
     "history that cannot be read."},
    {"history.diff", "promptwright history diff ID [OTHER_ID] [-d DIR]",
     "Prints a unified diff from the previous finished answer of the same task (or from the answer\n"
     "of OTHER_ID) to the answer of run ID. Nothing is printed when they hold the same lines.",
     "Exit status: 0 compared; 1 no earlier answer, or a run that kept no answer text; 2 a usage\n"
     "error, an unknown ID or a history that cannot be read."},
    {"history.export",
     "promptwright history export [--format jsonl|md] [-t NAME] [-m NAME] [--status WORD]\n"
     "                            [--since DATE] [--search TEXT] [-n N] [-d DIR]",
     "Writes the runs that the filters find, newest first, with their texts, to standard output:\n"
     "one JSON object a line (the objects of history --json), or a Markdown document for reading.",
     "Exit status: 0 written; 2 a usage error or a history that cannot be read."},
};

} // namespace

// Finds the page by a plain walk through the table: "tasks" with "add" becomes "tasks.add" and
// stops at the fourth row. An empty command matches no row and so reaches the program's page, as
// does an unknown command or an action without a row, such as "tasks.list". No error is raised for
// these, so a caller that wants to refuse an unknown word must do so before calling. Both kinds of
// page are written with a closing line break, so the caller need not add one.
QString helpText(const QString &command, const QString &action)
{
    // The dot is added only when there is an action. "history" alone must stay "history" to find
    // the row of the listing; with a dot added regardless it would become "history.", which no row
    // has, and the program's page would appear instead. The joined key is used twice below, for
    // the row and for the option lines, which keeps the two halves of a page about the same
    // subcommand.
    const QString scope = action.isEmpty() ? command : command + QLatin1Char('.') + action;
    // The loop leaves by return at the first match, so getting past it is the only sign that the
    // scope has no row. Code placed after it runs for the program's page alone.
    for (const HelpText &text : Texts) {
        // The view wraps the literal without copying it, and the comparison is exact: "Tasks" or
        // "tasks " would find nothing. Trimming or changing case is left to whoever calls.
        if (scope == QLatin1StringView(text.scope)) {
            // All four values go into one call of arg, which fills the markers in a single pass.
            // With chained calls, a "%1" or "%2" inside a description or an option line that was
            // already inserted would be taken for a marker by the next call. The format puts blank
            // lines around the description but only one line break after the option lines, so a
            // blank line before the exit statuses depends on optionLines ending its text with a
            // break of its own.
            return QStringLiteral("Usage: %1\n\n%2\n\n%3\n%4\n")
                .arg(QString::fromUtf8(text.usage), TrLines(text.description), optionLines(scope),
                     TrLines(text.exitStatus));
        }
    }
    // The page for everything without a row. It is one text for TrLines, its "Usage:" line
    // included, whereas the rows above get that word from the format. It makes no call to
    // optionLines, so the commands and the program's own options are listed by hand: a new
    // subcommand needs a line here as well as a row in the table. Each command name is padded to
    // nine characters, the longest one ("history") and two spaces, so that the descriptions line
    // up.
    return TrLines("Usage: promptwright [COMMAND] [OPTIONS]\n"
                          "\n"
                          "Sends prompts to large-language-model services and writes their answers to files.\n"
                          "Without a command the window opens.\n"
                          "\n"
                          "  run      send one prompt and write the answer\n"
                          "  serve    run the scheduled tasks without a window\n"
                          "  tasks    list, show, add, edit or remove the scheduled tasks\n"
                          "  models   list, add or remove the models (never showing their keys)\n"
                          "  history  list, show, compare or export the answers of past runs\n"
                          "  help     help COMMAND describes a command, as COMMAND --help does\n"
                          "\n"
                          "  -V, --version  the program's version\n"
                          "  -h, --help     this text\n"
                          "\n"
                          "\"promptwright COMMAND --help\" describes each of them.\n"
                          "\n"
                          "promptwright --check-language FILE checks a language file against the program's texts:\n"
                          "missing and extra keys, broken placeholders and duplicates (exit status 1 when any).\n"
                          "Messages and help follow LC_ALL, LC_MESSAGES or LANG.\n");
}

} // namespace cli
