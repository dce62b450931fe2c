// The "Home" tab on its own: the Overwrite box mirroring the output path, the prompt length label,
// the output and input "Browse..." buttons, and the input checks of "Run" and "Schedule".
#include "config/formatcount.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "ui/hometab.h"
#include "ui/modelnames.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using testsupport::child;

// Runs one Home tab on temporary settings and model files. Tests act on its child widgets by name,
// then read back the widgets, the settings file, the emitted signals or the record kept by
// Dialogs, which is shared by all tests and therefore cleared around each one.
class HomeTabTest : public ::testing::Test
{
protected:
    void SetUp() override { Dialogs::clearShownDialogs(); }
    void TearDown() override { Dialogs::clearShownDialogs(); }

    // Reads the file from disk, not the Settings object, so a test sees what was really saved.
    QByteArray iniText() const { return testsupport::readFile(m_folder.file(QStringLiteral("settings.ini"))); }

    // Declared first so that it outlives everything that keeps a file in it.
    testsupport::TempFolder m_folder;
    Settings m_settings{m_folder.file(QStringLiteral("settings.ini"))};
    ModelStore m_models{m_folder.file(QStringLiteral("models.json"))};
    ModelNames m_modelNames{m_models};
    HomeTab m_tab{m_settings, m_modelNames};
};

TEST_F(HomeTabTest, Overwrite_MirrorsTheExclamationMarkBothWays)
{
    QLineEdit *dest = child<QLineEdit>(&m_tab, "EditDest");
    QCheckBox *overwrite = child<QCheckBox>(&m_tab, "CheckBoxOverwrite");

    dest->clear();
    // Real key presses: the box must already tick at the first character, and the rest of the
    // typing must not disturb the mark.
    QTest::keyClicks(dest, QStringLiteral("!/tmp/a.txt"));
    EXPECT_TRUE(overwrite->isChecked());
    EXPECT_EQ(dest->text(), QStringLiteral("!/tmp/a.txt"));

    const struct
    {
        bool checkedAfterClick;
        QString text;
    } clicks[] = {
        {false, QStringLiteral("/tmp/a.txt")},
        {true, QStringLiteral("!/tmp/a.txt")},
        {false, QStringLiteral("/tmp/a.txt")},
    };
    for (const auto &click : clicks) {
        // Aims at the left end, where the tick box is drawn; the middle of a wide check box can
        // lie outside the part that reacts to clicks.
        QTest::mouseClick(overwrite, Qt::LeftButton, {}, QPoint(4, overwrite->height() / 2));
        EXPECT_EQ(overwrite->isChecked(), click.checkedAfterClick);
        EXPECT_EQ(dest->text(), click.text);
        // The path is saved at once, without leaving the box. As the text follows the equals sign
        // directly, a leftover exclamation mark would not match.
        EXPECT_TRUE(iniText().contains("OutputFile=" + click.text.toUtf8())) << iniText().toStdString();
    }

    QTest::keyClick(dest, Qt::Key_Home);
    QTest::keyClick(dest, Qt::Key_Exclam);
    EXPECT_TRUE(overwrite->isChecked());
    // Backspace removes just the mark only if ticking the box left the cursor right behind it, so
    // this checks the cursor too.
    QTest::keyClick(dest, Qt::Key_Backspace);
    EXPECT_FALSE(overwrite->isChecked());
    EXPECT_EQ(dest->text(), QStringLiteral("/tmp/a.txt"));
}

TEST_F(HomeTabTest, OutputBrowse_ReplacesThePathAndClearsOverwrite)
{
    child<QLineEdit>(&m_tab, "EditDest")->setText(QStringLiteral("!/tmp/a.txt"));
    ASSERT_TRUE(child<QCheckBox>(&m_tab, "CheckBoxOverwrite")->isChecked());
    // A queued name serves one dialog only, which is why the second click below counts as
    // cancelled.
    Dialogs::setNextFileName(QStringLiteral("/tmp/b.html"));
    QTest::mouseClick(child<QPushButton>(&m_tab, "ButtonBrowseOutputFile"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(&m_tab, "EditDest")->text(), QStringLiteral("/tmp/b.html"));
    // The chosen path replaces the whole text, mark included, so leave to overwrite the old file
    // does not pass to the new one.
    EXPECT_FALSE(child<QCheckBox>(&m_tab, "CheckBoxOverwrite")->isChecked());

    QTest::mouseClick(child<QPushButton>(&m_tab, "ButtonBrowseOutputFile"),
                      Qt::LeftButton); // cancelled: nothing changes
    EXPECT_EQ(child<QLineEdit>(&m_tab, "EditDest")->text(), QStringLiteral("/tmp/b.html"));
}

TEST_F(HomeTabTest, InputBrowse_PutsTheChosenPathIntoTheBox)
{
    Dialogs::setNextFileName(QStringLiteral("/tmp/picture.png"));
    QTest::mouseClick(child<QPushButton>(&m_tab, "ButtonBrowseImageAudio"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(&m_tab, "EditVision")->text(), QStringLiteral("/tmp/picture.png"));
}

TEST_F(HomeTabTest, LengthLabel_CountsCharactersWithLineBreaksAsTwo)
{
    // A line break counts as CR and LF, so "ab", break, "cd" is 2 + 2 + 2 = 6. The long count goes
    // through FormatCount() to leave its digit grouping open, and an empty prompt gives an empty
    // label instead of a zero.
    const struct
    {
        QString prompt;
        QString label;
    } cases[] = {
        {QString(12345, QLatin1Char('x')), QStringLiteral("(Length ") + FormatCount(12345) + QLatin1Char(')')},
        {QStringLiteral("ab\ncd"), QStringLiteral("(Length 6)")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        child<QPlainTextEdit>(&m_tab, "Memo1")->setPlainText(c.prompt);
        EXPECT_EQ(child<QLabel>(&m_tab, "Label16")->text(), c.label);
    }
}

TEST_F(HomeTabTest, PromptText_KeepsEveryCharacterAndEndsLinesWithCrLf)
{
    // toPlainText() would turn the no-break space into an ordinary blank, so promptText() has to
    // get the text in a way that keeps it.
    child<QPlainTextEdit>(&m_tab, "Memo1")->setPlainText(QStringLiteral("a\u00A0b\nc"));
    child<QPlainTextEdit>(&m_tab, "Memo1")->moveCursor(QTextCursor::End);
    // Shift+Enter inserts a line separator character and starts no new paragraph; both kinds of
    // break must come out as CRLF.
    QTest::keyClick(child<QPlainTextEdit>(&m_tab, "Memo1"), Qt::Key_Return,
                    Qt::ShiftModifier); // a line break inside the paragraph
    QTest::keyClicks(child<QPlainTextEdit>(&m_tab, "Memo1"), QStringLiteral("d"));

    EXPECT_EQ(m_tab.promptText(), QStringLiteral("a\u00A0b\r\nc\r\nd"));
    // Three characters, a break, one, a break, one: 3 + 2 + 1 + 2 + 1 = 9, the same length as the
    // text promptText() returns.
    EXPECT_EQ(child<QLabel>(&m_tab, "Label16")->text(), QStringLiteral("(Length 9)"));
}

TEST_F(HomeTabTest, RunAndSchedule_RefuseMissingInputsWithAWarningAndFocus)
{
    m_tab.show();
    // Keyboard focus exists only in an active window, and the refusals are checked by where the
    // focus lands.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_tab));
    for (QPushButton *button :
         {child<QPushButton>(&m_tab, "ButtonAddToQ"), child<QPushButton>(&m_tab, "ButtonSchedule")}) {
        // Each of the first three cases lacks one input, and text made of blanks, tabs or line
        // breaks counts as missing. The last has everything; the blanks before its prompt are no
        // reason to refuse.
        const struct
        {
            bool model;
            QString prompt;
            QString output;
            QString warning;
            QWidget *focus;
        } cases[] = {
            {false, QStringLiteral("text"), QStringLiteral("/tmp/o.txt"), QStringLiteral("No model selected!"),
             child<QComboBox>(&m_tab, "ComboBox1")},
            {true, QStringLiteral(" \t\n "), QStringLiteral("/tmp/o.txt"), QStringLiteral("No prompt entered!"),
             child<QPlainTextEdit>(&m_tab, "Memo1")},
            {true, QStringLiteral("text"), QStringLiteral("  \t"), QStringLiteral("No output file entered!"),
             child<QLineEdit>(&m_tab, "EditDest")},
            {true, QStringLiteral("  text"), QStringLiteral("/tmp/o.txt"), QString(), nullptr},
        };
        for (const auto &c : cases) {
            // The store lasts across rounds, so the model added for the first button would
            // otherwise still be there in the second button's no-model case.
            while (!m_models.ModelList().isEmpty()) {
                m_models.DeleteModel(0);
            }
            if (c.model) {
                TModelConfig model;
                model.Name = QStringLiteral("Model A");
                m_models.AddModel(model);
            }
            // Brings the changed store into the tab's model box before a row is selected. In the
            // no-model case the list is empty, so selecting row 0 selects nothing.
            m_modelNames.reload();
            m_tab.selectModel(0);
            child<QPlainTextEdit>(&m_tab, "Memo1")->setPlainText(c.prompt);
            child<QLineEdit>(&m_tab, "EditDest")->setText(c.output);
            // Parks the focus on a button that no case expects, so finding it elsewhere proves
            // that the refusal moved it.
            child<QPushButton>(&m_tab, "ButtonReadFile")->setFocus();
            Dialogs::clearShownDialogs();
            // New spies in each round, so the counts start at zero.
            QSignalSpy run(&m_tab, &HomeTab::addToQueueRequested);
            QSignalSpy schedule(&m_tab, &HomeTab::scheduleRequested);

            QTest::mouseClick(button, Qt::LeftButton);

            const std::string label = (button->objectName() + QLatin1Char(' ') + c.warning).toStdString();
            if (c.warning.isEmpty()) {
                EXPECT_TRUE(Dialogs::shownDialogs().isEmpty()) << label;
                // One request in total, and the next line tells which: 1 for the Run button, 0 for
                // Schedule.
                EXPECT_EQ(run.size() + schedule.size(), 1) << label;
                EXPECT_EQ(run.size(), button == child<QPushButton>(&m_tab, "ButtonAddToQ") ? 1 : 0) << label;
                continue;
            }
            ASSERT_EQ(Dialogs::shownDialogs().size(), 1) << label;
            EXPECT_EQ(Dialogs::shownDialogs()[0].message, c.warning);
            EXPECT_EQ(Dialogs::shownDialogs()[0].windowCaption, QStringLiteral("Warning"));
            EXPECT_EQ(Dialogs::shownDialogs()[0].type, Dialogs::DialogType::Warning);
            EXPECT_TRUE(run.isEmpty() && schedule.isEmpty()) << label;
            // Polled, because the focus may arrive only after some events have been handled.
            EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == c.focus; })) << label;
        }
    }
}

} // namespace

namespace {

TEST_F(HomeTabTest, LongPromptCount_LeavesTheBoxesWhereTheyAre)
{
    // A fixed, modest width leaves little spare room, so a label that grew with its number would
    // push the boxes to the right.
    m_tab.resize(754, 500);
    m_tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tab));
    // Taken before the long prompt is set, as the reference for both checks below.
    const int memoLeft = child<QPlainTextEdit>(&m_tab, "Memo1")->x();
    child<QPlainTextEdit>(&m_tab, "Memo1")->setPlainText(QString(123456, QLatin1Char('x')));
    // Applies the new label's size right away; without it the old positions could still be in
    // place and the test would pass for nothing.
    m_tab.layout()->activate();
    EXPECT_FALSE(child<QLabel>(&m_tab, "Label16")->text().isEmpty());
    EXPECT_EQ(child<QPlainTextEdit>(&m_tab, "Memo1")->x(), memoLeft);
    EXPECT_EQ(child<QLineEdit>(&m_tab, "EditDest")->x(), memoLeft);
}

TEST_F(HomeTabTest, BrowseButtons_OpenTheDialogInTheFolderOfThePathInTheBox)
{
    // Neither file exists, and none needs to: the folder is taken from the path alone, after
    // dropping the exclamation mark.
    child<QLineEdit>(&m_tab, "EditVision")->setText(m_folder.file(QStringLiteral("picture.png")));
    child<QLineEdit>(&m_tab, "EditDest")->setText(QStringLiteral("!") + m_folder.file(QStringLiteral("answer.txt")));
    QTest::mouseClick(child<QPushButton>(&m_tab, "ButtonBrowseImageAudio"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&m_tab, "ButtonBrowseOutputFile"), Qt::LeftButton);
    // The dialog has to be given no folder when the one in the path does not exist.
    child<QLineEdit>(&m_tab, "EditDest")->setText(QStringLiteral("/no/such/folder/answer.txt"));
    QTest::mouseClick(child<QPushButton>(&m_tab, "ButtonBrowseOutputFile"), Qt::LeftButton);
    // One entry per dialog in the order of the clicks. No name was queued, so each was cancelled
    // and left the boxes as they were.
    EXPECT_EQ(Dialogs::fileDialogFolders(), (QStringList{m_folder.path(), m_folder.path(), QString()}));
}

} // namespace
