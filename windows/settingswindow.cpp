#include "windows/settingswindow.h"

#include "base/error.h"
#include "base/translation.h"
#include "config/keyreference.h"
#include "config/settings.h"
#include "i18n/language.h"
#include "platform/keyring.h"
#include "queue/smtpmail.h"
#include "ui/dialogs.h"
#include "ui/screenfit.h"
#include "ui/slotguard.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

// The address inside "Name <address>", or the whole text.
QString plainAddress(const QString &from)
{
    const qsizetype open = from.lastIndexOf(QLatin1Char('<'));
    return open < 0 ? from.trimmed() : from.mid(open + 1).section(QLatin1Char('>'), 0, 0).trimmed();
}

} // namespace

SettingsWindow::SettingsWindow(Settings &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(Tr("Settings"));
    m_pageList = named(new QListWidget(this), "ListSettingsPages");
    m_pages = named(new QStackedWidget(this), "StackSettingsPages");
    m_pageList->addItem(Tr("Mail"));
    m_pages->addWidget(buildMailPage());
    m_pageList->setMaximumWidth(m_pageList->sizeHintForColumn(0) + 4 * m_pageList->frameWidth() + 24);
    connect(m_pageList, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);
    m_pageList->setCurrentRow(0);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(named(new QPushButton(Tr("OK"), this), "ButtonSaveSettings"), QDialogButtonBox::AcceptRole);
    buttons->addButton(named(new QPushButton(Tr("Cancel"), this), "ButtonCancelSettings"),
                       QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, SlotGuard::slot(this, &SettingsWindow::accept));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *body = new QHBoxLayout;
    body->addWidget(m_pageList);
    body->addWidget(m_pages, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
    loadMail();
}

SettingsWindow::~SettingsWindow()
{
    // A test message still under way reports to nobody; its transfer is bounded in time.
    if (m_sending != nullptr) {
        disconnect(m_sending, nullptr, this, nullptr);
        m_sending->setParent(nullptr);
        connect(m_sending, &QThread::finished, m_sending, &QObject::deleteLater);
    }
}

QWidget *SettingsWindow::buildMailPage()
{
    auto *page = new QWidget(this);
    m_smtpUrlEdit = named(new QLineEdit(page), "EditSmtpUrl");
    m_smtpUrlEdit->setPlaceholderText(QStringLiteral("smtp://mail.example.org:587"));
    m_smtpUserEdit = named(new QLineEdit(page), "EditSmtpUser");
    m_smtpPasswordEdit = named(new QLineEdit(page), "EditSmtpPassword");
    m_smtpPasswordEdit->setEchoMode(QLineEdit::Password);
    m_smtpPasswordEdit->setPlaceholderText(Tr("env:NAME, or the password to keep in the keyring"));
    m_smtpKeyringBox = named(new QCheckBox(Tr("Keep password in the system keyring"), page), "CheckBoxSmtpKeyring");
    m_smtpFromEdit = named(new QLineEdit(page), "EditSmtpFrom");
    m_smtpFromEdit->setPlaceholderText(QStringLiteral("Promptwright <me@example.org>"));
    m_testMessageButton = named(new QPushButton(Tr("Send a test message"), page), "ButtonSendTestMessage");
    m_testMessageStatus = named(new QLabel(page), "LabelTestMessage");
    m_testMessageStatus->setWordWrap(true);
    m_testMessageStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *form = new QFormLayout(page);
    auto *explanation =
        named(new QLabel(Tr("The server that mailto: targets of tasks go through. smtp:// uses STARTTLS, "
                            "required unless the server is this machine; smtps:// is TLS from the start."),
                         page),
              "LabelMailExplanation");
    explanation->setWordWrap(true);
    form->addRow(explanation);
    form->addRow(Tr("Server:"), m_smtpUrlEdit);
    form->addRow(Tr("User:"), m_smtpUserEdit);
    form->addRow(Tr("Password:"), m_smtpPasswordEdit);
    form->addRow(QString(), m_smtpKeyringBox);
    form->addRow(Tr("Sender:"), m_smtpFromEdit);
    form->addRow(QString(), m_testMessageButton);
    form->addRow(QString(), m_testMessageStatus);
    connect(m_testMessageButton, &QPushButton::clicked, this, SlotGuard::slot(this, &SettingsWindow::sendTestMessage));
    return page;
}

void SettingsWindow::loadMail()
{
    const SmtpSettings smtp = m_settings.smtp();
    m_smtpUrlEdit->setText(smtp.url);
    m_smtpUserEdit->setText(smtp.user);
    m_smtpFromEdit->setText(smtp.from);
    m_passwordInKeyring = keyReference(smtp.password).kind == KeyReference::Kind::Keyring;
    m_smtpKeyringBox->setChecked(m_passwordInKeyring);
    // A password kept in the keyring is not shown; the box stays empty and saving keeps it.
    m_smtpPasswordEdit->setText(m_passwordInKeyring ? QString() : smtp.password);
}

bool SettingsWindow::saveMail()
{
    const QString url = m_smtpUrlEdit->text().trimmed();
    const QString user = m_smtpUserEdit->text().trimmed();
    const QString password = m_smtpPasswordEdit->text();
    const QString from = m_smtpFromEdit->text().trimmed();
    const QString lowerUrl = url.toLower();
    if (!url.isEmpty() && !lowerUrl.startsWith(QLatin1StringView("smtp://")) &&
        !lowerUrl.startsWith(QLatin1StringView("smtps://"))) {
        Dialogs::warning(QString::fromUtf8(TrNoop("The server must be smtp://host:587 or smtps://host:465.")));
        m_smtpUrlEdit->setFocus();
        return false;
    }
    QString stored = password;
    const KeyReference reference = keyReference(password);
    if (m_smtpKeyringBox->isChecked() && reference.kind != KeyReference::Kind::Environment) {
        if (!password.isEmpty()) {
            const KeyringOutcome outcome =
                writeKeyringEntry(QString::fromLatin1(SmtpKeyringService), user, SecretBytes(password));
            if (!outcome.ok) {
                Dialogs::warning(
                    QString::fromUtf8(TrNoop("The system keyring did not keep the password: %1")).arg(outcome.error));
                return false;
            }
        } else if (!m_passwordInKeyring) {
            Dialogs::warning(QString::fromUtf8(TrNoop("Type the password to keep in the system keyring.")));
            m_smtpPasswordEdit->setFocus();
            return false;
        }
        stored = QString::fromLatin1(KeyringKeyPrefix);
    } else if (!password.isEmpty() && reference.kind != KeyReference::Kind::Environment) {
        // settings.ini is an ordinary file: a password goes to the keyring or stays in the environment.
        Dialogs::warning(QString::fromUtf8(TrNoop(
            "Keep the password in the system keyring, or write env:NAME and set the environment variable NAME.")));
        m_smtpPasswordEdit->setFocus();
        return false;
    }
    m_settings.write(SettingsKey::SmtpUrl, url);
    m_settings.write(SettingsKey::SmtpUser, user);
    m_settings.write(SettingsKey::SmtpPassword, stored);
    m_settings.write(SettingsKey::SmtpFrom, from);
    return true;
}

void SettingsWindow::accept()
{
    if (saveMail()) {
        QDialog::accept();
    }
}

void SettingsWindow::sendTestMessage()
{
    if (m_sending != nullptr) {
        return;
    }
    SmtpSettings smtp{m_smtpUrlEdit->text().trimmed(), m_smtpUserEdit->text().trimmed(), m_smtpPasswordEdit->text(),
                      m_smtpFromEdit->text().trimmed()};
    // The password as typed, or where it is kept.
    if (smtp.password.isEmpty() && m_passwordInKeyring) {
        smtp.password = QString::fromLatin1(KeyringKeyPrefix);
    } else if (!smtp.password.isEmpty() && keyReference(smtp.password).kind == KeyReference::Kind::Keyring) {
        smtp.password.clear();
    }
    MailMessage message;
    message.to = {plainAddress(smtp.from)};
    message.subject = Tr("Promptwright: test message");
    message.text = Tr("This is a test message from Promptwright: mail to mailto: targets goes through this server.");
    m_testMessageButton->setEnabled(false);
    showTestMessageStatus(Tr("Sending..."));
    const QPointer<SettingsWindow> self(this);
    m_sending = QThread::create([smtp, message, self] {
        const SendOutcome outcome = sendMail(smtp, message);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome, to = message.to.constFirst()] {
                if (!self) {
                    return;
                }
                self->showTestMessageStatus(
                    outcome.ok ? Tr("The test message went to %1.").arg(to)
                               : Tr("The test message failed: %1").arg(TranslateMessage(outcome.error)));
                self->m_testMessageButton->setEnabled(true);
                Q_EMIT self->testMessageEnded();
            },
            Qt::QueuedConnection);
    });
    connect(m_sending, &QThread::finished, this, [this] {
        m_sending->deleteLater();
        m_sending = nullptr;
    });
    m_sending->start();
}

void SettingsWindow::showTestMessageStatus(const QString &text)
{
    m_testMessageStatus->setText(text);
    // A reason of several lines makes the window taller rather than pushing the other texts out of it.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) {
        resize(width(), needed);
        ScreenFit::keepOnScreen(this);
    }
}
