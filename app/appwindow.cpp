/*
 * Each step feeds the next: the program file's identity helps choose the data folder, which is
 * checked before the core is built on it, and the window then borrows that core.
 */
#include "app/appwindow.h"

#include "config/datafolder.h"
#include "config/identity.h"

AppWindow::AppWindow(const QString &programFile, const QString &programFolder)
{
    const AppIdentity identity = AppIdentity::fromProgramFile(programFile);
    const QString dataFolder = ChooseDataFolder(programFolder, identity.CompanyName, identity.ProductName);
    RequireUsableDataFiles(dataFolder); // a FIFO in a data file's place would hang the start-up
    m_core = std::make_unique<RunCore>(dataFolder);
    m_form = std::make_unique<TAppForm>(*m_core, identity, programFile, programFolder);
}

void AppWindow::reset()
{
    // The window holds a plain reference to the core, so it must go first; calling this again does
    // nothing, as both pointers are then null.
    m_form.reset();
    m_core.reset();
}
