/*
 * Sums run costs and tracks when each task last ended well, from the JSON lines of runs.jsonl. The
 * getters answer from what refresh last gathered, so it has to run first; it hands each whole line
 * to take, which adds to the totals. A changed day clears that state and rereads from offset 0.
 */
#include "jobs/runledger.h"

#include "platform/sharedread.h"

#include <QJsonDocument>
#include <QJsonObject>

RunLedger::RunLedger(QString dataFolder) : m_path(dataFolder + QStringLiteral("runs.jsonl")) {}

void RunLedger::refresh(const QDate &today)
{
    if (today != m_day) {
        m_day = today;
        m_offset = 0;
        m_today = 0;
        m_month = 0;
        m_lastGood.clear();
    }
    qint64 size = 0;
    std::optional<QByteArray> bytes = readTailShared(m_path, m_offset, &size);
    if (!bytes) {
        return; // unreadable now; the next look tries again
    }
    if (size < m_offset) {
        // The file was replaced by a shorter one (cleaned up by hand): counted again from its start.
        m_day = QDate();
        // The null day differs from a valid today, so this call resets everything; at offset 0 the
        // size check cannot recurse again.
        refresh(today);
        return;
    }
    // With "a\nbc" end is 2, so "bc" is read again next time; with no newline it is 0 and nothing
    // moves.
    const qsizetype end = bytes->lastIndexOf('\n') + 1; // a line is taken once it is whole
    qsizetype from = 0;
    while (from < end) {
        const qsizetype to = bytes->indexOf('\n', from);
        take(bytes->mid(from, to - from));
        from = to + 1;
    }
    m_offset += end;
}

void RunLedger::take(const QByteArray &line)
{
    // A cheap byte test that spares other lines the JSON parse; it matches only without a space
    // after the colon.
    const bool costs = line.contains("\"cost\":");
    const bool good = line.contains("\"status\":\"Finished\"") || line.contains("\"status\":\"Skipped (unchanged)\"") ||
                      line.contains("\"status\":\"Skipped (nothing new)\"");
    if (!costs && !good) {
        return;
    }
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    const QDateTime start = QDateTime::fromString(record.value(QStringLiteral("start")).toString(), Qt::ISODate);
    if (!start.isValid()) {
        return;
    }
    const QDate day = start.toLocalTime().date();
    if (costs) {
        const double cost = record.value(QStringLiteral("cost")).toDouble();
        if (day == m_day) {
            m_today += cost;
        }
        if (day.year() == m_day.year() && day.month() == m_day.month()) {
            m_month += cost;
        }
    }
    const QString task = record.value(QStringLiteral("task")).toString();
    if (good && !task.isEmpty()) {
        const QDateTime end = start.addMSecs(record.value(QStringLiteral("elapsedMs")).toInteger());
        QDateTime &last = m_lastGood[task];
        // Ends are compared, not file order: 10:00 plus 50 min beats 10:30 plus 5 min. A new
        // task's entry starts invalid.
        if (!last.isValid() || end > last) {
            last = end;
        }
    }
}

std::optional<QDateTime> RunLedger::lastGoodAnswer(const QString &task) const
{
    const auto found = m_lastGood.constFind(task);
    return found == m_lastGood.constEnd() ? std::nullopt : std::optional<QDateTime>(*found);
}
