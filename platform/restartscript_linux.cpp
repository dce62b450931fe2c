// start.sh: "#!/bin/sh", two comment lines, "sleep 1", then the program file in single quotes (a quote
// inside the path is written as '\'' so that no character of the path reaches the shell as syntax).
#include "config/error.h"
#include "platform/restartscript.h"

#include <QFile>
#include <QSaveFile>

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
    QSaveFile file(path);
    const QByteArray bytes = script.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw AppError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return {QStringLiteral("/bin/sh"), {path}};
}
