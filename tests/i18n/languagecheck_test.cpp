// The shipped language files against the program's texts, the check behind --check-language, and
// the translation of composed messages where they are shown.
#include "i18n/language.h"
#include "i18n/languagecheck.h"
#include "i18n/programtexts.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <QDir>

namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// Names without the ending; shippedLines adds ".lang.txt" and reads the file from the source tree.
const char *const ShippedLanguages[] = {"German", "French", "Spanish", "Turkish"};

QStringList shippedLines(const char *language)
{
    return ReadLanguageLines(QStringLiteral(PW_SOURCE_DIR "/i18n/Languages/") + QLatin1StringView(language) +
                             QStringLiteral(".lang.txt"));
}

// Puts a list of keys on one line for a failure message; it plays no part in the checks.
QString joined(const QStringList &keys)
{
    return keys.join(QStringLiteral(" | "));
}

// Compares the files with the collected program texts in both directions: a new text must be added
// to every file, and a text removed from the program must leave them again, or it is reported as
// extra.
TEST(ShippedLanguageFiles, TranslateEveryTextOfTheProgramAndKeepEveryPlaceholder)
{
    // Texts collected from the sources at build time; a few that every build has.
    for (const char *text : {"Run", "Queue", "Waiting", "Delete model \"%1\"?", "Cannot open file \"%1\". %2",
                             "  -h, --help     this text"}) {
        // The collected list is checked first, because with an empty list nothing could be
        // reported as missing.
        EXPECT_TRUE(ProgramTexts().contains(QString::fromUtf8(text))) << text;
    }
    for (const char *language : ShippedLanguages) {
        const LanguageFileProblems problems = CheckLanguageLines(shippedLines(language), ProgramTexts());
        // Paste these lines into the file and translate them.
        EXPECT_TRUE(problems.missing.isEmpty()) << language << "\n" << qPrintable(FormatLanguageProblems(problems));
        EXPECT_TRUE(problems.placeholders.isEmpty()) << language << ": " << qPrintable(joined(problems.placeholders));
        EXPECT_TRUE(problems.duplicates.isEmpty()) << language << ": " << qPrintable(joined(problems.duplicates));
        EXPECT_TRUE(problems.extra.isEmpty()) << language << ": " << qPrintable(joined(problems.extra));
        EXPECT_TRUE(problems.malformed.isEmpty()) << language << ": " << qPrintable(joined(problems.malformed));
    }
}

// Pins exact wording, which the structural check cannot judge. Changing one of these translations
// means changing its row here too. A missing key also fails, since FindTranslation would return
// the English key and no row expects that.
TEST(ShippedLanguageFiles, KeepTheirTermsAndCapitalisation)
{
    const struct
    {
        const char *language;
        const char *key;
        const char *translation;
    } cases[] = {
        // One word for one thing across the window: a task, the queue, the output file.
        {"German", "Scheduled Tasks", "Geplante Aufgaben"},
        {"German", "Run Task", "Aufgabe ausführen"},
        {"German", "Output File:", "Ausgabedatei:"},
        {"German", "Output File", "Ausgabedatei"},
        {"French", "Output File", "Fichier de sortie"},
        {"French", "Delete model \"%1\"?", "Supprimer le modèle « %1 » ?"},
        {"Spanish", "Queue", "Cola"},
        {"Spanish", "Run Task", "Ejecutar tarea"},
        // Turkish capitals: the dotted İ of "istem" (prompt).
        {"Turkish", "Prompt", "İstem"},
        {"Turkish", "Read Prompt from File...", "İstemi Dosyadan Oku..."},
        {"Turkish", "Input Image/Audio", "Giriş Görseli/Sesi"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FindTranslation(QString::fromUtf8(c.key), shippedLines(c.language)), QString::fromUtf8(c.translation))
            << c.language << " " << c.key;
    }
}

// One small file triggers every kind of problem. "Run" occurs twice and is named once as a
// duplicate; "%3" in place of "%2" breaks the placeholders; "Gone" is no program text. "Queue"
// lacks its closing brace, so its line is malformed and its text counts as missing as well. The
// comment and the INFO line are not reported.
TEST(LanguageCheck, FindsMissingExtraDuplicateBrokenAndUnclosedLines)
{
    const QStringList texts{QStringLiteral("Run"), QStringLiteral("Cannot read %1: %2"), QStringLiteral("Queue"),
                            QStringLiteral("Empty")};
    const QStringList lines{
        QStringLiteral("A comment"),
        QStringLiteral("{INFO:Translated By}Anna"),
        QStringLiteral("{Run}Ausführen"),
        QStringLiteral("{Run}Starten"),
        QStringLiteral("{Cannot read %1: %2}%1 kann nicht gelesen werden: %3"),
        QStringLiteral("{Gone}Weg"),
        QStringLiteral("{Empty}"),
        QStringLiteral("{Queue Warteschlange"),
    };
    const LanguageFileProblems problems = CheckLanguageLines(lines, texts);
    // A key with an empty translation counts as missing. The result follows the order of the
    // program texts, not that of the file.
    EXPECT_EQ(problems.missing, (QStringList{QStringLiteral("Queue"), QStringLiteral("Empty")}));
    EXPECT_EQ(problems.extra, QStringList{QStringLiteral("Gone")});
    EXPECT_EQ(problems.duplicates, QStringList{QStringLiteral("Run")});
    EXPECT_EQ(problems.placeholders, QStringList{QStringLiteral("Cannot read %1: %2")});
    EXPECT_EQ(problems.malformed, QStringList{QStringLiteral("{Queue Warteschlange")});
    EXPECT_TRUE(problems.any());
    // The counterpart: one text with one translation gives no problem of any kind.
    EXPECT_FALSE(CheckLanguageLines({QStringLiteral("{Run}Ausführen")}, {QStringLiteral("Run")}).any());
}

// Activates a small German file for each test and clears the process-wide language again
// afterwards. Two of its keys, "Cannot read %1: %2" and the longer one for the input file, fit the
// same messages, which puts the order of matching to the test.
class MessageTranslationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(m_program.path()).mkdir(QStringLiteral("Languages"));
        writeFile(m_program.path() + QStringLiteral("/Languages/German.lang.txt"),
                  "{Model not found!}Modell nicht gefunden!\r\n"
                  "{Cannot read %1: %2}%1 kann nicht gelesen werden: %2\r\n"
                  "{Cannot read the input file \"%1\": %2}Die Eingabedatei \xE2\x80\x9E%1\xE2\x80\x9C ist unlesbar: "
                  "%2\r\n"
                  "{Finished (%1)}Fertig (%1)\r\n"
                  "{the prompt is empty}der Prompt ist leer\r\n"
                  "{Swap %1 and %2}%2 und %1 getauscht\r\n");
        // No language table is written, so the file becomes active only because it is named as the
        // preference; the user id has no row to match.
        LoadLanguageFor(QStringLiteral("German.lang.txt"), m_program.path(), 1033);
    }
    void TearDown() override { LoadLanguageFor({}, m_empty.path(), 1033); }

    TempFolder m_program;
    TempFolder m_empty;
};

TEST_F(MessageTranslationTest, ComposedLinesAreRecognisedByTheirFixedParts)
{
    // For "Swap %2 and b" the values are "%2" and "b". Filling "%2 und %1 getauscht" one
    // placeholder after the other would replace the "%2" that came from the message too and give
    // "b und b getauscht"; all values must go in at once.
    const struct
    {
        const char *message;
        const char *shown;
    } cases[] = {
        {"Model not found!\r\rGPT", "Modell nicht gefunden!\r\rGPT"},
        {"Cannot read /tmp/a.txt: Permission denied", "/tmp/a.txt kann nicht gelesen werden: Permission denied"},
        // The values are translated in turn, the most specific key first.
        {"Cannot read the input file \"x\": the prompt is empty",
         "Die Eingabedatei \xE2\x80\x9Ex\xE2\x80\x9C ist unlesbar: der Prompt ist leer"},
        {"Swap %2 and b", "b und %2 getauscht"},
        {"Finished (12:00:01)\nnot a key", "Fertig (12:00:01)\nnot a key"},
        {"Something else", "Something else"},
    };
    for (const auto &c : cases) {
        // The input file message also fits "Cannot read %1: %2", with 'the input file "x"' as its
        // first value. The expected text shows that the longer key wins and that the value "the
        // prompt is empty" is then translated itself. Values and lines without a key, such as
        // "Permission denied", stay as they are.
        EXPECT_EQ(TranslateMessage(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown)) << c.message;
    }
    // Each line is looked up separately; the empty line and the final line break are kept.
    EXPECT_EQ(TrLines("Model not found!\n\nthe prompt is empty\n"),
              QStringLiteral("Modell nicht gefunden!\n\nder Prompt ist leer\n"));
}

TEST_F(MessageTranslationTest, WithoutALanguageMessagesStayAsTheyAre)
{
    // SetUp has already loaded German, so this also shows that a load without any language file
    // discards the earlier texts.
    LoadLanguageFor({}, m_empty.path(), 1031);
    EXPECT_EQ(TranslateMessage(QStringLiteral("Model not found!")), QStringLiteral("Model not found!"));
    EXPECT_EQ(TrLines("Model not found!\n"), QStringLiteral("Model not found!\n"));
}

} // namespace
