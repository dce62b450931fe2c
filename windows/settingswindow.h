// The Settings window: settings that need more than a menu switch, one page each. Its Mail page sets the
// SMTP server that "mailto:" targets go through (settings.ini SmtpUrl, SmtpUser, SmtpPassword, SmtpFrom)
// and sends a test message to the sender's own address with what the fields hold.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class Settings;

class SettingsWindow final : public QDialog
{
    Q_OBJECT

public:
    // settings belongs to the caller and outlives the window.
    explicit SettingsWindow(Settings &settings, QWidget *parent = nullptr);
    ~SettingsWindow() override;

    // "Send a test message" has ended; the status line says how.
    Q_SIGNAL void testMessageEnded();

private:
    QWidget *buildMailPage();
    void loadMail();
    // Writes the Mail page to settings.ini; false, after a warning, when it cannot be kept as typed.
    bool saveMail();
    void sendTestMessage();
    void showTestMessageStatus(const QString &text);
    void accept() override;

    Settings &m_settings;
    QListWidget *m_pageList;          // ListSettingsPages
    QStackedWidget *m_pages;          // StackSettingsPages
    QLineEdit *m_smtpUrlEdit;         // EditSmtpUrl
    QLineEdit *m_smtpUserEdit;        // EditSmtpUser
    QLineEdit *m_smtpPasswordEdit;    // EditSmtpPassword: a password, or env:NAME
    QCheckBox *m_smtpKeyringBox;      // CheckBoxSmtpKeyring
    QLineEdit *m_smtpFromEdit;        // EditSmtpFrom
    QPushButton *m_testMessageButton; // ButtonSendTestMessage
    QLabel *m_testMessageStatus;      // LabelTestMessage
    bool m_passwordInKeyring = false; // settings.ini said "keyring:" when the page was loaded
    class QThread *m_sending = nullptr;
};
