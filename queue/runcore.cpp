/*
 * Turns each attempt's outcome into its lasting effects. The runner hands an outcome to
 * recordOutcome, which passes it to the history, the hooks, the delivery and the task store, and
 * attemptEnded is emitted after that. A run with a held record takes a detour: its outcome waits
 * in m_pendingDeliveries until deliveryDone adds the delivery's note and writes the history. The
 * scheduler side queues due tasks and reports stale ones through the same failure hook. attachHost
 * has to come before dispatch, which uses the runner it creates.
 */
#include "queue/runcore.h"

#include "ai/runstatus.h"
#include "base/error.h"
#include "config/keyreference.h"
#include "config/runlimits.h"
#include "jobs/runjournal.h"
#include "jobs/runrecord.h"
#include "queue/scheduler.h"
#include "queue/staletasks.h"

#include <QCoreApplication>

// Members are built in the order the class declares them, and this list depends on it: the
// parameter is moved from at once, so the later paths read m_dataFolder, m_historyLimits needs
// m_settings, m_queue needs m_rows and m_budget needs m_ledger.
RunCore::RunCore(QString dataFolder, QObject *parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder)), m_settings(settingsPath(m_dataFolder)),
      m_models(m_dataFolder + QStringLiteral("models.json")), m_tasks(m_dataFolder + QStringLiteral("tasks.json")),
      m_queue(m_rows), m_history(m_dataFolder), m_historyLimits(m_settings.historyLimits()), m_ledger(m_dataFolder),
      m_budget(m_ledger)
{
    m_delivery.ended = [this](const DeliveryReport &report) { deliveryDone(report); };
}

RunCore::~RunCore() = default;

namespace {

// The environment variables that the models' "env:NAME" keys name.
QStringList keyVariables(const QList<TModelConfig> &models)
{
    QStringList names;
    for (const TModelConfig &model : models) {
        const KeyReference reference = keyReference(model.APIKey);
        // Keys of another kind and references without a name are passed over, and a variable
        // shared by several models is listed once: references to A, A and B give [A, B].
        if (reference.kind == KeyReference::Kind::Environment && !reference.name.isEmpty() &&
            !names.contains(reference.name)) {
            names.append(reference.name);
        }
    }
    return names;
}

} // namespace

QueueRunner &RunCore::attachHost(RunHost *host, QObject *hostObject)
{
    Q_ASSERT(!m_runner);
    m_runner =
        std::make_unique<QueueRunner>(m_queue, host, hostObject, m_dataFolder, QCoreApplication::applicationDirPath());
    // Such an attempt goes into the history alone: it starts no hook and leaves no result on its
    // task.
    m_runner->unreportedRun = [this](const HistoryEntry &entry) { recordHistory(entry); };
    // Opened before the first run, so that a first use imports runs.jsonl before this face's runs add to it.
    QString reason;
    // The signal is emitted while attachHost is still running, so a listener that connects
    // afterwards misses it and has to read historyProblem().
    if (!m_history.open(&reason) && !m_historyProblemSaid) {
        m_historyProblemSaid = true;
        m_historyProblem = reason;
        qWarning("%s", qUtf8Printable(reason));
        emit historyUnavailable(reason);
    }
    m_runner->switches = [this] { return runSwitches(m_settings); };
    connect(m_runner.get(), &QueueRunner::runStarted, this, &RunCore::runStarted);
    m_runner->outcome = [this](const RunOutcome &outcome) {
        std::optional<TaskOutcomeChange> change;
        QString problem;
        // recordOutcome throws when tasks.json cannot be saved. The error becomes text here so
        // that attemptEnded is still emitted; change then stays empty.
        try {
            change = recordOutcome(outcome);
        } catch (const AppError &error) {
            problem = error.message();
        }
        Q_EMIT attemptEnded(outcome, change, problem);
    };
    m_runner->budgetRefusal = [this] {
        // Read again before each run: the window, serve or a hand edit may have set a budget meanwhile.
        m_budget.setLimits(budgetLimitsOnDisk(m_settings.path(), m_budget.limits()));
        return m_budget.refusal(QDateTime::currentDateTime());
    };
    return *m_runner;
}

void RunCore::detachHost()
{
    if (m_runner) {
        // unreportedRun stays connected on purpose: a run abandoned after this point still reaches
        // the history, which belongs to the core and not to the host.
        m_runner->runEnded = {};
        m_runner->prepareRunner = {};
        m_runner->outcome = {};
    }
    m_failureHook.failed = {};
    m_successHook.failed = {};
}

void RunCore::recordInterruptedRuns()
{
    RunJournal::recoverInterrupted(m_dataFolder);
}

void RunCore::applyRunSettings(const Settings &settings, const std::optional<QString> &onFailure,
                               const std::optional<QString> &onSuccess)
{
    // The retry count lives in the runner, so it is set only once attachHost has run; the other
    // settings below are taken over with or without a runner.
    if (m_runner) {
        m_runner->retryPolicy.retries = settings.retries();
    }
    // Only nullopt falls back to the settings; a command given by the caller wins, even an empty
    // one.
    m_failureHook.setCommand(onFailure.value_or(settings.onFailureCommand()));
    m_successHook.setCommand(onSuccess.value_or(settings.onSuccessCommand()));
    m_pauseAfterFailures = settings.pauseAfterFailures();
    m_historyLimits = settings.historyLimits();
    m_budget.setLimits(budgetLimits(settings));
}

void RunCore::recordHistory(const HistoryEntry &entry)
{
    try {
        const qint64 id = m_history.record(entry, m_historyLimits);
        m_historyProblemSaid = false; // usable again: a later problem is said again
        m_historyProblem.clear();
        emit historyRecorded(id);
    } catch (const AppError &error) {
        m_historyProblem = error.message();
        // One warning per stretch of failures: fail, fail, success, fail warns twice, while
        // m_historyProblem follows the latest error each time.
        if (!m_historyProblemSaid) {
            m_historyProblemSaid = true;
            qWarning("%s", qUtf8Printable(error.message()));
            emit historyUnavailable(error.message());
        }
    }
}

std::optional<TaskOutcomeChange> RunCore::recordOutcome(const RunOutcome &outcome)
{
    // A run whose line waits for its delivery goes into the history with it.
    if (outcome.history && !outcome.heldRecord) {
        recordHistory(*outcome.history);
    }
    // A Retrying attempt matches neither branch. With three attempts that all fail, the first two
    // start nothing and the third starts the failure command once.
    if (outcome.status == RunStatus::Failed) {
        m_failureHook.run(outcome, keyVariables(m_models.ModelList()));
    } else if (outcome.status == RunStatus::Finished) {
        m_successHook.run(outcome, keyVariables(m_models.ModelList()));
    }
    if (outcome.heldRecord) {
        startDelivery(outcome);
    }
    // Told for the schedule's runs, which nobody watches; a run by hand shows it where it was asked for.
    if (outcome.status == RunStatus::SkippedBudget && outcome.origin == RunOrigin::Task &&
        m_budget.firstSkipOn(QDate::currentDate())) {
        // The hook's status is set on a copy, so recordTaskOutcome below still gets the outcome as
        // the runner reported it.
        RunOutcome told = outcome;
        told.hookStatus = QStringLiteral("Budget");
        m_failureHook.run(told);
        Q_EMIT budgetSpent(outcome.error);
    }
    if (outcome.origin != RunOrigin::Task) {
        return std::nullopt;
    }
    // Last, because it may throw: by now the hooks and the delivery have been started and do not
    // depend on the save.
    return recordTaskOutcome(m_tasks, outcome, m_pauseAfterFailures);
}

void RunCore::startDelivery(const RunOutcome &outcome)
{
    DeliveryJob job;
    job.queueId = outcome.queueId;
    job.dataFolder = m_dataFolder;
    job.targets = outcome.deliver;
    job.answer = outcome.answer;
    job.task = outcome.task;
    job.model = outcome.model;
    job.output = outcome.output;
    // The caller must have checked heldRecord; it is dereferenced here without a test.
    job.start = outcome.heldRecord->start;
    job.record = *outcome.heldRecord;
    job.journalEntry = outcome.journalEntry;
    job.smtp = m_settings.smtp();
    if (m_runner) {
        job.retries = m_runner->retryPolicy.retries;
        job.backoffMs = m_runner->retryPolicy.backoffMs;
    }
    // Stored before the start, so that deliveryDone finds the outcome however soon the delivery
    // ends. Queue IDs are not reused, so two deliveries cannot share a key.
    m_pendingDeliveries.insert(outcome.queueId, outcome);
    m_delivery.start(std::move(job));
}

void RunCore::deliveryDone(const DeliveryReport &report)
{
    const RunOutcome outcome = m_pendingDeliveries.take(report.queueId);
    const int row = m_queue.findRow(report.queueId);
    // The row may have been removed while the delivery ran. Only its note is skipped then; the
    // history and the failure command still follow.
    if (row >= 0) {
        QueueEntry entry = m_rows.entry(row);
        // An earlier note is kept in front: "a" and a report of "b" become "a; b".
        entry.Note = entry.Note.isEmpty() ? report.note : entry.Note + QStringLiteral("; ") + report.note;
        m_rows.setEntry(row, entry);
    }
    if (outcome.history) {
        HistoryEntry entry = *outcome.history;
        entry.note = entry.note.isEmpty() ? report.note : entry.note + QStringLiteral("; ") + report.note;
        recordHistory(entry);
    }
    if (report.failed()) {
        // The copy keeps the run's own status, and deliveryFailed tells the hook what went wrong;
        // error now carries the delivery's note.
        RunOutcome failed = outcome;
        failed.deliveryFailed = true;
        failed.error = report.note;
        m_failureHook.run(failed, keyVariables(m_models.ModelList()));
    }
    Q_EMIT deliveryEnded(report);
}

bool RunCore::dispatch(const std::function<void(int row, const QString &model)> &modelNotFound,
                       const std::function<void(int row)> &beforeStart)
{
    return m_runner->dispatch(m_models, modelNotFound, beforeStart);
}

int RunCore::queueDueTasks(const QDateTime &now, const std::function<void()> &tasksChanged)
{
    // Done first, so that the look sees the tasks as they were before the scheduler phase stamps
    // the due ones.
    watchStaleTasks(now);
    // An empty std::function throws when called, so a missing callback is replaced by one that
    // does nothing.
    return runSchedulerPhase(
        m_tasks, m_queue, now, tasksChanged ? tasksChanged : [] {}, &m_schedulerMemory);
}

void RunCore::watchStaleTasks(const QDateTime &now)
{
    const StaleLook look = lookForStaleTasks(m_tasks.TaskList(), now, m_ledger, m_schedulerMemory);
    for (const StaleNotice &notice : look.newlyStale) {
        // No run stands behind these facts: queueId stays empty and attempt is 0. They go straight
        // to the hook and not through recordOutcome, so a stale task gains no history entry and no
        // further failure in its count.
        RunOutcome facts;
        facts.origin = RunOrigin::Task;
        facts.task = notice.task;
        facts.model = notice.model;
        facts.status = RunStatus::Failed;
        facts.hookStatus = QStringLiteral("Stale");
        facts.error = notice.message;
        facts.attempt = 0;
        m_failureHook.run(facts);
        Q_EMIT taskStale(notice.index, notice.message);
    }
    for (const int index : look.changed) {
        Q_EMIT staleMarkChanged(index);
    }
}

void RunCore::stampTaskRunByHand(int index, const QDateTime &now)
{
    m_tasks.StampTask(index, FormatLastRun(now));
    // The pause and the failure count are cleared together, so the resumed task starts counting
    // from zero. The save comes after both changes and writes them with the stamp.
    m_tasks.ModifyTask(index, [](TTaskConfig &resumed) {
        resumed.Paused = false;
        resumed.FailuresInRow = 0;
    });
    m_tasks.SaveTasks();
}

bool RunCore::anyRowRetrying() const
{
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        // A row whose wait is over still counts, until dispatch makes it Working.
        if (m_rows.entry(row).Status == RunStatus::Retrying) {
            return true;
        }
    }
    return false;
}
