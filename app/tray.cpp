// Showing the main window at start, and minimizing it into the notification area (tray).
#include "app/appform.h"
#include "ui/screenfit.h"
#include "ui/slotguard.h"

#include <QEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

void TAppForm::showAtStart(bool autoStarted)
{
    create();
    // A window moved to a screen with less room, or a scale change, brings the frame back inside.
    connect(windowHandle(), &QWindow::screenChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { ScreenFit::keepOnScreen(this); }); });
    if (!autoStarted || !menu.StartMinimized1->isChecked()) {
        show();
        // The window system's frame is known once the window is shown: the frame, too, stays on screen.
        QTimer::singleShot(0, this, [this] { ScreenFit::keepOnScreen(this); });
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
    // The screen may have changed (another monitor, another scale) while the window was hidden.
    ScreenFit::keepOnScreen(this);
    raise();
    activateWindow();
    TrayIcon1->hide();
}
