// The main window's menu bar: File, Settings and Help with their items, named as the window's
// components so that the handlers and the tests find them.
#pragma once

class QAction;
class QMenu;
class QMenuBar;

struct MainMenu
{
    QMenu *File1 = nullptr;
    QAction *Exit1 = nullptr;

    QMenu *Settings1 = nullptr;
    QAction *Autostartatstartup1 = nullptr;
    QAction *StartMinimized1 = nullptr;
    QAction *MinimizetoSystemTray1 = nullptr;
    QAction *ConvertAudioFiles1 = nullptr;
    QAction *ShowErrors1 = nullptr;
    QAction *WriteServiceErrors1 = nullptr;
    QAction *Retries1 = nullptr;
    QAction *MailSettings1 = nullptr; // the Settings window at its Mail page
    QAction *Budget1 = nullptr; // "Budget...": BudgetPerDay and BudgetPerMonth
    QAction *ResettoDefaults1 = nullptr;

    QMenu *Help1 = nullptr;
    QAction *Help2 = nullptr;
    QAction *UpdateNotifications1 = nullptr;
    QAction *Language1 = nullptr;
    QAction *SendFeedback1 = nullptr;
    QAction *About1 = nullptr;

    // Fills the bar with the items in the initial states of a fresh window.
    void build(QMenuBar *bar);
};
