#include "platform/processtoken.h"

#include <QFile>
#include <unistd.h>

namespace {

// Field 22 of /proc/<id>/stat: the start time in clock ticks after boot; empty when the process is gone.
QByteArray startTime(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold blanks; the fields after its closing one are plain.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) {
        return {};
    }
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    return fields.value(19); // field 22 counts from the id (1) and the name (2); these start at field 3
}

} // namespace

QString currentProcessToken()
{
    const qint64 pid = ::getpid();
    return QString::number(pid) + QLatin1Char(':') + QString::fromLatin1(startTime(pid));
}

bool processTokenAlive(const QString &token)
{
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    bool ok = false;
    const qint64 pid = token.left(colon).toLongLong(&ok);
    if (colon < 0 || !ok || pid <= 0) {
        return true;
    }
    const QByteArray started = startTime(pid);
    return !started.isEmpty() && QString::fromLatin1(started) == token.mid(colon + 1);
}
