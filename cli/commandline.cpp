#include "cli/commandline.h"

#include "app/windowmodule.h"
#include "config/datafolder.h"
#include "config/error.h"
#include "config/identity.h"
#include "config/settings.h"
#include "jobs/promptsource.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace cli {

namespace {

const WindowModule *loadedWidgets = nullptr;

const QStringList Commands = {QStringLiteral("run"), QStringLiteral("serve"), QStringLiteral("tasks"),
                              QStringLiteral("models")};

// The options each subcommand takes; every one of them has a value.
QStringList optionsOf(const QString &command)
{
    if (command == QLatin1StringView("run")) {
        return {QStringLiteral("--model"), QStringLiteral("--input"),   QStringLiteral("--output"),
                QStringLiteral("--data"),  QStringLiteral("--retries"), QStringLiteral("--on-failure")};
    }
    if (command == QLatin1StringView("serve")) {
        return {QStringLiteral("--data"), QStringLiteral("--on-failure")};
    }
    return {QStringLiteral("--data")};
}

void store(Arguments &arguments, const QString &option, const QString &value)
{
    if (option == QLatin1StringView("--model")) {
        arguments.model = value;
    } else if (option == QLatin1StringView("--input")) {
        arguments.input = value;
    } else if (option == QLatin1StringView("--output")) {
        arguments.output = value;
    } else if (option == QLatin1StringView("--retries")) {
        bool ok = false;
        const int retries = value.trimmed().toInt(&ok);
        if (!ok || retries < 0 || retries > MaxRetries) {
            throw UsageError{QStringLiteral("--retries takes a whole number from 0 to %1").arg(MaxRetries)};
        }
        arguments.retries = retries;
    } else if (option == QLatin1StringView("--on-failure")) {
        arguments.onFailure = value;
    } else {
        arguments.data = value;
    }
}

void writeAll(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// All of standard input as UTF-8, without the one line break that ends a piped line.
QString readStandardInput()
{
    QByteArray bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        bytes.append(buffer, qsizetype(got));
    }
    if (bytes.endsWith('\n')) {
        bytes.chop(bytes.endsWith("\r\n") ? 2 : 1);
    }
    return QString::fromUtf8(bytes);
}

} // namespace

std::optional<Arguments> parseArguments(int argc, char **argv)
{
    if (argc < 2) {
        return std::nullopt;
    }
    const QString first = QString::fromLocal8Bit(argv[1]);
    Arguments arguments;
    if (first == QLatin1StringView("--help") || first == QLatin1StringView("-h") ||
        first == QLatin1StringView("help")) {
        arguments.help = true;
        return arguments;
    }
    if (!Commands.contains(first)) {
        return std::nullopt; // "/auto" and anything else the window may be started with
    }
    arguments.command = first;
    const QStringList options = optionsOf(first);
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!optionsEnded && (argument == QLatin1StringView("--help") || argument == QLatin1StringView("-h"))) {
            arguments.help = true;
            continue;
        }
        if (!optionsEnded && argument == QLatin1StringView("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1StringView("--"))) {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            const QString option = equals < 0 ? argument : argument.left(equals);
            if (!options.contains(option)) {
                throw UsageError{QStringLiteral("unknown option %1 (see --help)").arg(option)};
            }
            if (equals >= 0) {
                store(arguments, option, argument.mid(equals + 1));
            } else if (i + 1 < argc) {
                store(arguments, option, QString::fromLocal8Bit(argv[++i]));
            } else {
                throw UsageError{QStringLiteral("option %1 needs a value").arg(option)};
            }
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1StringView("-")) {
            throw UsageError{QStringLiteral("unknown option %1 (see --help)").arg(argument)};
        }
        if (first != QLatin1StringView("run") || arguments.prompt) {
            throw UsageError{QStringLiteral("unexpected argument \"%1\" (see --help)").arg(argument)};
        }
        arguments.prompt = argument;
    }
    if (!arguments.help && first == QLatin1StringView("run") && arguments.model.isEmpty()) {
        throw UsageError{QStringLiteral("--model NAME is required (see --help)")};
    }
    return arguments;
}

void printOut(const QString &text)
{
    writeAll(stdout, text);
}

void printError(const QString &text)
{
    writeAll(stderr, text);
}

void reportError(const QString &command, const QString &message)
{
    printError(QStringLiteral("promptwright%1: %2\n")
                   .arg(command.isEmpty() ? QString() : QLatin1Char(' ') + command, message));
}

QString dataFolder(const Arguments &arguments)
{
    if (!arguments.data.isEmpty()) {
        const QFileInfo folder(arguments.data);
        if (!folder.isDir()) {
            throw UsageError{QStringLiteral("the data folder \"%1\" does not exist").arg(arguments.data)};
        }
        return QDir(folder.absoluteFilePath()).absolutePath() + QLatin1Char('/');
    }
    const AppIdentity identity = AppIdentity::fromProgramFile(QCoreApplication::applicationFilePath());
    return ChooseDataFolder(QCoreApplication::applicationDirPath(), identity.CompanyName, identity.ProductName);
}

const WindowModule *widgetsModule()
{
    return loadedWidgets;
}

std::optional<int> runCommandLine(int argc, char **argv, const WindowModule &(*loadWidgets)())
{
    std::optional<Arguments> arguments;
    try {
        arguments = parseArguments(argc, argv);
    } catch (const UsageError &error) {
        reportError(QString::fromLocal8Bit(argv[1]), error.message);
        return ExitUsage;
    }
    if (!arguments) {
        return std::nullopt;
    }
    if (arguments->help) {
        printOut(helpText(arguments->command));
        return ExitOk;
    }
    const QString &command = arguments->command;
    QString prompt;
    if (command == QLatin1StringView("run")) {
        prompt = !arguments->prompt || *arguments->prompt == QLatin1StringView("-") ? readStandardInput()
                                                                                    : *arguments->prompt;
    }
    // Nothing here needs a display: widgets, the browser included, draw off screen. Only serve and a
    // browser prompt need widgets at all; the rest starts without them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool widgets =
        command == QLatin1StringView("serve") || parsePromptMarker(prompt).kind == PromptMarker::Kind::Browser;
    std::unique_ptr<QCoreApplication> application;
    if (widgets) {
        try {
            loadedWidgets = &loadWidgets();
        } catch (const AppError &error) {
            reportError(command, error.message());
            return ExitFailed;
        }
        loadedWidgets->prepareProcess();
        // The browser engine's start-up report says nothing a command's user could act on.
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
            qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
        }
        application.reset(loadedWidgets->createApplication(argc, argv));
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Promptwright"));
    try {
        if (command == QLatin1StringView("run")) {
            return runCommand(*arguments, prompt);
        }
        if (command == QLatin1StringView("serve")) {
            return serveCommand(*arguments);
        }
        if (command == QLatin1StringView("tasks")) {
            return tasksCommand(*arguments);
        }
        return modelsCommand(*arguments);
    } catch (const UsageError &error) {
        reportError(command, error.message);
        return ExitUsage;
    } catch (const AppError &error) {
        reportError(command, error.message());
        return ExitFailed;
    } catch (const std::exception &error) {
        reportError(command, QString::fromLocal8Bit(error.what()));
        return ExitFailed;
    }
}

} // namespace cli
