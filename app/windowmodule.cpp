// The window module's entry point: the program's window entry and the widgets the command line
// borrows for a browser capture.
#include "jobs/windowmoduleinterface.h"

#include "app/application.h"
#include "app/appwindow.h"
#include "platform/instancemarker.h"
#include "ui/browsertab.h"
#include "ui/webview.h"

namespace {

int windowMain(int argc, char **argv)
{
    // Announces the instance; a second one starts all the same and shares the data folder.
    createInstanceMarker(QStringLiteral("BRALMEN_Promptwright"));
    prepareProcess();
    PromptwrightApplication app(argc, argv);
    try {
        const AppWindow window(QCoreApplication::applicationFilePath(), QCoreApplication::applicationDirPath());
        // The autostart entry passes "/auto"; only then may "Minimize at Startup" apply.
        window->showAtStart(QCoreApplication::arguments().contains(QStringLiteral("/auto")));
        window->startUpdateCheck();
        return app.exec();
    } catch (const std::exception &error) {
        PromptwrightApplication::showException(error);
        return 1;
    }
}

QCoreApplication *createApplication(int &argc, char **argv)
{
    return new QApplication(argc, argv);
}

QObject *createBrowser(const QString &dataFolder)
{
    // A command-line capture without the engine fails at once; the window's tab shows the reason instead.
    WebView::loadModule();
    auto *browser = new BrowserTab;
    browser->setDataFolder(dataFolder);
    return browser;
}

BrowserCaptureSteps browserSteps(QObject *object)
{
    return static_cast<BrowserTab *>(object)->captureSteps();
}

const WindowModule Module{windowMain, prepareProcess, createApplication, createBrowser, browserSteps};

} // namespace

extern "C" Q_DECL_EXPORT const WindowModule *pw_windowModule()
{
    return &Module;
}
