// The main window together with the run core it drives, made as the program makes them: the data
// folder chosen from the program's identity and folder, the core for that folder, then the window.
// The window goes first when this goes, so the core outlives everything that shows it.
#pragma once

#include "app/appform.h"
#include "queue/runcore.h"

#include <memory>
#include <QString>

class AppWindow
{
public:
    // Throws AppError when the program file carries no version block or the data folder cannot be had.
    AppWindow(const QString &programFile, const QString &programFolder);

    TAppForm *get() const { return m_form.get(); }
    TAppForm *operator->() const { return m_form.get(); }
    TAppForm &operator*() const { return *m_form; }
    explicit operator bool() const { return m_form != nullptr; }
    RunCore &core() const { return *m_core; }
    // Closes the window, then lets the core go.
    void reset();

private:
    std::unique_ptr<RunCore> m_core;
    std::unique_ptr<TAppForm> m_form; // declared last: destroyed first
};
