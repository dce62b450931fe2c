/*
 * Creates the menu bar's menus and items and stores them in the struct's pointers. Small helpers
 * create and name the entries, the switch helper building on the item helper. Nothing is connected
 * here: TAppForm::connectMenu reads the pointers, so build has to run before it. The marks are
 * fixed starting values, not read from the settings.
 */
#include "app/mainmenu.h"

#include "i18n/language.h"
#include "ui/icons.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QMenu *addMenu(QMenuBar *bar, const char *name, const QString &title)
{
    QMenu *menu = bar->addMenu(title);
    menu->setObjectName(QLatin1StringView(name));
    return menu;
}

// A null icon leaves the action without one. The menu owns the action, so callers keep a plain
// pointer.
QAction *addItem(QMenu *menu, const char *name, const QString &text, const char *icon = nullptr)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1StringView(name));
    if (icon) {
        action->setIcon(Icons::get(QLatin1StringView(icon)));
    }
    return action;
}

// setChecked does not emit triggered, the signal connectMenu listens to, so setting a mark in code
// runs no click handler.
QAction *addSwitch(QMenu *menu, const char *name, const QString &text, bool checked)
{
    QAction *action = addItem(menu, name, text);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

} // namespace

void MainMenu::build(QMenuBar *bar)
{
    // The ampersand is added outside the translated text and makes its first letter the access
    // key: "File" becomes "&File".
    File1 = addMenu(bar, "File1", QLatin1Char('&') + Tr("File"));
    Exit1 = addItem(File1, "Exit1", Tr("Exit"), "exit");

    Settings1 = addMenu(bar, "Settings1", QLatin1Char('&') + Tr("Settings"));
    Autostartatstartup1 = addSwitch(Settings1, "Autostartatstartup1", Tr("Auto Run at Startup"), false);
    StartMinimized1 = addSwitch(Settings1, "StartMinimized1", Tr("Minimize at Startup"), false);
    // Greyed because auto run starts unchecked; Autostartatstartup1Click enables it once the
    // autostart entry is written.
    StartMinimized1->setEnabled(false);
    MinimizetoSystemTray1 = addSwitch(Settings1, "MinimizetoSystemTray1", Tr("Minimize to System Tray"), false);
    Settings1->addSeparator();
    ConvertAudioFiles1 = addSwitch(Settings1, "ConvertAudioFiles1", Tr("Convert Audio Files"), true);
    ShowErrors1 = addSwitch(Settings1, "ShowErrors1", Tr("Show Errors"), true);
    WriteServiceErrors1 =
        addSwitch(Settings1, "WriteServiceErrors1", Tr("Write Service Errors into Output Files"), true);
    Retries1 = addItem(Settings1, "Retries1", Tr("Retries..."));
    MailSettings1 = addItem(Settings1, "MailSettings1", Tr("Mail (SMTP)..."));
    Budget1 = addItem(Settings1, "Budget1", Tr("Budget..."));
    Settings1->addSeparator();
    ResettoDefaults1 = addItem(Settings1, "ResettoDefaults1", Tr("Reset to Defaults..."), "reset");

    Help1 = addMenu(bar, "Help1", QLatin1Char('&') + Tr("Help"));
    Help2 = addItem(Help1, "Help2", Tr("Online Help"), "help");
    Help2->setShortcut(Qt::Key_F1);
    Help1->addSeparator();
    UpdateNotifications1 = addSwitch(Help1, "UpdateNotifications1", Tr("Update Notifications"), true);
    UpdateNotifications1->setEnabled(false);
    Help1->addSeparator();
    // Offered, since complete translations ship with the program.
    Language1 = addItem(Help1, "Language1", Tr("Language..."), "language");
    SendFeedback1 = addItem(Help1, "SendFeedback1", Tr("Send &Feedback..."), "feedback");
    About1 = addItem(Help1, "About1", Tr("&About..."), "about");
}
