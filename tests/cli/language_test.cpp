// The command line in the user's language (LC_ALL, LC_MESSAGES, LANG), and the check of a language
// file for translators.
#include "tests/cli/clifixture.h"

namespace {

// The tests run the program under a chosen locale and compare its texts, then give
// --check-language a shipped language file and a damaged copy of it. language() changes the
// environment of the fixture, so it has to come before the runs it is meant for and stays in force
// until the next call. shipped() names a file in the build folder, which is only read; the damaged
// copy is written to the test's own data folder.
class CliLanguageTest : public CliTest
{
protected:
    void language(const char *locale)
    {
        // LC_ALL outranks LC_MESSAGES, which outranks LANG, so this value beats LANG but counts
        // only while LC_ALL is unset or empty. Inserting again replaces the earlier value, which
        // lets one test go through several locales.
        m_environment.insert(QStringLiteral("LC_MESSAGES"), QString::fromUtf8(locale));
    }

    static QString shipped(const char *name)
    {
        // PW_BUILD_DIR has to be a string literal, since it is joined to the path at compile time.
        return QStringLiteral(PW_BUILD_DIR "/Languages/") + QString::fromUtf8(name);
    }
};

TEST_F(CliLanguageTest, HelpAndMessagesFollowTheLocale)
{
    const struct
    {
        const char *locale;
        const char *helpLine;
        const char *unknownOption;
    } cases[] = {
        {"de_DE.UTF-8", "Ohne Befehl öffnet sich das Fenster.", "unbekannte Option --colour (siehe --help)"},
        {"fr_FR.UTF-8", "Sans commande, la fenêtre s'ouvre.", "option inconnue --colour (voir --help)"},
        {"es_ES.UTF-8", "Sin una orden se abre la ventana.", "opción desconocida --colour (véase --help)"},
        {"tr_TR.UTF-8", "Komut verilmezse pencere açılır.", "bilinmeyen seçenek --colour (bkz. --help)"},
        {"C", "Without a command the window opens.", "unknown option --colour (see --help)"},
    };
    // Each locale is checked on both streams: the help on standard output with exit code 0, and a
    // usage error on standard error with 2.
    for (const auto &c : cases) {
        language(c.locale);
        const CommandResult help = promptwright({QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0) << c.locale;
        EXPECT_TRUE(QString::fromUtf8(help.out).contains(QString::fromUtf8(c.helpLine))) << c.locale << help.out.data();
        const CommandResult wrong = promptwright({QStringLiteral("tasks"), QStringLiteral("--colour")});
        EXPECT_EQ(wrong.exitCode, 2) << c.locale;
        // The whole of standard error is compared, so the prefix with the command name must stay
        // untranslated and no second line may follow.
        EXPECT_EQ(QString::fromUtf8(wrong.err),
                  QStringLiteral("promptwright tasks: ") + QString::fromUtf8(c.unknownOption) + QLatin1Char('\n'))
            << c.locale;
    }
}

TEST_F(CliLanguageTest, MachineOutputAndRaisedMessagesStayUsableInGerman)
{
    language("de_DE.UTF-8");
    writeModel(QStringLiteral("Lokal"), QStringLiteral("http://127.0.0.1:9"));
    // The listing is for other programs: never translated.
    const CommandResult models = promptwright({QStringLiteral("models"), QStringLiteral("--data"), data()});
    EXPECT_EQ(models.exitCode, 0);
    // The column heads stay English although the locale is German.
    EXPECT_TRUE(models.out.startsWith("NAME\tMODEL\tADDRESS\t")) << models.out.data();
    EXPECT_TRUE(models.out.contains("\nLokal\ttiny\thttp://127.0.0.1:9\t")) << models.out.data();
    // A message made from a text with a value is translated with its value.
    const CommandResult missing =
        promptwright({QStringLiteral("tasks"), QStringLiteral("--data"), data() + QStringLiteral("/nowhere")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(QString::fromUtf8(missing.err), QStringLiteral("promptwright tasks: der Datenordner „") + data() +
                                                  QStringLiteral("/nowhere“ existiert nicht\n"));
}

TEST_F(CliLanguageTest, CheckLanguage_ListsEveryProblemAndFailsOnlyWhenThereIsOne)
{
    // A shipped file, then the same file with one key gone, one placeholder broken and a line twice.
    const CommandResult complete = promptwright({QStringLiteral("--check-language"), shipped("German.lang.txt")});
    EXPECT_EQ(complete.exitCode, 0) << complete.out.data();
    EXPECT_TRUE(complete.out.contains("German.lang.txt")) << complete.out.data();

    // The file is split at CR LF and joined with it again below, so the line ends of the copy are
    // not a difference of their own.
    QStringList lines =
        QString::fromUtf8(testsupport::readFile(shipped("German.lang.txt"))).split(QStringLiteral("\r\n"));
    // Taking out {Queue} leads to the "missing" line of the report.
    lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("{Queue}")); });
    for (QString &line : lines) {
        if (line.startsWith(QStringLiteral("{Delete model \"%1\"?}"))) {
            // The key keeps its %1 but the translation has none, which is reported as differing
            // placeholders.
            line = QStringLiteral("{Delete model \"%1\"?}Modell löschen?");
        }
    }
    // {Run} is already in the shipped file, so this second one is the duplicate; the key appended
    // after it is unknown to the program and counts as extra.
    lines.append(QStringLiteral("{Run}Los"));
    lines.append(QStringLiteral("{No such text}Gibt es nicht"));
    const QString broken = file(QStringLiteral("Broken.lang.txt"));
    testsupport::writeFile(broken, lines.join(QStringLiteral("\r\n")).toUtf8());

    const CommandResult result = promptwright({QStringLiteral("--check-language"), broken});
    EXPECT_EQ(result.exitCode, 1);
    const QString report = QString::fromUtf8(result.out);
    EXPECT_TRUE(report.contains(QStringLiteral("missing:\t{Queue}\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("placeholders differ:\t{Delete model \"%1\"?}\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("duplicate:\t{Run}\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("extra:\t{No such text}\n"))) << report.toStdString();
    // Four changes give exactly four lines, so the report has no summary line and the untouched
    // entries cause none.
    EXPECT_EQ(report.count(QLatin1Char('\n')), 4) << report.toStdString();

    const CommandResult absent = promptwright({QStringLiteral("--check-language"), file(QStringLiteral("none.txt"))});
    // A file that can't be read gives 2 and a message on standard error, which keeps it apart from
    // 1 for a file with problems.
    EXPECT_EQ(absent.exitCode, 2);
    EXPECT_TRUE(absent.out.isEmpty());
    EXPECT_FALSE(absent.err.isEmpty());
}

} // namespace
