// The Home tab's "Read Prompt from File/URL/Browser..." buttons and the markers they write.
#include "config/modelstore.h"
#include "config/settings.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "ui/hometab.h"
#include "ui/modelnames.h"

#include <gtest/gtest.h>
#include <iterator>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using testsupport::child;

// Puts a Home tab over temporary settings and model files, with a known prompt in the memo so a
// test can tell an untouched prompt from a replaced one. Queued dialog answers and the dialog
// record are shared by the whole program, so they are cleared before and after each test.
class HomeTabSourcesTest : public ::testing::Test
{
protected:
    HomeTabSourcesTest()
    {
        Dialogs::clearShownDialogs();
        child<QPlainTextEdit>(&m_tab, "Memo1")->setPlainText(QStringLiteral("typed prompt"));
    }
    ~HomeTabSourcesTest() override { Dialogs::clearShownDialogs(); }

    // The order of these members matters: the files need the folder, the names need the model
    // store, and the tab needs settings and names. Destruction runs the other way round.
    testsupport::TempFolder m_folder;
    Settings m_settings{m_folder.file(QStringLiteral("settings.ini"))};
    ModelStore m_models{m_folder.file(QStringLiteral("models.json"))};
    ModelNames m_modelNames{m_models};
    HomeTab m_tab{m_settings, m_modelNames};
};

TEST_F(HomeTabSourcesTest, ReadFile_WritesAFileMarkerForTheChosenFile)
{
    // With no file name queued, the dialog counts as cancelled and the prompt must survive.
    child<QPushButton>(&m_tab, "ButtonReadFile")->click(); // cancelled
    EXPECT_EQ(child<QPlainTextEdit>(&m_tab, "Memo1")->toPlainText(), QStringLiteral("typed prompt"));
    Dialogs::setNextFileName(QStringLiteral("/tmp/notes with blanks.txt"));
    child<QPushButton>(&m_tab, "ButtonReadFile")->click();
    // The marker replaces the whole prompt, and the blanks in the path are neither quoted nor
    // escaped.
    EXPECT_EQ(child<QPlainTextEdit>(&m_tab, "Memo1")->toPlainText(),
              QStringLiteral("[FILE=/tmp/notes with blanks.txt]"));
}

TEST_F(HomeTabSourcesTest, ReadUrlAndReadBrowser_WriteTheEnteredAddressUntouched)
{
    // Both buttons follow the same rules and differ only in their caption and marker.
    const struct
    {
        QPushButton *button;
        QString caption;
        QString marker;
    } buttons[] = {
        {child<QPushButton>(&m_tab, "ButtonReadURL"), QStringLiteral("Read Prompt from URL"), QStringLiteral("[URL=")},
        {child<QPushButton>(&m_tab, "Button2"), QStringLiteral("Read Prompt from Browser"),
         QStringLiteral("[BROWSER=")},
    };
    for (const auto &b : buttons) {
        // No value means cancelled, an empty string means accepted but blank; both leave the
        // prompt alone. The third keeps its outer and inner blanks, and the last accepts the
        // offered start text unchanged.
        const std::optional<QString> answers[] = {std::nullopt, QString(), QStringLiteral(" http://127.0.0.1/a b "),
                                                  QStringLiteral("https://")};
        // The memo's expected text after the answer of the same index. The memo is not reset
        // between answers, so the first two still see the typed prompt.
        const QString prompts[] = {QStringLiteral("typed prompt"), QStringLiteral("typed prompt"),
                                   b.marker + QStringLiteral(" http://127.0.0.1/a b ]"),
                                   b.marker + QStringLiteral("https://]")};
        // The previous button left its marker here, so each button starts from the typed prompt
        // again.
        child<QPlainTextEdit>(&m_tab, "Memo1")->setPlainText(QStringLiteral("typed prompt"));
        Dialogs::clearShownDialogs();
        for (size_t i = 0; i < std::size(answers); ++i) {
            Dialogs::setNextInput(answers[i]);
            b.button->click();
            EXPECT_EQ(child<QPlainTextEdit>(&m_tab, "Memo1")->toPlainText(), prompts[i])
                << b.caption.toStdString() << " " << i;
        }
        // Cancelled questions are recorded too, so four answers give four entries. The clearing
        // above keeps the first button's entries out of the second's count.
        ASSERT_EQ(Dialogs::shownInputs().size(), qsizetype(std::size(answers)));
        for (const Dialogs::ShownInput &shown : Dialogs::shownInputs()) {
            EXPECT_EQ(shown.caption, b.caption);
            EXPECT_EQ(shown.prompt, QStringLiteral("Enter URL:"));
            EXPECT_EQ(shown.value, QStringLiteral("https://"));
        }
    }
}

} // namespace
