// The --help texts of the program and of each subcommand.
#include "cli/commandline.h"

namespace cli {

QString helpText(const QString &command)
{
    if (command == QLatin1StringView("run")) {
        return QStringLiteral(
            "Usage: promptwright run --model NAME [--input PATH|URL] [--output PATH] [--data DIR] [PROMPT]\n"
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
            "                   overwrites, a leading \"+\" appends, otherwise a free numbered name is\n"
            "                   chosen; \".html\" and \".htm\" give an HTML page; {date} {time} {datetime}\n"
            "                   {weekday} {task} {model} are filled in and \"~/\" is your home folder.\n"
            "                   Without it the answer goes to standard output as UTF-8 text ending with\n"
            "                   one line break.\n"
            "  --data DIR       the data folder (models.json, settings.ini, runs.jsonl); by default the\n"
            "                   program's own folder when writable, else ~/.local/share/BRALMEN/Promptwright\n"
            "  -h, --help       this text\n"
            "\n"
            "Token counts go to standard error after the answer. Every run appends a line to runs.jsonl.\n"
            "Exit status: 0 the answer was written; 1 the service answered with an error status (its\n"
            "answer is still written) or the run failed; 2 a usage error, an unknown model or an\n"
            "unreadable models.json.\n");
    }
    if (command == QLatin1StringView("serve")) {
        return QStringLiteral(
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
            "SIGINT or SIGTERM lets the running run finish, then serve exits with status 0.\n"
            "\n"
            "  --data DIR   the data folder (see promptwright run --help)\n"
            "  -h, --help   this text\n"
            "\n"
            "Exit status: 0 stopped when asked; 2 a usage error, an unreadable models.json, or another\n"
            "scheduler already serving the data folder.\n");
    }
    if (command == QLatin1StringView("tasks")) {
        return QStringLiteral("Usage: promptwright tasks [--json] [--data DIR]\n"
                              "\n"
                              "Lists the scheduled tasks as the window does, tab-separated: name, schedule\n"
                              "(\"every 30 min\", \"09:00 Mon–Fri\", a cron text), next run (\"now\" when due,\n"
                              "\"off\" when switched off, \"after Run Task\" when never started) and last executed.\n"
                              "\n"
                              "  --json       one JSON array of the tasks with every field, for scripts\n"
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
