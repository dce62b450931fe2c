// The restart script: its lines, a program path that the shell must take literally, and its start.
#include "base/error.h"
#include "platform/restartscript.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>

namespace {

using testsupport::TempFolder;

TEST(RestartScript, Script_WaitsAndStartsTheQuotedProgram)
{
    TempFolder data;
    // The blanks, the single quote, the dollar name and the backquotes each mean something to a
    // shell, so a path written without quoting would be split or expanded.
    const QString program = data.path() + QStringLiteral("/my apps/it's $HOME `x`");
    const RestartCommand command = writeRestartScript(data.dataFolder(), program, 4711);
    const QString path = data.dataFolder() + QStringLiteral("start.sh");
    EXPECT_EQ(command.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(command.arguments, QStringList{path});
    // Single quotes keep everything literal except a single quote, which has to be written by
    // closing the string, adding an escaped quote and opening it again: it's becomes 'it'\''s'.
    const QString expectedProgramLine =
        QStringLiteral("'") + data.path() + QStringLiteral("/my apps/it'\\''s $HOME `x`'");
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(path)),
              QStringLiteral("#!/bin/sh\n"
                             "# Made automatically by Promptwright to start itself again.\n"
                             "# It is safe to delete this file.\n"
                             "i=0\n"
                             "while kill -0 4711 2>/dev/null && [ \"$i\" -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n"
                             "exec ") +
                  expectedProgramLine + QLatin1Char('\n'));

    // The shell reads the last line back as the one path, blanks, quote and all.
    QProcess shell;
    // printf repeats %s for each argument with nothing between them, so a path split at its blanks
    // would come out joined and differ from the program.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + expectedProgramLine});
    ASSERT_TRUE(shell.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), program);
}

TEST(RestartScript, NewCopyStartsOnlyOnceTheOldOneHasEnded)
{
    TempFolder data;
    QProcess old; // stands for the copy that asked for the restart
    old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("1.5")});
    ASSERT_TRUE(old.waitForStarted());
    // The "program" notes whether the old copy was still there when it started.
    const QString program = data.file(QStringLiteral("program.sh"));
    // The redirection covers the whole if, so exactly one word lands in started.txt whichever
    // branch runs.
    testsupport::writeFile(program, QStringLiteral("#!/bin/sh\nif kill -0 %1 2>/dev/null; then echo beside; "
                                                   "else echo after; fi > '%2'\n")
                                        .arg(old.processId())
                                        .arg(data.file(QStringLiteral("started.txt")))
                                        .toUtf8());
    // The script ends in exec of this path, which fails unless the file is executable.
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const RestartCommand command = writeRestartScript(data.dataFolder(), program, old.processId());

    QProcess restart;
    restart.start(command.program, command.arguments);
    ASSERT_TRUE(restart.waitForStarted());
    // An ended child still answers kill -0 until its parent has collected it. Waiting for the old
    // process first settles that, so the script's loop can end well before its 300 rounds of 0.1
    // seconds.
    ASSERT_TRUE(old.waitForFinished(10000));
    ASSERT_TRUE(restart.waitForFinished(10000));
    EXPECT_EQ(testsupport::readFile(data.file(QStringLiteral("started.txt"))), "after\n");
}

TEST(RestartScript, UnwritableFolder_Raises)
{
    // The folder missing/ is never made, so there is nowhere to put start.sh.
    TempFolder data;
    EXPECT_THROW(writeRestartScript(data.file(QStringLiteral("missing/")), QStringLiteral("/bin/true")), AppError);
}

} // namespace
