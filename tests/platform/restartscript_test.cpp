// The restart script: its lines, a program path that the shell must take literally, and its start.
#include "base/error.h"
#include "platform/restartscript.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QProcess>

namespace {

using testsupport::TempFolder;

TEST(RestartScript, Script_WaitsAndStartsTheQuotedProgram)
{
    TempFolder data;
    const QString program = data.path() + QStringLiteral("/my apps/it's $HOME `x`");
    const RestartCommand command = writeRestartScript(data.dataFolder(), program);
    const QString path = data.dataFolder() + QStringLiteral("start.sh");
    EXPECT_EQ(command.program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(command.arguments, QStringList{path});
    const QString expectedProgramLine =
        QStringLiteral("'") + data.path() + QStringLiteral("/my apps/it'\\''s $HOME `x`'");
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(path)),
              QStringLiteral("#!/bin/sh\n"
                             "# Made automatically by Promptwright to start itself again.\n"
                             "# It is safe to delete this file.\n"
                             "sleep 1\n"
                             "exec ") +
                  expectedProgramLine + QLatin1Char('\n'));

    // The shell reads the last line back as the one path, blanks, quote and all.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + expectedProgramLine});
    ASSERT_TRUE(shell.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), program);
}

TEST(RestartScript, UnwritableFolder_Raises)
{
    TempFolder data;
    EXPECT_THROW(writeRestartScript(data.file(QStringLiteral("missing/")), QStringLiteral("/bin/true")), AppError);
}

} // namespace
