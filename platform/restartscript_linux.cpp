// The restart script on Linux: start.sh, run by /bin/sh.
#include "config/error.h"
#include "platform/restartscript.h"
#include "platform/shell.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Single quotes keep every character of the path literal; a quote inside ends the quoted part,
// adds an escaped quote and opens a new quoted part.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString writeRestartScript(const QString &dataFolder, const QString &programFile)
{
    const QString path = dataFolder + QStringLiteral("start.sh");
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "# This file was created automatically to restart the program.\n"
                                          "# It is safe to delete this file.\n"
                                          "sleep 1\n") +
                           shellQuoted(programFile) + QLatin1Char('\n');
    QSaveFile file(path);
    const QByteArray bytes = script.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void startRestartScript(const QString &scriptPath)
{
    static_cast<void>(Shell::startDetached(QStringLiteral("/bin/sh"), {scriptPath}));
}
