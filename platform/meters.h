// Processor and memory load of the whole system, for the Queue tab's two small meters.
#pragma once

#include <optional>
#include <QByteArrayView>
#include <QtGlobal>

// Cumulative system times in clock ticks. Kernel time includes idle time.
struct SystemTimes
{
    qint64 idle = 0;
    qint64 kernel = 0;
    qint64 user = 0;
};

// The current times; nullopt when the system does not tell.
std::optional<SystemTimes> querySystemTimes();
// Memory in use as a whole percentage (0 to 100); nullopt when the system does not tell.
std::optional<int> queryMemoryLoad();

// The parsers behind the two queries, for the system's own text formats.
std::optional<SystemTimes> parseSystemTimes(QByteArrayView procStat);
std::optional<int> parseMemoryLoad(QByteArrayView procMeminfo);
