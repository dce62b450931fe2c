// The "Refresh" button beside the model box: asks the service in the API URL box for its model
// identifiers and puts them into the box's drop-down list.
#include "ai/modeldiscovery.h"
#include "base/error.h"
#include "base/translation.h"
#include "config/keyreference.h"
#include "jobs/apikey.h"
#include "ui/dialogs.h"
#include "ui/modelstab.h"
#include "ui/numberfield.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// The busy-arrow cursor for as long as the handler runs, restored on every way out.
class BusyCursor final
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// A list text split into lines the way a string list takes a text: CR, LF or CR LF end a line, and a
// break at the very end adds no empty line.
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace

void ModelsTab::ButtonListModelsClick()
{
    if (m_addressEdit->text().trimmed().isEmpty()) {
        Dialogs::warning(Tr("Please enter API URL!"));
        m_addressEdit->setFocus();
        return;
    }
    const BusyCursor busy;
    for (const ModelListAddress &address :
         ModelListAddresses(m_addressEdit->text(), ApiChoice(m_protocolBox->currentData().toInt()))) {
        if (ModelListesiAlmayiDene(address.url, address.showErrors)) {
            break;
        }
    }
}

bool ModelsTab::ModelListesiAlmayiDene(const QString &MyEndPointURL, bool HataGoster)
{
    try {
        const ModelListAnswer answer =
            FetchModelList(MyEndPointURL, keyForDiscovery(), m_connectTimeoutField->valueOr(10),
                           m_answerTimeoutField->valueOr(120), ApiChoice(m_protocolBox->currentData().toInt()));
        if (!answer.list.trimmed().isEmpty()) {
            const QString typed = m_serviceModelBox->currentText();
            m_serviceModelBox->clear();
            m_serviceModelBox->addItems(linesOf(answer.list));
            m_serviceModelBox->setEditText(typed);
            return true;
        }
        // The body is the service's text, often an HTML error page: shown as it came, never rendered.
        if (HataGoster) {
            Dialogs::error(answer.body, Qt::PlainText);
        }
    } catch (const AppError &error) {
        if (HataGoster) {
            Dialogs::error(error.message(), Qt::PlainText);
        }
    } catch (const std::exception &error) {
        if (HataGoster) {
            Dialogs::error(QString::fromLocal8Bit(error.what()), Qt::PlainText);
        }
    }
    return false;
}

QString ModelsTab::keyForDiscovery()
{
    QString typed = m_keyEdit->text();
    if (typed.isEmpty() && m_keyringBox->isChecked() && m_loadedFromKeyring) {
        return resolveApiKey(QString::fromLatin1(KeyringKeyPrefix), m_loadedName).toString();
    }
    if (keyReference(typed).kind != KeyReference::Kind::InFile) {
        return resolveApiKey(typed, m_nameEdit->text()).toString();
    }
    return typed;
}
