/*
 * Makes the run core for the chosen data folder and then the window on it; reset() goes the other
 * way, because the window's destructor still calls the core.
 */
#include "app/appwindow.h"

#include "config/datafolder.h"
#include "config/identity.h"

AppWindow::AppWindow(const QString &programFile, const QString &programFolder)
{
    const AppIdentity identity = AppIdentity::fromProgramFile(programFile);
    m_core = std::make_unique<RunCore>(ChooseDataFolder(programFolder, identity.CompanyName, identity.ProductName));
    m_form = std::make_unique<TAppForm>(*m_core, identity, programFile, programFolder);
}

void AppWindow::reset()
{
    m_form.reset();
    m_core.reset();
}
