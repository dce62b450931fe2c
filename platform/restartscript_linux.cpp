// start.sh: "#!/bin/sh", two comment lines, "sleep 1", then the program file in single quotes (a quote
// inside the path is written as '\'' so that no character of the path reaches the shell as syntax).
#include "base/atomicfile.h"
#include "base/error.h"
#include "platform/restartscript.h"

#include <QFile>

namespace {

QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

RestartCommand writeRestartScript(const QString &dataFolder, const QString &programFile)
{
    const QString path = dataFolder + QStringLiteral("start.sh");
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "# Made automatically by Promptwright to start itself again.\n"
                                          "# It is safe to delete this file.\n"
                                          "sleep 1\n"
                                          "exec %1\n")
                               .arg(shellQuoted(programFile));
    AtomicWriteOptions options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    options.durable = false; // started once, a second later, and made again at the next restart
    QString reason;
    if (!writeFileAtomically(path, script.toUtf8(), options, &reason)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    return {QStringLiteral("/bin/sh"), {path}};
}
