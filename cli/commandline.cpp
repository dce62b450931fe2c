#include "cli/commandline.h"

#include "base/error.h"
#include "cli/runplan.h"
#include "config/datafolder.h"
#include "config/identity.h"
#include "i18n/language.h"
#include "jobs/promptsource.h"
#include "jobs/promptvariables.h"
#include "jobs/windowmoduleinterface.h"
#include "platform/programfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <unistd.h>

namespace cli {

namespace {

// Where the command's own messages go; another descriptor than 2 once the engine's are kept off it.
std::FILE *errorStream = stderr;

// In pieces, so that a long answer is never held a second time as a whole in UTF-8; false when any
// piece could not be written.
bool writeAll(std::FILE *stream, QStringView text)
{
    constexpr qsizetype Piece = qsizetype(512) * 1024;
    while (!text.isEmpty()) {
        qsizetype length = std::min(Piece, text.size());
        if (length < text.size() && text.at(length - 1).isHighSurrogate()) {
            ++length; // a surrogate pair stays whole
        }
        const QByteArray bytes = text.first(length).toUtf8();
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size())) {
            return false;
        }
        text = text.sliced(length);
    }
    std::fflush(stream);
    return !std::ferror(stream);
}

// The browser engine and its helper processes write their own warnings ("No suitable graphics
// backend found", GPU and sandbox notes) straight to descriptor 2, and Qt's categories add more. None
// of it is for the command's user: descriptor 2 goes to /dev/null for everything started from here
// on, and the command's own lines (and its own qWarning messages) keep the real standard error.
void quietEngineOutput()
{
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || null < 0) {
        return;
    }
    ::fcntl(saved, F_SETFD, FD_CLOEXEC);
    std::FILE *stream = ::fdopen(saved, "w");
    if (stream == nullptr) {
        return;
    }
    std::fflush(stderr);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
    errorStream = stream;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        // The engine warns in Qt's default category as the program does, so the program's own few
        // warnings are told apart by their texts.
        static const QStringList own{QStringLiteral("runs.jsonl could not be written"),
                                     QStringLiteral("The answer history"),
                                     QStringLiteral("The end of a run could not be reported")};
        for (const QString &start : own) {
            if (message.startsWith(start)) {
                writeAll(errorStream, QString(QStringLiteral("promptwright: ") + message + QLatin1Char('\n')));
            }
        }
    });
}

// A prompt that is a [BROWSER= marker, or begins with one on its own first line.
bool readsBrowserPage(const QString &prompt)
{
    const std::optional<QPair<QString, QString>> split = splitSourceLine(prompt);
    return parsePromptMarker(split ? split->first : prompt).kind == PromptMarker::Kind::Browser;
}

} // namespace

QByteArray readStandardInputBytes()
{
    QByteArray bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        bytes.append(buffer, qsizetype(got));
    }
    return bytes;
}

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

void printOut(const QString &text)
{
    writeAll(stdout, text);
}

bool tryPrintOut(const QString &text, QString *error)
{
    errno = 0;
    if (writeAll(stdout, text)) {
        return true;
    }
    *error = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("write error");
    std::clearerr(stdout);
    return false;
}

void printError(const QString &text)
{
    writeAll(errorStream, text);
}

void reportError(const QString &command, const QString &message)
{
    // Messages are composed in English (an error's text is also written to runs.jsonl) and read here.
    QString line = TranslateMessage(message);
    line.replace(QLatin1Char('\n'), QStringLiteral(": "));
    printError(
        QStringLiteral("promptwright%1: %2\n").arg(command.isEmpty() ? QString() : QLatin1Char(' ') + command, line));
}

namespace {

QString chosenDataFolder(const Arguments &arguments)
{
    if (!arguments.data.isEmpty()) {
        const QFileInfo folder(arguments.data);
        if (!folder.isDir()) {
            throw UsageError{QStringLiteral("the data folder \"%1\" does not exist").arg(arguments.data)};
        }
        return QDir(folder.absoluteFilePath()).absolutePath() + QLatin1Char('/');
    }
    // Asked of the system: run checks its arguments before any application object exists.
    const QString programFile = runningProgramFile();
    const AppIdentity identity = AppIdentity::fromProgramFile(programFile);
    return ChooseDataFolder(QFileInfo(programFile).absolutePath(), identity.CompanyName, identity.ProductName);
}

} // namespace

QString dataFolder(const Arguments &arguments)
{
    const QString folder = chosenDataFolder(arguments);
    RequireUsableDataFiles(folder);
    return folder;
}

QString versionText()
{
    const TEXEVersionData version = GetEXEVersionData(runningProgramFile());
    return version.ProductName + QLatin1Char(' ') + version.FileVersion + QLatin1Char('\n');
}

// The command line speaks the language of LC_ALL, LC_MESSAGES or LANG, whatever the window was set
// to; a language file that cannot be read leaves it in English.
void loadLocaleLanguage()
{
    const QString program = runningProgramFile();
    if (program.isEmpty()) {
        return;
    }
    try {
        LoadLanguage(QString(), QFileInfo(program).absolutePath());
    } catch (const AppError &) {
        return; // the file's lines stay empty, so every text stays English
    }
}

std::optional<int> runCommandLine(int argc, char **argv, const WindowModule &(*loadWidgets)())
{
    if (argc < 2) {
        return std::nullopt;
    }
    loadLocaleLanguage();
    if (qstrcmp(argv[1], "--check-language") == 0) {
        if (argc != 3) {
            reportError(QString(), Tr("--check-language needs exactly one language file (see --help)"));
            return ExitUsage;
        }
        return checkLanguageCommand(QString::fromLocal8Bit(argv[2]));
    }
    std::optional<Arguments> parsed;
    try {
        parsed = parseArguments(argc, argv);
    } catch (const UsageError &error) {
        const QString first = QString::fromLocal8Bit(argv[1]);
        reportError(commandNames().contains(first) && first != QLatin1StringView("help") ? first : QString(),
                    error.message);
        return ExitUsage;
    }
    if (!parsed) {
        return std::nullopt;
    }
    const Arguments &arguments = *parsed;
    const QString &command = arguments.command;
    try {
        if (arguments.version) {
            printOut(versionText());
            return ExitOk;
        }
        if (arguments.help) {
            printOut(helpText(command, arguments.action));
            return ExitOk;
        }
        // Everything run names is checked, and standard input read, before any library starts.
        std::optional<RunPlan> plan;
        if (command == QLatin1StringView("run")) {
            plan.emplace(prepareRun(arguments));
        }
        // Nothing here needs a display: widgets, the browser included, draw off screen. Only serve and a
        // browser prompt need widgets at all; the rest starts without them.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const bool widgets = command == QLatin1StringView("serve") ||
                             (plan && readsBrowserPage(plan->prompt));
        std::unique_ptr<QCoreApplication> application;
        const WindowModule *loadedWidgets = nullptr;
        if (widgets) {
            if (!arguments.verbose) {
                quietEngineOutput();
            }
            loadedWidgets = &loadWidgets();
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
        if (plan) {
            plan->widgets = loadedWidgets;
            return runCommand(*plan);
        }
        if (command == QLatin1StringView("serve")) {
            return serveCommand(arguments, loadedWidgets);
        }
        if (command == QLatin1StringView("tasks")) {
            if (arguments.action == QLatin1StringView("show")) {
                return showTask(arguments);
            }
            return arguments.action.isEmpty() ? tasksCommand(arguments) : changeTasks(arguments);
        }
        if (command == QLatin1StringView("history")) {
            return historyCommand(arguments);
        }
        if (arguments.action == QLatin1StringView("available")) {
            return availableModelsCommand(arguments);
        }
        return arguments.action.isEmpty() && !arguments.has("default") ? modelsCommand(arguments)
                                                                       : changeModels(arguments);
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
