/*
 * Opens an error box for the first failure and, while that box exists, only updates its count of
 * later ones. The guarded pointer turns null once the box is destroyed, and the next report then
 * starts afresh from zero.
 */
#include "ui/runerrorbox.h"

#include "base/translation.h"
#include "ui/dialogs.h"

#include <QMessageBox>
#include <QWidget>

RunErrorBox::RunErrorBox(QWidget *window) : QObject(window), m_window(window) {}

QMessageBox *RunErrorBox::box() const
{
    return m_box;
}

QString RunErrorBox::laterFailuresText(int count)
{
    return count == 1 ? Tr("1 more run failed since; see the Queue tab")
                      : Tr("%1 more runs failed since; see the Queue tab").arg(count);
}

void RunErrorBox::report(const QString &message)
{
    if (m_box) {
        ++m_later;
        m_box->setInformativeText(laterFailuresText(m_later));
        return;
    }
    m_later = 0;
    m_box = Dialogs::openError(message, m_window);
    m_box->setObjectName(QStringLiteral("RunErrorBox"));
}
