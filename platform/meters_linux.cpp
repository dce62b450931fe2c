// The meters on Linux: the first line of /proc/stat and MemTotal/MemAvailable of /proc/meminfo.
#include "platform/meters.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {

std::optional<QByteArray> readProcFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Files under /proc report size 0, so read until the end rather than by size.
    return file.readAll();
}

} // namespace

std::optional<SystemTimes> parseSystemTimes(QByteArrayView procStat)
{
    const qsizetype end = procStat.indexOf('\n');
    const QByteArray line = procStat.first(end < 0 ? procStat.size() : end).toByteArray();
    // The cpu label is followed by two blanks; without simplified() the split would give an empty
    // field and shift every number.
    const QList<QByteArray> fields = line.simplified().split(' ');
    // cpu user nice system idle iowait irq softirq ...
    if (fields.size() < 8 || fields[0] != "cpu") {
        return std::nullopt;
    }
    // Fields after softirq are ignored.
    qint64 v[7];
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        v[i] = fields[i + 1].toLongLong(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    const qint64 user = v[0], nice = v[1], system = v[2], idle = v[3], iowait = v[4], irq = v[5], softirq = v[6];
    SystemTimes times;
    times.idle = idle + iowait;
    // Idle time is counted in kernel too, so busy time is kernel + user - idle. For "cpu 100 5 50
    // 800 20 3 2" idle is 820, kernel 875 and user 105, which makes 160 busy ticks out of 980.
    times.kernel = system + irq + softirq + times.idle;
    times.user = user + nice;
    return times;
}

std::optional<int> parseMemoryLoad(QByteArrayView procMeminfo)
{
    // -1 marks a line not seen, so a text without either of them fails the check below and gives
    // nullopt.
    qint64 total = -1;
    qint64 available = -1;
    for (const QByteArray &line : procMeminfo.toByteArray().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        if (fields[0] == "MemTotal:") {
            total = fields[1].toLongLong();
        } else if (fields[0] == "MemAvailable:") {
            available = fields[1].toLongLong();
        }
    }
    if (total <= 0 || available < 0 || available > total) {
        return std::nullopt;
    }
    // The division cuts off the available share, so the load rounds up: with 5999 of 16000
    // available, 37 is subtracted and the result is 63.
    return int(100 - available * 100 / total);
}

std::optional<SystemTimes> querySystemTimes()
{
    const std::optional<QByteArray> text = readProcFile("/proc/stat");
    return text ? parseSystemTimes(*text) : std::nullopt;
}

std::optional<int> queryMemoryLoad()
{
    const std::optional<QByteArray> text = readProcFile("/proc/meminfo");
    return text ? parseMemoryLoad(*text) : std::nullopt;
}
