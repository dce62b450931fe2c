// The main window: composes the five tabs, the menus, the status bar, the queue timer and the tray
// icon, runs the start-up steps in their fixed order, and offers the few operations other parts call.
#pragma once

#include "app/mainmenu.h"
#include "config/identity.h"
#include "jobs/runnerthread.h"
#include "queue/taskoutcome.h"

#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

class Autostart;
class FailureHook;
class QPushButton;
class RunErrorBox;
class RunNotifier;
struct RunOutcome;
class BrowserTab;
class HistoryTab;
class HomeTab;
struct HistoryEntry;
class ModelNames;
class ModelStore;
class ModelsTab;
class QLabel;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QueueRunner;
class RunCore;
class QueueTab;
class RunQueue;
class Settings;
class WindowRunHost;
class TaskStore;
class TasksTab;
class TNewVer;
class UpdateCheck;
struct TModelConfig;
struct UpdateInfo;

class SchedulerSeat;
class TAppForm final : public QMainWindow
{
    Q_OBJECT

public:
    // core outlives the window: the window shows and drives it. programFile carries the version block
    // (identity read from it); programFolder holds the language files and the program's own modules.
    TAppForm(RunCore &core, AppIdentity identity, QString programFile, QString programFolder,
             QWidget *parent = nullptr);
    ~TAppForm() override;

    // Shows the window, or, when started by the autostart entry with "Minimize at Startup" on, minimized
    // (into the tray when "Minimize to System Tray" is on and there is a tray).
    void showAtStart(bool autoStarted);

    const AppIdentity &identity() const { return m_identity; }
    const QString &DataFolder() const;
    const QString &programFile() const { return m_programFile; }
    RunCore &core() { return m_core; }
    Settings &settings();
    ModelStore &models();
    TaskStore &tasks();
    RunQueue &runQueue();

    // Test seam: the local time the scheduler and "Run Task" stamp tasks with.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // Test seam: the wait after a failed attempt when the service names none.
    void setRetryBackoff(std::function<qint64(int failedAttempt)> backoffMs);
    // Test seam: how long after a notification of a failed task further ones are summed up.
    void setNotificationQuietPeriodMs(int milliseconds);
    // The one ERROR box of failed runs, and the user's command for them.
    RunErrorBox &runErrorBox() { return *m_errorBox; }
    FailureHook &failureHook();
    // The queue tick, as Timer1 runs it every second.
    void Timer1Timer();
    // The run in progress, if any.
    TRunnerThread *runner() const;

    // HistoryEkle: "add to history", the Browser tab's address list.
    void HistoryEkle(const QString &address);
    void RefreshModelList();
    void RefreshTaskList();
    // CpuGoster, RamGoster: "show the processor load", "show the memory use" in the Queue tab.
    void CpuGoster();
    void RamGoster();
    // SistemTepsisineKucult: "minimize to the system tray".
    void SistemTepsisineKucult();
    // The status bar's one panel.
    void setStatusText(const QString &text);
    QString helpAddress() const;
    // Stores the language file picked in the language window; start-up hands it to LoadLanguage.
    void SetLanguageFile(const QString &fileName);
    // Looks for a newer release in the background, unless "Update Notifications" is off.
    void startUpdateCheck();

protected:
    void changeEvent(QEvent *event) override;
    // Closing the window asks about edits of the model or task editor that are not saved yet.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The run host carries out the steps of the window's runs on its tabs and switches.
    friend class WindowRunHost;

    QTabWidget *PageControl1 = nullptr;
    HomeTab *homeTab = nullptr;
    ModelsTab *modelsTab = nullptr;
    TasksTab *tasksTab = nullptr;
    QueueTab *queueTab = nullptr;
    BrowserTab *browserTab = nullptr;
    HistoryTab *historyTab = nullptr;
    QLabel *StatusBar1Panel = nullptr;
    QLabel *StatusBarSchedulerPanel = nullptr; // shown while serve or another window schedules the folder
    SchedulerSeat *m_schedulerSeat = nullptr;  // whether this window schedules the folder's tasks
    QPushButton *StatusBarFailedPanel = nullptr; // "3 failed": shows the failed rows of the queue
    QLabel *StatusBarCostPanel = nullptr; // today's cost, shown while a budget is set
    QTimer *Timer1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    MainMenu menu;
    TNewVer *NewVer = nullptr; // the update notice, once a newer release is known

    // Start-up steps, in the order the constructor runs them.
    void EnableFileDrop();
    void buildWindow();
    void buildTabs();
    void connectMenu();
    void applySwitches();
    void applyAutostart();
    void loadModels();
    void applyLastModel();
    void loadTasks();
    void applyOutputFile();
    void watchDataFiles();
    // Runs of this data folder whose program ended without recording them get their line now.
    void recordInterruptedRuns();
    void centreOnScreen();
    void loadLanguage();
    void updateInfoArrived(const std::optional<UpdateInfo> &info);

    void WMDropFiles(const QList<QUrl> &urls);
    // Queue tick steps (app/queuedispatch.cpp).
    void MyThreadTerminate(TRunnerThread *sender);
    void ButtonAddToQClick();
    void ButtonScheduleClick();
    void ButtonRunTaskClick(int task);
    void selectQueueRow(int row);
    // The History tab's requests and what other tabs ask of it (app/historyreports.cpp).
    void connectHistory();
    void runAgainFromHistory(const HistoryEntry &entry);
    void showAnswerOfQueueRow(const QString &output, const QString &model);
    void showTaskHistory(const QString &task);
    // After each attempt of a run (app/runreports.cpp): the error box, the notification, the task's
    // last result and pause, the on-failure command.
    void buildRunReports();
    void runOutcome(const RunOutcome &outcome, const std::optional<TaskOutcomeChange> &change,
                    const QString &recordProblem);
    // While the status bar tells of a row waiting for its next attempt: the seconds left, at each tick.
    void showRetryCountdown();
    void showRunError(const QString &message);
    void updateFailedCount();
    void showFailedRows();
    void applyRetrySettings();
    void Retries1Click();
    // Budgets (app/budgetreports.cpp): today's cost in the status bar, the day's one notice of a spent
    // budget, and Settings > Budget...
    void buildBudgetReports();
    void updateCostPanel();
    void Budget1Click();
    void abandonRun();
    // What the window keeps across restarts (app/windowsession.cpp): its size, place and chosen tab, the
    // Home tab's draft, and the rows still waiting in the queue when it closed.
    void restoreSession();
    void saveSession();
    void saveDraft();
    void offerWaitingRows();
    void ApplicationEvents1Minimize();
    void TrayIcon1Click();
    void showModelEditor(int index);

    // Menu handlers (app/menuhandlers.cpp).
    void Exit1Click();
    void Autostartatstartup1Click();
    void StartMinimized1Click();
    void MinimizetoSystemTray1Click();
    void ConvertAudioFiles1Click();
    void ShowErrors1Click();
    void WriteServiceErrors1Click();
    void ResettoDefaults1Click();
    bool askResetToDefaults();
    void Help2Click();
    // The auxiliary windows (app/auxwindows.cpp).
    void UpdateNotifications1Click();
    void Language1Click();
    void SendFeedback1Click();
    void About1Click();
    void MailSettings1Click();

    RunCore &m_core;
    QString m_programFile;
    QString m_programFolder;
    AppIdentity m_identity;
    std::unique_ptr<Autostart> m_autostart;
    WindowRunHost *m_runHost = nullptr;
    std::function<QDateTime()> m_clock = [] { return QDateTime::currentDateTime(); };
    qint64 m_nextRunsMinute = -1; // the minute the task list's Next Run column was last brought up to date
    UpdateCheck *m_updateCheck = nullptr;
    ModelNames *m_modelNames = nullptr; // the names every model box shows
    RunErrorBox *m_errorBox = nullptr;
    RunNotifier *m_notifier = nullptr;
    bool m_failedCountPending = false;
    bool m_retryCountdown = false;      // the status bar shows "Retrying in N s"
    bool m_keepSession = true;          // false once Reset to Defaults has removed the data files
    QTimer *m_draftTimer = nullptr;     // saves the Home tab's draft a moment after its last change
};
