// start.sh: "#!/bin/sh", two comment lines, a wait for the old process to end (checked every tenth of a
// second, 30 seconds at most), then the program file in single quotes (a quote inside the path is
// written as '\'' so that no character of the path reaches the shell as syntax).
#include "base/atomicfile.h"
#include "base/error.h"
#include "platform/restartscript.h"

#include <QFile>
#include <unistd.h>

namespace {

QString shellQuoted(QString text)
{
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace

RestartCommand writeRestartScript(const QString &dataFolder, const QString &programFile, qint64 oldProcess)
{
    const QString path = dataFolder + QStringLiteral("start.sh");
    const qint64 waitFor = oldProcess > 0 ? oldProcess : qint64(::getpid());
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "# Made automatically by Promptwright to start itself again.\n"
                                          "# It is safe to delete this file.\n"
                                          "i=0\n"
                                          "while kill -0 %2 2>/dev/null && [ \"$i\" -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n"
                                          "exec %1\n")
                               .arg(shellQuoted(programFile))
                               .arg(waitFor);
    AtomicWriteOptions options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    options.durable = false; // started once, a second later, and made again at the next restart
    QString reason;
    if (!writeFileAtomically(path, script.toUtf8(), options, &reason)) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    return {QStringLiteral("/bin/sh"), {path}};
}
