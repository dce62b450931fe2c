// The program's folders are layers: each includes only its own files and the folders below it, so
// that the command line never pulls in the window and a change low down never depends on one above.
// Every `#include "folder/..."` of the program's sources is checked against the table below; tests,
// benchmarks and the build's tools may include anything and are not read. libcurl is included in ai/ only,
// where the one HTTP client lives.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace {

// From the bottom up.
//   base      the error type, atomic file writes and the translation of texts (Qt Core)
//   platform  the operating system: files, locks, processes, the keyring
//   config    the data files and settings
//   ai        the services' protocols and the HTTP client
//   jobs      one run, from its prompt's source to its output file
//   queue     the run queue, its runner and the scheduler
//   ui        the tabs and their widgets
//   i18n      the language files and the choice of one of them (Qt Core)
//   windows   the about, feedback, update and language windows
//   cli       the commands without a window
//   app       the window, the window module and the program's entry point
const QStringList Layers = {QStringLiteral("base"),  QStringLiteral("platform"), QStringLiteral("config"),
                            QStringLiteral("ai"),    QStringLiteral("jobs"),     QStringLiteral("queue"),
                            QStringLiteral("ui"),    QStringLiteral("i18n"),     QStringLiteral("windows"),
                            QStringLiteral("cli"),   QStringLiteral("app")};

// Folders inside a layer that are build tools rather than part of the program.
const QStringList ToolFolders = {QStringLiteral("tools")};

bool allowed(const QString &from, const QString &to)
{
    return from == to || Layers.indexOf(to) < Layers.indexOf(from);
}

// Calls visit(layer, relative path, line number, trimmed line) for every line of the program's sources;
// a file that cannot be read is reported in found.
template <typename Visit> void forEachLine(const QString &root, QStringList &found, Visit visit)
{
    for (const QString &layer : Layers) {
        QDirIterator files(root + QLatin1Char('/') + layer, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = QDir(root).relativeFilePath(path);
            if (ToolFolders.contains(relative.section(QLatin1Char('/'), 1, 1)) && relative.count(QLatin1Char('/')) > 1) {
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found.append(relative + QStringLiteral(": cannot be read"));
                continue;
            }
            int number = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine()).trimmed();
                ++number;
                visit(layer, relative, number, line);
            }
        }
    }
}

// "file:line: from/ includes to/ (the line)" for every include that points up.
QStringList upwardIncludes(const QString &root)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s+"([a-z0-9_]+)/)"));
    QStringList found;
    forEachLine(root, found, [&](const QString &layer, const QString &relative, int number, const QString &line) {
        const QRegularExpressionMatch match = include.match(line);
        if (match.hasMatch() && Layers.contains(match.captured(1)) && !allowed(layer, match.captured(1))) {
            found.append(QStringLiteral("%1:%2: %3/ includes %4/ (%5)")
                             .arg(relative)
                             .arg(number)
                             .arg(layer, match.captured(1), line));
        }
    });
    return found;
}

// "file:line: (the line)" for every use of libcurl outside ai/: every HTTP request of the program goes
// through the one client there, with its time-outs, size limit and proxy rule.
QStringList curlOutsideTheClient(const QString &root)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s+(<curl/|"ai/curlapi\.h"))"));
    QStringList found;
    forEachLine(root, found, [&](const QString &layer, const QString &relative, int number, const QString &line) {
        if (layer != QLatin1StringView("ai") && include.match(line).hasMatch()) {
            found.append(QStringLiteral("%1:%2: (%3)").arg(relative).arg(number).arg(line));
        }
    });
    return found;
}

TEST(Layers, EveryIncludeOfTheProgramPointsDown)
{
    const QStringList found = upwardIncludes(QStringLiteral(PW_SOURCE_DIR));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(Layers, OnlyTheHttpClientsLayerUsesLibcurl)
{
    const QStringList found = curlOutsideTheClient(QStringLiteral(PW_SOURCE_DIR));
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(Layers, AnUpwardIncludeIsFoundAndNamed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto write = [&](const QString &name, const QByteArray &text) {
        QDir().mkpath(QFileInfo(root.filePath(name)).path());
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("jobs/run.cpp"), "#include \"jobs/run.h\"\n#include \"ai/client.h\"\n#include <QString>\n");
    write(QStringLiteral("platform/lock.cpp"), "#include \"platform/lock.h\"\n  #  include \"config/error.h\"\n");
    write(QStringLiteral("ui/tab.cpp"), "#include \"i18n/language.h\"\n"); // a layer whose name has a digit
    write(QStringLiteral("cli/run.cpp"), "#include \"app/windowmodule.h\"\n");
    write(QStringLiteral("i18n/tools/shots.cpp"), "#include \"app/appform.h\"\n"); // a tool: not read

    EXPECT_EQ(upwardIncludes(root.path()),
              (QStringList{QStringLiteral("platform/lock.cpp:2: platform/ includes config/ (#  include "
                                          "\"config/error.h\")"),
                           QStringLiteral("ui/tab.cpp:1: ui/ includes i18n/ (#include \"i18n/language.h\")"),
                           QStringLiteral("cli/run.cpp:1: cli/ includes app/ (#include \"app/windowmodule.h\")")}));
}

TEST(Layers, AUseOfLibcurlOutsideTheClientIsFoundAndNamed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto write = [&](const QString &name, const QByteArray &text) {
        QDir().mkpath(QFileInfo(root.filePath(name)).path());
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(QStringLiteral("ai/httpclient.cpp"), "#include \"ai/curlapi.h\"\n#include <curl/curl.h>\n");
    write(QStringLiteral("jobs/fetch.cpp"), "#include \"ai/httpclient.h\"\n#include \"ai/curlapi.h\"\n");
    write(QStringLiteral("windows/post.cpp"), "#include <QString>\n # include <curl/curl.h>\n");

    EXPECT_EQ(curlOutsideTheClient(root.path()),
              (QStringList{QStringLiteral("jobs/fetch.cpp:2: (#include \"ai/curlapi.h\")"),
                           QStringLiteral("windows/post.cpp:2: (# include <curl/curl.h>)")}));
}

} // namespace
