// The language window: its sorted list with flags, the translators box, and what OK does with an
// unchanged choice, a refused restart and an accepted one.
#include "windows/flags.h"
#include "i18n/language.h"
#include "windows/translateform.h"
#include "platform/shell.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using testsupport::child;
using testsupport::TempFolder;
using testsupport::writeFile;

// The form's widgets are found by object name, so renaming ComboBox1, RichEdit1 or Button1 in the
// form breaks these tests only when they run.
QComboBox *languageList(const TTranslateForm &form)
{
    return child<QComboBox>(form, "ComboBox1");
}

// toPlainText joins lines with \n, so the expected texts use \n although the language files end
// their lines with CR LF.
QString translators(const TTranslateForm &form)
{
    return child<QPlainTextEdit>(form, "RichEdit1")->toPlainText();
}

// click() runs the connected slots before it returns, so a dialog's answer must be set beforehand
// and the results can be checked right after.
void clickOk(const TTranslateForm &form)
{
    child<QPushButton>(form, "Button1")->click();
}

// Keeps the program's folder, which holds Languages, apart from the data folder, which receives
// start.sh. The shown dialogs, the shell hook and the loaded language outlive a test, so they are
// reset around each one.
class TranslateFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::clearShownDialogs();
        // The hook captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        Shell::setHook([this](const Shell::Request &request) {
            m_shell.append(request);
            return true;
        });
    }
    void TearDown() override
    {
        Shell::setHook({});
        Dialogs::clearShownDialogs();
        // languages() writes only below m_program, so this load finds no language files and the
        // next test starts in English.
        LoadLanguageFor({}, m_data.path(), 1033);
    }

    // Writes the files first and loads afterwards. An empty active name leaves English active even
    // when other languages are present.
    void languages(const QList<std::pair<const char *, QByteArray>> &files, const QString &active)
    {
        QDir(m_program.path()).mkdir(QStringLiteral("Languages"));
        for (const auto &[name, content] : files) {
            writeFile(m_program.path() + QStringLiteral("/Languages/") + QString::fromUtf8(name), content);
        }
        LoadLanguageFor(active, m_program.path(), 1033);
    }

    // The callback records each file name the form stores; the last argument is the program path
    // that the start script has to run.
    std::unique_ptr<TTranslateForm> open()
    {
        return std::make_unique<TTranslateForm>([this](const QString &file) { m_stored.append(file); },
                                                m_data.dataFolder(), QStringLiteral("/opt/promptwright/promptwright"));
    }

    // Keeps the list's own order, so comparing the result checks the sorting too.
    QStringList items(const TTranslateForm &form) const
    {
        const QComboBox *list = languageList(form);
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            texts.append(list->itemText(i));
        }
        return texts;
    }

    TempFolder m_program;
    TempFolder m_data;
    QList<Shell::Request> m_shell;
    QStringList m_stored;
};

TEST_F(TranslateFormTest, NoLanguageFiles_OnlyEnglishByTheMakerAndOkClosesAtOnce)
{
    LoadLanguageFor({}, m_program.path(), 1033);
    auto form = open();
    form->show();
    EXPECT_EQ(items(*form), QStringList{QStringLiteral("English")});
    EXPECT_EQ(form->initialLanguage(), QStringLiteral("English"));
    EXPECT_EQ(translators(*form), QStringLiteral("Bralmen"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Language"));

    clickOk(*form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    EXPECT_TRUE(m_stored.isEmpty());
}

// Sorting goes by the shown name, not the file's: Abkhazian comes last under its own Cyrillic
// name, and English takes its place among the others.
TEST_F(TranslateFormTest, List_IsSortedWithFlagsAndShowsTheActiveLanguageAndItsTranslators)
{
    languages({{"German.lang.txt", "{Language}Sprache\r\n{INFO:Translated By} Anna ,Ben,, Cem\r\n"},
               {"turkish.lang.txt", "{Language}Dil\r\n"},
               {"Klingon.lang.txt", "{INFO:Translated By}\r\n"},
               {"Abkhazian.lang.txt", ""}},
              QStringLiteral("German.lang.txt"));
    auto form = open();

    // Each under its own name; a name the program does not know stays the file's.
    EXPECT_EQ(items(*form),
              (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Klingon"),
                           QStringLiteral("turkish"), QStringLiteral("Аԥсшәа")}));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sprache"));
    EXPECT_EQ(languageList(*form)->currentText(), QStringLiteral("Deutsch"));
    // The item's data keeps the file's name without .lang.txt, while its text is the language's
    // own name.
    EXPECT_EQ(languageList(*form)->currentData().toString(), QStringLiteral("German"));
    // The value is split at commas and each name trimmed; the empty part between Ben and Cem stays
    // as a blank line.
    EXPECT_EQ(translators(*form), QStringLiteral("Anna\nBen\n\nCem"));

    // Neighbouring cases expect different translators, so a box that is not refreshed after a new
    // choice fails.
    const struct
    {
        const char *item;
        const char *translators;
        const char *flag;
        const char *shown;
    } cases[] = {
        {"Abkhazian", "INFO:Translated By", "ab", "Аԥсшәа"}, // a file without the key shows the key
        {"Klingon", "", "xx", "Klingon"},                    // an empty value, an empty box; no flag of its own
        {"turkish", "INFO:Translated By", "xx", "turkish"},  // names match the flag table exactly
        {"English", "Bralmen", "english", "English"},
    };
    QComboBox *list = languageList(*form);
    for (const auto &c : cases) {
        list->setCurrentText(QString::fromUtf8(c.shown));
        EXPECT_EQ(translators(*form), QString::fromUtf8(c.translators)) << c.item;
        EXPECT_EQ(flagImageName(QString::fromUtf8(c.item)), QString::fromUtf8(c.flag)) << c.item;
        // Even a language with no flag of its own, such as Klingon with xx, gets an icon.
        EXPECT_FALSE(list->itemIcon(list->currentIndex()).isNull()) << c.item;
    }
}

TEST_F(TranslateFormTest, Ok_AnotherLanguageAnsweredNo_KeepsTheWindowOpen)
{
    // German has its own text for the question, so the English wording expected below proves that
    // the active language is used, not the chosen one.
    languages({{"German.lang.txt", "{Restart Application?}Neu starten?\r\n{Yes}Ja\r\n{No}Nein\r\n"}}, QString());
    auto form = open();
    form->show();
    languageList(*form)->setCurrentText(QStringLiteral("Deutsch"));
    Dialogs::setNextAnswer(Dialogs::mrNo);
    clickOk(*form);

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    const Dialogs::ShownDialog &shown = Dialogs::shownDialogs().constFirst();
    EXPECT_EQ(shown.message, QStringLiteral("Restart Application?")); // the active language is still English
    EXPECT_EQ(shown.windowCaption, QStringLiteral("Confirmation"));
    EXPECT_EQ(shown.buttonCaptions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(m_stored.isEmpty());
    EXPECT_TRUE(m_shell.isEmpty());
}

TEST_F(TranslateFormTest, Ok_AnotherLanguageAnsweredYes_StoresItWritesTheScriptStartsItAndEnds)
{
    languages({{"German.lang.txt", ""}, {"French.lang.txt", ""}}, QStringLiteral("German.lang.txt"));
    auto form = open();
    form->show();
    languageList(*form)->setCurrentText(QStringLiteral("Français"));
    Dialogs::setNextAnswer(Dialogs::mrYes);
    // The click waits until exec() runs, because ending the event loop has no effect before it has
    // started.
    QTimer::singleShot(0, form.get(), [&form] { clickOk(*form); });
    // With the form as context, this timer dies with it and cannot end a later test's loop.
    QTimer::singleShot(10000, form.get(), [] { QCoreApplication::exit(99); }); // in case nothing ends the loop
    EXPECT_EQ(QCoreApplication::exec(), 0);

    // The full file name is stored, not the shown name Français.
    EXPECT_EQ(m_stored, QStringList{QStringLiteral("French.lang.txt")});
    const QString script = m_data.dataFolder() + QStringLiteral("start.sh");
    // The new copy starts once this one has ended.
    EXPECT_TRUE(testsupport::readFile(script).contains(
        "while kill -0 " + QByteArray::number(QCoreApplication::applicationPid()) + " 2>/dev/null"));
    // exec replaces the waiting shell with the program, and the single quotes keep a path with
    // spaces in one piece.
    EXPECT_TRUE(testsupport::readFile(script).endsWith("exec '/opt/promptwright/promptwright'\n"));
    ASSERT_EQ(m_shell.size(), 1);
    EXPECT_EQ(m_shell[0].kind, Shell::Request::Kind::Start);
    EXPECT_EQ(m_shell[0].arguments, QStringList{script});
}

} // namespace
