// Program entry: the named marker, the application object and the main window.
#include "app/appform.h"
#include "app/application.h"
#include "cli/commandline.h"
#include "platform/instancemarker.h"

int main(int argc, char **argv)
{
    // "promptwright run|serve|tasks|models" work without the window (and without a display).
    if (const std::optional<int> status = cli::runCommandLine(argc, argv, prepareProcess)) {
        return *status;
    }

    // Announces the instance; a second one starts all the same and shares the data folder.
    createInstanceMarker(QStringLiteral("BRALMEN_Promptwright"));
    prepareProcess();
    PromptwrightApplication app(argc, argv);
    try {
        TAppForm form(QCoreApplication::applicationFilePath(), QCoreApplication::applicationDirPath());
        // The autostart entry passes "/auto"; only then may "Minimize at Startup" apply.
        form.showAtStart(QCoreApplication::arguments().contains(QStringLiteral("/auto")));
        form.startUpdateCheck();
        return app.exec();
    } catch (const std::exception &error) {
        PromptwrightApplication::showException(error);
        return 1;
    }
}
