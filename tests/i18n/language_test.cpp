// Choosing the interface language from the language files and the language table, and looking up
// interface texts in the chosen file.
#include "base/error.h"
#include "i18n/language.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QDir>

namespace {

using testsupport::TempFolder;
using testsupport::writeFile;

// The values correspond to the first column of LanguageCodes.csv: a row "1031,German.lang.txt"
// applies to a user whose id is 1031.
constexpr quint16 German = 1031;
constexpr quint16 French = 1036;

// LoadLanguageFor sets state for the whole process, which Translate, CurrentLanguage and
// LanguageFilePath then report without being given a folder. A test therefore writes its files
// first and calls load() afterwards, and calls load() again after changing a file. Each test gets
// its own pair of temporary folders.
class LanguageTest : public ::testing::Test
{
protected:
    // Loading from a folder without language files leaves no language active, so German texts from
    // one test cannot reach the next one in the same process. The folder still exists here because
    // members are destroyed after TearDown.
    void TearDown() override { LoadLanguageFor({}, m_empty.path(), German); }

    // A Languages folder in the program folder with the given files.
    void languageFiles(const QList<std::pair<const char *, QByteArray>> &files)
    {
        // The result is ignored, so an existing folder does no harm. The files go directly into
        // this folder, which is why it is made first.
        QDir(m_program.path()).mkdir(QStringLiteral("Languages"));
        for (const auto &[name, content] : files) {
            writeFile(m_program.path() + QStringLiteral("/Languages/") + QString::fromUtf8(name), content);
        }
    }
    // The order of the arguments is turned round so that the preferred file can be left out. An
    // empty preference leaves the choice to the language table.
    void load(quint16 user, const QString &preferred = {}) { LoadLanguageFor(preferred, m_program.path(), user); }

    TempFolder m_program;
    // Nothing is written here; TearDown needs a program folder without languages.
    TempFolder m_empty;
};

// The lines end in CRLF, LF and a bare CR on purpose, and the keys include a repeated "OK", an
// "ok" differing only in case, blanks around a translation and an empty translation. The literal
// is split after the byte order mark because the "C" of "Comment" is a hexadecimal digit and would
// otherwise be read as part of \xBF.
const QByteArray GermanFile = "\xEF\xBB\xBF"
                              "Comment line\r\n"
                              "{OK}Gut\r\n"
                              "{OK}Second\n"
                              "{ok}klein\r"
                              "{Send}  Senden \r\n"
                              "{Empty}\r\n"
                              "{INFO:Translated By}Anna, Ben\r\n";

TEST_F(LanguageTest, NoLanguagesFolder_NothingIsActiveAndTextsStayEnglish)
{
    load(German);
    // The folder's path is reported even though the folder does not exist; callers cannot take a
    // non-empty path as proof of its presence.
    EXPECT_EQ(LanguagesFolder(), m_program.path() + QStringLiteral("/Languages"));
    EXPECT_TRUE(LanguageFiles().isEmpty());
    EXPECT_TRUE(LanguageFilePath().isEmpty());
    EXPECT_TRUE(CurrentLanguage().isEmpty());
    EXPECT_EQ(Translate(QStringLiteral("OK")), QStringLiteral("OK"));
}

TEST_F(LanguageTest, TableLines_ChooseTheFileOfTheUsersLanguage)
{
    // The rows run in order on the same process-wide state, so a row expecting nullptr also shows
    // that the German file loaded by an earlier row is dropped. In the first row the blanks around
    // the comma are ignored: "1031 , German.lang.txt" still gives id 1031 and German.lang.txt.
    const struct
    {
        const char *table;
        quint16 user;
        const char *expectedLanguage; // nullptr: no language active
    } cases[] = {
        {"1031 , German.lang.txt\r\n", German, "German"},
        {"\xEF\xBB\xBF"
         "1031,german.lang.txt\r\n",
         German, "German"},
        {"1036,French.lang.txt\r\n1031,German.lang.txt\r\n", German, "German"},
        {"1031,Missing.lang.txt\r\n1031,German.lang.txt\r\n", German, nullptr}, // the first line for the id decides
        {"1031 German.lang.txt\r\n", German, nullptr},                          // no comma: skipped
        {"1031,German.lang.txt\r\n", French, nullptr},
        {"1031,GERMAN.LANG.TXT", German, "German"},
    };
    // Only the German file exists. With "1031,Missing.lang.txt" ahead of "1031,German.lang.txt"
    // the search stops at the missing file, whereas a leading 1036 row is passed over because its
    // id differs.
    languageFiles({{"German.lang.txt", GermanFile}});
    for (const auto &c : cases) {
        writeFile(m_program.path() + QStringLiteral("/Languages/LanguageCodes.csv"), c.table);
        load(c.user);
        if (c.expectedLanguage == nullptr) {
            EXPECT_TRUE(LanguageFilePath().isEmpty()) << c.table;
            EXPECT_EQ(Translate(QStringLiteral("OK")), QStringLiteral("OK")) << c.table;
        } else {
            EXPECT_EQ(CurrentLanguage(), QLatin1StringView(c.expectedLanguage)) << c.table;
            // The path carries the name as it is on disk, also when the table spells it
            // "german.lang.txt" or "GERMAN.LANG.TXT".
            EXPECT_EQ(LanguageFilePath(), m_program.path() + QStringLiteral("/Languages/German.lang.txt")) << c.table;
        }
    }
}

TEST_F(LanguageTest, Lookup_FirstLineCountsKeysAreExactAndBlanksBelongToTheTranslation)
{
    languageFiles({{"German.lang.txt", GermanFile}, {"LanguageCodes.csv", "1031,German.lang.txt"}});
    load(German);

    // The later "{OK}Second" has no effect, since the first line with a key wins.
    EXPECT_EQ(Translate(QStringLiteral("OK")), QStringLiteral("Gut"));
    EXPECT_EQ(Translate(QStringLiteral("ok")), QStringLiteral("klein")); // a bare CR ends a line too
    // Two leading blanks and one trailing blank survive; only the line break is cut off, so
    // translators' spacing reaches the window unchanged.
    EXPECT_EQ(Translate(QStringLiteral("Send")), QStringLiteral("  Senden "));
    // Translate falls back to the key when the translation is empty, so an unfinished line shows
    // English and not a blank label.
    EXPECT_EQ(Translate(QStringLiteral("Empty")), QStringLiteral("Empty"));
    EXPECT_EQ(Translate(QStringLiteral("Missing")), QStringLiteral("Missing"));

    const QStringList lines = ReadLanguageLines(LanguageFilePath());
    // FindTranslation, unlike Translate, keeps the two cases apart: a key present without text
    // gives an empty string, an absent key gives the key itself. Code that must detect unfinished
    // lines relies on this difference.
    EXPECT_EQ(FindTranslation(QStringLiteral("Empty"), lines), QString());
    EXPECT_EQ(FindTranslation(QStringLiteral("Missing"), lines), QStringLiteral("Missing"));
    EXPECT_EQ(FindTranslation(QStringLiteral("INFO:Translated By"), lines), QStringLiteral("Anna, Ben"));
}

// The table's name matches the file regardless of case, but the language name comes out empty. An
// empty CurrentLanguage therefore does not prove that no language is active: here "OK" still
// becomes "Gut".
TEST_F(LanguageTest, UpperCaseFileName_IsChosenButHasNoLanguageName)
{
    languageFiles({{"GERMAN.LANG.TXT", GermanFile}, {"LanguageCodes.csv", "1031,German.lang.txt"}});
    load(German);
    // The language table lies in the same folder and must not be listed as a language.
    EXPECT_EQ(LanguageFiles(), QStringList{QStringLiteral("GERMAN.LANG.TXT")});
    EXPECT_EQ(CurrentLanguage(), QString());
    EXPECT_EQ(Translate(QStringLiteral("OK")), QStringLiteral("Gut"));
}

TEST_F(LanguageTest, Preference_ChoosesAFileOfTheFolderOtherwiseTheTableDecides)
{
    languageFiles({{"German.lang.txt", GermanFile},
                   {"French.lang.txt", "{OK}D'accord\r\n"},
                   {"LanguageCodes.csv", "1031,German.lang.txt"}});
    // This is where "../French.lang.txt" leads from the Languages folder. If the preference were
    // simply appended to the path, "OK" would read "Outside" and not the table's "Gut".
    writeFile(m_program.path() + QStringLiteral("/French.lang.txt"), "{OK}Outside\r\n");
    // Neither Gone.lang.txt nor English.lang.txt exists, yet they end differently: the first falls
    // back to the table and gives "Gut", the second turns translation off and gives "OK", although
    // the table names German for this user.
    const struct
    {
        const char *preferred;
        const char *expected;
    } cases[] = {
        {"French.lang.txt", "D'accord"},
        {"Gone.lang.txt", "Gut"},      // a stored file that is gone: the table decides
        {"../French.lang.txt", "Gut"}, // never a file outside the folder
        {"English.lang.txt", "OK"},    // English, the program's own language
        {"", "Gut"},
    };
    for (const auto &c : cases) {
        load(German, QString::fromUtf8(c.preferred));
        EXPECT_EQ(Translate(QStringLiteral("OK")), QString::fromUtf8(c.expected)) << c.preferred;
    }
}

TEST_F(LanguageTest, UnreadableChosenFile_RaisesAndLeavesTextsEnglish)
{
    languageFiles({{"LanguageCodes.csv", "1031,German.lang.txt"}});
    // The table's row for 1031 now names something that exists but is no file, so the load must
    // end without a language and without an exception.
    QDir(m_program.path()).mkdir(QStringLiteral("Languages/German.lang.txt")); // a folder, not a file
    QDir(m_program.path()).mkdir(QStringLiteral("Languages/Turkish.lang.txt"));
    writeFile(m_program.path() + QStringLiteral("/Languages/French.lang.txt"), "{OK}D'accord");
    // Write permission alone keeps the file in the listing but makes opening it for reading fail.
    QFile::setPermissions(m_program.path() + QStringLiteral("/Languages/French.lang.txt"), QFile::WriteOwner);
    load(German);
    EXPECT_EQ(LanguageFiles(), QStringList{QStringLiteral("French.lang.txt")}); // folders are not language files
    EXPECT_TRUE(LanguageFilePath().isEmpty());

    // An account such as root can read the file despite its permissions, and then the load below
    // would not throw. The skip leaves the test here; the expectations above have already been
    // checked.
    if (QFile(m_program.path() + QStringLiteral("/Languages/French.lang.txt")).open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "running with rights that read any file";
    }
    EXPECT_THROW(load(German, QStringLiteral("French.lang.txt")), AppError);
    // The exception comes after the choice has been recorded: the path names the chosen file
    // although none of its texts are available. Code catching AppError must not read a non-empty
    // path as a successful load.
    EXPECT_FALSE(LanguageFilePath().isEmpty());
    EXPECT_EQ(Translate(QStringLiteral("OK")), QStringLiteral("OK"));
}

TEST(ShippedLanguageFiles, EveryFileTranslatesEveryInterfaceTextAndNamesItsTranslators)
{
    const char *const keys[] = {"Language",
                                "User Interface Language:",
                                "Translated by:",
                                "OK",
                                "Contribute to Translation",
                                "Copy",
                                "Select All",
                                "Restart Application?",
                                "Yes",
                                "No",
                                "Confirmation",
                                "About %s",
                                "Info",
                                "Acknowledgements...",
                                "How to uninstall...",
                                "License...",
                                "File not found!",
                                "License",
                                "feedback",
                                "We would really appreciate your feedback.",
                                "What did you like or dislike?",
                                "Include my e-mail:",
                                "Send",
                                "I like it!",
                                "I dislike it!",
                                "Invalid e-mail address!",
                                "Failure",
                                "Your feedback is received.",
                                "Thank you!",
                                "Success",
                                "Something went wrong. Your feedback could not be delivered.",
                                "Please try again later.",
                                "UPDATE AVAILABLE",
                                "Click to download",
                                "INFO:Translated By"};
    // PW_SOURCE_DIR is a string literal joined to the rest at compile time, so the files are read
    // from the source tree.
    const QString folder = QStringLiteral(PW_SOURCE_DIR "/i18n/Languages/");
    for (const char *language : {"German", "French", "Spanish", "Turkish"}) {
        const QStringList lines = ReadLanguageLines(folder + QLatin1StringView(language) + QStringLiteral(".lang.txt"));
        for (const char *key : keys) {
            const QString entry = QLatin1Char('{') + QString::fromUtf8(key) + QLatin1Char('}');
            // Presence needs its own check, because FindTranslation returns the key for a missing
            // line and the test for an empty translation would pass.
            const bool present = std::any_of(lines.begin(), lines.end(),
                                             [&entry](const QString &line) { return line.startsWith(entry); });
            EXPECT_TRUE(present) << language << " " << key;
            EXPECT_FALSE(FindTranslation(QString::fromUtf8(key), lines).isEmpty()) << language << " " << key;
        }
        // The translated text has to keep its "%s", wherever the language puts it in the sentence.
        EXPECT_TRUE(FindTranslation(QStringLiteral("About %s"), lines).contains(QStringLiteral("%s"))) << language;
    }
    // The rows are searched as substrings, so their order and line endings do not matter.
    const QString table = QString::fromUtf8(testsupport::readFile(folder + QStringLiteral("LanguageCodes.csv")));
    for (const char *line :
         {"1031,German.lang.txt", "1036,French.lang.txt", "3082,Spanish.lang.txt", "1055,Turkish.lang.txt"}) {
        EXPECT_TRUE(table.contains(QLatin1StringView(line))) << line;
    }
}

} // namespace
