// The Home tab's "Read Prompt from File/URL/Browser..." buttons: each replaces the prompt by a marker
// that names the prompt's source, read anew at every run.
#include "base/translation.h"
#include "ui/dialogs.h"
#include "ui/hometab.h"
#include "ui/slotguard.h"

#include <QPlainTextEdit>
#include <QPushButton>

void HomeTab::connectSourceButtons()
{
    connect(m_readFileButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HomeTab::ButtonReadFileClick));
    connect(m_readAddressButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HomeTab::ButtonReadURLClick));
    connect(m_readBrowserPageButton, &QPushButton::clicked, this, SlotGuard::slot(this, &HomeTab::Button2Click));
}

void HomeTab::ButtonReadFileClick()
{
    const QString path = Dialogs::getOpenFileName(this, QString(), QString());
    if (!path.isEmpty()) {
        m_promptEdit->setPlainText(QStringLiteral("[FILE=") + path + QLatin1Char(']'));
    }
}

void HomeTab::ButtonReadURLClick()
{
    askMarkerAddress(Tr("Read Prompt from URL"), QStringLiteral("[URL="));
}

void HomeTab::Button2Click()
{
    askMarkerAddress(Tr("Read Prompt from Browser"), QStringLiteral("[BROWSER="));
}

// The address is taken as typed: neither trimmed nor checked.
void HomeTab::askMarkerAddress(const QString &caption, const QString &markerStart)
{
    QString address = QStringLiteral("https://");
    if (Dialogs::inputQuery(caption, Tr("Enter URL:"), address) && !address.isEmpty()) {
        m_promptEdit->setPlainText(markerStart + address + QLatin1Char(']'));
    }
}
