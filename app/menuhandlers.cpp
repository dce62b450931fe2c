// The main menu's commands: the settings switches, autostart, Reset to Defaults, help and exit.
#include "app/appform.h"
#include "base/error.h"
#include "config/makeraddresses.h"
#include "config/settings.h"
#include "i18n/language.h"
#include "platform/autostart.h"
#include "platform/restartscript.h"
#include "platform/shell.h"
#include "queue/runcore.h"
#include "ui/dialogs.h"
#include "ui/slotguard.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

void TAppForm::connectMenu()
{
    const struct
    {
        QAction *item;
        void (TAppForm::*handler)();
    } items[] = {
        {menu.Exit1, &TAppForm::Exit1Click},
        {menu.Autostartatstartup1, &TAppForm::Autostartatstartup1Click},
        {menu.StartMinimized1, &TAppForm::StartMinimized1Click},
        {menu.MinimizetoSystemTray1, &TAppForm::MinimizetoSystemTray1Click},
        {menu.ConvertAudioFiles1, &TAppForm::ConvertAudioFiles1Click},
        {menu.ShowErrors1, &TAppForm::ShowErrors1Click},
        {menu.WriteServiceErrors1, &TAppForm::WriteServiceErrors1Click},
        {menu.Retries1, &TAppForm::Retries1Click},
        {menu.MailSettings1, &TAppForm::MailSettings1Click},
        {menu.Budget1, &TAppForm::Budget1Click},
        {menu.ResettoDefaults1, &TAppForm::ResettoDefaults1Click},
        {menu.Help2, &TAppForm::Help2Click},
        {menu.UpdateNotifications1, &TAppForm::UpdateNotifications1Click},
        {menu.Language1, &TAppForm::Language1Click},
        {menu.SendFeedback1, &TAppForm::SendFeedback1Click},
        {menu.About1, &TAppForm::About1Click},
    };
    for (const auto &i : items) {
        connect(i.item, &QAction::triggered, this, SlotGuard::slot(this, i.handler));
    }
}

void TAppForm::Exit1Click()
{
    QCoreApplication::exit(0);
}

// A checkable menu item has already inverted its mark when its handler runs; the handlers store the new mark.

void TAppForm::StartMinimized1Click()
{
    m_core.settings().writeSwitch(SettingsKey::MinimizeStartup, menu.StartMinimized1->isChecked());
}

void TAppForm::MinimizetoSystemTray1Click()
{
    m_core.settings().writeSwitch(SettingsKey::MinimizeToSystemTray, menu.MinimizetoSystemTray1->isChecked());
}

void TAppForm::ConvertAudioFiles1Click()
{
    m_core.settings().writeSwitch(SettingsKey::ConvertAudioFiles, menu.ConvertAudioFiles1->isChecked());
}

void TAppForm::WriteServiceErrors1Click()
{
    m_core.settings().writeSwitch(SettingsKey::WriteServiceErrors, menu.WriteServiceErrors1->isChecked());
}

void TAppForm::ShowErrors1Click()
{
    m_core.settings().writeSwitch(SettingsKey::ShowErrors, menu.ShowErrors1->isChecked());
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
    try {
        m_autostart->remove();
    } catch (...) {
        // The entry is still there, so the mark stays.
        menu.Autostartatstartup1->setChecked(true);
        throw;
    }
    if (menu.StartMinimized1->isChecked()) {
        menu.StartMinimized1->trigger(); // clears the mark and writes "OFF"
    }
    menu.StartMinimized1->setEnabled(false);
}

namespace {

// What Reset to Defaults deletes, in the order it deletes them.
constexpr const char *ResetFiles[] = {"history.txt", "models.json", "tasks.json", "settings.ini", "draft.json",
                                      "waiting.json"};

} // namespace

bool TAppForm::askResetToDefaults()
{
    // The question names what goes, and No is the default: Enter alone never deletes anything.
    QString message = Translate(QStringLiteral("Your models, scheduled tasks, address history and settings will be "
                                               "deleted, and the program will start again with its defaults:"));
    message += QLatin1Char('\n');
    for (const char *name : ResetFiles) {
        message += QLatin1Char('\n') + QDir::toNativeSeparators(m_core.dataFolder() + QLatin1StringView(name));
    }
    message += QStringLiteral("\n\n") + Translate(QStringLiteral("Restart Application?"));
    return Dialogs::CaptionedMessageDlg(message, Dialogs::DialogType::Confirmation, QMessageBox::Yes | QMessageBox::No,
                                        {Translate(QStringLiteral("Yes")), Translate(QStringLiteral("No"))},
                                        Translate(QStringLiteral("Confirmation")), Qt::PlainText,
                                        QMessageBox::No) == Dialogs::mrYes;
}

void TAppForm::ResettoDefaults1Click()
{
    if (!askResetToDefaults()) {
        return;
    }
    // A file left behind would come back in the new instance: say so, and keep this one running.
    QStringList failures;
    for (const char *name : ResetFiles) {
        QFile file(m_core.dataFolder() + QLatin1StringView(name));
        if (file.exists() && !file.remove()) {
            failures.append(Tr("Cannot delete %1: %2").arg(file.fileName(), file.errorString()));
        }
    }
    if (!failures.isEmpty()) {
        throw AppError(failures.join(QLatin1Char('\n')));
    }
    m_keepSession = false; // the new instance starts from the defaults
    QCoreApplication::processEvents();
    const RestartCommand restart = writeRestartScript(m_core.dataFolder(), m_programFile);
    if (!Shell::startDetached(restart.program, restart.arguments)) {
        throw AppError(QStringLiteral("Cannot start %1 again.").arg(m_programFile));
    }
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
