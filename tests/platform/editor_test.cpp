// Which program opens a data file for hand-editing: the desktop's default application for text
// files, a terminal editor only inside a terminal emulator, then xdg-open; the programs are small
// scripts on a PATH of the test's own.
#include "platform/editor.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// Each test builds its own small desktop: scripts that stand for programs, a default application
// and an environment handed over explicitly, so the result does not depend on what is installed.
class TextEditorCommandsTest : public ::testing::Test
{
protected:
    // An executable script of that name on the test's PATH.
    QString program(const char *name, const QByteArray &body = "exit 0\n")
    {
        const QString path = m_folder.file(QStringLiteral("bin/") + QLatin1StringView(name));
        writeFile(path, "#!/bin/sh\n" + body);
        // Without the execute permission the script would not count as a program on the PATH.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // xdg-mime answering desktopId for text/plain, and that application's desktop entry.
    void defaultTextApplication(const char *desktopId, const QByteArray &entry)
    {
        // Prints the id only for exactly this query; with any other arguments the script prints
        // nothing and fails.
        program("xdg-mime", "[ \"$*\" = \"query default text/plain\" ] && echo " + QByteArray(desktopId) + "\n");
        writeFile(m_folder.file(QStringLiteral("share/applications/") + QLatin1StringView(desktopId)), entry);
    }
    QProcessEnvironment environment() const
    {
        // Starts empty, so the user's own EDITOR, VISUAL or TERMINAL cannot leak in. XDG_DATA_DIRS
        // names a folder that is not created, which keeps the system's desktop entries out.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), m_folder.file(QStringLiteral("bin")));
        env.insert(QStringLiteral("HOME"), m_folder.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.file(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_folder.file(QStringLiteral("none")));
        return env;
    }

    TempFolder m_folder;
    // The space in the name shows that the path stays one argument. The file itself is not
    // created.
    const QString m_file = QStringLiteral("/data/my models.json");

    void SetUp() override
    {
        QDir().mkpath(m_folder.file(QStringLiteral("bin")));
        QDir().mkpath(m_folder.file(QStringLiteral("share/applications")));
    }
};

TEST_F(TextEditorCommandsTest, DesktopDefaultComesFirstThenTheTerminalEditorThenXdgOpen)
{
    const QString editor = program("texteditor");
    const QString terminal = program("x-terminal-emulator");
    const QString vi = program("vi");
    const QString xdgOpen = program("xdg-open");
    // %F stands for the file. The Exec of the action group must be ignored, as it belongs to
    // another command.
    defaultTextApplication("texteditor.desktop",
                           "[Desktop Entry]\nName=Text\nExec=texteditor --new-window %F\nTerminal=false\n"
                           "[Desktop Action other]\nExec=other %f\n");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("EDITOR"), QStringLiteral("vi"));

    // Each inner list is one command: the full path of the program, then its arguments. vi is not
    // offered on its own but as an argument of the terminal.
    EXPECT_EQ(textEditorCommands(m_file, env), (QList<QStringList>{{editor, QStringLiteral("--new-window"), m_file},
                                                                   {terminal, QStringLiteral("-e"), vi, m_file},
                                                                   {xdgOpen, m_file}}));
}

TEST_F(TextEditorCommandsTest, ExecLinesAndTerminalEntriesFollowTheDesktopEntryRules)
{
    const QString terminal = program("my-terminal");
    const QString editor = program("edit");
    // Without a field code the file is appended; %u gives a file address with the space as %20,
    // and %i vanishes as the entry has no icon. In the title the file holds two backslashes before
    // each inner quote: the first unescaping leaves one, which then escapes the quote and yields A
    // "B". %f is also replaced inside an argument, and %% becomes a single %.
    const struct
    {
        const char *exec;
        bool terminal;
        QStringList expected;
    } cases[] = {
        {"edit", false, {editor, m_file}},
        {"\"edit\" --title \"A \\\\\"B\\\\\"\" %i %u",
         false,
         {editor, QStringLiteral("--title"), QStringLiteral("A \"B\""),
          QStringLiteral("file:///data/my%20models.json")}},
        {"edit --file=%f 100%%", false, {editor, QStringLiteral("--file=") + m_file, QStringLiteral("100%")}},
        {"edit %f", true, {terminal, QStringLiteral("-e"), editor, m_file}},
        {"missing-program %f", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exec);
        // Overwrites the entry of the case before, so each round sees only its own Exec line.
        defaultTextApplication("edit.desktop", QByteArray("[Desktop Entry]\nExec=") + c.exec +
                                                   (c.terminal ? "\nTerminal=true\n" : "\n"));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("TERMINAL"), QStringLiteral("my-terminal"));
        const QList<QStringList> commands = textEditorCommands(m_file, env);
        // An empty list has no first element to take, so it is compared as an empty command, which
        // is what the missing program expects.
        EXPECT_EQ(commands.isEmpty() ? QStringList() : commands.constFirst(), c.expected);
    }
}

TEST_F(TextEditorCommandsTest, TerminalEditorWithoutATerminalEmulatorOrAnythingElse_GivesNothing)
{
    // vi is found, but there is no terminal to show it in, and neither a default application nor
    // xdg-open exists.
    program("vi");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VISUAL"), QStringLiteral("vi"));
    EXPECT_TRUE(textEditorCommands(m_file, env).isEmpty());

    const QString terminal = program("x-terminal-emulator");
    const QString nano = program("nano");
    // A VISUAL of blanks counts as not set, so EDITOR is used. Its value is split into program and
    // argument, and the file comes after -w.
    env.insert(QStringLiteral("VISUAL"), QStringLiteral("  "));
    env.insert(QStringLiteral("EDITOR"), QStringLiteral("nano -w"));
    EXPECT_EQ(textEditorCommands(m_file, env),
              (QList<QStringList>{{terminal, QStringLiteral("-e"), nano, QStringLiteral("-w"), m_file}}));
}

TEST(OpenInTextEditor, WithHook_HandsThePathOverInsteadOfStartingAProgram)
{
    QStringList opened;
    setTextEditorHook([&](const QString &path) { opened.append(path); });

    EXPECT_TRUE(openInTextEditor(QStringLiteral("/data/tasks.json")));
    // The hook refers to the local list, so it must be cleared before the list goes out of scope.
    setTextEditorHook({});

    EXPECT_EQ(opened, QStringList{QStringLiteral("/data/tasks.json")});
}

} // namespace
