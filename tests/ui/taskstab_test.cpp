// The "Scheduled Tasks" tab driven through its widgets: preparing, loading, saving, deleting,
// reordering and reloading tasks, the editor's file dialogs and its number field.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "i18n/language.h"
#include "platform/editor.h"
#include "tests/support/testsupport.h"
#include "ui/dialogs.h"
#include "ui/modelnames.h"
#include "ui/numberfield.h"
#include "ui/taskrows.h"
#include "ui/taskstab.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

using testsupport::cellText;
using testsupport::headerText;
using testsupport::rowCount;
using testsupport::TempFolder;

// Derives the prompt and both paths from the name, so a check can tell whose data the editor
// shows: "B" gives "Prompt of B", "/in/B.png" and "/out/B.html".
TTaskConfig task(const QString &name, const QString &model = QStringLiteral("M1"),
                 const QString &lastRun = QStringLiteral("2024-05-01 14:30"))
{
    // Filled by position, so the order here must follow the struct's members. Members after the
    // last run, such as the schedule, keep their defaults unless a test sets them.
    return {name,
            model,
            QStringLiteral("Prompt of ") + name,
            QStringLiteral("/in/") + name + QStringLiteral(".png"),
            QStringLiteral("/out/") + name + QStringLiteral(".html"),
            45,
            lastRun};
}

// "A B C" as a list of names.
QStringList taskNames(const char *spaced)
{
    // Skipping empty parts makes an empty text an empty list, not a list holding one empty name.
    return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Keeps the order of the tasks, so one comparison of lists checks both which tasks are there and
// where they stand.
QStringList namesOf(const QList<TTaskConfig> &tasks)
{
    QStringList names;
    for (const TTaskConfig &t : tasks) {
        names.append(t.Name);
    }
    return names;
}

// Gives each test its own folder, stores and tab. Tests act on the widgets, then compare three
// places: the editor and list, the store in memory, and the tasks file read anew through
// savedNames().
class TasksTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record of shown dialogs is static and outlives a fixture, so entries of an earlier
        // test would otherwise be counted here.
        Dialogs::clearShownDialogs();
        // The order fixes the indexes of the model box that the tests use: M1 is 0, M2 is 1, M3 is
        // 2.
        for (const char *name : {"M1", "M2", "M3"}) {
            TModelConfig model;
            model.Name = QLatin1StringView(name);
            models.AddModel(model);
        }
        // The names were set up with the fixture's members, before these models were added, so
        // they have to be read again.
        modelNames.reload();
        // The Home tab shows M2 and an output file to overwrite.
        tab.setNewTaskDefaults([] {
            return PromptDraft{1, QStringLiteral("M2"), {}, {}, QStringLiteral("!/home/user/answer.html")};
        });
        tab.show();
        tab.activateWindow();
        // Several tests check QApplication::focusWidget(), which is null while no window of the
        // program is active; without an active window the test stops here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    }

    // Replaces all tasks in the store, in the file and in the tab's list, so that a loop over
    // cases can start afresh each time.
    void seed(const QList<TTaskConfig> &tasks)
    {
        // Deleting moves the later tasks up, so index 0 is the next one until none is left.
        while (!store.TaskList().isEmpty()) {
            store.DeleteTask(0);
        }
        for (const TTaskConfig &t : tasks) {
            store.AddTask(t);
        }
        store.SaveTasks();
        // The store was changed directly and not through the tab's buttons, so the tab is told to
        // show the new rows.
        tab.RefreshTaskList();
    }

    // Finds a widget by object name and type; a base class such as QAbstractButton matches its
    // subclasses too. The check is an EXPECT because a fatal gtest assertion can't be used in a
    // function that returns a value, so a missing widget is reported by name and null is returned.
    template <typename T> T *child(const char *name)
    {
        T *widget = tab.findChild<T *>(QLatin1StringView(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit *field(const char *name) { return child<QLineEdit>(name); }
    QPlainTextEdit *prompt() { return child<QPlainTextEdit>("Memo2"); }
    QComboBox *modelBox() { return child<QComboBox>("ComboBox2"); }
    // Sends a mouse press and release, so the focus can move to the button as it does for a user.
    // A test that must keep the focus in a field calls the button's click() instead.
    void click(const char *button) { QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton); }
    QTreeView *list() { return child<QTreeView>("ListViewS"); }
    int selectedRow() { return testsupport::selectedRow(list()); }
    // A real click on a row (or, for -1, below the rows), waiting for the tab to have handled it.
    // The list's "Last Executed" column, wherever the other columns put it.
    int lastExecutedColumn()
    {
        // Looks the column up by its heading so the tests don't depend on the column order. The
        // heading is compared in English, so the interface language must be English at that time.
        for (int column = 0; column < list()->model()->columnCount(); ++column) {
            if (headerText(list(), column) == QStringLiteral("Last Executed")) {
                return column;
            }
        }
        // Reports the failure without stopping, since the function must still return a column.
        ADD_FAILURE() << "no Last Executed column";
        return 0;
    }
    void clickRow(int row)
    {
        // Used for the click below the rows, 8 pixels under the last one. With an empty list the
        // index is invalid and the click lands at y = 0 + 8.
        const QModelIndex last = list()->model()->index(rowCount(list()) - 1, 0);
        // On the row's name: the row itself may be wider than the list.
        const QPoint at = row >= 0 ? QPoint(10, list()->visualRect(list()->model()->index(row, 0)).center().y())
                                   : QPoint(5, (last.isValid() ? list()->visualRect(last).bottom() : 0) + 8);
        // visualRect() counts from the viewport's corner, and an item view takes its mouse events
        // there, so the click goes to the viewport and not to the list itself.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    QStringList savedNames()
    {
        // A second store reads the file, so the result is what was really saved and not what the
        // tab's store holds in memory.
        TaskStore reread(store.TasksFile());
        reread.LoadTasks();
        return namesOf(reread.TaskList());
    }
    // Leaves the input file and the interval as they are; a test that cares about them sets them
    // itself. A model of -1 leaves the model box without a choice.
    void fillEditor(const QString &name, int model, const QString &promptText, const QString &output)
    {
        field("EditTaskName")->setText(name);
        modelBox()->setCurrentIndex(model);
        prompt()->setPlainText(promptText);
        field("EditDest2")->setText(output);
    }

    // The order of these members matters: the stores take their paths from the folder, and the tab
    // works on the store and the model names. Destruction runs in reverse, so the tab goes first
    // and the folder last.
    TempFolder folder;
    TaskStore store{folder.file(QStringLiteral("tasks.json"))};
    ModelStore models{folder.file(QStringLiteral("models.json"))};
    ModelNames modelNames{models};
    TasksTab tab{store, modelNames};
};

// Starts from a loaded task with a changed interval, so every field has something to lose when the
// button resets the editor.
TEST_F(TasksTabTest, NewTask_PreparesEditorFromHomeTabWithNothingSelected)
{
    seed({task(QStringLiteral("A"))});
    clickRow(0);
    field("SpinEdit1")->setText(QStringLiteral("5"));

    click("ButtonNewTask");

    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(field("EditTaskName")->text(), QString());
    // 30 is the interval of a new task; it can be neither the 45 of the loaded task nor the 5
    // typed over it.
    EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("30"));
    EXPECT_EQ(modelBox()->currentIndex(), 1);
    EXPECT_EQ(prompt()->toPlainText(), QString());
    EXPECT_EQ(field("EditVision2")->text(), QString());
    EXPECT_EQ(field("EditDest2")->text(), QStringLiteral("!/home/user/answer.html"));
    EXPECT_EQ(QApplication::focusWidget(), field("EditTaskName"));
}

TEST_F(TasksTabTest, ClickOnRow_LoadsTaskAndModelBoxOnlyOnExactName)
{
    // The box moves only if the task's model matches a name exactly: "M3" takes it from 0 to 2,
    // while "m3" differs in case and leaves it at 0. An unknown model keeps the former choice,
    // even when that is none (-1).
    const struct
    {
        const char *model;
        int boxBefore;
        int boxAfter;
    } cases[] = {{"M3", 0, 2}, {"m3", 0, 0}, {"Gone", 1, 1}, {"Gone", -1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        seed({task(QStringLiteral("A")), task(QStringLiteral("B"), QString::fromLatin1(c.model))});
        // Set after seeding and just before the click, so that only the click can account for the
        // box's later index.
        modelBox()->setCurrentIndex(c.boxBefore);

        clickRow(1);

        EXPECT_EQ(field("EditTaskName")->text(), QStringLiteral("B"));
        EXPECT_EQ(field("SpinEdit1")->text(), QStringLiteral("45"));
        EXPECT_EQ(prompt()->toPlainText(), QStringLiteral("Prompt of B"));
        EXPECT_EQ(field("EditVision2")->text(), QStringLiteral("/in/B.png"));
        EXPECT_EQ(field("EditDest2")->text(), QStringLiteral("/out/B.html"));
        EXPECT_EQ(modelBox()->currentIndex(), c.boxAfter);
    }
}

// A click on the empty part of the list does the same as the New Task button: the loaded
// "/out/A.html" gives way to the Home tab's output file.
TEST_F(TasksTabTest, ClickBelowRows_ClearsSelectionAndPreparesNewTask)
{
    seed({task(QStringLiteral("A"))});
    clickRow(0);

    clickRow(-1);

    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(field("EditTaskName")->text(), QString());
    EXPECT_EQ(field("EditDest2")->text(), QStringLiteral("!/home/user/answer.html"));
}

TEST_F(TasksTabTest, KeyboardSelection_LoadsTheTaskSoThatSaveWritesTheOneShown)
{
    seed({task(QStringLiteral("First")), task(QStringLiteral("Second")), task(QStringLiteral("Third"))});
    clickRow(2);

    // Key_Up goes from row 2 to row 1 without a mouse click, so loading has to follow the
    // selection and not only clicks.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Up);
    QCoreApplication::processEvents();
    ASSERT_EQ(selectedRow(), 1);
    EXPECT_EQ(field("EditTaskName")->text(), QStringLiteral("Second"));
    EXPECT_EQ(prompt()->toPlainText(), QStringLiteral("Prompt of Second"));

    // If the editor still held the third task while row 1 was selected, this save would write it
    // over the second and the names would read First Third Third.
    click("ButtonSaveTask");
    EXPECT_EQ(savedNames(), taskNames("First Second Third"));
    EXPECT_EQ(store.TaskList().at(2).Prompt, QStringLiteral("Prompt of Third"));
}

TEST_F(TasksTabTest, SaveNew_AppendsWithEmptyLastRunAndSelectsIt)
{
    seed({task(QStringLiteral("A"))});
    click("ButtonNewTask");
    // Outer blanks and line ends are to be cut off, but not the wide space U+3000, which
    // QString::trimmed() would remove. The no-break space inside the prompt must survive as well,
    // though QPlainTextEdit::toPlainText() turns it into a plain one.
    fillEditor(QStringLiteral(" Daily\u3000"), 2, QStringLiteral(" Summarise\nthis\u00A0file \n"),
               QStringLiteral(" !/o.txt "));
    field("EditVision2")->setText(QStringLiteral(" /in/pic.png "));
    // setText() gets past the filter for typed keys, so the save meets a text that is no number.
    // It is stored as 1 without a warning.
    field("SpinEdit1")->setText(QStringLiteral("abc"));

    click("ButtonSaveTask");

    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
    EXPECT_EQ(savedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("Daily\u3000")}));
    // The prompt's line break is stored as "\r\n" although the editor was given "\n", and the last
    // run stays empty because the task hasn't run yet.
    TTaskConfig expected{QStringLiteral("Daily\u3000"),
                         QStringLiteral("M3"),
                         QStringLiteral("Summarise\r\nthis\u00A0file"),
                         QStringLiteral("/in/pic.png"),
                         QStringLiteral("!/o.txt"),
                         1,
                         QString()};
    expected.Enabled = true; // a new task is switched on: it runs by its schedule without Run Task
    EXPECT_EQ(store.TaskList().constLast(), expected);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(cellText(list(), 1, lastExecutedColumn()), QString());
}

TEST_F(TasksTabTest, SaveExisting_KeepsLastRunShownInItsRow)
{
    seed({task(QStringLiteral("A")),
          task(QStringLiteral("B"), QStringLiteral("M2"), QStringLiteral("2024-05-01 14:30"))});
    clickRow(1);
    // As after "Run Task": the store holds a newer time that the list does not show yet.
    store.task(1).LastRun = QStringLiteral("2025-01-01 09:00");
    field("EditTaskName")->setText(QStringLiteral("B renamed"));

    click("ButtonSaveTask");

    EXPECT_EQ(savedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B renamed")}));
    // The save takes the time from the row, not from the store, so the 2025 time put there above
    // is overwritten by the one on show.
    EXPECT_EQ(store.TaskList().at(1).LastRun, QStringLiteral("2024-05-01 14:30"));
    EXPECT_EQ(store.TaskList().at(1).Model, QStringLiteral("M2"));
    EXPECT_EQ(selectedRow(), 1);
}

TEST_F(TasksTabTest, SaveWithMissingInput_WarnsFocusesTheFieldAndSavesNothing)
{
    // The checks run in the order name, model, prompt, output file, and the first failure ends the
    // save: in the second case everything is missing, yet only the name is asked for. Control
    // characters count as blanks, so "\x01\t\n\x1f" is no prompt.
    const struct
    {
        const char *name;
        int model;
        const char *prompt;
        const char *output;
        const char *warning;
        const char *focused;
    } cases[] = {
        {" ", 0, "p", "o", "Please enter name!", "EditTaskName"},
        {"", -1, "", "", "Please enter name!", "EditTaskName"},
        {"N", -1, "p", "o", "No model selected!", "ComboBox2"},
        {"N", 0, " \n ", "o", "No prompt entered!", "Memo2"},
        {"N", 0, "\x01\t\n\x1f", "o", "No prompt entered!", "Memo2"},
        {"N", 0, "p", "  ", "No output file entered!", "EditDest2"},
    };
    seed({task(QStringLiteral("A"))});
    // The file's bytes are compared later, which also shows a rewrite that left the names alone
    // but changed something else.
    const QByteArray before = testsupport::readFile(store.TasksFile());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.warning);
        click("ButtonNewTask"); // the last case's edits are discarded
        Dialogs::clearShownDialogs();
        fillEditor(QString::fromLatin1(c.name), c.model, QString::fromLatin1(c.prompt), QString::fromLatin1(c.output));

        click("ButtonSaveTask");

        // Fatal, because the lines below take the first dialog, which an empty list doesn't have.
        ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
        EXPECT_EQ(Dialogs::shownDialogs().constFirst().message, QString::fromLatin1(c.warning));
        EXPECT_EQ(Dialogs::shownDialogs().constFirst().windowCaption, QStringLiteral("Warning"));
        EXPECT_EQ(Dialogs::shownDialogs().constFirst().type, Dialogs::DialogType::Warning);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1StringView(c.focused));
        EXPECT_EQ(store.TaskList().size(), 1);
        EXPECT_EQ(testsupport::readFile(store.TasksFile()), before);
    }
}

TEST_F(TasksTabTest, DeleteSelected_EveryAnswerButNoDeletesAndPreparesNewTask)
{
    // Only No keeps the task B. Cancel deletes it just as Yes does, so "A C" is left in both
    // cases.
    const struct
    {
        bool byPopup;
        int answer;
        const char *left;
    } cases[] = {
        {false, Dialogs::mrNo, "A B C"},
        {false, Dialogs::mrYes, "A C"},
        {true, Dialogs::mrYes, "A C"},
        {false, Dialogs::mrCancel, "A C"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        seed({task(QStringLiteral("A")), task(QStringLiteral("B")), task(QStringLiteral("C"))});
        clickRow(1);
        Dialogs::clearShownDialogs();
        // The answer must be waiting before the button is pressed, since the dialog is answered
        // during the click.
        Dialogs::setNextAnswer(c.answer);

        if (c.byPopup) {
            // Triggers the popup menu's action directly, without opening the menu; the question
            // and the result must be the same as with the button.
            child<QAction>("DeleteTask1")->trigger();
        } else {
            click("ButtonDeleteTask");
        }

        ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
        EXPECT_EQ(Dialogs::shownDialogs().constFirst().message, QStringLiteral("Delete task \"B\"?"));
        EXPECT_EQ(savedNames(), taskNames(c.left));
        // After No the editor still shows B; after any other answer in the table it is prepared
        // for a new task and no row is selected.
        if (c.answer != Dialogs::mrNo) {
            EXPECT_EQ(selectedRow(), -1);
            EXPECT_EQ(field("EditTaskName")->text(), QString());
            EXPECT_EQ(field("EditDest2")->text(), QStringLiteral("!/home/user/answer.html"));
        } else {
            EXPECT_EQ(field("EditTaskName")->text(), QStringLiteral("B"));
        }
    }
}

TEST_F(TasksTabTest, NothingSelected_DeleteAndRunShowPlainMessages)
{
    seed({task(QStringLiteral("A"))});
    // The spy records only signals sent after it is made, so it has to exist before the click.
    QSignalSpy runs(&tab, &TasksTab::runTaskRequested);

    click("ButtonDeleteTask");
    click("ButtonRunTask");

    ASSERT_EQ(Dialogs::shownDialogs().size(), 2);
    EXPECT_EQ(Dialogs::shownDialogs().at(0).message, QStringLiteral("Please select a task to delete."));
    EXPECT_EQ(Dialogs::shownDialogs().at(1).message, QStringLiteral("Please select a task to run."));
    EXPECT_EQ(Dialogs::shownDialogs().at(1).type, Dialogs::DialogType::Plain);
    EXPECT_EQ(runs.count(), 0);
    EXPECT_EQ(savedNames(), QStringList{QStringLiteral("A")});
}

TEST_F(TasksTabTest, RunTaskWithSelection_AsksToRunThatRow)
{
    seed({task(QStringLiteral("A")), task(QStringLiteral("B"))});
    clickRow(1);
    QSignalSpy runs(&tab, &TasksTab::runTaskRequested);

    click("ButtonRunTask");

    ASSERT_EQ(runs.count(), 1);
    // The signal carries the row's index counted from 0, so the second row gives 1.
    EXPECT_EQ(runs.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
}

TEST_F(TasksTabTest, MoveButtons_SaveAtOnceAndSelectWithoutLoading)
{
    // The selection follows the moved task: C moved to the top from row 2 gives "C A B" with row 0
    // selected. Up from the first row, Down from the last and any move without a selection (-1)
    // change nothing.
    const struct
    {
        const char *button;
        int selected;
        const char *order;
        int selectedAfter;
    } cases[] = {
        {"ButtonTopTask", 2, "C A B", 0},   {"ButtonBottomTask", 0, "B C A", 2}, {"ButtonUpTask", 1, "B A C", 0},
        {"ButtonDownTask", 1, "A C B", 2},  {"ButtonUpTask", 0, "A B C", 0},     {"ButtonDownTask", 2, "A B C", 2},
        {"ButtonTopTask", -1, "A B C", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from row " + std::to_string(c.selected));
        seed({task(QStringLiteral("A")), task(QStringLiteral("B")), task(QStringLiteral("C"))});
        click("ButtonNewTask");
        if (c.selected >= 0) {
            // Selecting a row loads its task into the editor, so the unsaved name may be typed
            // only after this.
            list()->setCurrentIndex(list()->model()->index(c.selected, 0));
        }
        field("EditTaskName")->setText(QStringLiteral("unsaved")); // an edit the move must not undo

        click(c.button);

        // No save button was pressed, so the new order can be in the file only if the move wrote
        // it.
        EXPECT_EQ(savedNames(), taskNames(c.order));
        EXPECT_EQ(selectedRow(), c.selectedAfter);
        EXPECT_EQ(field("EditTaskName")->text(), QStringLiteral("unsaved"));
    }
}

TEST_F(TasksTabTest, RefreshTasks_ReloadsFileSelectsNothingAndKeepsEditor)
{
    seed({task(QStringLiteral("A"))});
    clickRow(0);
    field("EditTaskName")->setText(QStringLiteral("unsaved"));
    // Another program replaces the task.
    TaskStore other(store.TasksFile());
    // The second store must read the file first, so that the deletion below removes A and the save
    // leaves X alone in it.
    other.LoadTasks();
    other.DeleteTask(0);
    other.AddTask(task(QStringLiteral("X"), QStringLiteral("M1"), QStringLiteral("2020-01-02 03:04")));
    other.SaveTasks();

    click("ButtonRefreshTasks");

    ASSERT_EQ(rowCount(list()), 1);
    EXPECT_EQ(cellText(list(), 0, 0), QStringLiteral("X"));
    EXPECT_EQ(cellText(list(), 0, lastExecutedColumn()), QStringLiteral("2020-01-02 03:04"));
    // Row 0 was selected before and a row 0 exists again, but it is another task now, so the
    // selection is not carried over.
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(field("EditTaskName")->text(), QStringLiteral("unsaved"));
}

TEST_F(TasksTabTest, EditButtons_AskForTheModelAndOpenTasksFile)
{
    QSignalSpy edits(&tab, &TasksTab::editModelRequested);
    QStringList opened;
    // The hook takes the path instead of a real text editor being started.
    setTextEditorHook([&](const QString &path) { opened.append(path); });
    modelBox()->setCurrentIndex(2);

    click("Button1");
    click("ButtonEditTasksJson");
    // The hook outlives this test while the list it appends to does not, so it is taken away
    // before the function ends.
    setTextEditorHook({});

    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toInt(), 2);
    EXPECT_EQ(opened, QStringList{store.TasksFile()});
}

TEST_F(TasksTabTest, BrowseButtons_PutChosenPathsAndIgnoreCancel)
{
    field("EditVision2")->setText(QStringLiteral("/old.png"));
    field("EditDest2")->setText(QStringLiteral("!/old.html"));

    // An empty file name stands for a cancelled file dialog, after which the old path must stay.
    Dialogs::setNextFileName(QString());
    click("ButtonInputImageAudio");
    EXPECT_EQ(field("EditVision2")->text(), QStringLiteral("/old.png"));

    Dialogs::setNextFileName(QStringLiteral("/pics/cat.webp"));
    click("ButtonInputImageAudio");
    Dialogs::setNextFileName(QStringLiteral("/answers/today.html"));
    click("ButtonOutputFile2");

    EXPECT_EQ(field("EditVision2")->text(), QStringLiteral("/pics/cat.webp"));
    // The chosen path replaces the whole text, so the "!" in front of the old path is gone as
    // well.
    EXPECT_EQ(field("EditDest2")->text(), QStringLiteral("/answers/today.html"));
}

TEST_F(TasksTabTest, IntervalField_ClampsWhenLeftAndAcceptsOnlyNineDigits)
{
    // Leaving the field raises "0" and "000" to 1. The tenth digit of "1234567890" and the letter
    // in "12a" are refused while typing. An empty field stays empty and is not raised to 1.
    const struct
    {
        const char *typed;
        const char *shown;
    } cases[] = {{"0", "1"}, {"000", "1"}, {"45", "45"}, {"1234567890", "123456789"}, {"12a", "12"}, {"", ""}};
    auto *interval = field("SpinEdit1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        interval->setFocus();
        interval->clear();
        // Typed key by key, because setText() would bypass the filter that refuses letters and a
        // tenth digit.
        QTest::keyClicks(interval, QString::fromLatin1(c.typed));

        // Moving the focus away is what makes the field correct its text.
        field("EditTaskName")->setFocus();

        EXPECT_EQ(interval->text(), QString::fromLatin1(c.shown));
    }
}

} // namespace

namespace {

TEST_F(TasksTabTest, EditorLabels_SitLevelWithTheirOneLineFields)
{
    tab.resize(754, 560);
    // Applies the layout at once, so the positions read below belong to the new size.
    tab.layout()->activate();
    for (const char *name : {"EditTaskName", "EditVision2", "EditDest2"}) {
        QWidget *box = child<QWidget>(name);
        const QWidget *label = nullptr;
        for (const QLabel *candidate : tab.findChildren<QLabel *>()) {
            // A label belongs to the field if it ends left of it and shares some of its height; a
            // label in the row above or below fails the second part.
            if (candidate->geometry().right() < box->x() && candidate->geometry().bottom() >= box->y() &&
                candidate->y() <= box->geometry().bottom()) {
                label = candidate;
            }
        }
        ASSERT_NE(label, nullptr) << name;
        // One pixel of difference is allowed, as the centre of a rectangle is rounded to whole
        // pixels.
        EXPECT_LE(std::abs(label->geometry().center().y() - box->geometry().center().y()), 1) << name;
    }
}

} // namespace

namespace {

// The save checks the interval by itself: "0" is a number the field lets the user type, and only
// leaving the field would raise it to 1.
TEST_F(TasksTabTest, SaveWithAnIntervalBelowOneMinute_WarnsAndSavesNothing)
{
    seed({task(QStringLiteral("A"))});
    const QByteArray before = testsupport::readFile(store.TasksFile());
    click("ButtonNewTask");
    fillEditor(QStringLiteral("N"), 0, QStringLiteral("p"), QStringLiteral("o"));
    auto *interval = field("SpinEdit1");
    interval->setFocus();
    interval->clear();
    QTest::keyClicks(interval, QStringLiteral("0"));
    Dialogs::clearShownDialogs();

    // Saved from the keyboard, so the field is never left and never clamps its text.
    child<QAbstractButton>("ButtonSaveTask")->click();

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().message,
              QStringLiteral("The execution interval must be at least 1 minute!"));
    EXPECT_EQ(store.TaskList().size(), 1);
    EXPECT_EQ(testsupport::readFile(store.TasksFile()), before);
}

// Covers both ways of sharing out the width: a narrow list keeps a minimum for the name and
// scrolls sideways, a wide one fills the viewport exactly.
TEST_F(TasksTabTest, TaskList_NarrowKeepsTheStartOfEachNameAndScrolls_WideShowsEveryColumnWhole)
{
    seed({task(QStringLiteral("Weekly report on sales"))});
    QHeaderView *header = list()->header();
    const QFontMetrics metrics(list()->font());
    const auto columnsWidth = [&] {
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            total += header->sectionSize(column);
        }
        return total;
    };
    // The narrow width comes twice, so column sizes left over from the wide layout would be
    // noticed.
    for (const int tabWidth : {300, 1600, 300}) {
        tab.resize(tabWidth, 500);
        QCoreApplication::processEvents();
        const int viewport = list()->viewport()->width();
        // Holds at each width: the name column never shrinks below about 16 average characters.
        EXPECT_GE(header->sectionSize(TaskRows::NameColumn), metrics.averageCharWidth() * 16) << tabWidth;
        if (tabWidth < 1000) {
            EXPECT_LT(viewport, 300) << "the tab's narrowest list";
            EXPECT_GT(columnsWidth(), viewport);
            EXPECT_GT(list()->horizontalScrollBar()->maximum(), 0);
        } else {
            EXPECT_EQ(columnsWidth(), viewport); // the name takes what the others leave
            EXPECT_GE(header->sectionSize(TaskRows::ScheduleColumn),
                      metrics.horizontalAdvance(cellText(list(), 0, TaskRows::ScheduleColumn)));
            // Measured with a full date and time, so the column has room for one whatever the cell
            // holds at the moment.
            EXPECT_GE(header->sectionSize(TaskRows::NextRunColumn),
                      metrics.horizontalAdvance(QStringLiteral("2026-12-31 23:59")));
        }
    }
}

// Each task stands for one kind of schedule: a time with weekdays, a cron line, a daily time, none
// at all, and a wrong one.
TEST_F(TasksTabTest, TaskList_ShowsTheScheduleWordsInTheInterfaceLanguage)
{
    TTaskConfig weekdays = task(QStringLiteral("A"));
    weekdays.Schedule = QStringLiteral("at 9:00 mon-fri");
    TTaskConfig cron = task(QStringLiteral("B"));
    cron.Schedule = QStringLiteral("0 9 * * mon-fri");
    TTaskConfig daily = task(QStringLiteral("C"));
    daily.Schedule = QStringLiteral("at 7:30");
    TTaskConfig wrong = task(QStringLiteral("E"));
    wrong.Schedule = QStringLiteral("at 25:00");
    const QList<TTaskConfig> tasks{weekdays, cron, daily, task(QStringLiteral("D")), wrong};
    // Times are padded, so "at 9:00" shows as 09:00, and only the words around them are
    // translated. The cron line stays as written in both languages. D has no schedule and shows
    // its interval of 45 minutes, while E shows the reason why 25:00 is refused.
    const struct
    {
        const char *language;
        QStringList shown;
    } cases[] = {
        {"",
         {QStringLiteral("09:00 Mon–Fri"), QStringLiteral("0 9 * * mon-fri"), QStringLiteral("07:30 daily"),
          QStringLiteral("every 45 min"),
          QStringLiteral("invalid: \"25:00\" is not a time of day (HH:MM, 00:00 to 23:59)")}},
        {"German.lang.txt",
         {QStringLiteral("09:00 Mo–Fr"), QStringLiteral("0 9 * * mon-fri"), QStringLiteral("07:30 täglich"),
          QStringLiteral("alle 45 Min."),
          QStringLiteral("ungültig: „25:00“ ist keine Uhrzeit (HH:MM, 00:00 bis 23:59)")}},
    };
    // A folder without language files, which leaves the interface with its English texts.
    const TempFolder noLanguage;
    for (const auto &c : cases) {
        LoadLanguageFor(QString::fromUtf8(c.language), *c.language ? QStringLiteral(PW_BUILD_DIR) : noLanguage.path(),
                        1033);
        // Seeded after the language is loaded, so the rows are built with the new words.
        seed(tasks);
        QStringList shown;
        for (int row = 0; row < rowCount(list()); ++row) {
            shown.append(cellText(list(), row, TaskRows::ScheduleColumn));
        }
        EXPECT_EQ(shown, c.shown) << c.language;
    }
    // The language is shared by the whole program, so English is put back for the tests that
    // follow; they compare English headings and messages.
    LoadLanguageFor({}, noLanguage.path(), 1033);
}

} // namespace
