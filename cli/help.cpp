// The --help texts of the program and of each subcommand.
#include "cli/commandline.h"

namespace cli {

QString helpText(const QString &command)
{
    if (command == QLatin1StringView("run")) {
        return QStringLiteral(
            "Usage: promptwright run --model NAME [--input PATH|URL] [--output PATH] [--data DIR]\n"
            "                        [--retries N] [--on-failure CMD] [PROMPT]\n"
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
            "                   as UTF-8 text ending with one line break.\n"
            "  --data DIR       the data folder (models.json, settings.ini, runs.jsonl); by default the\n"
            "                   program's own folder when writable, else ~/.local/share/BRALMEN/Promptwright\n"
            "  --retries N      attempts after one that failed for a reason that may pass (connection\n"
            "                   refused or reset, a time-out, HTTP 408, 429, 500, 502, 503, 504, 529),\n"
            "                   0 to 10; waits of about 5 s, 20 s, 80 s, or the service's Retry-After up\n"
            "                   to 10 minutes. Default: settings.ini \"Retries\", else 2\n"
            "  --on-failure CMD run CMD through /bin/sh -c when the run failed for the last time, with\n"
            "                   PROMPTWRIGHT_TASK, _MODEL, _STATUS, _ERROR, _OUTPUT and _ATTEMPTS in its\n"
            "                   environment. Default: settings.ini \"OnFailureCommand\"\n"
            "  -h, --help       this text\n"
            "\n"
            "Token counts go to standard error after the answer. Every run appends a line to runs.jsonl.\n"
            "Exit status: 0 the answer was written; 1 the service answered with an error status (its\n"
            "answer is still written) or the run failed; 2 a usage error, an unknown model or an\n"
            "unreadable models.json.\n");
    }
    if (command == QLatin1StringView("serve")) {
        return QStringLiteral(
            "Usage: promptwright serve [--data DIR] [--on-failure CMD]\n"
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
            "SIGINT or SIGTERM lets the running run finish, then serve exits with status 0.\n"
            "\n"
            "A run that fails for a reason that may pass is tried again (settings.ini \"Retries\", default\n"
            "2) while the next runs go on; a task that fails \"PauseAfterFailures\" times in a row is paused\n"
            "until Run Task in the window.\n"
            "\n"
            "  --data DIR        the data folder (see promptwright run --help)\n"
            "  --on-failure CMD  run CMD through /bin/sh -c after a run failed for the last time (see\n"
            "                    promptwright run --help); default: settings.ini \"OnFailureCommand\"\n"
            "  -h, --help        this text\n"
            "\n"
            "Exit status: 0 stopped when asked; 2 a usage error, an unreadable models.json, or another\n"
            "scheduler already serving the data folder.\n");
    }
    if (command == QLatin1StringView("tasks")) {
        return QStringLiteral("Usage: promptwright tasks [--data DIR]\n"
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
        return QStringLiteral("Usage: promptwright models [--data DIR]\n"
                              "\n"
                              "Lists the models, tab-separated: name, model identifier, service address,\n"
                              "temperature, token limit and the two time-outs in seconds. Keys are never shown.\n"
                              "\n"
                              "  --data DIR   the data folder (see promptwright run --help)\n"
                              "  -h, --help   this text\n"
                              "\n"
                              "Exit status: 0 listed; 2 a usage error or an unreadable models.json.\n");
    }
    return QStringLiteral("Usage: promptwright [run|serve|tasks|models] [--help]\n"
                          "\n"
                          "Without a subcommand the window opens.\n"
                          "\n"
                          "  run      send one prompt and write the answer\n"
                          "  serve    run the scheduled tasks without a window\n"
                          "  tasks    list the scheduled tasks\n"
                          "  models   list the models (never their keys)\n"
                          "\n"
                          "\"promptwright COMMAND --help\" describes each of them.\n");
}

} // namespace cli
