// The main menu's commands: the settings switches, autostart, Reset to Defaults, help and exit.
#include "app/appform.h"
#include "config/makeraddresses.h"
#include "config/settings.h"
#include "i18n/language.h"
#include "platform/autostart.h"
#include "platform/shell.h"
#include "ui/dialogs.h"
#include "ui/slotguard.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>

void TAppForm::connectMenu()
{
    connect(menu.Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);
    connect(menu.Autostartatstartup1, &QAction::triggered, this, &TAppForm::Autostartatstartup1Click);
    connect(menu.StartMinimized1, &QAction::triggered, this, &TAppForm::StartMinimized1Click);
    connect(menu.MinimizetoSystemTray1, &QAction::triggered, this, &TAppForm::MinimizetoSystemTray1Click);
    connect(menu.ConvertAudioFiles1, &QAction::triggered, this, &TAppForm::ConvertAudioFiles1Click);
    connect(menu.ShowErrors1, &QAction::triggered, this, &TAppForm::ShowErrors1Click);
    connect(menu.ResettoDefaults1, &QAction::triggered, this, &TAppForm::ResettoDefaults1Click);
    connect(menu.Help2, &QAction::triggered, this, &TAppForm::Help2Click);
    connect(menu.UpdateNotifications1, &QAction::triggered, this,
            SlotGuard::slot(this, &TAppForm::UpdateNotifications1Click));
    connect(menu.Language1, &QAction::triggered, this, SlotGuard::slot(this, &TAppForm::Language1Click));
    connect(menu.SendFeedback1, &QAction::triggered, this, SlotGuard::slot(this, &TAppForm::SendFeedback1Click));
    connect(menu.About1, &QAction::triggered, this, SlotGuard::slot(this, &TAppForm::About1Click));
}

void TAppForm::Exit1Click()
{
    QCoreApplication::exit(0);
}

// A checkable menu item has already inverted its mark when its handler runs; the handlers store the new mark.

void TAppForm::StartMinimized1Click()
{
    m_settings->writeSwitch(SettingsKey::MinimizeStartup, menu.StartMinimized1->isChecked());
}

void TAppForm::MinimizetoSystemTray1Click()
{
    m_settings->writeSwitch(SettingsKey::MinimizeToSystemTray, menu.MinimizetoSystemTray1->isChecked());
}

void TAppForm::ConvertAudioFiles1Click()
{
    m_settings->writeSwitch(SettingsKey::ConvertAudioFiles, menu.ConvertAudioFiles1->isChecked());
}

void TAppForm::ShowErrors1Click()
{
    m_settings->writeSwitch(SettingsKey::ShowErrors, menu.ShowErrors1->isChecked());
}

void TAppForm::Autostartatstartup1Click()
{
    if (menu.Autostartatstartup1->isChecked()) {
        try {
            m_autostart->write(Autostart::valueFor(m_programFile));
        } catch (...) {
            // The mark must not claim an entry that could not be written.
            menu.Autostartatstartup1->setChecked(false);
            throw;
        }
        menu.StartMinimized1->setEnabled(true);
        return;
    }
    m_autostart->remove();
    if (menu.StartMinimized1->isChecked()) {
        menu.StartMinimized1->trigger(); // clears the mark and writes "OFF"
    }
    menu.StartMinimized1->setEnabled(false);
}

void TAppForm::ResettoDefaults1Click()
{
    const int answer = Dialogs::CaptionedMessageDlg(
        Translate(QStringLiteral("Restart Application?")), Dialogs::DialogType::Confirmation,
        QMessageBox::Yes | QMessageBox::No, {Translate(QStringLiteral("Yes")), Translate(QStringLiteral("No"))},
        Translate(QStringLiteral("Confirmation")));
    if (answer != Dialogs::mrYes) {
        return;
    }
    for (const char *name : {"history.txt", "models.json", "tasks.json", "settings.ini"}) {
        QFile::remove(m_dataFolder + QLatin1StringView(name));
    }
    QCoreApplication::processEvents();
    Shell::startDetached(m_programFile, {});
    QCoreApplication::exit(0);
}

QString TAppForm::helpAddress() const
{
    QString product = m_identity.ProductName.toLower();
    product.replace(QLatin1Char(' '), QLatin1Char('-'));
    return HelpUrl() + product + QLatin1Char('/');
}

void TAppForm::Help2Click()
{
    Shell::openUrl(QUrl(helpAddress())); // a desktop that cannot open it says nothing, by design
}
