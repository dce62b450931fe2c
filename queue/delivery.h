// Delivery of finished answers to their targets (webhooks, ntfy, mail), beside the queue: each run's
// delivery goes on a worker thread of its own, so the next run does not wait for it. A target that is
// down is tried again by the run's retry rules. When every target has had its turn, the run's
// runs.jsonl line is written with how it went in its note, and the core hears of the end.
#pragma once

#include "config/settings.h"
#include "jobs/runrecord.h"
#include "queue/smtpmail.h"

#include <atomic>
#include <functional>
#include <memory>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QThread;

// One finished run's delivery: its answer, the facts sent with it, and its held runs.jsonl line.
struct DeliveryJob
{
    QString queueId;
    QString dataFolder;
    QStringList targets;
    QString answer;
    QString task;
    QString model;
    QString output; // the file written; empty for standard output
    QDateTime start;
    RunRecord record;
    QString journalEntry;
    SmtpSettings smtp;
    int retries = 2;
    std::function<qint64(int failedAttempt)> backoffMs;
};

// How a delivery went, as the row's tooltip, standard error and runs.jsonl's note tell it.
struct DeliveryReport
{
    QString queueId;
    QString task;
    QString model;
    QString output;
    int delivered = 0;
    int total = 0;
    // "delivered to 2 of 3: mailto:…@example.org failed: 535 5.7.8 Authentication credentials invalid"
    QString note;
    bool failed() const { return delivered < total; }
};

class Delivery final : public QObject
{
    Q_OBJECT

public:
    explicit Delivery(QObject *parent = nullptr);
    // Stops what is still under way (see stopAll).
    ~Delivery() override;

    // Heard on this object's thread when a delivery has ended and its line is written.
    std::function<void(const DeliveryReport &report)> ended;

    // Starts the delivery on a worker of its own. The record's note gains how it went.
    void start(DeliveryJob job);
    // Blocks until every delivery started so far has ended; their reports come through before it returns.
    // A stop request read from stopDescriptor (the program's stop signals) meanwhile ends them as
    // stopAll does, so that a target that never answers does not hold the program's end.
    void waitForAll(int stopDescriptor = -1);
    // For the program's end: the waits between attempts are cut short and transfers stopped; each
    // target not reached counts as failed. Waits up to waitMs; a delivery still in a request after
    // that ends on its own thread, and the journal of runs in progress still holds its line.
    void stopAll(int waitMs = 3000);
    bool busy() const { return !m_running.isEmpty(); }

private:
    std::shared_ptr<std::atomic<bool>> m_stop;
    QList<QThread *> m_running;
};

// The answer to one target, with the job's retry rules; blocks. Never throws.
SendOutcome deliverTo(const QString &address, const DeliveryJob &job, const std::atomic<bool> &stop);
// The job's whole delivery: every target in turn, then the report. Blocks; never throws.
DeliveryReport deliverAll(const DeliveryJob &job, const std::atomic<bool> &stop);
