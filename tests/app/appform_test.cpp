// The main window as the program starts it: the start-up steps' effects, the menus and what they
// store, autostart, Reset to Defaults, online help, dropped files and the start at log-in.
#include "base/error.h"
#include "config/makeraddresses.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "config/taskstore.h"
#include "tests/app/appfixture.h"
#include "ui/hometab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <sys/stat.h>

namespace {

using testsupport::child;

using testsupport::readFile;

// Nothing is written to the folder before start(), so what is checked here comes from the start-up
// itself: the presets, the selection and the default output path.
TEST_F(AppFormTest, Start_FreshFolder_SeedsPresetsSelectsFirstModelAndLeavesBrowserUnstarted)
{
    auto form = start();

    EXPECT_EQ(form->windowTitle(), QStringLiteral("BRALMEN - Promptwright"));
    EXPECT_EQ(form->DataFolder(), m_folder.dataFolder());
    EXPECT_TRUE(QFile::exists(dataFile("models.json")));
    // Other tests lean on this count: the LastModel test expects an added model at index 5, and
    // the two-window test expects five entries in ComboBox1. Adding or removing a preset means
    // changing them together.
    ASSERT_EQ(form->models().ModelList().size(), 5);

    auto *tabs = find<QTabWidget>(form.get(), "PageControl1");
    const QStringList captions{QStringLiteral("Home"), QStringLiteral("Models"), QStringLiteral("Scheduled Tasks"),
                               QStringLiteral("Queue"), QStringLiteral("History"), QStringLiteral("Browser")};
    // Stops the test on a wrong count, since the loop below indexes both the tabs and the captions
    // from 0 to 5.
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        EXPECT_FALSE(tabs->tabIcon(i).isNull()) << i;
    }
    EXPECT_EQ(tabs->currentIndex(), 0);

    for (const char *box : {"ComboBox1", "ComboBox2"}) {
        auto *combo = find<QComboBox>(form.get(), box);
        EXPECT_EQ(combo->count(), 5) << box;
        EXPECT_EQ(combo->currentIndex(), 0) << box;
    }

    // Built from the same Qt lookup on whatever machine runs the test, so the desktop's real path
    // is not fixed here.
    const QString defaultOutput =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + QStringLiteral("/result.txt");
    EXPECT_EQ(find<QLineEdit>(form.get(), "EditDest")->text(), defaultOutput);
    EXPECT_EQ(find<QLineEdit>(form.get(), "EditDest2")->text(), defaultOutput);
    // The default goes into the settings during the start, before anyone has edited an output box.
    EXPECT_TRUE(settingsText().contains("OutputFile=" + defaultOutput.toUtf8()));

    // The web view and its engine come only with the Browser tab.
    EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("EdgeBrowser1")), nullptr);
}

// The stored name is compared exactly and the last match wins. The first preset's name occurs at 0
// and 5, so 5 is expected; the upper-case form of names[2] matches nothing, and the boxes stay at
// 0 just as they do for an unknown name.
TEST_F(AppFormTest, Start_LastModel_SelectsTheLastMatchInBothBoxesOrKeepsTheFirst)
{
    QStringList names;
    {
        // This window is gone before the cases run, so the sixth model reaches the later windows
        // through SaveModels() and the file, not through shared memory.
        auto form = start();
        // A copy by value, so AddModel() is not handed a reference into the very list it extends.
        TModelConfig copy = form->models().ModelList().at(0);
        form->models().AddModel(copy); // the first preset's name once more, at position 5
        form->models().SaveModels();
        for (const TModelConfig &model : form->models().ModelList()) {
            names.append(model.Name);
        }
    }
    const struct
    {
        QString lastModel;
        int expected;
    } cases[] = {
        {names[2], 2},
        {names[0], 5},
        {QStringLiteral("No Such Model"), 0},
        {names[2].toUpper(), 0},
    };
    for (const auto &c : cases) {
        // The name has to be in the settings before start(), because the boxes take their
        // selection while the window is being built. Each case gets a new window for that reason.
        writeSettings("LastModel=" + c.lastModel.toUtf8() + "\r\n");
        auto form = start();
        EXPECT_EQ(find<QComboBox>(form.get(), "ComboBox1")->currentIndex(), c.expected) << c.lastModel.toStdString();
        EXPECT_EQ(find<QComboBox>(form.get(), "ComboBox2")->currentIndex(), c.expected) << c.lastModel.toStdString();
    }
}

// The leading "!" is part of the stored value: it stays visible in both output boxes and is also
// what ticks the Overwrite box.
TEST_F(AppFormTest, Start_StoredOutputFile_FillsBothOutputBoxesAndTheOverwriteBox)
{
    writeSettings("OutputFile=!/tmp/answers/out.html\r\n");
    auto form = start();
    EXPECT_EQ(find<QLineEdit>(form.get(), "EditDest")->text(), QStringLiteral("!/tmp/answers/out.html"));
    EXPECT_EQ(find<QLineEdit>(form.get(), "EditDest2")->text(), QStringLiteral("!/tmp/answers/out.html"));
    EXPECT_TRUE(find<QCheckBox>(form.get(), "CheckBoxOverwrite")->isChecked());
}

// The stored home path and the first task both have a claim on EditDest2, and the task has to win.
// If the home path were filled in after the task, the box would show home.html and the Save click
// below would write that into the task.
TEST_F(AppFormTest, Start_FirstTaskLoaded_KeepsItsOwnOutputFileThroughASave)
{
    writeSettings("OutputFile=!/tmp/answers/home.html\r\n");
    {
        // The task is saved before start(), which loads it into the edit fields by itself; nothing
        // in this test selects a row.
        TaskStore tasks(dataFile("tasks.json"));
        tasks.AddTask({QStringLiteral("Digest"),
                       QStringLiteral("Ollama"),
                       QStringLiteral("news"),
                       {},
                       QStringLiteral("+/tmp/answers/digest.txt"),
                       60,
                       {}});
        tasks.SaveTasks();
    }
    auto form = start();
    EXPECT_EQ(find<QLineEdit>(form.get(), "EditDest")->text(), QStringLiteral("!/tmp/answers/home.html"));
    EXPECT_EQ(find<QLineEdit>(form.get(), "EditTaskName")->text(), QStringLiteral("Digest"));
    EXPECT_EQ(find<QLineEdit>(form.get(), "EditDest2")->text(), QStringLiteral("+/tmp/answers/digest.txt"));

    // Saves without touching a field, so whatever the start left in the boxes is what gets stored.
    // The result is read back through a separate TaskStore, which sees the file and not the
    // window's memory.
    QTest::mouseClick(find<QPushButton>(form.get(), "ButtonSaveTask"), Qt::LeftButton);
    TaskStore saved(dataFile("tasks.json"));
    saved.LoadTasks();
    ASSERT_EQ(saved.TaskList().size(), 1);
    EXPECT_EQ(saved.TaskList().at(0).Destination, QStringLiteral("+/tmp/answers/digest.txt"));
}

// Two entries start disabled. StartMinimized1 depends on autostart, which is off here, and
// UpdateNotifications1 is ticked but stays locked until startUpdateCheck() has run its course.
TEST_F(AppFormTest, Menu_FreshWindow_HasTheInitialStates)
{
    auto form = start();
    const struct
    {
        const char *name;
        bool checked;
        bool enabled;
        bool visible;
    } items[] = {
        {"Autostartatstartup1", false, true, true},
        {"StartMinimized1", false, false, true},
        {"MinimizetoSystemTray1", false, true, true},
        {"ConvertAudioFiles1", true, true, true},
        {"ShowErrors1", true, true, true},
        {"UpdateNotifications1", true, false, true},
        {"Language1", false, true, true},
        {"SendFeedback1", false, true, true},
        {"About1", false, true, true},
        {"Exit1", false, true, true},
        {"ResettoDefaults1", false, true, true},
        {"Help2", false, true, true},
    };
    for (const auto &item : items) {
        auto *action = find<QAction>(form.get(), item.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isChecked(), item.checked) << item.name;
        if (item.visible) { // a hidden item also counts as disabled
            EXPECT_EQ(action->isEnabled(), item.enabled) << item.name;
        }
        EXPECT_EQ(action->isVisible(), item.visible) << item.name;
    }
    EXPECT_EQ(find<QAction>(form.get(), "Help2")->shortcut(), QKeySequence(Qt::Key_F1));
}

// Each switch is flipped away from its initial state, so a value that was not stored would show up
// as the old default in the second window: errors and audio conversion go from on to off, the tray
// switch from off to on.
TEST_F(AppFormTest, Menu_Switches_AreWrittenAndAppliedOnTheNextStart)
{
    {
        auto form = start();
        find<QAction>(form.get(), "ShowErrors1")->trigger();
        find<QAction>(form.get(), "ConvertAudioFiles1")->trigger();
        find<QAction>(form.get(), "MinimizetoSystemTray1")->trigger();
    }
    const QByteArray ini = settingsText();
    EXPECT_TRUE(ini.contains("ShowErrors=OFF")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("ConvertAudioFiles=OFF")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("MinimizeToSystemTray=ON")) << ini.toStdString();

    auto again = start();
    EXPECT_FALSE(find<QAction>(again.get(), "ShowErrors1")->isChecked());
    EXPECT_FALSE(find<QAction>(again.get(), "ConvertAudioFiles1")->isChecked());
    EXPECT_TRUE(find<QAction>(again.get(), "MinimizetoSystemTray1")->isChecked());
    // The settings are read while this window is still open, so the switch has to be stored as it
    // is flipped and not when the window closes. Together with the first half it also covers both
    // directions, OFF and back to ON.
    find<QAction>(again.get(), "ShowErrors1")->trigger();
    EXPECT_TRUE(settingsText().contains("ShowErrors=ON"));
}

// Autostart is a desktop entry in the test's config folder, while the minimize switch lives in the
// settings. Turning autostart on creates the entry and unlocks the switch; turning it off removes
// the entry and also clears, locks and stores the switch as OFF.
TEST_F(AppFormTest, AutoRun_TogglingWritesTheEntryAndGatesMinimizeAtStartup)
{
    const QString entry = m_config.file(QStringLiteral("autostart/BRALMEN - Promptwright.desktop"));
    {
        auto form = start();
        auto *autoRun = find<QAction>(form.get(), "Autostartatstartup1");
        auto *minimized = find<QAction>(form.get(), "StartMinimized1");
        // Autostart comes first because StartMinimized1 is disabled until it is on.
        autoRun->trigger();
        EXPECT_TRUE(autoRun->isChecked());
        EXPECT_TRUE(minimized->isEnabled());
        ASSERT_TRUE(QFile::exists(entry));
        // The quotes keep a program path with blanks in it together as one word, and /auto stays
        // outside them as a separate argument.
        const QByteArray exec = "\"" + QByteArray(PW_PROGRAM_FILE) + "\" /auto";
        EXPECT_TRUE(readFile(entry).contains(exec)) << readFile(entry).toStdString();
        minimized->trigger();
        EXPECT_TRUE(settingsText().contains("MinimizeStartup=ON"));
    }

    // A second window has to find both marks from what the first left on disk: the entry file and
    // MinimizeStartup=ON.
    auto form = start();
    auto *autoRun = find<QAction>(form.get(), "Autostartatstartup1");
    auto *minimized = find<QAction>(form.get(), "StartMinimized1");
    EXPECT_TRUE(autoRun->isChecked());
    EXPECT_TRUE(minimized->isChecked());
    EXPECT_TRUE(minimized->isEnabled());

    // One click has to undo both switches. A MinimizeStartup=ON left behind would tick the
    // dependent switch while autostart is off.
    autoRun->trigger();
    EXPECT_FALSE(autoRun->isChecked());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(minimized->isChecked());
    EXPECT_FALSE(minimized->isEnabled());
    EXPECT_TRUE(settingsText().contains("MinimizeStartup=OFF"));
}

// Both conditions have to hold: the setting alone (second case) or the automatic start alone
// (third case) opens a normal window. A minimized window still counts as visible in Qt, which is
// why isVisible() is expected in all three cases, unlike with a window hidden in the tray.
TEST_F(AppFormTest, ShowAtStart_MinimizesOnlyWhenAutoStartedWithMinimizeAtStartup)
{
    const struct
    {
        const char *settings;
        bool autoStarted;
        bool minimized;
    } cases[] = {
        {"MinimizeStartup=ON\r\n", true, true},
        {"MinimizeStartup=ON\r\n", false, false},
        {"MinimizeStartup=OFF\r\n", true, false},
    };
    for (const auto &c : cases) {
        writeSettings(c.settings);
        auto form = start();
        // The automatic start is passed in as a flag, so the test needs no command line of its
        // own.
        form->showAtStart(c.autoStarted);
        EXPECT_TRUE(form->isVisible()) << c.settings << c.autoStarted;
        EXPECT_EQ(form->isMinimized(), c.minimized) << c.settings << c.autoStarted;
    }
}

// The history entry is added first so that history.txt exists and its survival can be checked. The
// question names four files, but the check afterwards leaves out tasks.json, because nothing in
// this test creates it.
TEST_F(AppFormTest, ResetToDefaults_AnsweredNo_ChangesNothing)
{
    auto form = start();
    form->HistoryEkle(QStringLiteral("http://127.0.0.1/"));
    // The answer has to be set before the trigger, since the question is asked and answered inside
    // trigger().
    Dialogs::setNextAnswer(Dialogs::mrNo);
    find<QAction>(form.get(), "ResettoDefaults1")->trigger();

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    const Dialogs::ShownDialog &shown = Dialogs::shownDialogs().constFirst();
    // The question names every file that would go, and Enter alone answers No.
    EXPECT_TRUE(shown.message.endsWith(QStringLiteral("\n\nRestart Application?"))) << shown.message.toStdString();
    for (const char *name : {"history.txt", "models.json", "tasks.json", "settings.ini"}) {
        // Asks for a line break on both sides, so each full path must stand on a line of its own;
        // a path that merely begins the same way would not match.
        EXPECT_TRUE(shown.message.contains(QLatin1Char('\n') + dataFile(name) + QLatin1Char('\n')))
            << name << shown.message.toStdString();
    }
    EXPECT_EQ(shown.defaultButton, QMessageBox::No);
    EXPECT_EQ(shown.windowCaption, QStringLiteral("Confirmation"));
    EXPECT_EQ(shown.type, Dialogs::DialogType::Confirmation);
    EXPECT_EQ(shown.buttonCaptions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    for (const char *name : {"history.txt", "models.json", "settings.ini"}) {
        EXPECT_TRUE(QFile::exists(dataFile(name))) << name;
    }
    // No request to the shell means that no restart was set off either.
    EXPECT_TRUE(m_shell.isEmpty());
}

// All four files have to exist beforehand for their absence to mean anything, so the history entry
// and tasks.json are made by hand. temp.txt is the counter-check: it lies in the same folder but
// is not named in the question, and it has to survive.
TEST_F(AppFormTest, ResetToDefaults_AnsweredYes_DeletesTheDataFilesAndStartsTheProgramAgain)
{
    auto form = start();
    form->HistoryEkle(QStringLiteral("http://127.0.0.1/"));
    testsupport::writeFile(dataFile("tasks.json"), "[]");
    testsupport::writeFile(dataFile("temp.txt"), "scratch");
    Dialogs::setNextAnswer(Dialogs::mrYes);
    find<QAction>(form.get(), "ResettoDefaults1")->trigger();

    for (const char *name : {"history.txt", "models.json", "tasks.json", "settings.ini"}) {
        EXPECT_FALSE(QFile::exists(dataFile(name))) << name;
    }
    EXPECT_TRUE(QFile::exists(dataFile("temp.txt")));
    // The new instance starts through start.sh, once this one has had a moment to end.
    ASSERT_EQ(m_shell.size(), 1);
    // The script is handed to /bin/sh as an argument, so start.sh does not need execute
    // permission. It is written to the data folder itself and is not among the files the reset
    // deletes.
    EXPECT_EQ(m_shell[0].kind, Shell::Request::Kind::Start);
    EXPECT_EQ(m_shell[0].target, QStringLiteral("/bin/sh"));
    EXPECT_EQ(m_shell[0].arguments, QStringList{dataFile("start.sh")});
    const QByteArray script = readFile(dataFile("start.sh"));
    EXPECT_TRUE(script.startsWith("#!/bin/sh\n#")) << script.toStdString();
    // The new copy waits for this one to end.
    EXPECT_TRUE(script.contains("\nwhile kill -0 " + QByteArray::number(QCoreApplication::applicationPid()) + " "))
        << script.toStdString();
    // kill -0 sends no signal and merely tests whether the process exists, so the loop ends once
    // this process is gone. exec then turns the shell into the program instead of leaving it
    // behind as a parent, and the single quotes keep blanks in the path literal.
    EXPECT_TRUE(script.endsWith("; done\nexec '" + QByteArray(PW_PROGRAM_FILE) + "'\n")) << script.toStdString();
}

// The expected address is built from HelpUrl(), so the test follows whatever address is in force
// and fixes just the page name under it. The request must be an Open, not the Start that a restart
// uses.
TEST_F(AppFormTest, OnlineHelp_OpensTheProductPage)
{
    auto form = start();
    find<QAction>(form.get(), "Help2")->trigger();
    ASSERT_EQ(m_shell.size(), 1);
    EXPECT_EQ(m_shell[0].kind, Shell::Request::Kind::Open);
    // The maker's site is the test support's loopback stand-in; the page is the product's own under it.
    EXPECT_EQ(m_shell[0].target, HelpUrl() + QStringLiteral("promptwright/"));
}

// Plays a drop by sending the events straight to the widget, at its centre: a widget 200 by 100
// gets (100, 50). The enter event must go first, because Qt hands a drop to the widget that
// accepted the drag before it. Both events merely point to the local mime data, which is enough
// because sendEvent() returns after the handlers have run.
void dropFiles(QWidget *target, const QList<QUrl> &urls)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Of several files dropped together the last one wins, and a later drop replaces the earlier
// marker instead of adding to it. The second drop goes to the window itself and still ends up in
// the memo.
TEST_F(AppFormTest, FileDrop_OnHome_TheLastFileBecomesThePromptMarker)
{
    auto form = start();
    auto *memo = find<QPlainTextEdit>(form.get(), "Memo1");
    dropFiles(memo, {QUrl::fromLocalFile(QStringLiteral("/data/one.txt")),
                     QUrl::fromLocalFile(QStringLiteral("/data/two.txt")),
                     QUrl::fromLocalFile(QStringLiteral("/data/three.txt"))});
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("[FILE=/data/three.txt]"));

    // The path has 301 characters, the slash and 300 letters. The marker keeps the first 255 of
    // them, so the slash and 254 letters remain and the closing bracket is still added after the
    // cut.
    const QString longName = QStringLiteral("/") + QString(300, QLatin1Char('n'));
    dropFiles(form.get(), {QUrl::fromLocalFile(longName)});
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("[FILE=") + longName.left(255) + QLatin1Char(']'));
}

// The memo gets some text first, so that an untouched memo can be told from one that was emptied.
// Index 1 is the Models page, and the drop goes to that page and not to the memo, as a user's
// would.
TEST_F(AppFormTest, FileDrop_OnModelsTab_ChangesNothing)
{
    auto form = start();
    auto *memo = find<QPlainTextEdit>(form.get(), "Memo1");
    memo->setPlainText(QStringLiteral("typed"));
    auto *tabs = find<QTabWidget>(form.get(), "PageControl1");
    tabs->setCurrentIndex(1);
    dropFiles(tabs->currentWidget(), {QUrl::fromLocalFile(QStringLiteral("/data/one.txt"))});
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("typed"));
}

// Picks index 3 because the boxes start at 0: a button that merely opened the tab with the first
// model selected would fail.
TEST_F(AppFormTest, EditModelButton_ShowsTheModelsTabWithTheHomeModelSelected)
{
    auto form = start();
    find<QComboBox>(form.get(), "ComboBox1")->setCurrentIndex(3);
    QTest::mouseClick(find<QWidget>(form.get(), "ButtonEditModel"), Qt::LeftButton);
    auto *tabs = find<QTabWidget>(form.get(), "PageControl1");
    EXPECT_EQ(tabs->currentWidget()->objectName(), QStringLiteral("TabSheetModels"));
    auto *list = find<QTreeView>(form.get(), "ListView1");
    // Exactly one row may be selected, or the row number below would not tell which model the
    // button chose. The check also relies on the list and the combo box keeping the models in the
    // same order.
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(testsupport::selectedRow(list), 3);
}

// QComboBox tells a user's pick from a change made by code: its activated signal is not sent by
// setCurrentIndex(). The key press takes the user's route, moves the box from 1 to 2 and has to be
// stored at once.
TEST_F(AppFormTest, ComboBox1_UserPick_IsRememberedAsLastModel)
{
    auto form = start();
    auto *box = find<QComboBox>(form.get(), "ComboBox1");
    box->setCurrentIndex(1); // the program's own selection is not remembered
    EXPECT_FALSE(settingsText().contains("LastModel="));
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentIndex(), 2);
    EXPECT_TRUE(settingsText().contains("LastModel=" + box->itemText(2).toUtf8()));
}

} // namespace

namespace {

// Calls the hiding method directly, so neither the menu switch nor a change of window state takes
// part; the next test covers that route. The icon and the window take turns: one is visible while
// the other is not.
TEST_F(AppFormTest, Tray_HidingShowsTheIconWithTheTitleAndAClickBringsTheWindowBack)
{
    auto form = start();
    form->show();
    form->SistemTepsisineKucult();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(child<QSystemTrayIcon>(form, "TrayIcon1")->isVisible());
    EXPECT_EQ(child<QSystemTrayIcon>(form, "TrayIcon1")->toolTip(), QStringLiteral("BRALMEN - Promptwright"));

    // Emitting the signal plays the click on the icon. The slots run before the emit returns, so
    // the window can be checked right away. It must come back restored, not as a minimized window.
    Q_EMIT child<QSystemTrayIcon>(form, "TrayIcon1")->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(child<QSystemTrayIcon>(form, "TrayIcon1")->isVisible());
}

// Needs a desktop with a real tray, hence the skip. The switch comes from the settings this time,
// and an ordinary minimize has to end with the window hidden.
TEST_F(AppFormTest, Tray_MinimizingWithTheSwitchOnGoesIntoTheTray)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        GTEST_SKIP() << "no system tray on this display";
    }
    writeSettings("MinimizeToSystemTray=ON\r\n");
    auto form = start();
    form->show();
    form->showMinimized();
    // The change of state may arrive as an event from the window system, so the test lets events
    // run until the window is hidden instead of checking straight after showMinimized().
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form->isVisible(); }));
    EXPECT_TRUE(child<QSystemTrayIcon>(form, "TrayIcon1")->isVisible());
}

} // namespace

namespace {

// Exit has to end the loop with code 0 and without asking anything, even while Timer1 is still
// ticking once a second.
TEST_F(AppFormTest, Exit_EndsTheRunningEventLoopAtOnce)
{
    auto form = start();
    EXPECT_TRUE(child<QTimer>(form, "Timer1")->isActive());
    EXPECT_EQ(child<QTimer>(form, "Timer1")->interval(), 1000);
    // Queued before exec(), because the call fires once the loop is running. If Exit fails, the
    // second timer ends the loop after ten seconds with 99, which the check for 0 tells apart.
    // Both timers have the window as their context, so they die with it and cannot end a later
    // test's loop.
    QTimer::singleShot(0, form.get(), [&form] { find<QAction>(form.get(), "Exit1")->trigger(); });
    // The application's own loop, which also clears the exit request for the tests that follow.
    QTimer::singleShot(10000, form.get(), [] { QCoreApplication::exit(99); }); // in case Exit does nothing
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(Dialogs::shownDialogs().isEmpty());
}

} // namespace

namespace {

// The first window stays alive while the second starts, so the start may not depend on having the
// data folder to itself.
TEST_F(AppFormTest, TwoWindowsOnTheSameDataFolder_BothWork)
{
    auto first = start();
    auto second = start();
    for (TAppForm *form : {first.get(), second.get()}) {
        EXPECT_EQ(find<QComboBox>(form, "ComboBox1")->count(), 5);
        EXPECT_EQ(form->DataFolder(), m_folder.dataFolder());
    }
}

} // namespace

namespace {

// A FIFO where settings.ini or models.json should be would make the start-up wait for a writer for
// good: the start stops with the file's name instead, which the program shows in an error box.
TEST_F(AppFormTest, AFifoInADataFilesPlace_StopsTheStartWithItsNameInsteadOfHanging)
{
    for (const char *name : {"settings.ini", "models.json", "history.txt"}) {
        // mkfifo() fails if the name is already taken. The start that stopped at settings.ini must
        // therefore not have created models.json, and the one that stopped at models.json no
        // history.txt.
        ASSERT_EQ(::mkfifo(QFile::encodeName(dataFile(name)).constData(), 0600), 0);
        try {
            start();
            ADD_FAILURE() << "the window started with a FIFO as " << name;
        } catch (const AppError &error) {
            EXPECT_TRUE(error.message().contains(dataFile(name))) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("not a regular file")));
        }
        // The FIFO has to go before the next round, or the start would stop at this name again and
        // not at the one under test.
        ASSERT_TRUE(QFile::remove(dataFile(name)));
    }
    // The same folder starts normally once the FIFOs are gone, so they alone caused the errors
    // above.
    EXPECT_NO_THROW(start());
}

// The failure is reported by the start and then kept quiet, although typing, a new output path and
// a menu switch all change settings afterwards. The values must still take effect in this window,
// so they are read back from settings() and the controls, not from the file.
TEST_F(AppFormTest, SettingsThatCannotBeWritten_OpenTheWindowWorkFromMemoryAndReportOnce)
{
    // settings.ini is a folder: neither readable nor replaceable.
    ASSERT_TRUE(QDir().mkpath(dataFile("settings.ini") + QStringLiteral("/inside")));
    auto form = start();

    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().type, Dialogs::DialogType::Error);
    EXPECT_TRUE(Dialogs::shownDialogs().constFirst().message.contains(QStringLiteral("settings.ini")));

    auto *output = find<QLineEdit>(form.get(), "EditDest");
    // A real key press and a change made by code are two separate chances for a second error box.
    // setText() replaces the typed letter, so just the path remains, and its "!" ticks the
    // Overwrite box.
    QTest::keyClicks(output, QStringLiteral("x"));
    output->setText(QStringLiteral("!/tmp/answer.txt"));
    EXPECT_TRUE(find<QCheckBox>(form.get(), "CheckBoxOverwrite")->isChecked());
    find<QAction>(form.get(), "ShowErrors1")->trigger();
    EXPECT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(form->settings().outputFile(), QStringLiteral("!/tmp/answer.txt"));
    EXPECT_FALSE(form->settings().showErrors());
    EXPECT_FALSE(find<QAction>(form.get(), "ShowErrors1")->isChecked());
}

// A checkable QAction flips its mark before its handler runs. When the handler fails, the mark has
// to be put back to match what is really on disk: off after a failed write, on after a failed
// removal.
TEST_F(AppFormTest, MenuHandlerErrors_AreReportedAndTheMarkFollowsTheEntry)
{
    auto form = start();
    auto *autoRun = find<QAction>(form.get(), "Autostartatstartup1");
    const QString folder = m_config.file(QStringLiteral("autostart"));

    // The entry cannot be written: the autostart folder is a file.
    testsupport::writeFile(folder, "not a folder");
    autoRun->trigger();
    ASSERT_EQ(Dialogs::shownDialogs().size(), 1);
    EXPECT_EQ(Dialogs::shownDialogs().constFirst().type, Dialogs::DialogType::Error);
    EXPECT_FALSE(autoRun->isChecked());

    // The entry cannot be removed: it has become a folder with something in it.
    ASSERT_TRUE(QFile::remove(folder));
    // With the blocking file gone the same click succeeds, which sets up the second half and shows
    // that the first failure left nothing stuck.
    autoRun->trigger();
    ASSERT_TRUE(autoRun->isChecked());
    const QString entry = m_config.file(QStringLiteral("autostart/BRALMEN - Promptwright.desktop"));
    ASSERT_TRUE(QFile::remove(entry));
    ASSERT_TRUE(QDir().mkpath(entry + QStringLiteral("/inside")));
    autoRun->trigger();
    // Two boxes in all: one from the failed write and one from this failed removal; the successful
    // click between them added none.
    EXPECT_EQ(Dialogs::shownDialogs().size(), 2);
    EXPECT_TRUE(autoRun->isChecked());
    // The dependent switch follows the real state too: autostart is still on, so it stays
    // unlocked.
    EXPECT_TRUE(find<QAction>(form.get(), "StartMinimized1")->isEnabled());
}

// A folder with something in it takes the place of tasks.json, so deleting it fails even after the
// user said Yes. The first dialog is the question and the second the error, which names the file;
// no restart may follow a reset that is half done.
TEST_F(AppFormTest, ResetToDefaults_AFileThatCannotBeDeleted_IsReportedAndNothingRestarts)
{
    auto form = start();
    ASSERT_TRUE(QDir().mkpath(dataFile("tasks.json") + QStringLiteral("/inside")));
    Dialogs::setNextAnswer(Dialogs::mrYes);
    find<QAction>(form.get(), "ResettoDefaults1")->trigger();

    ASSERT_EQ(Dialogs::shownDialogs().size(), 2);
    EXPECT_EQ(Dialogs::shownDialogs().at(1).type, Dialogs::DialogType::Error);
    EXPECT_TRUE(Dialogs::shownDialogs().at(1).message.contains(QStringLiteral("tasks.json")));
    EXPECT_TRUE(m_shell.isEmpty());
}

TEST_F(AppFormTest, ResetToDefaults_ARestartThatCannotStart_IsReported)
{
    auto form = start();
    // The hook answers false for any request, which plays a program that could not be started. It
    // is set after start() and before the reset, so it is in place when the restart is asked for.
    Shell::setHook([](const Shell::Request &) { return false; });
    Dialogs::setNextAnswer(Dialogs::mrYes);
    find<QAction>(form.get(), "ResettoDefaults1")->trigger();

    ASSERT_EQ(Dialogs::shownDialogs().size(), 2);
    EXPECT_EQ(Dialogs::shownDialogs().at(1).type, Dialogs::DialogType::Error);
    // Looks for one word of the message, so the rest of its wording can change without breaking
    // the test.
    EXPECT_TRUE(Dialogs::shownDialogs().at(1).message.contains(QStringLiteral("again")));
}

} // namespace

namespace {

// Combo boxes can take their preferred width from their longest entry, so a long address or model
// name could push the window wider. The first window is measured without such entries, the second
// is there to store the long name, and the third is compared with the first.
TEST_F(AppFormTest, LongAddressesAndModelNames_LeaveTheWindowAtItsDesignedSize)
{
    QSize designedMinimum;
    QSize designedSize;
    {
        auto form = start();
        form->show();
        designedMinimum = form->minimumSizeHint();
        designedSize = form->size();
    }
    // Written between two windows, so the next start reads it: one address of 311 characters (17
    // and 294 letters) and a short one.
    testsupport::writeFile(dataFile("history.txt"),
                           "http://127.0.0.1/" + QByteArray(294, 'a') + "\r\nhttp://127.0.0.1/\r\n");
    {
        auto form = start();
        TModelConfig model = form->models().ModelList().at(0);
        // 63 times a wide letter, which makes the name broad on screen and not just long in
        // characters.
        model.Name = QString(63, QLatin1Char('M'));
        form->models().AddModel(model);
        form->models().SaveModels();
    }
    auto form = start();
    form->show();
    EXPECT_EQ(form->size(), designedSize);
    EXPECT_EQ(form->minimumSizeHint(), designedMinimum);
    // Pins the width itself. The comparisons above would still pass if all the windows had changed
    // their size together.
    EXPECT_EQ(designedSize.width(), 754);
}

} // namespace
