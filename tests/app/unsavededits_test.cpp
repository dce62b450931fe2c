// The model and task editors as people click through them: a click in a list keeps the focus there,
// so that Delete deletes (after asking) instead of eating a letter of the name, and edits not saved
// yet are never thrown away without the question "Save changes to ...?".
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "tests/app/appfixture.h"
#include "ui/modelstab.h"
#include "ui/taskstab.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

using testsupport::child;

// Clicks and types in the two editors of a real, active window, then compares the selection, the
// fields, the questions asked and the files. Two models and two tasks are on disk before the
// window starts. An answer has to be set before the action that raises the question, because the
// dialog is answered while the action runs. Shown dialogs add up until they are cleared, so a test
// that asks more than once clears them or counts them all. Saved values are read by fresh stores,
// apart from what the window has in memory.
class UnsavedEditsTest : public AppFormTest
{
protected:
    void SetUp() override
    {
        AppFormTest::SetUp();
        ModelStore models(dataFile("models.json"));
        for (const char *name : {"Up", "Down"}) {
            // Both models start with the same URL on port 9. The tests type ports 10, 11 and 12,
            // so a saved URL shows which edit reached the file.
            models.AddModel(TModelConfig{QString::fromLatin1(name), QStringLiteral("http://127.0.0.1:9"),
                                         QStringLiteral("key"), QStringLiteral("tiny"), QStringLiteral("0.5"), 100, 5,
                                         5});
        }
        models.SaveModels();
        TaskStore tasks(dataFile("tasks.json"));
        for (const char *name : {"A", "B"}) {
            // The prompts differ by the task's name, which tells the tests which task the editor
            // shows. The last run is empty, but nothing here ticks the form, so no task runs.
            tasks.AddTask({QString::fromLatin1(name),
                           QStringLiteral("Up"),
                           QStringLiteral("prompt ") + QString::fromLatin1(name),
                           {},
                           QStringLiteral("/tmp/") + QString::fromLatin1(name) + QStringLiteral(".txt"),
                           60,
                           {}});
        }
        tasks.SaveTasks();
    }

    // The window must be active, since QApplication::focusWidget() is null while no window of the
    // program has the focus. EXPECT is used because ASSERT cannot return from a function that has
    // a result.
    AppWindow startOn(const char *tab)
    {
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        auto *pages = child<QTabWidget>(form, "PageControl1");
        pages->setCurrentWidget(child<QWidget>(form, tab));
        return form;
    }

    // Sends a real mouse click instead of setting the current index, so that focus and selection
    // change as they do for a user. The row's rectangle is in viewport coordinates and needs a
    // list that is visible and laid out. Pending events are handled before the caller looks at the
    // result.
    static void clickRow(QTreeView *list, int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
        QCoreApplication::processEvents();
    }

    // Gives -1 when no row is selected, so a lost selection does not pass for row 0.
    static int selected(QTreeView *list)
    {
        const QModelIndexList rows = list->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.constFirst().row();
    }

    // Holds the message of each dialog since the last clear, in the order shown. Comparing the
    // whole list therefore also proves that nothing else was asked.
    QStringList questions() const
    {
        QStringList asked;
        for (const Dialogs::ShownDialog &dialog : Dialogs::shownDialogs()) {
            asked.append(dialog.message);
        }
        return asked;
    }

    // The row is the position in the file: 0 is "Up" and 1 is "Down" as SetUp wrote them.
    QString savedModelUrl(int row) const
    {
        ModelStore store(dataFile("models.json"));
        store.LoadModels();
        return store.ModelList().at(row).APIURL;
    }

    QString savedPrompt(int row) const
    {
        TaskStore store(dataFile("tasks.json"));
        store.LoadTasks();
        return store.TaskList().at(row).Prompt;
    }
};

// Answers the same question first with No and then with Yes. After No, both the model and the name
// in the editor must be untouched.
TEST_F(UnsavedEditsTest, ModelList_AClickKeepsTheFocusInTheListAndDeleteAsksFirst)
{
    auto form = startOn("TabSheetModels");
    auto *list = child<QTreeView>(form, "ListView1");
    clickRow(list, 0);
    clickRow(list, 1);
    // The second click has filled the editor with another model, and even so the focus must not
    // have moved into the name field.
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(child<QLineEdit>(form, "edtName")->text(), QStringLiteral("Down"));

    Dialogs::setNextAnswer(Dialogs::mrNo);
    // The key goes to whichever widget has the focus, as from a keyboard. Sending it to the list
    // directly would hide a focus that had moved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Delete model \"Down\"?")});
    EXPECT_EQ(child<QLineEdit>(form, "edtName")->text(), QStringLiteral("Down"));
    EXPECT_EQ(form->models().ModelList().size(), 2);

    Dialogs::setNextAnswer(Dialogs::mrYes);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    ASSERT_EQ(form->models().ModelList().size(), 1);
    EXPECT_EQ(form->models().ModelList().constFirst().Name, QStringLiteral("Up"));
}

// Takes the three answers in turn on one window: Cancel, Save, then Discard. Each part starts from
// the state the one before has left.
TEST_F(UnsavedEditsTest, ModelEditor_AsksBeforeAnotherModelOrARefreshReplacesItsEdits)
{
    auto form = startOn("TabSheetModels");
    auto *list = child<QTreeView>(form, "ListView1");
    auto *url = child<QLineEdit>(form, "edtAPIURL");
    clickRow(list, 0);
    // Set from code, which does not raise textEdited, yet it has to count as an unsaved edit.
    url->setText(QStringLiteral("http://127.0.0.1:10"));

    // Cancel: the list and the editor stay on "Up" with what was typed.
    Dialogs::setNextAnswer(Dialogs::mrCancel);
    clickRow(list, 1);
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Save changes to \"Up\"?")});
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().buttonCaptions,
              (QStringList{QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")}));
    // The click was on row 1, so Cancel has to put the selection back on the model whose edits are
    // still in the editor.
    EXPECT_EQ(selected(list), 0);
    EXPECT_EQ(url->text(), QStringLiteral("http://127.0.0.1:10"));

    // Save: "Up" is saved, and the editor shows the model clicked.
    Dialogs::setNextAnswer(Dialogs::mrYes);
    clickRow(list, 1);
    EXPECT_EQ(savedModelUrl(0), QStringLiteral("http://127.0.0.1:10"));
    EXPECT_EQ(selected(list), 1);
    EXPECT_EQ(child<QLineEdit>(form, "edtName")->text(), QStringLiteral("Down"));

    // Discard before "Refresh Models": the file keeps "Down" as it was.
    url->setText(QStringLiteral("http://127.0.0.1:11"));
    Dialogs::clearShownDialogs();
    Dialogs::setNextAnswer(Dialogs::mrNo);
    child<QPushButton>(form, "ButtonRefreshModels")->click();
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Save changes to \"Down\"?")});
    EXPECT_EQ(savedModelUrl(1), QStringLiteral("http://127.0.0.1:9"));
    // "Down" was being edited, but after the refresh the editor shows the first model of the list.
    EXPECT_EQ(child<QLineEdit>(form, "edtName")->text(), QStringLiteral("Up"));

    // A new model typed but not saved is asked about too; with nothing typed nothing is asked.
    Dialogs::clearShownDialogs();
    child<QPushButton>(form, "ButtonNewModel")->click();
    EXPECT_TRUE(questions().isEmpty());
    child<QLineEdit>(form, "edtName")->setText(QStringLiteral("Fresh"));
    Dialogs::setNextAnswer(Dialogs::mrCancel);
    child<QPushButton>(form, "ButtonRefreshModels")->click();
    // The question uses the name just typed, as the new model has no saved name yet.
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Save changes to \"Fresh\"?")});
    EXPECT_EQ(child<QLineEdit>(form, "edtName")->text(), QStringLiteral("Fresh"));
}

// The same rules for tasks, with the prompt as the edited field and "New Task" as a second way to
// lose edits.
TEST_F(UnsavedEditsTest, TaskEditor_AsksBeforeAnotherTaskOrANewOneReplacesItsEdits)
{
    auto form = startOn("TabSheetTasks");
    auto *list = child<QTreeView>(form, "ListViewS");
    auto *prompt = child<QPlainTextEdit>(form, "Memo2");
    clickRow(list, 0);
    EXPECT_EQ(prompt->toPlainText(), QStringLiteral("prompt A"));
    // Moving between tasks without edits asks nothing.
    clickRow(list, 1);
    clickRow(list, 0);
    EXPECT_TRUE(questions().isEmpty());

    prompt->setPlainText(QStringLiteral("prompt A, reworded"));
    Dialogs::setNextAnswer(Dialogs::mrCancel);
    clickRow(list, 1);
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Save changes to \"A\"?")});
    EXPECT_EQ(selected(list), 0);
    EXPECT_EQ(prompt->toPlainText(), QStringLiteral("prompt A, reworded"));

    Dialogs::setNextAnswer(Dialogs::mrYes);
    clickRow(list, 1);
    // The answer was given for the task being left, so row 0 is saved although row 1 was clicked.
    EXPECT_EQ(savedPrompt(0), QStringLiteral("prompt A, reworded"));
    EXPECT_EQ(selected(list), 1);
    EXPECT_EQ(prompt->toPlainText(), QStringLiteral("prompt B"));

    // "New Task": Cancel keeps the edits, Discard drops them and the file keeps the task as it was.
    prompt->setPlainText(QStringLiteral("prompt B, reworded"));
    Dialogs::clearShownDialogs();
    Dialogs::setNextAnswer(Dialogs::mrCancel);
    child<QPushButton>(form, "ButtonNewTask")->click();
    EXPECT_EQ(prompt->toPlainText(), QStringLiteral("prompt B, reworded"));
    Dialogs::setNextAnswer(Dialogs::mrNo);
    child<QPushButton>(form, "ButtonNewTask")->click();
    // One question for each click on "New Task" since the clear: the first was cancelled, and the
    // edits it kept raised the second.
    EXPECT_EQ(questions().size(), 2);
    EXPECT_TRUE(prompt->toPlainText().isEmpty());
    EXPECT_EQ(savedPrompt(1), QStringLiteral("prompt B"));
}

// Edits task B while its place in the file changes from row 1 to row 0. The reload must neither
// ask nor replace the typed text.
TEST_F(UnsavedEditsTest, TaskEditor_KeepsWhatIsTypedWhenAnotherProgramChangesTheList)
{
    auto form = startOn("TabSheetTasks");
    clickRow(child<QTreeView>(form, "ListViewS"), 1);
    child<QPlainTextEdit>(form, "Memo2")->setPlainText(QStringLiteral("typed"));
    // Stands in for the other program: it loads the same file, turns A, B into B, A and saves it.
    TaskStore other(dataFile("tasks.json"));
    other.LoadTasks();
    other.MoveTaskToTop(1);
    other.SaveTasks();
    // Called directly because the timer is stopped. The result must be true, or the checks below
    // would pass without any reload having happened.
    ASSERT_TRUE(child<TasksTab>(form, "TabSheetTasks")->reloadIfChanged());
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(child<QPlainTextEdit>(form, "Memo2")->toPlainText(), QStringLiteral("typed"));
}

// Closes twice. After Cancel the edit is still unsaved, so the second attempt has to ask again,
// and this time the answer saves.
TEST_F(UnsavedEditsTest, ClosingTheWindow_AsksAboutTheEditorsEditsAndCancelKeepsItOpen)
{
    auto form = startOn("TabSheetModels");
    clickRow(child<QTreeView>(form, "ListView1"), 0);
    child<QLineEdit>(form, "edtAPIURL")->setText(QStringLiteral("http://127.0.0.1:12"));

    Dialogs::setNextAnswer(Dialogs::mrCancel);
    // close() gives false when the window refuses to close, and the window must then still be
    // visible.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(questions(), QStringList{QStringLiteral("Save changes to \"Up\"?")});

    Dialogs::setNextAnswer(Dialogs::mrYes);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(savedModelUrl(0), QStringLiteral("http://127.0.0.1:12"));
}

} // namespace
