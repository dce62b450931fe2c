// Starts the run of a queue row on its own runner thread and reports its end. The window and the
// headless scheduler both start, record and end their runs through it.
#pragma once

#include "config/historystore.h"
#include "config/runlimits.h"
#include "jobs/retry.h"
#include "jobs/runnerthread.h"
#include "queue/queueentry.h"

#include <functional>
#include <optional>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class ModelStore;
class RunHost;
class RunQueue;
struct TModelConfig;

// How a run's attempt ended, for whoever reports runs: Finished, Failed (for the last time) or
// Retrying (another attempt follows after retryWaitMs).
struct RunOutcome
{
    QString queueId;
    QString origin;
    QString task;
    QString model;
    RunStatus status = RunStatus::Finished; // or Failed, Retrying, or Skipped for an unchanged source
    QString error;                          // why it failed; empty for a finished run
    QString output; // the file written; empty when none was
    int attempt = 1;
    int attempts = 1;
    qint64 retryWaitMs = 0;
    // Set (with status Retrying and the reason in error) when model failed and the run goes on with this
    // fallback model.
    QString fallbackTo = {};
    // The attempt as the answer history keeps it; nullopt when no runs.jsonl line was written for it.
    std::optional<HistoryEntry> history;

    // For what follows a finished run: its answer (the success command's file, the delivery) and the
    // targets it goes to.
    QString answer = {};
    QStringList deliver = {};
    // The run's runs.jsonl line, left to the delivery, and its entry in the journal of runs in progress.
    std::optional<RunRecord> heldRecord = std::nullopt;
    QString journalEntry = {};
    // The answer was written but its delivery failed: the failure command hears "DeliveryFailed".
    bool deliveryFailed = false;
    // What the failure command is told in PROMPTWRIGHT_STATUS instead of the status's word ("Budget").
    QString hookStatus = {};
};

class QueueRunner final : public QObject
{
    Q_OBJECT

public:
    // host lives on this object's thread; the runner stops at its next UI step once hostObject is gone.
    QueueRunner(RunQueue &queue, RunHost *host, QObject *hostObject, QString dataFolder, QString programFolder,
                QObject *parent = nullptr);
    ~QueueRunner() override;

    // Called on this object's thread once a run has ended, after a run that ended with an error has
    // failed every "Working" row. The runner is deleted after the call.
    std::function<void(TRunnerThread &runner)> runEnded;
    // Called with each new runner before it starts, for the settings its owner gives every run.
    std::function<void(TRunnerThread &runner)> prepareRunner;

    // Called on this object's thread after every attempt and after a row failed for a missing model,
    // once the row shows the outcome (and before runEnded, so whoever hears of the end finds it recorded).
    std::function<void(const RunOutcome &outcome)> outcome;

    // Called with an attempt that no outcome reports, as the answer history keeps it: a run given up
    // while in progress (abandon), or one whose row was removed while it ran.
    std::function<void(const HistoryEntry &entry)> unreportedRun;

    // How often and after what waits a run that failed in a way that may pass is tried again; read
    // when a row starts its first attempt.
    RetryPolicy retryPolicy;

    // The switches and time limits a run obeys, asked for as each attempt is made; the defaults without one.
    std::function<RunSwitches()> switches;

    // Why no run may be sent now (a budget is spent); nullopt when one may. Asked before each row starts.
    std::function<std::optional<QString>()> budgetRefusal;

    // One dispatch step of the queue: a row whose model is missing becomes "Failed", is recorded in
    // runs.jsonl and reported to modelNotFound; the first row whose model exists is handed to
    // beforeStart (with the row already "Working") and then started. True when a row was started.
    bool dispatch(const ModelStore &models, const std::function<void(int row, const QString &model)> &modelNotFound,
                  const std::function<void(int row)> &beforeStart = {});

    // A row that may not be sent for the budget (unless it ignores budgets): recorded "Skipped (budget)",
    // with the reason as its Reason, and told to outcome; true when it was.
    bool skippedForBudget(int row);

    // Starts the row's run with a copy of the model.
    void start(int row, const TModelConfig &model);

signals:
    // A row's run has begun its work (each attempt), on this object's thread.
    void runStarted(const QString &queueId);

public:
    // The run in progress, if any.
    TRunnerThread *runner() const { return m_runner; }

    // For a host that is going away (delete the host object first): the run is recorded as
    // "Abandoned" with the reason and stops at its next UI step; this waits up to waitMs for it,
    // letting queued steps through, and then leaves a request still in progress to end on its own
    // thread. runEnded is not called.
    void abandon(const QString &reason, int waitMs = 3000);
    // Records every row still waiting as "Not run", with the reason; the rows stay as they are.
    void recordNotRun(const QString &reason);
    // Records every row waiting for its next attempt as "Abandoned", with the reason: such a run is
    // still in progress. The rows become "Abandoned".
    void abandonRetrying(const QString &reason);

private:
    // Records a "Retrying" row's run as abandoned; markRow shows it so (a row being removed is not).
    void abandonRetryingRow(int row, const QString &reason, bool markRow);
    // Turns the ended attempt into its row's state: another attempt, or the run's outcome.
    std::optional<RunOutcome> settle(const TRunnerThread &runner);

    RunQueue &m_queue;
    RunHost *m_host;
    QPointer<QObject> m_hostObject;
    QString m_dataFolder;
    QString m_programFolder;
    QPointer<TRunnerThread> m_runner;
};
