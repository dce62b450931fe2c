// The autostart entry: switched on and off in a temporary configuration folder, and its Exec line
// quoted so that any program path survives.
#include "base/error.h"
#include "platform/autostart.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QFile>

namespace {

using testsupport::readFile;
using testsupport::TempFolder;

const QString Title = QStringLiteral("BRALMEN - Promptwright");

TEST(Autostart, Entry_IsWrittenReadBackAndRemoved)
{
    TempFolder config;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // The variable is needed only while the constructor runs. It is restored right after, and the
    // checks below still expect the entry in the temporary folder, so the folder must be settled
    // at construction.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Autostart autostart(Title);
    if (had) {
        qputenv("XDG_CONFIG_HOME", old);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }

    EXPECT_EQ(autostart.entryPath(), config.path() + QStringLiteral("/autostart/BRALMEN - Promptwright.desktop"));
    // A missing file reads as an empty value, not as an error.
    EXPECT_EQ(autostart.value(), QString());
    autostart.remove(); // nothing there yet: no error

    const QString value = Autostart::valueFor(QStringLiteral("/opt/my apps/promptwright"));
    EXPECT_EQ(value, QStringLiteral("\"/opt/my apps/promptwright\" /auto"));
    autostart.write(value);
    EXPECT_EQ(readFile(autostart.entryPath()), QByteArray("[Desktop Entry]\n"
                                                          "Type=Application\n"
                                                          "Name=BRALMEN - Promptwright\n"
                                                          "Exec=\"/opt/my apps/promptwright\" /auto\n"
                                                          "X-GNOME-Autostart-enabled=true\n"));
    // A second object, given the folder directly, finds the same entry: both constructors lead to
    // the same path.
    EXPECT_EQ(Autostart(Title, config.path()).value(), value);

    autostart.remove();
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_EQ(autostart.value(), QString());
}

// Two layers of escaping are checked. A $ in the path becomes \$ in the value, and that backslash
// is doubled again in the file. A backslash therefore becomes two and then four. A percent sign is
// doubled once only, since % starts a field code, and a tab stays as it is in the value but is
// written as \t.
TEST(Autostart, HardProgramPaths_AreQuotedForTheExecLine)
{
    const struct
    {
        QString path;
        QString value;      // the Exec value after the string escapes are undone
        QByteArray written; // the Exec line in the file
    } cases[] = {
        {QStringLiteral("/a/b"), QStringLiteral("\"/a/b\" /auto"), "Exec=\"/a/b\" /auto"},
        {QStringLiteral("/x \"y\"/$HOME`z`"), QStringLiteral("\"/x \\\"y\\\"/\\$HOME\\`z\\`\" /auto"),
         "Exec=\"/x \\\\\"y\\\\\"/\\\\$HOME\\\\`z\\\\`\" /auto"},
        {QStringLiteral("/back\\slash/100%"), QStringLiteral("\"/back\\\\slash/100%%\" /auto"),
         "Exec=\"/back\\\\\\\\slash/100%%\" /auto"},
        {QString::fromUtf8("/Программы/tab\there"), QString::fromUtf8("\"/Программы/tab\there\" /auto"),
         QString::fromUtf8("Exec=\"/Программы/tab\\there\" /auto").toUtf8()},
    };
    for (const auto &c : cases) {
        TempFolder config;
        Autostart autostart(Title, config.path());
        EXPECT_EQ(Autostart::valueFor(c.path), c.value) << c.path.toStdString();
        autostart.write(Autostart::valueFor(c.path));
        // The line breaks on both sides make this a match of the whole line, not of a part of it.
        EXPECT_TRUE(readFile(autostart.entryPath()).contains("\n" + c.written + "\n")) << c.path.toStdString();
        // Reading undoes only the file's own escapes, so the value comes back still quoted, equal
        // to what was passed to write.
        EXPECT_EQ(autostart.value(), c.value) << c.path.toStdString();
    }
}

TEST(Autostart, EntryWithoutExec_ReadsAsOff)
{
    TempFolder config;
    Autostart autostart(Title, config.path());
    autostart.write(QStringLiteral("x"));
    // Replaces the written entry with one whose Exec is empty. The Exec of the later group must
    // not be taken in its place.
    testsupport::writeFile(autostart.entryPath(),
                           "[Desktop Entry]\nType=Application\nExec=\n[Other]\nExec=/bin/false\n");
    EXPECT_EQ(autostart.value(), QString());
}

TEST(Autostart, UnwritableFolder_Throws)
{
    TempFolder config;
    // A plain file in the place of the folder blocks its creation even for a user whom permissions
    // would not stop.
    testsupport::writeFile(config.file(QStringLiteral("autostart")), "a file where the folder should be");
    EXPECT_THROW(Autostart(Title, config.path()).write(QStringLiteral("x")), AppError);
}

} // namespace
