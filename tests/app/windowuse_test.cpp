// The window as people use it: with the keyboard alone, with long names, with a queue that grows,
// with a scheduler tick under an open task editor, in another language, and on any screen.
#include "config/modelstore.h"
#include "config/taskstore.h"
#include "i18n/language.h"
#include "i18n/qttranslations.h"
#include "queue/queuemodel.h"
#include "queue/runqueue.h"
#include "tests/app/appfixture.h"
#include "ui/hometab.h"
#include "ui/modelstab.h"
#include "ui/queuetab.h"
#include "ui/screenfit.h"
#include "ui/taskstab.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

using testsupport::child;

using testsupport::readFile;
using testsupport::waitUntil;

// A surface that keeps the texts drawn on it, as they were laid out.
class TextRecorder final : public QPaintDevice
{
public:
    // The size is what metric() reports as width and height; nothing is allocated, as no pixels
    // are kept.
    explicit TextRecorder(QSize size) : m_size(size) {}
    // The function is const but has to hand out a non-const engine, which is why m_engine is
    // mutable.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    // Holds one entry per drawTextItem call, in drawing order. One line of text may arrive in
    // several pieces, so a reader joins them before comparing.
    QStringList texts;

protected:
    // QPainter and the text layout ask for these values. A fixed 96 dpi and a ratio of 1 make the
    // layout independent of the screen the test runs on.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale to get the fractional ratio, so returning
            // the scale itself means exactly 1.0. A plain 1 here would be read as a ratio close to
            // zero.
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 0;
        }
    }

private:
    // Accepts every painter state and drops pixmaps; the one thing it passes on is text.
    class Engine final : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder &device) : m_device(device) {}
        // Must return true, or QPainter stays inactive and no text reaches drawTextItem.
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // The item carries the text after layout, so a shortened cell text arrives with its
        // ellipsis, not as the full string in the model.
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_device.texts.append(item.text()); }
        Type type() const override { return User; }

    private:
        TextRecorder &m_device;
    };

    QSize m_size;
    // The engine only stores the reference while it is being constructed and uses it later, when a
    // painter draws, so passing *this from a member initializer is enough.
    mutable Engine m_engine{*this};
};

// Adds the files and the input a user would give. A test writes models and tasks first, then
// starts the window, then works on widgets found by object name; the order matters because the
// window reads its files when it starts.
class WindowUseTest : public AppFormTest
{
protected:
    // Names count from 0: a count of 3 with the default prefix gives "Model 0" to "Model 2". Tasks
    // refer to models by these names, so a task's model field has to repeat prefix and number
    // exactly.
    void writeModels(int count, const QString &prefix = QStringLiteral("Model "))
    {
        ModelStore store(dataFile("models.json"));
        for (int i = 0; i < count; ++i) {
            TModelConfig model;
            model.Name = prefix + QString::number(i);
            model.APIURL = QStringLiteral("http://127.0.0.1:9/v1/responses");
            model.APIKey = QStringLiteral("key");
            model.Model = QStringLiteral("tiny");
            model.Temperature = QStringLiteral("0.5");
            model.MaxTokens = 100;
            model.ConnectionTimeout = 5;
            model.ResponseTimeout = 5;
            store.AddModel(model);
        }
        store.SaveModels();
    }

    // The order of the list becomes the order of the rows, which the tests rely on when they click
    // a row or read TaskList() by index.
    void writeTasks(const QList<TTaskConfig> &list)
    {
        TaskStore store(dataFile("tasks.json"));
        for (const TTaskConfig &task : list) {
            store.AddTask(task);
        }
        store.SaveTasks();
    }

    // A shown, active window whose queue tick is driven by hand.
    AppWindow startShown()
    {
        // The timer is stopped straight after the start, so no tick can queue a due task or start
        // a run until a test calls Timer1Timer itself.
        auto form = start();
        child<QTimer>(form, "Timer1")->stop();
        form->show();
        form->activateWindow();
        // Focus and key tests need an active window, because hasFocus() is false in an inactive
        // one. It is an EXPECT since the fatal ASSERT macros work only in functions that return
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return form;
    }

    void clickRow(QTreeView *list, int row)
    {
        // Item views take mouse events on their viewport, and visualRect uses the viewport's
        // coordinates. The list must be on the current page and the row in view, or the click
        // lands on no row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        QCoreApplication::processEvents();
    }
};

TEST_F(WindowUseTest, TaskEditor_StaysOnItsTaskWhenATickStampsTheList_AndSaveUpdatesIt)
{
    // Creates "Model 0", the model that both tasks name.
    writeModels(1);
    // The second task is due: the tick stamps it and rebuilds the list while the editor holds it.
    writeTasks({{QStringLiteral("Weekly"),
                 QStringLiteral("Model 0"),
                 QStringLiteral("w"),
                 {},
                 QStringLiteral("/tmp/w.txt"),
                 10080,
                 QStringLiteral("2099-01-01 00:00")},
                {QStringLiteral("Hourly"),
                 QStringLiteral("Model 0"),
                 QStringLiteral("h"),
                 {},
                 QStringLiteral("/tmp/h.txt"),
                 60,
                 QStringLiteral("2001-01-01 00:00")}});
    auto form = startShown();
    // With this fixed time "Weekly", last run in 2099, isn't due, while "Hourly", with 60 minutes
    // counted from 2001, is long overdue. Exactly one task is stamped by the tick.
    form->setClock([] { return QDateTime(QDate(2026, 12, 15), QTime(9, 41)); });
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
    clickRow(child<QTreeView>(form, "ListViewS"), 1);
    // This edit is left unsaved on purpose: the tick that follows must neither drop it nor reload
    // the editor from the stored task.
    child<QPlainTextEdit>(form, "Memo2")->setPlainText(QStringLiteral("hourly, reworded"));

    form->Timer1Timer(); // the scheduler stamps "Hourly" and queues it
    ASSERT_EQ(form->tasks().TaskList().at(1).LastRun, QStringLiteral("2026-12-15 09:41"));
    // Rebuilding a list can lose its selection, so the selected row, the tab's idea of it and the
    // task in the editor are each checked.
    EXPECT_EQ(child<QTreeView>(form, "ListViewS")->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(child<TasksTab>(form, "TabSheetTasks")->selectedTask(), 1);
    EXPECT_EQ(child<TasksTab>(form, "TabSheetTasks")->editedTask(), 1);

    child<QPushButton>(form, "ButtonSaveTask")->click();
    // Reads the file through a new store, so the checks see what was written and not what the
    // window holds in memory.
    TaskStore saved(dataFile("tasks.json"));
    saved.LoadTasks();
    // Still two tasks: the save updated the edited one and didn't append a copy.
    ASSERT_EQ(saved.TaskList().size(), 2) << readFile(dataFile("tasks.json")).toStdString();
    EXPECT_EQ(saved.TaskList().at(1).Prompt, QStringLiteral("hourly, reworded"));
    // The stamp came after the editor was filled. A save that wrote back the editor's older copy
    // would return this to 2001 and make the task due again.
    EXPECT_EQ(saved.TaskList().at(1).LastRun, QStringLiteral("2026-12-15 09:41"));
    EXPECT_EQ(saved.TaskList().at(0).Prompt, QStringLiteral("w"));
}

TEST_F(WindowUseTest, TaskEditor_FollowsItsTaskToAnotherRowAfterAReload)
{
    writeModels(1);
    const TTaskConfig a{QStringLiteral("A"),
                        QStringLiteral("Model 0"),
                        QStringLiteral("a"),
                        {},
                        QStringLiteral("/tmp/a.txt"),
                        60,
                        QStringLiteral("2099-01-01 00:00")};
    const TTaskConfig b{QStringLiteral("B"),
                        QStringLiteral("Model 0"),
                        QStringLiteral("b"),
                        {},
                        QStringLiteral("/tmp/b.txt"),
                        60,
                        QStringLiteral("2099-01-01 00:00")};
    writeTasks({a, b});
    auto form = startShown();
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
    // Row 1 is B, which now fills the editor.
    clickRow(child<QTreeView>(form, "ListViewS"), 1);
    // Another program puts a task in front of it.
    TaskStore other(dataFile("tasks.json"));
    // Loads first, so that A and B are still there when this store writes the whole file again.
    other.LoadTasks();
    other.AddTask({QStringLiteral("C"),
                   QStringLiteral("Model 0"),
                   QStringLiteral("c"),
                   {},
                   QStringLiteral("/tmp/c.txt"),
                   60,
                   {}});
    // C was appended at index 2; moving it to the top turns A, B, C into C, A, B. B goes from row
    // 1 to row 2.
    other.MoveTaskToTop(2);
    other.SaveTasks();
    child<QPushButton>(form, "ButtonRefreshTasks")->click();

    // The editor has to follow the task and not the row number. Had it stayed on 1, the save below
    // would write B's fields over A.
    EXPECT_EQ(child<TasksTab>(form, "TabSheetTasks")->editedTask(), 2);
    child<QPlainTextEdit>(form, "Memo2")->setPlainText(QStringLiteral("b2"));
    child<QPushButton>(form, "ButtonSaveTask")->click();
    // Three tasks, so the save neither added a row nor lost the one that came from the other
    // store.
    ASSERT_EQ(form->tasks().TaskList().size(), 3);
    EXPECT_EQ(form->tasks().TaskList().at(2).Name, QStringLiteral("B"));
    EXPECT_EQ(form->tasks().TaskList().at(2).Prompt, QStringLiteral("b2"));
}

TEST_F(WindowUseTest, OpenOutputFile_WithoutAProgramToOpenIt_SaysSo)
{
    auto form = startShown();
    const QString answer = m_folder.file(QStringLiteral("answer.txt"));
    // The file exists, so the message expected below is about the program that couldn't be started
    // and not about a missing file.
    testsupport::writeFile(answer, "hello");
    // The leading '!' belongs to the queue entry's destination, not to the path. The request
    // checked below must therefore name the file without it.
    form->runQueue().AddQueueEntry(QStringLiteral("M"), QStringLiteral("p"), {}, QLatin1Char('!') + answer);
    // The menu action works on the selected row, so one has to be selected before the trigger.
    child<QTableView>(form, "ListViewQ")->selectRow(0);
    // Takes the place of the real desktop call: it records the request and then reports failure,
    // so nothing is opened on the machine running the test.
    Shell::setHook([this](const Shell::Request &request) {
        m_shell.append(request);
        return false; // no program could be started
    });

    child<QAction>(form, "OpenOutputFile1")->trigger();
    ASSERT_EQ(m_shell.size(), 1);
    EXPECT_EQ(m_shell.constFirst().target, QUrl::fromLocalFile(answer).toString());
    // One dialog only, and it must name the file so the user can find it by hand.
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(answer))
        << Dialogs::shownDialogs().constFirst().message.toStdString();
}

TEST_F(WindowUseTest, Menus_HaveMnemonicsAndF10OpensTheMenuBar)
{
    auto form = startShown();
    EXPECT_EQ(child<QMenu>(form, "File1")->title(), QStringLiteral("&File"));
    EXPECT_EQ(child<QMenu>(form, "Settings1")->title(), QStringLiteral("&Settings"));
    EXPECT_EQ(child<QMenu>(form, "Help1")->title(), QStringLiteral("&Help"));

    // The key is sent to the prompt box, so it must reach the menu bar even while a text editor
    // has the keyboard.
    QTest::keyClick(child<QPlainTextEdit>(form, "Memo1"), Qt::Key_F10);
    ASSERT_TRUE(waitUntil([&] { return child<QMenu>(form, "File1")->isVisible(); }));
    // Escape goes to the open menu itself, because a popup takes the keyboard while it is shown.
    QTest::keyClick(child<QMenu>(form, "File1"), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !child<QMenu>(form, "File1")->isVisible(); }));

    // Alt+S comes from the & before the S in "&Settings", and is sent from a one-line field to
    // cover that kind of widget as well.
    QTest::keyClick(child<QLineEdit>(form, "EditDest"), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(waitUntil([&] { return child<QMenu>(form, "Settings1")->isVisible(); }));
    // An open popup would keep the keyboard, so the menu is closed before the window goes away.
    child<QMenu>(form, "Settings1")->close();
}

TEST_F(WindowUseTest, Tab_FollowsTheHomeAndTasksPagesAsTheyReadAndLeavesThePromptBoxes)
{
    auto form = startShown();
    HomeTab *home = child<HomeTab>(form, "TabSheetHome");
    child<QComboBox>(home, "ComboBox1")->setFocus(Qt::TabFocusReason);
    // Focus may arrive a little after setFocus(), and the walk below starts from whatever widget
    // has it.
    ASSERT_TRUE(waitUntil([&] { return child<QComboBox>(home, "ComboBox1")->hasFocus(); }));
    // The object names of the next stops of Tab, from the widget that has the focus.
    const auto tabStops = [](int count) {
        QStringList stops;
        for (int i = 0; i < count; ++i) {
            // Each key goes to the widget that has the focus at that moment, so the walk follows
            // the real chain. Some widget must have the focus at every step.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops.append(QApplication::focusWidget()->objectName());
        }
        return stops;
    };
    // The count and the list belong together: 19 presses, 19 names. A new field on the page needs
    // its name at its place here and the count raised by one.
    EXPECT_EQ(tabStops(19),
              (QStringList{QStringLiteral("ButtonEditModel"), QStringLiteral("MemoSystem"), QStringLiteral("ButtonReadFile"),
                           QStringLiteral("ButtonReadURL"), QStringLiteral("Button2"), QStringLiteral("Memo1"),
                           QStringLiteral("EditVision"), QStringLiteral("ButtonBrowseImageAudio"),
                           QStringLiteral("ListMoreInputs"), QStringLiteral("ListMoreInputsAdd"),
                           QStringLiteral("ListMoreInputsRemove"), QStringLiteral("EditSchema"), QStringLiteral("ButtonBrowseSchema"),
                           QStringLiteral("EditDest"), QStringLiteral("CheckBoxOverwrite"),
                           QStringLiteral("CheckBoxAppend"), QStringLiteral("ButtonBrowseOutputFile"),
                           QStringLiteral("ButtonAddToQ"), QStringLiteral("ButtonSchedule")}));
    // A plain text editor inserts a tab character by default, so its absence shows that the key
    // moved the focus instead of changing the prompt.
    EXPECT_FALSE(child<QPlainTextEdit>(home, "Memo1")->toPlainText().contains(QLatin1Char('\t')));
    EXPECT_FALSE(child<QPlainTextEdit>(home, "MemoSystem")->toPlainText().contains(QLatin1Char('\t')));

    // The Scheduled Tasks tab: the list's buttons as they stand, the move buttons below them, then the
    // editor from the name down to Save Task.
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
    child<QPushButton>(form, "ButtonRunTask")->setFocus(Qt::TabFocusReason);
    // Joined into one string so that a mismatch prints the whole order at once. These 26 stops end
    // at CheckBoxOnlyWhenChanged.
    EXPECT_EQ(tabStops(26).join(QLatin1Char(' ')),
              QStringLiteral("ButtonEditTasksJson ButtonRefreshTasks ButtonNewTask ButtonDeleteTask ButtonUpTask "
                             "ButtonDownTask ButtonTopTask ButtonBottomTask EditTaskName ComboScheduleKind SpinEdit1 "
                             "ComboBox2 Button1 MemoSystem2 Memo2 EditVision2 ButtonInputImageAudio ListMoreInputs2 "
                             "ListMoreInputs2Add ListMoreInputs2Remove EditSchema2 "
                             "ButtonSchemaFile2 EditDest2 "
                             "ButtonOutputFile2 CheckBoxEnabled CheckBoxOnlyWhenChanged"));
    // The Models tab's editor, likewise.
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<ModelsTab>(form, "TabSheetModels"));
    child<QLineEdit>(form, "edtName")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabStops(14).join(QLatin1Char(' ')),
              QStringLiteral("edtAPIURL edtAPIKey chkKeyringKey cmbAPI cmbModel ButtonListModels edtTemperature "
                             "edtMaxTokens edtConnTimeout edtRespTimeout edtPriceInput edtPriceOutput "
                             "chkStreamAnswers ButtonSaveModel"));

    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
    // Checks the task prompt on its own, starting inside it. No task is open, so the box is empty
    // and a single inserted tab would show.
    child<QPlainTextEdit>(form, "Memo2")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(child<QPlainTextEdit>(form, "Memo2"), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(form, "EditVision2"));
    EXPECT_TRUE(child<QPlainTextEdit>(form, "Memo2")->toPlainText().isEmpty());
}

TEST_F(WindowUseTest, EveryTabStopShowsThatItHasTheFocus)
{
    // Gives the model boxes and the model list something to draw.
    writeModels(2);
    auto form = startShown();
    // The casts give the braced list one element type; three different tab classes couldn't be
    // deduced as one.
    for (QWidget *page : {static_cast<QWidget *>(child<HomeTab>(form, "TabSheetHome")),
                          static_cast<QWidget *>(child<ModelsTab>(form, "TabSheetModels")),
                          static_cast<QWidget *>(child<TasksTab>(form, "TabSheetTasks"))}) {
        child<QTabWidget>(form, "PageControl1")->setCurrentWidget(page);
        // Starting on the tab bar puts the walk just ahead of the page, so its first stop is
        // tested too.
        child<QTabWidget>(form, "PageControl1")->tabBar()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // Tab through the page as a user does; each stop is drawn once with the focus and once after
        // the focus moved on, and the two pictures must differ.
        QWidget *previous = nullptr;
        QImage previousWithFocus;
        int stops = 0;
        // The limit of 40 ends the loop even if Tab never leaves the page.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            // By now the focus has moved on, so this grab shows the last stop without it. For
            // stops A then B: A is pictured on arrival, Tab moves to B, then A is pictured again
            // and compared.
            if (previous) {
                EXPECT_NE(previous->grab().toImage(), previousWithFocus)
                    << page->objectName().toStdString() << ": " << previous->metaObject()->className() << " "
                    << previous->objectName().toStdString();
            }
            QWidget *focused = QApplication::focusWidget();
            // Before the first stop a focus outside the page is skipped; after it, the same
            // condition means that the page is done.
            if (focused == nullptr || !page->isAncestorOf(focused)) {
                if (stops > 0) {
                    break; // the Tab left the page
                }
                // Nothing on this page has been pictured yet, so there is nothing to compare in
                // the next round.
                previous = nullptr;
                continue;
            }
            ++stops;
            previous = focused;
            previousWithFocus = focused->grab().toImage();
        }
        // Without a lower bound the test would pass on a page where Tab found no stop at all.
        EXPECT_GE(stops, 8) << page->objectName().toStdString();
    }
}

TEST_F(WindowUseTest, ButtonsThatShowOnlyAPictureHaveAnAccessibleName)
{
    auto form = startShown();
    int pictureOnly = 0;
    // The search goes through the whole window, so buttons on tabs that aren't in front are
    // checked as well.
    for (QAbstractButton *button : form->findChildren<QAbstractButton *>()) {
        // A button with text is already named by it, and the qt_ prefix marks widgets that Qt
        // builds inside its own.
        if (!button->text().isEmpty() || button->objectName().startsWith(QLatin1StringView("qt_"))) {
            continue;
        }
        if (button->parentWidget() &&
            (button->parentWidget()->inherits("QTabBar") || button->parentWidget()->inherits("QAbstractItemView"))) {
            continue; // the tab bar's scroll arrows and a table's corner: Qt's own parts
        }
        ++pictureOnly;
        // Asks the same interface a screen reader uses, so the name is tested as it is announced
        // and not just as a property.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
            << button->metaObject()->className() << " " << button->objectName().toStdString() << " in "
            << (button->parentWidget() ? button->parentWidget()->metaObject()->className() : "");
    }
    // Guards the loop above: if the filters skipped every button, no check would run and the test
    // would still pass.
    EXPECT_GE(pictureOnly, 10); // four move buttons on each list, the two Edit buttons, Refresh, the URL list
}

TEST_F(WindowUseTest, LongNames_ShowTheirStartAndTheModelBoxesScrollAfterTwentyRows)
{
    const QString longPrefix = QStringLiteral("A model with a very long name that goes on and on, number ");
    // 45 models are more than twice the 20 rows a box may show, so its popup has to scroll.
    writeModels(45, longPrefix);
    const QString longTask = QStringLiteral("Task with a name far longer than the name field can show at once");
    writeTasks({{longTask,
                 longPrefix + QLatin1Char('0'),
                 QStringLiteral("p"),
                 {},
                 QStringLiteral("/home/user/a/deep/folder/with/many/levels/answer.txt"),
                 60,
                 {}}});
    auto form = startShown();

    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
    clickRow(child<QTreeView>(form, "ListViewS"), 0);
    for (QLineEdit *field : {child<QLineEdit>(form, "EditTaskName"), child<QLineEdit>(form, "EditDest2")}) {
        // setText leaves the cursor at the end, which scrolls a long text until only its tail
        // shows. Position 0 means the start is in view.
        EXPECT_EQ(field->cursorPosition(), 0) << field->objectName().toStdString();
    }
    // The Name column has the room the fixed "Last Executed" column leaves.
    QHeaderView *header = child<QTreeView>(form, "ListViewS")->header();
    EXPECT_GE(header->sectionSize(0), header->sectionSize(1));

    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<ModelsTab>(form, "TabSheetModels"));
    QTreeView *models = form->findChild<QTreeView *>(QStringLiteral("ListView1"));
    clickRow(models, 3);
    EXPECT_EQ(form->findChild<QLineEdit *>(QStringLiteral("edtName"))->cursorPosition(), 0);

    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<HomeTab>(form, "TabSheetHome"));
    for (QComboBox *box : {child<QComboBox>(form, "ComboBox1"), child<QComboBox>(form, "ComboBox2"),
                           form->findChild<QComboBox *>(QStringLiteral("cmbModel"))}) {
        box->window()->activateWindow();
        // The three boxes are on three tabs, and a popup needs its box on the current page. The
        // editable one is cmbModel on the Models tab, which is filled by hand here.
        if (box == child<QComboBox>(form, "ComboBox2")) {
            child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<TasksTab>(form, "TabSheetTasks"));
        } else if (!box->isEditable()) {
            child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<HomeTab>(form, "TabSheetHome"));
        } else {
            child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<ModelsTab>(form, "TabSheetModels"));
            for (int i = 0; i < 45; ++i) {
                box->addItem(longPrefix + QString::number(i));
            }
        }
        box->showPopup();
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); })) << box->objectName().toStdString();
        const int rowHeight = list->sizeHintForRow(0);
        // The upper bound is 20 rows and 2 pixels of slack, the lower one 15 rows. With rows 20
        // pixels high, the viewport must be between 300 and 402 pixels.
        EXPECT_LE(list->viewport()->height(), 20 * rowHeight + 2) << box->objectName().toStdString();
        EXPECT_GE(list->viewport()->height(), 15 * rowHeight) << box->objectName().toStdString();
        // 45 rows can't fit in 20, so a missing bar would leave the user no sign that there are
        // more models.
        EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << box->objectName().toStdString();
        // Closed before the next round, because an open popup would take the input meant for the
        // next box.
        box->hidePopup();
    }
}

TEST_F(WindowUseTest, Queue_StatusWordsShowWholeNewRowsComeIntoViewAndTheOutputNameShows)
{
    auto form = startShown();
    // The queue has to be the current page, or its rows have no real place in the viewport to
    // test.
    child<QTabWidget>(form, "PageControl1")->setCurrentWidget(child<QueueTab>(form, "TabSheetQueue"));
    QTableView *list = child<QTableView>(form, "ListViewQ");
    const QString output = QStringLiteral("/home/user/a/deep/folder/with/many/levels/and/more/levels/answer-2026.txt");
    for (int i = 0; i < 60; ++i) {
        form->runQueue().AddQueueEntry(QStringLiteral("M"), QStringLiteral("p"), {}, output);
    }
    const QModelIndex last = list->model()->index(59, 0);
    // Waits instead of checking once, as scrolling to a new row may happen only when events are
    // processed. Index 59 is the last of the 60 rows.
    EXPECT_TRUE(waitUntil([&] { return list->viewport()->rect().intersects(list->visualRect(last)); }));

    // The widest status word fits beside its picture in the cell's text room.
    const QFontMetrics metrics = list->fontMetrics();
    for (const QString &word :
         {QStringLiteral("Finished"), QStringLiteral("Working"), QStringLiteral("Waiting"), QStringLiteral("Failed")}) {
        // The column must hold the word's width and 24 pixels more: a word 50 pixels wide needs at
        // least 74. Font metrics are used because the widths change with the font.
        EXPECT_GE(list->columnWidth(QueueModel::StatusColumn), metrics.horizontalAdvance(word) + 16 + 8)
            << word.toStdString();
    }

    // The output cell shows the file name (the end of the path), and the whole path as its tooltip.
    list->setColumnWidth(QueueModel::OutputColumn, 200);
    const QModelIndex cell = list->model()->index(0, QueueModel::OutputColumn);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), output);
    QStyleOptionViewItem option;
    option.initFrom(list);
    // Moves the cell to the origin at its real size, so it covers exactly the recorder's surface.
    option.rect = QRect(QPoint(0, 0), list->visualRect(cell).size());
    TextRecorder recorder(option.rect.size());
    {
        // The block ends the painter before the recorder is read, and well before it is destroyed.
        QPainter painter(&recorder);
        // Calls the column's own delegate directly, so the recorded text is what this cell alone
        // would show.
        list->itemDelegateForColumn(QueueModel::OutputColumn)->paint(&painter, option, cell);
    }
    const QString drawn = recorder.texts.join(QString());
    // Together the three checks require the cut to be in the middle, as in "/ho…/answer-2026.txt".
    // The character 0x2026 is the ellipsis; the digits in the file name have nothing to do with
    // it.
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("/answer-2026.txt"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("/ho"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
}

TEST_F(WindowUseTest, QtsOwnTextsFollowTheChosenLanguage)
{
    const QString qtTranslations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without Qt's German catalogue its own texts stay English whatever the program does, so the
    // test is skipped instead of failing.
    if (!QFile::exists(QDir(qtTranslations).filePath(QStringLiteral("qtbase_de.qm")))) {
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) are not installed";
    }
    // The program folder carries the language files, as the installed program's does.
    const QDir languages(QStringLiteral(PW_BUILD_DIR "/Languages"));
    QDir(m_folder.path()).mkdir(QStringLiteral("Languages"));
    for (const QString &name : languages.entryList(QDir::Files)) {
        // The language files must be in the test's folder before the window starts, because the
        // setting below names one of them.
        QFile::copy(languages.filePath(name), m_folder.file(QStringLiteral("Languages/") + name));
    }
    writeSettings("LanguageFile=German.lang.txt\r\n");
    auto form = startShown();
    EXPECT_EQ(activeLanguageLocale(), QStringLiteral("de_DE"));

    // Made after the window has started: the standard buttons take their text when the box is
    // created, so an earlier box would still be in English.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("m"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(child<QLineEdit>(form, "EditDest")->createStandardContextMenu());
    QStringList items;
    for (const QAction *action : menu->actions()) {
        items.append(action->text());
    }
    // The part after the tab is the shortcut, where the key name is translated too: Ctrl becomes
    // Strg.
    EXPECT_TRUE(items.contains(QStringLiteral("Einf&ügen\tStrg+V"))) << items.join(QLatin1Char('|')).toStdString();

    // Back to English for the tests that follow.
    LoadLanguage(QStringLiteral("None.lang.txt"), m_folder.file(QStringLiteral("nowhere")));
    // False is the expected result here: for English there is no Qt translation to install.
    EXPECT_FALSE(installQtTranslations());
    QMessageBox english(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("m"), QMessageBox::Cancel);
    EXPECT_EQ(english.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
}

TEST_F(WindowUseTest, Window_EveryTabFitsAndTheTaskListKeepsItsRoomBesideAFullEditor)
{
    // A task that fills every field of the editor, with long texts where a field takes them.
    writeModels(3, QString(40, QLatin1Char('M')));
    TTaskConfig full{QString(80, QLatin1Char('T')),
                     QString(40, QLatin1Char('M')) + QLatin1Char('0'),
                     QString(400, QLatin1Char('p')),
                     QStringLiteral("/in/") + QString(120, QLatin1Char('i')) + QStringLiteral(".png"),
                     QStringLiteral("/out/") + QString(120, QLatin1Char('o')) + QStringLiteral(".html"),
                     45,
                     {}};
    full.Schedule = QStringLiteral("at 09:00 mon-fri");
    full.Enabled = true;
    full.Fallback = {QString(40, QLatin1Char('M')) + QLatin1Char('1'),
                     QString(40, QLatin1Char('M')) + QLatin1Char('2')};
    full.StaleAfter = 3;
    full.System = QString(300, QLatin1Char('s'));
    for (int i = 0; i < 6; ++i) {
        // Six long addresses that differ in their letter, 'a' to 'f', so none is a duplicate of
        // another.
        full.Rules.deliver.append(QStringLiteral("https://hooks.example.org/") + QString(100, QLatin1Char('a' + i)));
    }
    full.Rules.skipIf = QString(200, QLatin1Char('x'));
    full.Rules.skipUnchangedAnswer = true;
    writeTasks({full,
                {QStringLiteral("Short"),
                 QString(40, QLatin1Char('M')) + QLatin1Char('0'),
                 QStringLiteral("p"),
                 {},
                 QStringLiteral("/o.txt"),
                 30,
                 {}}});

    auto form = start();
    child<QTimer>(form, "Timer1")->stop();
    // Shown through showAtStart and not the shared helper, because the size the window takes at
    // its start is what's tested here.
    form->showAtStart(false);
    auto *pages = child<QTabWidget>(form, "PageControl1");
    auto *tasksTab = child<TasksTab>(form, "TabSheetTasks");
    pages->setCurrentWidget(tasksTab);
    clickRow(child<QTreeView>(form, "ListViewS"), 0);
    // Fatal on purpose: if the click didn't open the full task, the sizes below would be those of
    // an almost empty editor.
    ASSERT_EQ(child<QLineEdit>(form, "EditTaskName")->text(), full.Name);
    QCoreApplication::processEvents();

    // The list keeps a third of the page at least, however much the editor holds.
    EXPECT_GE(child<QTreeView>(form, "ListViewS")->width() * 3, tasksTab->width())
        << "list " << child<QTreeView>(form, "ListViewS")->width() << " of " << tasksTab->width();
    // The editor is never cut at its sides, and its last field can be scrolled to.
    auto *editor = child<QScrollArea>(form, "ScrollTaskEditor");
    // A scroll area can hide contents that are too wide; this requires the editor to get the width
    // it needs.
    EXPECT_GE(editor->widget()->width(), editor->widget()->minimumSizeHint().width());
    auto *save = child<QPushButton>(form, "ButtonSaveTask");
    editor->ensureWidgetVisible(save);
    QCoreApplication::processEvents();
    // visibleRegion() leaves out what the scroll area clips, so an empty region would mean the
    // button is still out of sight.
    EXPECT_FALSE(save->visibleRegion().isEmpty());

    // Where the screen has the room of a small laptop's (1024x600) or more, the window and every tab
    // fit on it, each page at least as large as it needs.
    const QRect available = form->screen()->availableGeometry();
    // On a smaller screen the needed sizes may not fit at all, so only the checks above apply
    // there.
    if (available.width() >= 1024 && available.height() >= 600) {
        EXPECT_TRUE(available.contains(form->frameGeometry()))
            << form->frameGeometry().width() << "x" << form->frameGeometry().height() << " on " << available.width()
            << "x" << available.height();
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            // A page gets its final size when it becomes current and its layout has run, so each
            // one is brought forward before it is measured.
            QCoreApplication::processEvents();
            QWidget *page = pages->widget(i);
            EXPECT_GE(page->width(), page->minimumSizeHint().width()) << page->objectName().toStdString();
            EXPECT_GE(page->height(), page->minimumSizeHint().height()) << page->objectName().toStdString();
        }
    }
}

TEST(ScreenFit, ThePlaceKeepsTheFrameInsideTheAvailableArea)
{
    // Left 4, top 30, right 4, bottom 4: the frame adds 8 to a window's width and 34 to its
    // height.
    const QMargins frame(4, 30, 4, 4);
    // FitsCentred by hand: 754x590 with its frame is 762x624. On 1366x728 that leaves 604 and 104;
    // half of each puts the frame at 302,52 and the window inside it at 306,82.
    const struct
    {
        const char *name;
        // Needn't start at 0: with a panel 48 wide, the spare width is 912 - 762 = 150, so the
        // window is at 48 + 75 + 4 = 127.
        QRect available;
        QSize preferred;
        // Wins over the available area: 640x480 leaves 632x446 inside the frame, yet the result
        // stays 700x500, placed at the top-left corner.
        QSize minimum;
        QRect current;
        // True centres the window and the current rectangle is left empty; false starts from the
        // current place and moves it only as far as needed, so a stored x of 100 stays while a y
        // of -48 becomes 30.
        bool centre;
        // The window without its frame, which is why a window pushed into the corner is at 4,30
        // and not 0,0. A 2000x1200 window shrinks to 1366 - 8 by 728 - 34, that is 1358x694.
        QRect expected;
    } cases[] = {
        {"FitsCentred", {0, 0, 1366, 728}, {754, 590}, {400, 300}, {}, true, {306, 82, 754, 590}},
        {"Scale2On1080p", {0, 0, 960, 510}, {754, 590}, {400, 300}, {}, true, {103, 30, 754, 476}},
        {"PanelOnTheLeft", {48, 0, 912, 540}, {754, 590}, {400, 300}, {}, true, {127, 30, 754, 506}},
        {"MinimumLargerThanTheScreen", {0, 0, 640, 480}, {754, 590}, {700, 500}, {}, true, {4, 30, 700, 500}},
        {"StoredAboveTheScreen",
         {0, 0, 1366, 728},
         {800, 600},
         {400, 300},
         {100, -48, 800, 600},
         false,
         {100, 30, 800, 600}},
        {"StoredTooLargeAndOffToTheRight",
         {0, 0, 1366, 728},
         {2000, 1200},
         {400, 300},
         {900, 100, 2000, 1200},
         false,
         {4, 30, 1358, 694}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScreenFit::fitted(c.available, frame, c.preferred, c.minimum, c.current, c.centre), c.expected)
            << c.name;
    }
}

TEST_F(WindowUseTest, Window_FirstAndLaterGeometryStayOnTheScreen)
{
    // Run at several screen sizes and scales by the test list (QT_SCALE_FACTOR and the offscreen
    // screen's size); every run checks the screen it gets.
    auto form = start();
    child<QTimer>(form, "Timer1")->stop();
    form->showAtStart(false);
    QCoreApplication::processEvents();
    const QRect available = form->screen()->availableGeometry();
    // A window whose minimum size is larger than the screen can only keep its top-left corner on it.
    const QMargins frame = ScreenFit::frameMargins(form.get());
    // The frame is taken off first, because minimumSizeHint() speaks of the window's inside only.
    const bool minimumFits = available.marginsRemoved(frame).width() >= form->minimumSizeHint().width() &&
                             available.marginsRemoved(frame).height() >= form->minimumSizeHint().height();
    // Reads the geometry anew at each call, so it serves both before and after the resize. It is
    // true without a check where the minimum can't fit; the corner checks still apply there.
    const auto inside = [&] { return !minimumFits || available.contains(form->frameGeometry()); };
    EXPECT_TRUE(inside()) << "frame " << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
                          << form->frameGeometry().width() << "x" << form->frameGeometry().height() << " on "
                          << available.width() << "x" << available.height();
    EXPECT_GE(form->frameGeometry().top(), available.top());
    EXPECT_GE(form->frameGeometry().left(), available.left());

    // A size larger than the screen, as a window brought back after a change of screen may have.
    form->setGeometry(available.left() + 50, available.top() - 60, available.width() + 300, available.height() + 200);
    ScreenFit::keepOnScreen(form.get());
    EXPECT_TRUE(inside());
    // The top edge counts most: with the title bar above the screen, a user couldn't take hold of
    // the window to move it.
    EXPECT_GE(form->frameGeometry().top(), available.top());
}

} // namespace
