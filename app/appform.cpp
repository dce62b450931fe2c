/*
 * Builds the main window around a RunCore that it is given, and connects the two. The constructor
 * makes the controls, then fills them from the core's settings, models and tasks, restores the
 * session and starts the one-second timer. Requests from the tabs come back as signals to the
 * window's own methods, while ended runs arrive through the host attached in buildTabs(). The
 * stores, the queue and the settings belong to the core, which must outlive the window because the
 * destructor still calls it.
 */
#include "app/appform.h"

#include "app/windowrunhost.h"
#include "base/error.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "config/taskstore.h"
#include "i18n/language.h"
#include "platform/autostart.h"
#include "queue/runcore.h"
#include "queue/schedulerseat.h"
#include "ui/browsertab.h"
#include "ui/datafilewatcher.h"
#include "ui/historytab.h"
#include "ui/hometab.h"
#include "ui/icons.h"
#include "ui/modelnames.h"
#include "ui/modelstab.h"
#include "ui/queuetab.h"
#include "ui/screenfit.h"
#include "ui/slotguard.h"
#include "ui/taskstab.h"

#include <algorithm>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

// The order of the steps matters: the controls must exist before they are filled, the models
// before the last one is selected by name, and the tasks before applyOutputFile() asks whether one
// is selected.
TAppForm::TAppForm(RunCore &core, AppIdentity identity, QString programFile, QString programFolder, QWidget *parent)
    : QMainWindow(parent), m_core(core), m_programFile(std::move(programFile)),
      m_programFolder(std::move(programFolder)), m_identity(std::move(identity))
{
    // The member is read, not the parameter, which has been moved from.
    setWindowTitle(m_identity.AppTitle);
    setWindowIcon(Icons::appIcon());

    EnableFileDrop();

    // Before the first control is made, so that every text is made in the chosen language.
    loadLanguage();
    recordInterruptedRuns();

    // The window's controls in the states of a fresh window; the steps below fill them.
    buildWindow();

    applySwitches();
    // Has to exist before applyAutostart(), which reads its value.
    m_autostart = std::make_unique<Autostart>(m_identity.AppTitle);
    applyAutostart();

    browserTab->setDataFolder(m_core.dataFolder());
    HistoryEkle(QString());

    loadModels();
    applyLastModel();
    loadTasks();
    applyOutputFile();
    watchDataFiles();

    CpuGoster();
    RamGoster();
    restoreSession();

    // Started last, so that no tick reaches Timer1Timer() before the session is restored.
    Timer1->start();
}

// The session is saved while the controls still exist; as children of the window they are
// destroyed after this body. Detaching the host comes last, after the run has been abandoned, and
// leaves the core without a way back to a window that is gone.
TAppForm::~TAppForm()
{
    qApp->removeEventFilter(this);
    saveSession();
    abandonRun();
    m_core.detachHost();
}

const QString &TAppForm::DataFolder() const
{
    return m_core.dataFolder();
}

// Hands out the core's own object, the same one the Home tab was built on, and not a copy. The
// accessors below work alike, and their references are good only as long as the core is.
Settings &TAppForm::settings()
{
    return m_core.settings();
}

ModelStore &TAppForm::models()
{
    return m_core.models();
}

TaskStore &TAppForm::tasks()
{
    return m_core.tasks();
}

RunQueue &TAppForm::runQueue()
{
    return m_core.queue();
}

FailureHook &TAppForm::failureHook()
{
    return m_core.failureHook();
}

// The tabs come first and the centring last, because the size depends on the menu bar and on the
// contents. The timer is only made here; the constructor starts it.
void TAppForm::buildWindow()
{
    buildTabs();

    StatusBar1Panel = new QLabel(this);
    StatusBar1Panel->setObjectName(QStringLiteral("StatusBar1Panel"));
    StatusBar1Panel->setMinimumWidth(50);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // The stretch of 1 gives this panel the free width, while the scheduler's note is a permanent
    // widget at the right end, which temporary messages do not cover.
    statusBar()->addWidget(StatusBar1Panel, 1);
    StatusBarSchedulerPanel = new QLabel(this);
    StatusBarSchedulerPanel->setObjectName(QStringLiteral("StatusBarSchedulerPanel"));
    StatusBarSchedulerPanel->hide();
    statusBar()->addPermanentWidget(StatusBarSchedulerPanel);
    // The first window of a data folder schedules its tasks; another one, or serve, leaves them be.
    m_schedulerSeat = new SchedulerSeat(m_core.dataFolder(), 500, this);
    // The note is visible only when another program holds the seat. For ThisProgram the text is
    // set too, but the label is hidden, so its words do not matter.
    const auto showScheduler = [this](SchedulerSeat::Holder holder) {
        StatusBarSchedulerPanel->setText(holder == SchedulerSeat::Holder::Serve
                                             ? Tr("Scheduled tasks are run by promptwright serve")
                                             : Tr("Scheduled tasks run in another window"));
        StatusBarSchedulerPanel->setVisible(holder != SchedulerSeat::Holder::ThisProgram);
    };
    connect(m_schedulerSeat, &SchedulerSeat::holderChanged, this, showScheduler);
    // The signal reports changes only, so the holder found at the start is shown by this direct
    // call.
    showScheduler(m_schedulerSeat->holder());

    menu.build(menuBar());
    connectMenu();
    // F10 opens the menu bar, as in most desktop programs; Alt with a title's letter opens that menu.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("MenuBarShortcut"));
    connect(menuKey, &QShortcut::activated, this, [this] {
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(menu.File1->menuAction());
    });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, SlotGuard::slot(this, &TAppForm::Timer1Timer));

    TrayIcon1 = new QSystemTrayIcon(Icons::appIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a plain click; double clicks, middle clicks and the context menu request are
        // ignored here.
        if (reason == QSystemTrayIcon::Trigger) {
            SlotGuard::guarded([this] { TrayIcon1Click(); });
        }
    });

    buildRunReports();
    centreOnScreen();
}

// Creates the pages and links them to each other, to the window and to the core. The pages are
// made without a parent; addTab() gives them to the tab widget, which then owns them.
void TAppForm::buildTabs()
{
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    QFont captionFont = PageControl1->tabBar()->font();
    captionFont.setPointSize(12);
    PageControl1->tabBar()->setFont(captionFont);

    // Made before the pages, since the Home, Models and Tasks tabs all take a reference to this
    // one object.
    m_modelNames = new ModelNames(m_core.models(), this);
    homeTab = new HomeTab(m_core.settings(), *m_modelNames);
    modelsTab = new ModelsTab(m_core.models(), *m_modelNames);
    tasksTab = new TasksTab(m_core.tasks(), *m_modelNames);
    // The clock is handed over as a function that reads m_clock at each call, so a clock that is
    // exchanged later takes effect without setting the context again.
    tasksTab->setScheduleContext(&m_core.schedulerMemory(), [this] { return m_clock(); });
    queueTab = new QueueTab(m_core.rows());
    browserTab = new BrowserTab;
    historyTab = new HistoryTab(m_core.dataFolder());
    // One row for each page, in the order of the tabs on screen. TrNoop only marks a caption for
    // translation; Tr() translates it in the loop, so the language must be loaded by then.
    const struct
    {
        QWidget *page;
        const char *name;
        const char *caption;
        const char *icon;
    } tabs[] = {
        {homeTab, "TabSheetHome", TrNoop("Home"), "home"},
        {modelsTab, "TabSheetModels", TrNoop("Models"), "models"},
        {tasksTab, "TabSheetTasks", TrNoop("Scheduled Tasks"), "tasks"},
        {queueTab, "TabSheetQueue", TrNoop("Queue"), "queue"},
        {historyTab, "TabSheetHistory", TrNoop("History"), "history"},
        {browserTab, "TabSheetBrowser", TrNoop("Browser"), "browser"},
    };
    for (const auto &tab : tabs) {
        tab.page->setObjectName(QLatin1StringView(tab.name));
        // The font is set on each page, so the contents have 10 points while the captions in the
        // tab bar have 12.
        QFont contentFont = tab.page->font();
        contentFont.setPointSize(10);
        tab.page->setFont(contentFont);
        PageControl1->addTab(tab.page, Icons::get(QLatin1StringView(tab.icon)), Tr(tab.caption));
    }
    PageControl1->setCurrentWidget(homeTab);
    setCentralWidget(PageControl1);

    m_runHost = new WindowRunHost(*this);
    // The same host object fills both arguments. The callback captures the window, so it must not
    // be called once the window is gone; the destructor detaches the host for that.
    m_core.attachHost(m_runHost, m_runHost).runEnded = [this](TRunnerThread &runner) {
        SlotGuard::guarded([&] { MyThreadTerminate(&runner); });
    };
    connect(homeTab, &HomeTab::addToQueueRequested, this, SlotGuard::slot(this, &TAppForm::ButtonAddToQClick));
    connect(homeTab, &HomeTab::scheduleRequested, this, SlotGuard::slot(this, &TAppForm::ButtonScheduleClick));
    connect(tasksTab, &TasksTab::runTaskRequested, this, SlotGuard::slot(this, &TAppForm::ButtonRunTaskClick));

    // The Home tab's model box follows the model editor; both boxes follow a saved model.
    connect(modelsTab, &ModelsTab::modelOpened, homeTab, &HomeTab::selectModel);
    connect(modelsTab, &ModelsTab::modelChosen, homeTab, &HomeTab::selectModel);
    connect(modelsTab, &ModelsTab::modelChosen, tasksTab, &TasksTab::selectModel);
    // The draft is fetched when a new task needs it, not now, so it holds what the Home tab
    // contains at that moment. The QPointer turns null when the Home tab is destroyed first, and
    // an empty draft is returned then.
    tasksTab->setNewTaskDefaults([home = QPointer(homeTab)] { return home ? home->draft() : PromptDraft{}; });
    connect(homeTab, &HomeTab::editModelRequested, this, SlotGuard::slot(this, &TAppForm::showModelEditor));
    connectHistory();
    connect(tasksTab, &TasksTab::editModelRequested, this, SlotGuard::slot(this, &TAppForm::showModelEditor));
}

// The width is 754 and the height the larger of two values: with a menu bar of 22 and a size hint
// of 640 it is max(569 + 22, 640) = 640, with a hint of 500 it is 591.
void TAppForm::centreOnScreen()
{
    // The first size, or less on a screen (or at a scale) that has less room; taller where the screen
    // has room for all of the task editor's fields, which otherwise scroll.
    ScreenFit::centre(this, QSize(754, std::max(569 + menuBar()->sizeHint().height(), sizeHint().height())));
}

// The menu is already connected at this point. setChecked() emits toggled() when the state changes
// but never triggered(), which matters to anyone who connects these actions.
void TAppForm::applySwitches()
{
    menu.ShowErrors1->setChecked(m_core.settings().showErrors());
    menu.WriteServiceErrors1->setChecked(m_core.settings().writeServiceErrors());
    menu.ConvertAudioFiles1->setChecked(m_core.settings().convertAudioFiles());
    menu.MinimizetoSystemTray1->setChecked(m_core.settings().minimizeToSystemTray());
    menu.StartMinimized1->setChecked(m_core.settings().minimizeStartup());
    applyRetrySettings();
}

void TAppForm::applyAutostart()
{
    // The switch follows the autostart entry itself and not a stored setting. Start Minimized is
    // greyed out without autostart but keeps its check mark.
    const bool on = !m_autostart->value().isEmpty();
    menu.Autostartatstartup1->setChecked(on);
    menu.StartMinimized1->setEnabled(on);
}

// The store is read before the list is refreshed, and the list before a row is selected. Index 0
// is only a starting choice, which applyLastModel() may replace.
void TAppForm::loadModels()
{
    m_core.models().LoadModels();
    modelsTab->RefreshModelList();
    homeTab->selectModel(0);
    tasksTab->selectModel(0);
    modelsTab->selectFirstModel();
}

void TAppForm::applyLastModel()
{
    const QString lastModel = m_core.settings().lastModel();
    // Without a stored name the first model stays selected. The Models tab is not touched either
    // way and keeps its own first entry.
    if (!lastModel.isEmpty()) {
        homeTab->selectModelNamed(lastModel);
        tasksTab->selectModelNamed(lastModel);
    }
}

void TAppForm::loadTasks()
{
    m_core.tasks().LoadTasks();
    tasksTab->RefreshTaskList();
    // Decides what applyOutputFile() does next: once a task is selected, the editor's output file
    // is left alone.
    tasksTab->selectFirstTask();
}

void TAppForm::recordInterruptedRuns()
{
    // Only an AppError is held back here; an exception of another type goes on to the caller.
    try {
        m_core.recordInterruptedRuns();
    } catch (const AppError &error) {
        // The runs stay in the journal for the next start; the window opens all the same.
        qWarning("%s", qUtf8Printable(error.message()));
    }
}

void TAppForm::watchDataFiles()
{
    // "promptwright serve", "run" and hand edits change these files while the window is open.
    auto *watcher =
        new DataFileWatcher(m_core.dataFolder(), {m_core.models().ModelsFile(), m_core.tasks().TasksFile()}, this);
    // The handler does not ask which file changed: both tabs are told, and each finds out for
    // itself whether to reload. The watcher is made after both files were first read.
    connect(watcher, &DataFileWatcher::changed, this, [this] {
        SlotGuard::guarded([this] {
            modelsTab->reloadIfChanged();
            tasksTab->reloadIfChanged();
        });
    });
}

void TAppForm::applyOutputFile()
{
    homeTab->setOutputFile(m_core.settings().outputFile());
    // A task loaded into the editor keeps its own output file (a Save Task would otherwise store the
    // Home one in it); an editor without a task starts with the Home tab's output file.
    if (tasksTab->selectedTask() < 0) {
        // Taken from the Home tab and not from the settings, so both tabs start with the same
        // value; the Home tab must therefore be set first.
        tasksTab->setOutputFile(homeTab->draft().output);
    }
}

void TAppForm::HistoryEkle(const QString &address)
{
    browserTab->HistoryEkle(address);
}

// Unlike loadModels(), this neither calls LoadModels() on the store nor selects a row itself.
void TAppForm::RefreshModelList()
{
    modelsTab->RefreshModelList();
}

void TAppForm::RefreshTaskList()
{
    tasksTab->RefreshTaskList();
}

void TAppForm::CpuGoster()
{
    queueTab->CpuGoster();
}

void TAppForm::RamGoster()
{
    queueTab->RamGoster();
}

// Needs the label that buildWindow() makes after buildTabs(), so nothing may call this while the
// tabs are being built.
void TAppForm::setStatusText(const QString &text)
{
    StatusBar1Panel->setText(text);
}

// Both the Home and the Tasks tab lead here. The index is passed on unchecked, so it must be one
// that the Models tab's editModel() accepts.
void TAppForm::showModelEditor(int index)
{
    PageControl1->setCurrentWidget(modelsTab);
    modelsTab->editModel(index);
}
