/*
 * Sends a finished run's answer to its targets one after another on a worker thread, then writes
 * the run's record and reports how it went. Delivery::start leaves a provisional note in the
 * journal before its worker enters deliverAll, which calls deliverTo for each target; deliverTo
 * repeats sendOnce as the retry rules allow. Failures travel back as text in SendOutcome and end
 * up joined in the report's note. Workers hold a shared stop flag that stopAll sets, and the
 * report returns through the application's event queue, so a worker never touches the Delivery
 * object itself.
 */
#include "queue/delivery.h"

#include "ai/httpclient.h"
#include "ai/smtpclient.h"
#include "base/error.h"
#include "base/translation.h"
#include "jobs/outputwriter.h"
#include "jobs/retry.h"
#include "jobs/runjournal.h"
#include "platform/stopsignals.h"
#include "queue/deliverytarget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>

namespace {

// The test runs on a lower-cased copy, so "Report.HTML" counts as a page. An empty path (standard
// output) does not, and such a job is mailed as plain text alone.
bool isPage(const QString &path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1StringView(".html")) || lower.endsWith(QLatin1StringView(".htm"));
}

QString titleOf(const DeliveryJob &job)
{
    return job.task.isEmpty() ? QStringLiteral("Promptwright: %1").arg(job.model)
                              : QStringLiteral("Promptwright: %1").arg(job.task);
}

QByteArray jsonBody(const DeliveryJob &job)
{
    // QJsonObject keeps its keys sorted, so the order sent is model, output, start, status, task,
    // text, whatever the order here. An empty task or output is still sent, as "".
    const QJsonObject object{
        {QStringLiteral("text"), job.answer},   {QStringLiteral("task"), job.task},
        {QStringLiteral("model"), job.model},   {QStringLiteral("status"), runStatusWord(RunStatus::Finished)},
        {QStringLiteral("output"), job.output}, {QStringLiteral("start"), isoWithOffset(job.start)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

SendOutcome post(const DeliveryTarget &target, const DeliveryJob &job, const std::atomic<bool> &stop)
{
    SendOutcome outcome;
    HttpClient client;
    client.setStopFlag(&stop); // a target that never answers does not hold the program's end
    client.setConnectionTimeout(15000);
    client.setResponseTimeout(30000);
    client.setTotalTimeout(60000);
    client.setAnswerLimit(1024 * 1024);
    QByteArray body;
    if (target.kind == DeliveryTarget::Kind::Ntfy) {
        client.setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain; charset=utf-8"));
        // fromLatin1 maps each byte to one character, so the encoded title reaches the header
        // unchanged.
        client.setHeader(QStringLiteral("Title"), QString::fromLatin1(encodedHeaderText(titleOf(job))));
        body = job.answer.toUtf8();
    } else {
        client.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        body = jsonBody(job);
    }
    try {
        const HttpResponse response = client.post(target.url, body);
        // Any 2xx status is a delivery: 204 without a body counts like 200. The body of the
        // response is not looked at; for a failure only the status and the Retry-After value go on
        // to deliverTo.
        if (response.status >= 200 && response.status < 300) {
            outcome.ok = true;
            return outcome;
        }
        outcome.error = QString::fromUtf8(TrNoop("HTTP %1")).arg(response.status);
        outcome.mayPass = isTransientStatus(response.status);
        outcome.retryAfter = QString::fromLatin1(response.retryAfter);
    } catch (const TransportError &error) {
        // The client's message may hold the address: only what happened is told.
        if (stop.load()) {
            // Once the flag is set, the failure is put down to the stop, whatever kind the client
            // reported.
            outcome.error = QString::fromUtf8(TrNoop("stopped: the program ended"));
            return outcome;
        }
        switch (error.failure()) {
        case TransportFailure::NoConnection:
            outcome.error = QString::fromUtf8(TrNoop("no connection"));
            break;
        case TransportFailure::TimedOut:
            outcome.error = QString::fromUtf8(TrNoop("timed out"));
            break;
        case TransportFailure::Other:
            outcome.error = QString::fromUtf8(TrNoop("the transfer failed"));
            break;
        }
        outcome.mayPass = error.mayPass();
    } catch (const AppError &) {
        outcome.error = QString::fromUtf8(TrNoop("the request could not be made"));
    }
    return outcome;
}

SendOutcome sendOnce(const DeliveryTarget &target, const DeliveryJob &job, const std::atomic<bool> &stop)
{
    if (target.kind != DeliveryTarget::Kind::Mail) {
        return post(target, job, stop);
    }
    MailMessage message;
    message.to = target.recipients;
    message.subject = titleOf(job);
    message.text = job.answer;
    if (isPage(job.output)) {
        message.html = outputFileText(job.answer, job.output);
    }
    SendOutcome outcome = sendMail(job.smtp, message, &stop);
    // A server's refusal may quote an address ("550 <ann@example.org>: unknown"): only its domain is told.
    for (const QString &recipient : std::as_const(message.to)) {
        outcome.error.replace(recipient, QChar(0x2026) + recipient.mid(recipient.lastIndexOf(QLatin1Char('@'))),
                              Qt::CaseInsensitive);
    }
    return outcome;
}

// Sleeps for the wait, in short steps so that a stop cuts it short; false when stopped.
bool waitUnlessStopped(qint64 waitMs, const std::atomic<bool> &stop)
{
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        if (stop.load()) {
            return false;
        }
        // A wait of 250 ms sleeps 100, 100 and about 50 ms, so a stop is noticed within roughly a
        // tenth of a second. The lower bound of 1 covers a deadline that runs out between the
        // loop's test and this line.
        QThread::msleep(quint64(std::min<qint64>(100, std::max<qint64>(1, deadline.remainingTime()))));
    }
    return !stop.load();
}

} // namespace

// Tries one target until it succeeds, fails for good, runs out of attempts or is stopped. An
// address that cannot be parsed fails at once with the parser's message, since another attempt
// would meet the same text.
SendOutcome deliverTo(const QString &address, const DeliveryJob &job, const std::atomic<bool> &stop)
{
    DeliveryTarget target;
    try {
        target = parseDeliveryTarget(address);
    } catch (const AppError &error) {
        SendOutcome outcome;
        outcome.error = error.message();
        return outcome;
    }
    // Retries come on top of the first attempt: 2 retries make 3 attempts, and a negative setting
    // still makes 1.
    const int attempts = std::max(job.retries, 0) + 1;
    for (int attempt = 1;; ++attempt) {
        // Tested before the first attempt too, so after a stop deliverAll runs through its
        // remaining targets without sending anything and each of them counts as failed.
        if (stop.load()) {
            SendOutcome stopped;
            stopped.error = QString::fromUtf8(TrNoop("stopped: the program ended"));
            return stopped;
        }
        SendOutcome outcome = sendOnce(target, job, stop);
        if (outcome.ok || !outcome.mayPass) {
            return outcome;
        }
        // The job's own backoff function is used when it is set; an empty std::function falls back
        // to exponentialBackoffMs. The server's Retry-After text goes in with it, and the current
        // time is given in UTC.
        const RetryDecision decision =
            decideRetry(attempt, attempts, outcome.retryAfter, job.backoffMs ? job.backoffMs : exponentialBackoffMs,
                        QDateTime::currentDateTimeUtc());
        if (!decision.retry) {
            if (attempt > 1) {
                outcome.error += QStringLiteral(" (after %1 attempts)").arg(attempt);
            }
            return outcome;
        }
        if (!waitUnlessStopped(decision.waitMs, stop)) {
            // The last attempt's error is kept in front, so the note tells both why the target had
            // failed and why it was not tried again.
            outcome.error += QStringLiteral("; stopped: the program ended");
            return outcome;
        }
    }
}

DeliveryReport deliverAll(const DeliveryJob &job, const std::atomic<bool> &stop)
{
    DeliveryReport report;
    report.queueId = job.queueId;
    report.task = job.task;
    report.model = job.model;
    report.output = job.output;
    report.total = int(job.targets.size());
    QStringList failures;
    for (const QString &address : job.targets) {
        const SendOutcome outcome = deliverTo(address, job, stop);
        if (outcome.ok) {
            ++report.delivered;
        } else {
            // The two-argument form of arg fills both places in one pass, so a "%2" inside the
            // shown address is not taken for a place marker. Only shownTarget's form of the
            // address goes into the note.
            failures.append(QString::fromUtf8(TrNoop("%1 failed: %2")).arg(shownTarget(address), outcome.error));
        }
    }
    // In English, as runs.jsonl keeps it; whoever shows it translates it.
    report.note = failures.isEmpty()
                      ? QString::fromUtf8(TrNoop("delivered to %1 of %2")).arg(report.delivered).arg(report.total)
                      : QString::fromUtf8(TrNoop("delivered to %1 of %2: %3"))
                            .arg(report.delivered)
                            .arg(report.total)
                            .arg(failures.join(QStringLiteral("; ")));
    return report;
}

Delivery::Delivery(QObject *parent) : QObject(parent), m_stop(std::make_shared<std::atomic<bool>>(false)) {}

// Reporting ends before the stop. stopAll runs no events, and a report still queued after this
// finds its QPointer null and is dropped.
Delivery::~Delivery()
{
    ended = nullptr;
    stopAll();
}

void Delivery::start(DeliveryJob job)
{
    // Should this process end before the delivery does, the run is still recorded as finished.
    RunRecord pending = job.record;
    // Only this copy gets the provisional text. job.record keeps its own note, so the final line
    // written by the worker does not carry it.
    pending.note = pending.note.isEmpty() ? QStringLiteral("the delivery did not end: the program ended first")
                                          : pending.note + QStringLiteral("; the delivery did not end: the program "
                                                                          "ended first");
    // This has to come before the thread is created, because job is moved into the worker's lambda
    // there.
    RunJournal::replace(job.journalEntry, pending);

    // The worker owns a share of the flag, so it can go on reading it after this object is gone or
    // after stopAll has put a new flag in m_stop.
    const std::shared_ptr<std::atomic<bool>> stop = m_stop;
    const QPointer<Delivery> self(this);
    QThread *worker = QThread::create([job = std::move(job), stop, self] {
        const DeliveryReport report = deliverAll(job, *stop);
        RunRecord record = job.record;
        record.note = record.note.isEmpty() ? report.note : record.note + QStringLiteral("; ") + report.note;
        QString error;
        // A record that cannot be written is only warned about; the report is still posted, so the
        // listener hears of the end either way.
        if (!RunJournal::recordLine(job.dataFolder, job.journalEntry, runRecordLine(record), std::nullopt, &error)) {
            qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
        }
        // The application outlives this object; whether it is still there is asked on its thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, report] {
                if (self && self->ended) {
                    self->ended(report);
                }
            },
            Qt::QueuedConnection);
    });
    m_running.append(worker);
    // Having this object as context runs the removal on its thread and drops the connection when
    // it is destroyed. Both connections are made before start(), so even a very short delivery's
    // end is not missed.
    connect(worker, &QThread::finished, this, [this, worker] { m_running.removeOne(worker); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void Delivery::waitForAll(int stopDescriptor)
{
    // A copy is walked because stopAll clears m_running in the middle of the loop.
    const QList<QThread *> running = m_running;
    for (QThread *worker : running) {
        while (!worker->wait(100)) {
            // The wait is cut into steps of 100 ms so that the descriptor is read between them.
            // With the default of -1 it is never read, and the loop lasts until the worker ends.
            if (stopDescriptor >= 0 && drainStopSignals(stopDescriptor) > 0) {
                stopAll();
                break;
            }
        }
        if (m_running.isEmpty()) {
            break; // stopped: each of the others ends on its own
        }
    }
    m_running.clear();
    // The reports queued by the workers come through before this returns.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance());
}

void Delivery::stopAll(int waitMs)
{
    m_stop->store(true);
    // One deadline serves all workers together: with 3000 ms, workers that need 2000 and 2500 ms
    // are both awaited after about 2500 ms, and the whole call stays near 3000 ms however many
    // there are.
    QDeadlineTimer deadline(waitMs);
    for (QThread *worker : std::as_const(m_running)) {
        worker->wait(deadline);
    }
    m_running.clear(); // each deletes itself once it has ended
    // Deliveries started later get a fresh flag and are not stopped at birth, while the old
    // workers still hold the one that is set.
    m_stop = std::make_shared<std::atomic<bool>>(false);
}
