// Program entry: a subcommand runs on the core libraries alone; otherwise the window module opens
// the window.
#include "app/windowmoduleloader.h"
#include "base/error.h"
#include "cli/commandline.h"

#include <cstdio>
#include <QCoreApplication>

int main(int argc, char **argv)
{
    try {
        // "promptwright run|serve|tasks|models" work without the window (and without a display).
        if (const std::optional<int> status = cli::runCommandLine(argc, argv, loadWindowModule)) {
            return *status;
        }
        return loadWindowModule().windowMain(argc, argv);
    } catch (const AppError &error) {
        std::fprintf(stderr, "promptwright: %s\n", qUtf8Printable(error.message()));
        return 1;
    }
}
