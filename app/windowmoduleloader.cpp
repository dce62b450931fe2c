// Finding and loading the window module from the program file's side.
#include "app/windowmoduleloader.h"
#include "base/error.h"
#include "i18n/language.h"
#include "platform/programfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

const WindowModule &loadWindowModule()
{
    static const WindowModule *module = nullptr;
    if (module != nullptr) {
        return *module;
    }
    // Beside the program (the build folder), the module folder of an installation relative to the
    // program, then the module folder of the configured installation.
    const QString name = QStringLiteral(PW_WINDOW_MODULE_NAME);
    // No application object exists yet, so the program file is asked of the system.
    const QDir programDir(QFileInfo(runningProgramFile()).absolutePath());
    const QStringList candidates{programDir.filePath(name),
                                 programDir.filePath(QStringLiteral(PW_WINDOW_FROM_BINDIR "/") + name),
                                 QStringLiteral(PW_WINDOW_INSTALL_DIR "/") + name};
    QString errors;
    for (const QString &path : candidates) {
        if (!QFile::exists(path)) {
            continue;
        }
        QLibrary library(path);
        if (const auto entry = reinterpret_cast<WindowModuleFunction>(library.resolve(WindowModuleSymbol))) {
            module = entry(); // the module stays loaded for the rest of the process
            return *module;
        }
        errors += library.errorString() + QLatin1Char(' ');
    }
    throw AppError(errors.isEmpty()
                       ? QString::fromUtf8(TrNoop("The window module %1 was not found.")).arg(name)
                       : QString::fromUtf8(TrNoop("The window module could not be loaded: %1")).arg(errors.trimmed()));
}
