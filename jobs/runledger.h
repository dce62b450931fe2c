// What runs.jsonl says about money spent and answers had, for every face that shares the data folder:
// the cost of today's and this month's runs (by the machine's calendar, from each run's start) and when
// each task last finished well. Read incrementally: each look reads only the lines appended since
// the last, under the shared lock that keeps a line from being read half written; a new day reads
// the file again from its start.
#pragma once

#include <optional>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

class RunLedger
{
public:
    explicit RunLedger(QString dataFolder);

    // Takes in the lines appended since the last call; today decides which costs count.
    void refresh(const QDate &today);
    double costToday() const { return m_today; }
    double costThisMonth() const { return m_month; }
    // When the task's last run that finished well (or was skipped for an unchanged source) ended;
    // nullopt when runs.jsonl has none.
    std::optional<QDateTime> lastGoodAnswer(const QString &task) const;

private:
    void take(const QByteArray &line);

    QString m_path;
    qint64 m_offset = 0;
    QDate m_day;
    double m_today = 0;
    double m_month = 0;
    QHash<QString, QDateTime> m_lastGood;
};
