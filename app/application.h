// The application object and what the process needs before it exists, shared by the program entry
// and the harnesses that start the window the same way.
#pragma once

#include <QApplication>

// Before the application object: the browser engine's sandbox, off only when running as root (the
// engine refuses to start as root otherwise).
void prepareProcess();

// Errors that escape a handler end in the platform's standard error box instead of ending the program.
class PromptwrightApplication final : public QApplication
{
    Q_OBJECT

public:
    PromptwrightApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    static void showException(const std::exception &error);
};
