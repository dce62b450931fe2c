// The main window's part in the language and the auxiliary windows: the interface language at
// start-up and its stored choice, the language, feedback and about windows of the Help menu, and
// the update notice with its "Update Notifications" switch.
#include "app/appform.h"
#include "config/makeraddresses.h"
#include "config/settings.h"
#include "i18n/language.h"
#include "i18n/qttranslations.h"
#include "platform/userpreferences.h"
#include "queue/runcore.h"
#include "ui/slotguard.h"
#include "windows/aboutbox.h"
#include "windows/feedbackform.h"
#include "windows/newversion.h"
#include "windows/settingswindow.h"
#include "windows/translateform.h"
#include "windows/updateinfo.h"

#include <QAction>

namespace {

const QString PreferenceSection = QStringLiteral("Settings");
const QString ShowUpdate = QStringLiteral("ShowUpdate");

} // namespace

void TAppForm::loadLanguage()
{
    // A language file that cannot be read is reported; the window starts in English all the same.
    SlotGuard::guarded(
        [this] { LoadLanguage(m_core.settings().read(SettingsKey::LanguageFile, QString()), m_programFolder); });
    // Qt's own texts (OK, Cancel, the edit fields' menus) follow; without Qt's translation they stay English.
    installQtTranslations();
}

void TAppForm::SetLanguageFile(const QString &fileName)
{
    m_core.settings().write(SettingsKey::LanguageFile, fileName);
}

void TAppForm::Language1Click()
{
    TTranslateForm form([this](const QString &fileName) { SetLanguageFile(fileName); }, m_core.dataFolder(),
                        m_programFile, this);
    form.exec();
}

void TAppForm::SendFeedback1Click()
{
    TFeedbackForm form(m_identity, this);
    form.exec();
}

void TAppForm::MailSettings1Click()
{
    // Not waited for: the window and its test message run beside the queue.
    auto *window = new SettingsWindow(m_core.settings(), this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::WindowModal);
    window->show();
}

void TAppForm::About1Click()
{
    TAboutBox box(m_identity, m_programFolder, this);
    box.exec();
}

void TAppForm::UpdateNotifications1Click()
{
    // The item has already inverted its mark.
    writeUserPreference(PreferenceSection, ShowUpdate, menu.UpdateNotifications1->isChecked() ? 1 : 0);
}

void TAppForm::startUpdateCheck()
{
    if (readUserPreference(PreferenceSection, ShowUpdate, 1) == 0) {
        // Nothing is sought; the switch is offered at once, so that it can be turned on again.
        menu.UpdateNotifications1->setChecked(false);
        menu.UpdateNotifications1->setEnabled(true);
        return;
    }
    if (m_updateCheck != nullptr) {
        return;
    }
    m_updateCheck = new UpdateCheck(this);
    m_updateCheck->start(UpdateInfoUrl(), [this](const std::optional<UpdateInfo> &info) { updateInfoArrived(info); });
}

void TAppForm::updateInfoArrived(const std::optional<UpdateInfo> &info)
{
    menu.UpdateNotifications1->setEnabled(true);
    if (readUserPreference(PreferenceSection, ShowUpdate, 1) == 0) {
        menu.UpdateNotifications1->setChecked(false);
        return;
    }
    if (!info || NewVer != nullptr || !isNewerVersion(info->version, m_identity.AppVersion)) {
        return;
    }
    NewVer = new TNewVer(info->version, info->url, m_identity.ProductName, this);
}
