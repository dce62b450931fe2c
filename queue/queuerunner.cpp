/*
 * Takes rows of the queue through their runs on worker threads and records rows that end without
 * running. dispatch turns away a row whose model is not found or whose budget is spent, and gives
 * others to start, which builds the thread and connects its signals. Those signals edit the row on
 * this object's thread, finding it by id because rows can move or go meanwhile. When the thread
 * ends, settle turns its result into a retry, a fallback or a final outcome, and the callbacks
 * hear of it. abandon, abandonRetrying and recordNotRun cover work that is cut short.
 */
#include "queue/queuerunner.h"

#include "base/translation.h"
#include "config/modelprice.h"
#include "config/modelstore.h"
#include "jobs/runhost.h"
#include "jobs/runjournal.h"
#include "jobs/runnerthread.h"
#include "jobs/runrecord.h"
#include "jobs/runrequest.h"
#include "queue/fallback.h"
#include "queue/runqueue.h"

#include <algorithm>
#include <functional>
#include <QCoreApplication>
#include <QDeadlineTimer>

QueueRunner::QueueRunner(RunQueue &queue, RunHost *host, QObject *hostObject, QString dataFolder, QString programFolder,
                         QObject *parent)
    : QObject(parent), m_queue(queue), m_host(host), m_hostObject(hostObject), m_dataFolder(std::move(dataFolder)),
      m_programFolder(std::move(programFolder))
{
    // A row removed from the list while it waits for its next attempt ends the run it stands for.
    connect(&m_queue.rows(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first,
                                                                                    int last) {
        // The signal comes before the removal, so the rows from first to last, both included, can
        // still be read. The row is not marked, because it is about to go.
        for (int row = first; row <= last; ++row) {
            abandonRetryingRow(
                row, QString::fromUtf8(TrNoop("Removed from the list while it waited for its next attempt")), false);
        }
    });
}

QueueRunner::~QueueRunner()
{
    // Ends only the run in progress. Rows waiting for a first or a next attempt get no record
    // here; recordNotRun and abandonRetrying write those.
    abandon(QStringLiteral("The program ended while the run was in progress"));
}

bool QueueRunner::dispatch(const ModelStore &models,
                           const std::function<void(int row, const QString &model)> &modelNotFound,
                           const std::function<void(int row)> &beforeStart)
{
    // The order matters: the record is written and the row's reason stored before modelNotFound
    // runs, so the caller's step finds both in place, and outcome hears last.
    const auto notFound = [&](int row, const QString &name) {
        // The row never reaches a runner, so its record is written here.
        const QueueEntry &entry = m_queue.rows().entry(row);
        RunRecord record;
        record.start = QDateTime::currentDateTime();
        record.origin = entry.Origin;
        record.task = entry.TaskName;
        record.model = name;
        record.status = RunStatus::Failed;
        record.error = QString::fromUtf8(TrNoop("Model not found: %1")).arg(name);
        record.attempt = std::max(entry.Attempt, 1);
        QString error;
        // A row that waited for its next attempt ends its note among the runs in progress here.
        if (!RunJournal::recordLine(m_dataFolder, entry.Journal, runRecordLine(record), std::nullopt, &error)) {
            qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
        }
        const QString id = entry.ID;
        {
            QueueEntry failed = entry;
            failed.Reason = record.error;
            failed.OutputWritten = false;
            // The entry was ended together with the record above, so the row must not name it any
            // more.
            failed.Journal.clear();
            m_queue.rows().setEntry(row, failed);
        }
        modelNotFound(row, name);
        if (outcome) {
            // The caller's step may have changed the list, so the row is looked up again by id. If
            // it is gone (-1), the attempt counts keep their defaults.
            const int now = m_queue.findRow(id);
            RunOutcome facts;
            facts.queueId = id;
            facts.origin = record.origin;
            facts.task = record.task;
            facts.model = name;
            facts.status = RunStatus::Failed;
            facts.error = record.error;
            HistoryEntry kept;
            kept.start = record.start;
            kept.origin = record.origin;
            kept.task = record.task;
            kept.model = name;
            kept.status = runStatusWord(record.status);
            kept.output = record.output;
            kept.error = record.error;
            kept.input = entry.InputImageAudio;
            if (now >= 0) {
                kept.attempt = m_queue.rows().entry(now).Attempt;
            }
            facts.history = kept;
            if (now >= 0) {
                facts.attempt = m_queue.rows().entry(now).Attempt;
                facts.attempts = std::max(facts.attempt, m_queue.rows().entry(now).Attempts);
            }
            outcome(facts);
        }
    };
    const auto startRow = [&](int row, const TModelConfig &model) {
        if (beforeStart) {
            beforeStart(row);
        }
        start(row, model);
    };
    return m_queue.dispatch(models, notFound, startRow, [this](int row) { return skippedForBudget(row); });
}

// Answers true when the row is refused, after recording it, marking it and telling outcome; false
// leaves the row untouched. A row with IgnoreBudget passes without budgetRefusal being asked.
bool QueueRunner::skippedForBudget(int row)
{
    if (!budgetRefusal || m_queue.rows().entry(row).IgnoreBudget) {
        return false;
    }
    const std::optional<QString> refusal = budgetRefusal();
    if (!refusal) {
        return false;
    }
    QueueEntry entry = m_queue.rows().entry(row);
    RunRecord record;
    record.start = QDateTime::currentDateTime();
    record.origin = entry.Origin;
    record.task = entry.TaskName;
    record.model = entry.Model;
    record.status = RunStatus::SkippedBudget;
    record.error = *refusal;
    record.attempt = std::max(entry.Attempt, 1);
    QString error;
    if (!appendRunRecord(m_dataFolder, record, &error)) {
        qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
    }
    entry.Status = RunStatus::SkippedBudget;
    entry.ImageName = QueueImage::Exclamation;
    entry.StatusText.clear();
    entry.Reason = *refusal;
    entry.OutputWritten = false;
    // Stored before outcome is called, so a hearer that looks at the row already sees it as
    // skipped.
    m_queue.rows().setEntry(row, entry);
    if (outcome) {
        RunOutcome facts;
        facts.queueId = entry.ID;
        facts.origin = entry.Origin;
        facts.task = entry.TaskName;
        facts.model = entry.Model;
        facts.status = RunStatus::SkippedBudget;
        facts.error = *refusal;
        facts.attempt = record.attempt;
        facts.attempts = std::max(entry.Attempts, record.attempt);
        outcome(facts);
    }
    return true;
}

void QueueRunner::start(int row, const TModelConfig &model)
{
    {
        QueueEntry entry = m_queue.rows().entry(row);
        // Only a first attempt takes its count from the policy: 2 retries give 3 attempts, a
        // negative number gives 1. A retry arrives with Attempt 2 or more and keeps the count it
        // began with, even if the policy has changed since. moveToFallback sets Attempt back to 1,
        // so a fallback model gets a fresh count here.
        if (entry.Attempt <= 1) {
            entry.Attempt = 1;
            entry.Attempts = std::max(retryPolicy.retries, 0) + 1;
        }
        entry.Reason.clear();
        entry.OutputWritten = false;
        m_queue.rows().setEntry(row, entry);
    }
    // Read again after setEntry, so the request and the runner get the attempt counts just stored.
    const QueueEntry &entry = m_queue.rows().entry(row);
    RunRequest request = runRequestFor(entry, model);
    if (switches) {
        request.switches = switches();
    }
    auto *runner = new TRunnerThread(m_host, m_hostObject, m_dataFolder, m_programFolder, std::move(request));
    runner->setAttempt(entry.Attempt, entry.Attempts, retryPolicy.backoffMs);
    // A retry goes on with the journal entry that settle stored in the row after the attempt
    // before it.
    runner->continueJournal(entry.Journal);
    if (prepareRunner) {
        prepareRunner(*runner);
    }
    // The row's edits that the worker announces, made here on the row's own thread without waiting.
    const auto changeRow = [this](const QString &queueId, const std::function<void(QueueEntry &)> &change) {
        // A row removed meanwhile gives -1 and the edit is dropped. Otherwise the row is copied,
        // changed and stored whole through setEntry, as entry gives only read access.
        const int changed = m_queue.findRow(queueId);
        if (changed >= 0) {
            QueueEntry edited = m_queue.rows().entry(changed);
            change(edited);
            m_queue.rows().setEntry(changed, edited);
        }
    };
    connect(
        runner, &TRunnerThread::lengthKnown, this,
        [changeRow](const QString &queueId, const QString &length) {
            changeRow(queueId, [&](QueueEntry &edited) { edited.Length = length; });
        },
        Qt::QueuedConnection);
    connect(
        runner, &TRunnerThread::outputFileChosen, this,
        [changeRow](const QString &queueId, const QString &path) {
            changeRow(queueId, [&](QueueEntry &edited) { edited.OutputFile = path; });
        },
        Qt::QueuedConnection);
    connect(
        runner, &TRunnerThread::noted, this,
        [changeRow](const QString &queueId, const QString &note) {
            changeRow(queueId, [&](QueueEntry &edited) { edited.Note = note; });
        },
        Qt::QueuedConnection);
    connect(runner, &TRunnerThread::runStarted, this, &QueueRunner::runStarted, Qt::QueuedConnection);
    // This must reach the row before the finished handler below does: settle decides by the row's
    // status and adds the cost to the tokens set here. Both are delivered as events to this
    // object, in the order the worker sent them.
    connect(
        runner, &TRunnerThread::answered, this,
        [this, changeRow](const QString &queueId, RunStatus status, qint64 elapsedMs, const QString &tokens) {
            // As the face's own step would: nothing is shown once the face is gone.
            const int row = m_queue.findRow(queueId);
            if (row < 0 || m_hostObject.isNull()) {
                return;
            }
            m_queue.setOutcome(row, status);
            const QString elapsed = m_host->elapsedText(elapsedMs);
            changeRow(queueId, [&](QueueEntry &edited) {
                edited.Elapsed = elapsed;
                edited.Tokens = tokens;
            });
        },
        Qt::QueuedConnection);
    // The worker emits finished after its run, and the handler runs on this object's thread, so
    // settle reads the runner's results when the worker no longer changes them.
    connect(runner, &QThread::finished, this, [this, runner] {
        try {
            std::optional<RunOutcome> facts = settle(*runner);
            // The outcome is recorded (the task's last result saved) before the run's end is told, so
            // whoever hears of the end finds everything about the run in place.
            if (facts && outcome) {
                outcome(*facts);
            } else if (!facts && unreportedRun) {
                // No facts means that the row was removed during the run; unreportedRun then gets
                // the history entry, if there is one, in place of outcome.
                if (const std::optional<HistoryEntry> entry = runner->historyEntry()) {
                    unreportedRun(*entry);
                }
            }
            if (runEnded) {
                runEnded(*runner);
            }
        } catch (const std::exception &error) {
            qWarning("The end of a run could not be reported: %s", error.what());
        }
        // Reached after a std::exception too, so the runner is freed either way. It is deleted
        // later because this code is still answering the runner's own signal.
        runner->deleteLater();
    });
    m_runner = runner;
    runner->markStarted();
    runner->start();
}

// Brings the row into line with the ended runner and answers the facts for outcome, or nothing
// when the row is gone. Fallback is tried first, then retry, then plain failure. The first two
// need a row that is still Working, since only such a row can be sent round again.
std::optional<RunOutcome> QueueRunner::settle(const TRunnerThread &runner)
{
    const int row = m_queue.findRow(runner.queueId());
    const bool working = row >= 0 && m_queue.rows().entry(row).Status == RunStatus::Working;
    const bool fallsBack = !runner.fallbackReason().isEmpty() && working;
    if (fallsBack) {
        // A copy, because moveToFallback overwrites the model and the counts. If model A fails on
        // attempt 3 of 3 and B is next, the facts say A, 3 of 3 and fallbackTo B, while the row
        // already says B, attempt 1.
        const QueueEntry failed = m_queue.rows().entry(row);
        RunOutcome facts;
        facts.queueId = failed.ID;
        facts.origin = failed.Origin;
        facts.task = failed.TaskName;
        facts.model = failed.Model;
        facts.attempts = failed.Attempts;
        facts.attempt = failed.Attempt;
        // Retrying and not Failed: the same prompt goes on with another model, so this is not yet
        // the run's end.
        facts.status = RunStatus::Retrying;
        facts.error = runner.fallbackReason();
        facts.fallbackTo = moveToFallback(m_queue, row, runner.fallbackReason());
        facts.history = runner.historyEntry();
        return facts;
    }
    if (!runner.fallbackReason().isEmpty()) {
        m_queue.failWorkingRows(); // removed while it ran: nothing follows
    } else if (runner.retryWaitMs() && working) {
        m_queue.scheduleRetry(row, *runner.retryWaitMs(), runner.retryReason());
    } else if (runner.failed()) {
        m_queue.failWorkingRows();
    }
    if (row < 0) {
        // Removed from the list while it ran: nobody asks after it any more, and nothing is delivered.
        if (const std::optional<RunRecord> &held = runner.heldRecord()) {
            // A held record is not in the history yet, as it was kept back for the delivery. It is
            // written here, with the reason added after any note it already has.
            RunRecord record = *held;
            record.note += (record.note.isEmpty() ? QString() : QStringLiteral("; ")) +
                           QStringLiteral("not delivered: its row was removed");
            QString error;
            if (!RunJournal::recordLine(m_dataFolder, runner.journalEntry(), runRecordLine(record), std::nullopt,
                                        &error)) {
                qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
            }
        }
        return std::nullopt;
    }
    // Read again, because the steps above may have changed the row's status and attempt.
    QueueEntry entry = m_queue.rows().entry(row);
    RunOutcome facts;
    facts.queueId = entry.ID;
    facts.origin = entry.Origin;
    facts.task = entry.TaskName;
    facts.model = entry.Model;
    facts.attempts = entry.Attempts;
    facts.history = runner.historyEntry();
    if (entry.Status == RunStatus::Retrying) {
        // start hands this entry to the next runner; if there is no next attempt,
        // abandonRetryingRow ends it.
        entry.Journal = runner.journalEntry();
        m_queue.rows().setEntry(row, entry);
        facts.status = RunStatus::Retrying;
        // The row already counts the attempt due next: after attempt 1 of 3 fails it holds 2, and
        // the facts tell 1, the one that failed.
        facts.attempt = entry.Attempt - 1;
        facts.error = runner.retryReason();
        facts.retryWaitMs = *runner.retryWaitMs();
        return facts;
    }
    entry.Reason = runner.failureReason();
    entry.OutputWritten = runner.outputWritten();
    entry.Tokens = withCost(entry.Tokens, runner.cost());
    entry.Journal.clear();
    m_queue.rows().setEntry(row, entry);
    facts.attempt = entry.Attempt;
    // Failed and the skipped statuses pass unchanged; whatever else the row holds at this point is
    // told as Finished.
    facts.status =
        entry.Status == RunStatus::Failed || isSkipped(entry.Status) ? entry.Status : RunStatus::Finished;
    facts.error = facts.status == RunStatus::Failed ? entry.Reason : QString();
    facts.output = runner.outputWritten() ? runner.writtenFile() : QString();
    if (facts.status == RunStatus::Finished && runner.response()) {
        facts.answer = runner.response()->FResponse;
    }
    // With a delivery still ahead, the unwritten record goes along with its targets and journal
    // entry, so that whoever delivers can complete and write it.
    if (runner.heldRecord()) {
        facts.deliver = entry.Rules.deliver;
        facts.heldRecord = runner.heldRecord();
        facts.journalEntry = runner.journalEntry();
    }
    return facts;
}

namespace {

// The line of a row that ends without running (again): still waiting, or waiting for its next attempt.
RunRecord endWithoutRunRecord(const QueueEntry &entry, RunStatus status, const QString &reason)
{
    RunRecord record;
    record.attempt = std::max(entry.Attempt, 1);
    // No attempt began, so this is the moment the row was given up, not the start of a run.
    record.start = QDateTime::currentDateTime();
    record.origin = entry.Origin;
    record.task = entry.TaskName;
    record.model = entry.Model;
    record.status = status;
    record.error = reason;
    return record;
}

} // namespace

// Writes one NotRun line for each row still Waiting. The rows themselves stay as they are, so a
// second call would record them again. A line that cannot be written is only warned about, and the
// loop goes on.
void QueueRunner::recordNotRun(const QString &reason)
{
    for (int row = 0; row < m_queue.rows().rowCount(); ++row) {
        const QueueEntry &entry = m_queue.rows().entry(row);
        if (entry.Status != RunStatus::Waiting) {
            continue;
        }
        const RunRecord record = endWithoutRunRecord(entry, RunStatus::NotRun, reason);
        QString error;
        if (!appendRunRecord(m_dataFolder, record, &error)) {
            qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
        }
    }
}

void QueueRunner::abandonRetrying(const QString &reason)
{
    for (int row = 0; row < m_queue.rows().rowCount(); ++row) {
        // Rows are marked but not removed, so the row numbers hold throughout the loop.
        abandonRetryingRow(row, reason, true);
    }
}

void QueueRunner::abandonRetryingRow(int row, const QString &reason, bool markRow)
{
    {
        const QueueEntry &entry = m_queue.rows().entry(row);
        // This check also keeps a row to one record: once marked Abandoned it is no longer
        // Retrying, so removing it from the list later writes nothing more.
        if (entry.Status != RunStatus::Retrying) {
            return;
        }
        const RunRecord record = endWithoutRunRecord(entry, RunStatus::Abandoned, reason);
        QString error;
        // Goes through the journal and not appendRunRecord, because a row between attempts still
        // has an entry there that must end with its record.
        if (!RunJournal::recordLine(m_dataFolder, entry.Journal, runRecordLine(record), std::nullopt, &error)) {
            qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
        }
        if (markRow) {
            m_queue.setOutcome(row, RunStatus::Abandoned); // never started, nor recorded, again
        }
    }
}

// Gives up the run in progress: records it at once, then waits about waitMs for its thread.
// Without a runner it does nothing, so a second call, such as the destructor's after an explicit
// one, returns immediately.
void QueueRunner::abandon(const QString &reason, int waitMs)
{
    TRunnerThread *runner = m_runner;
    if (runner == nullptr) {
        return;
    }
    // Cut before the wait, since the events handled there could otherwise run the finished
    // handler, which would settle the run and delete a runner that is still used below.
    disconnect(runner, nullptr, this, nullptr);
    m_runner = nullptr;
    // Recorded now: the process may end before the request does.
    if (runner->recordAbandoned(reason) && unreportedRun) {
        // The worker may still be busy with the prompt and the answer: only the record's facts.
        if (const std::optional<HistoryEntry> entry = runner->historyEntry(false)) {
            unreportedRun(*entry);
        }
    }
    // The thread is waited for in slices of 20 ms with events handled in between, so work posted
    // to this thread still gets done; user input is held back meanwhile. A waitMs of 0 still gives
    // one slice, and 100 gives about five.
    QDeadlineTimer deadline(waitMs);
    while (!runner->wait(QDeadlineTimer(20)) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Only an ended thread may be deleted, as destroying a running QThread aborts the program. Its
    // held record is likewise read only now, when the worker can no longer change it.
    if (runner->isFinished()) {
        // An answer whose delivery was still to start is recorded as it is, undelivered.
        if (const std::optional<RunRecord> &held = runner->heldRecord()) {
            RunRecord record = *held;
            record.note += (record.note.isEmpty() ? QString() : QStringLiteral("; ")) + TRunnerThread::UndeliveredNote;
            QString error;
            if (!RunJournal::recordLine(m_dataFolder, runner->journalEntry(), runRecordLine(record), std::nullopt,
                                        &error)) {
                qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
            }
        }
        delete runner;
    } else {
        // A request still in progress keeps its thread until it ends; the thread object stays with it.
        runner->setParent(nullptr);
    }
}
