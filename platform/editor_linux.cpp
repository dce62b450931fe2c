// The default application for text/plain comes from xdg-mime and the desktop entry it names, whose
// Exec line is read by the desktop entry rules (quoting, escapes and field codes).
#include "platform/editor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Held in a function-local static, so it is built at first use, whatever the order in which other
// static objects are initialised. It starts empty, which openInTextEditor reads as "no hook".
TextEditorHook &hook()
{
    static TextEditorHook h;
    return h;
}

// The program's full path on the environment's PATH (or as given, when it names a path); empty when
// there is no such program.
QString findProgram(const QString &program, const QProcessEnvironment &environment)
{
    if (program.isEmpty()) {
        return {};
    }
    // A name with a slash is checked where it points and never searched for on PATH; a relative
    // one is taken from the process's working directory.
    if (program.contains(QLatin1Char('/'))) {
        const QFileInfo file(program);
        return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
    }
    const QStringList folders = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // findExecutable would search the process's own PATH if it were handed an empty list, so that
    // case is answered here and the lookup keeps to the given environment.
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(program, folders);
}

// "$TERMINAL -e" or "x-terminal-emulator -e"; empty without a terminal emulator.
QStringList terminalPrefix(const QProcessEnvironment &environment)
{
    // An unset TERMINAL gives an empty name, for which findProgram finds nothing, so the loop goes
    // on to x-terminal-emulator. The value is taken whole as one program name, without arguments.
    for (const QString &name : {environment.value(QStringLiteral("TERMINAL")), QStringLiteral("x-terminal-emulator")}) {
        const QString program = findProgram(name, environment);
        if (!program.isEmpty()) {
            return {program, QStringLiteral("-e")};
        }
    }
    return {};
}

// The desktop id of the default application for plain text, as xdg-mime answers it.
QString defaultTextApplication(const QProcessEnvironment &environment)
{
    const QString xdgMime = findProgram(QStringLiteral("xdg-mime"), environment);
    if (xdgMime.isEmpty()) {
        return {};
    }
    QProcess query;
    query.setProcessEnvironment(environment);
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    // A failed start, a run of over five seconds, a crash and a nonzero exit code all end here.
    // The kill and the second wait end a query that is still running before its QProcess is
    // destroyed.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    const QString answer = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
    return answer.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The user's data folder comes before the system's, so a user's own copy of an entry wins over the
// installed one. The result is empty when no folder has the entry.
QString findDesktopEntry(const QString &desktopId, const QProcessEnvironment &environment)
{
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/'))) {
        return {};
    }
    QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
    // An empty string is not an absolute path, so this one test covers both an unset and a
    // relative XDG_DATA_HOME.
    if (!QDir::isAbsolutePath(dataHome)) {
        dataHome = environment.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share");
    }
    QString dataDirs = environment.value(QStringLiteral("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    for (const QString &folder : QStringList{dataHome} + dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        QString entry = folder + QStringLiteral("/applications/") + desktopId;
        if (QFileInfo(entry).isFile()) {
            return entry;
        }
    }
    return {};
}

// The exec text has its value escapes undone, but its quotes and field codes are still in place
// for execArguments. An entry that cannot be read keeps the defaults, an empty exec and no
// terminal.
struct DesktopEntry
{
    QString exec;
    bool terminal = false;
};

// A value's escapes: a backslash before s, n, t or r stands for a blank, a line break, a tab or a
// carriage return, and before any other character for that character.
QString unescapeValue(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // The index moves past the escaped character, so two backslashes and an s give a backslash
        // and an s, not a backslash and a blank. A lone backslash at the very end is kept.
        if (value.at(i) == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            text += next == QLatin1Char('s')   ? QChar(QLatin1Char(' '))
                    : next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                    : next == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                    : next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                               : next;
        } else {
            text += value.at(i);
        }
    }
    return text;
}

DesktopEntry readDesktopEntry(const QString &file)
{
    QFile entryFile(file);
    DesktopEntry entry;
    if (!entryFile.open(QIODevice::ReadOnly)) {
        return entry;
    }
    bool inMainGroup = false;
    const QStringList lines = QString::fromUtf8(entryFile.readAll()).split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those for an application's extra actions, can have Exec lines
            // of their own, which must not replace the main one.
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QStringLiteral("Exec")) {
            // This is the first of two rounds: four backslashes inside quotes in the file become
            // two here and one in execArguments.
            entry.exec = unescapeValue(value);
        } else if (key == QStringLiteral("Terminal")) {
            entry.terminal = value == QStringLiteral("true");
        }
    }
    return entry;
}

// The Exec line's arguments: blanks separate them, double quotes group them (a backslash inside them
// takes the next character as it is), and the file field codes take the file; without one, the file
// goes last.
QStringList execArguments(const QString &exec, const QString &path)
{
    QStringList arguments;
    QString current;
    // Kept apart from whether current is empty, so that a pair of quotes with nothing inside gives
    // an empty argument while a run of blanks gives none.
    bool inArgument = false;
    bool quoted = false;
    bool fileGiven = false;
    const auto finish = [&] {
        if (inArgument) {
            arguments.append(current);
        }
        current.clear();
        inArgument = false;
    };
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            finish();
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArgument = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec.at(++i);
            inArgument = true;
            if (code == QLatin1Char('%')) {
                current += code;
            } else if (!fileGiven && (code == QLatin1Char('f') || code == QLatin1Char('F'))) {
                current += path;
                fileGiven = true;
            } else if (!fileGiven && (code == QLatin1Char('u') || code == QLatin1Char('U'))) {
                current += QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
                fileGiven = true;
            } else if (current.isEmpty()) {
                inArgument = false; // a code that stands alone and gives nothing drops its argument
            }
        } else {
            current += c;
            inArgument = true;
        }
    }
    finish();
    if (!fileGiven) {
        arguments.append(path);
    }
    return arguments;
}

// Goes from the desktop id to the entry file, its Exec line and the program's full path. A step
// that finds nothing makes the whole command empty, and textEditorCommands then leaves it out.
QStringList defaultApplicationCommand(const QString &path, const QProcessEnvironment &environment)
{
    const QString entryFile = findDesktopEntry(defaultTextApplication(environment), environment);
    if (entryFile.isEmpty()) {
        return {};
    }
    const DesktopEntry entry = readDesktopEntry(entryFile);
    QStringList command = execArguments(entry.exec, path);
    // The file is in the list whatever the Exec line holds, so an empty line gives one element,
    // the file itself, which must not be taken for the program.
    if (command.size() < 2) {
        return {}; // no program at all
    }
    command[0] = findProgram(command.at(0), environment);
    if (command.at(0).isEmpty()) {
        return {};
    }
    if (entry.terminal) {
        const QStringList terminal = terminalPrefix(environment);
        return terminal.isEmpty() ? QStringList() : terminal + command;
    }
    return command;
}

// The first variable that holds a command decides: if VISUAL names a program that is not found,
// the result is empty and EDITOR is not tried. With VISUAL set to "vim -n" the command is the
// terminal, -e, vim's full path, -n and the file.
QStringList terminalEditorCommand(const QString &path, const QProcessEnvironment &environment)
{
    for (const QString &name : {QStringLiteral("VISUAL"), QStringLiteral("EDITOR")}) {
        QStringList editor = QProcess::splitCommand(environment.value(name));
        if (editor.isEmpty()) {
            continue;
        }
        editor[0] = findProgram(editor.at(0), environment);
        const QStringList terminal = terminalPrefix(environment);
        if (editor.at(0).isEmpty() || terminal.isEmpty()) {
            return {};
        }
        return terminal + editor + QStringList{path};
    }
    return {};
}

} // namespace

QList<QStringList> textEditorCommands(const QString &path, const QProcessEnvironment &environment)
{
    QList<QStringList> commands;
    for (const QStringList &command :
         {defaultApplicationCommand(path, environment), terminalEditorCommand(path, environment)}) {
        // Both ways can lead to the same command, for instance when the default application is the
        // user's terminal editor; trying it twice would gain nothing.
        if (!command.isEmpty() && !commands.contains(command)) {
            commands.append(command);
        }
    }
    const QString xdgOpen = findProgram(QStringLiteral("xdg-open"), environment);
    if (!xdgOpen.isEmpty()) {
        commands.append({xdgOpen, path});
    }
    return commands;
}

bool openInTextEditor(const QString &path)
{
    if (hook()) {
        hook()(path);
        return true;
    }
    // The command is copied because takeFirst changes it, leaving only the arguments. Success
    // means that the program started; one that fails later does not bring in the next command.
    for (QStringList command : textEditorCommands(path, QProcessEnvironment::systemEnvironment())) {
        const QString program = command.takeFirst();
        if (QProcess::startDetached(program, command)) {
            return true;
        }
    }
    return false;
}

// An empty function removes the hook, and programs are started again.
void setTextEditorHook(TextEditorHook h)
{
    hook() = std::move(h);
}
