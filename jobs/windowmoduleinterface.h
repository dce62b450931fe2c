// Everything that draws on screen (the window, its widgets and the hidden browser of a command-line
// capture) lives in a module that the program loads only when it needs it, so that "promptwright
// run" and the other commands start without mapping the graphical libraries at all. This is what the
// module offers; the window (app/) fills it in, the command line (cli/) uses it, and the program's
// entry point loads it (app/windowmoduleloader.h).
#pragma once

#include "jobs/promptsource.h"

#include <QString>

class QCoreApplication;
class QObject;

struct WindowModule
{
    // The program without a subcommand: the window, until it closes; returns the exit status.
    int (*windowMain)(int argc, char **argv);
    // What the process needs before an application object that may start the browser engine.
    void (*prepareProcess)();
    // An application object able to show widgets (offscreen for the commands).
    QCoreApplication *(*createApplication)(int &argc, char **argv);
    // A hidden browser whose stored data goes to dataFolder, and the capture steps on it; the caller
    // deletes the browser before the application object. Throws AppError when the browser engine's
    // module cannot be loaded.
    QObject *(*createBrowser)(const QString &dataFolder);
    BrowserCaptureSteps (*browserSteps)(QObject *browser);
};

// The module's one entry point, looked up by this name.
using WindowModuleFunction = const WindowModule *(*)();
inline constexpr char WindowModuleSymbol[] = "pw_windowModule";
