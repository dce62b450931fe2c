#include "app/application.h"

#include "base/error.h"
#include "platform/superuser.h"

#include <cstdio>
#include <QMessageBox>

void prepareProcess()
{
    if (runsAsSuperuser() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("Promptwright runs as root: the browser's sandbox is switched off.\n", stderr);
    }
}

PromptwrightApplication::PromptwrightApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The plain message boxes show this as their caption (the display name falls back to it). It is not
    // set as the display name itself: X11 and Wayland would then append " — Promptwright" to every other
    // window's caption, so "Warning" or "ERROR" would no longer read as they are given.
    setApplicationName(QStringLiteral("Promptwright"));
    setDesktopFileName(QStringLiteral("promptwright"));
}

bool PromptwrightApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showException(error);
    }
    return false;
}

void PromptwrightApplication::showException(const std::exception &error)
{
    const auto *appError = dynamic_cast<const AppError *>(&error);
    const QString message = appError ? appError->message() : QString::fromLocal8Bit(error.what());
    QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}
