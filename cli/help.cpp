// The --help texts of the program and of each subcommand.
#include "cli/commandline.h"
#include "i18n/language.h"

namespace cli {

QString helpText(const QString &command)
{
    if (command == QLatin1StringView("run")) {
        return TrLines(
            "Usage: promptwright run --model NAME [--input PATH|URL] [--output PATH] [--errors-beside]\n"
            "                        [--stream] [--data DIR] [PROMPT]\n"
            "\n"
            "Sends one prompt to the model NAME of models.json, the way a queued row of the window runs.\n"
            "A prompt \"[FILE=path]\", \"[URL=address]\" or \"[BROWSER=address]\" is replaced by the file's\n"
            "text, the downloaded text or the page captured in the built-in browser (no display needed).\n"
            "Without PROMPT, or with \"-\", the prompt is read from standard input as UTF-8; one final line\n"
            "break of standard input is not part of it.\n"
            "\n"
            "  --model NAME     the model's name in models.json (required)\n"
            "  --input PATH|URL an image or audio file, or an image address, sent with the prompt;\n"
            "                   audio is converted to WAV first when settings.ini says so\n"
            "  --output PATH    write the answer to this file with the window's rules: a leading \"!\"\n"
            "                   overwrites, otherwise a free numbered name is chosen; \".html\" and\n"
            "                   \".htm\" give an HTML page. Without it the answer goes to standard output\n"
            "                   as UTF-8 text ending with one line break. A folder is refused. When the\n"
            "                   answer lands in a numbered file, standard error says so.\n"
            "  --errors-beside  a service's error answer goes beside the output as NAME.error.txt and\n"
            "                   the output is left alone (settings.ini: WriteServiceErrors=OFF)\n"
            "  --stream         ask for the answer as a stream of events (as the model's \"Stream answers\"\n"
            "                   does) and, without --output, write its text to standard output as it\n"
            "                   arrives; a stream cut off midway fails, its text kept as NAME.partial.txt\n"
            "                   beside the output file\n"
            "  --data DIR       the data folder (models.json, settings.ini, runs.jsonl); by default the\n"
            "                   program's own folder when writable, else ~/.local/share/BRALMEN/Promptwright\n"
            "  -h, --help       this text\n"
            "\n"
            "Token counts go to standard error after the answer. Every run appends a line to runs.jsonl.\n"
            "A service's error answer is one line on standard error (keys masked), never on standard\n"
            "output. An answer that cannot be written fails the run; one whose output folder cannot be\n"
            "written is put on standard output instead.\n"
            "Exit status: 0 the answer was written; 1 the service answered with an error status, or the\n"
            "run failed; 2 a usage error, an unknown model or an unreadable models.json.\n");
    }
    if (command == QLatin1StringView("serve")) {
        return TrLines(
            "Usage: promptwright serve [--data DIR]\n"
            "\n"
            "Runs the scheduled tasks of tasks.json without a window: every second, when no run is in\n"
            "progress, the due tasks are queued in list order (their last run stamped in tasks.json, as the\n"
            "window does) and run one at a time. tasks.json and models.json edited on disk are read again\n"
            "without a restart.\n"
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
            "  --data DIR   the data folder (see promptwright run --help)\n"
            "  -h, --help   this text\n"
            "\n"
            "Exit status: 0 stopped when asked; 2 a usage error, an unreadable models.json, or another\n"
            "scheduler already serving the data folder.\n");
    }
    if (command == QLatin1StringView("tasks")) {
        return TrLines("Usage: promptwright tasks [--data DIR]\n"
                       "\n"
                       "Lists the scheduled tasks, tab-separated: name, model, interval in minutes, last\n"
                       "run and next due time (\"-\" for a task never started, \"now\" when overdue).\n"
                       "\n"
                       "  --data DIR   the data folder (see promptwright run --help)\n"
                       "  -h, --help   this text\n"
                       "\n"
                       "Exit status: 0 listed; 2 a usage error or an unreadable tasks.json.\n");
    }
    if (command == QLatin1StringView("models")) {
        return TrLines("Usage: promptwright models [--data DIR]\n"
                              "\n"
                              "Lists the models, tab-separated: name, model identifier, service address,\n"
                              "temperature, token limit, the two time-outs in seconds, the protocol (API) and\n"
                              "where the key is kept: env:NAME, keyring:, \"(in models.json)\" or \"-\" for\n"
                              "none. Keys themselves are never shown.\n"
                              "\n"
                              "  --data DIR   the data folder (see promptwright run --help)\n"
                              "  -h, --help   this text\n"
                              "\n"
                              "Exit status: 0 listed; 2 a usage error or an unreadable models.json.\n");
    }
    return TrLines("Usage: promptwright [run|serve|tasks|models] [--help] | --check-language FILE\n"
                   "\n"
                   "Without a subcommand the window opens.\n"
                   "\n"
                   "  run      send one prompt and write the answer\n"
                   "  serve    run the scheduled tasks without a window\n"
                   "  tasks    list the scheduled tasks\n"
                   "  models   list the models (never their keys)\n"
                   "\n"
                   "\"promptwright COMMAND --help\" describes each of them.\n"
                   "\n"
                   "promptwright --check-language FILE checks a language file against the program's texts:\n"
                   "missing and extra keys, broken placeholders and duplicates (exit status 1 when any).\n"
                   "Messages and help follow LC_ALL, LC_MESSAGES or LANG.\n");
}

} // namespace cli
