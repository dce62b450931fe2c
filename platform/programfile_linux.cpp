/*
 * Resolves the kernel's own link to the running executable.
 */
#include "platform/programfile.h"

#include <QFile>

QString runningProgramFile()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}
