// Showing the main window at start, and minimizing it into the notification area (tray).
#include "app/appform.h"
#include "ui/slotguard.h"

#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>

void TAppForm::showAtStart(bool autoStarted)
{
    if (!autoStarted || !menu.StartMinimized1->isChecked()) {
        show();
        return;
    }
    if (menu.MinimizetoSystemTray1->isChecked() && QSystemTrayIcon::isSystemTrayAvailable()) {
        SistemTepsisineKucult();
    } else {
        showMinimized();
    }
}

void TAppForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible()) {
        // Hiding inside the state change confuses some window managers; do it right after.
        QTimer::singleShot(0, this, SlotGuard::slot(this, &TAppForm::ApplicationEvents1Minimize));
    }
}

void TAppForm::ApplicationEvents1Minimize()
{
    // Without a tray the hidden window could not be brought back, so it stays on the taskbar.
    if (isMinimized() && isVisible() && menu.MinimizetoSystemTray1->isChecked() &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        SistemTepsisineKucult();
    }
}

void TAppForm::SistemTepsisineKucult()
{
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    TrayIcon1->setToolTip(m_identity.AppTitle);
    TrayIcon1->show();
}

void TAppForm::TrayIcon1Click()
{
    showNormal();
    raise();
    activateWindow();
    TrayIcon1->hide();
}
