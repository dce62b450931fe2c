// The part of the program both of its faces drive: for one data folder, the settings, the model and
// task stores, the run queue with its rows, the runner that starts them, the scheduler's memory and
// the command run after a failed run. The window and "promptwright serve" and "run" each own one
// and differ only in how they show what it does.
#pragma once

#include "config/historystore.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "config/taskstore.h"
#include "queue/delivery.h"
#include "jobs/runledger.h"
#include "queue/budget.h"
#include "queue/failurehook.h"
#include "queue/queuemodel.h"
#include "queue/queuerunner.h"
#include "queue/runqueue.h"
#include "queue/taskoutcome.h"
#include "queue/taskschedule.h"

#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

class RunHost;

class RunCore final : public QObject
{
    Q_OBJECT

public:
    // dataFolder ends with a separator. Nothing is read but settings.ini; the stores load when asked.
    explicit RunCore(QString dataFolder, QObject *parent = nullptr);
    ~RunCore() override;

    const QString &dataFolder() const { return m_dataFolder; }
    Settings &settings() { return m_settings; }
    ModelStore &models() { return m_models; }
    TaskStore &tasks() { return m_tasks; }
    QueueModel &rows() { return m_rows; }
    RunQueue &queue() { return m_queue; }
    FailureHook &failureHook() { return m_failureHook; }
    FailureHook &successHook() { return m_successHook; }
    Delivery &delivery() { return m_delivery; }
    SchedulerMemory &schedulerMemory() { return m_schedulerMemory; }
    // The answer history of the data folder, on this thread's connection.
    HistoryStore &history() { return m_history; }
    // Why the answer history cannot be used, once that was found; empty while it can.
    const QString &historyProblem() const { return m_historyProblem; }
    // What runs.jsonl says of costs and good answers, and the budgets checked before each run.
    RunLedger &ledger() { return m_ledger; }
    BudgetGuard &budget() { return m_budget; }

    // The face that carries out a run's steps that need it (a browser page, a question): set once,
    // before the first run starts. The runner lives as long as the core.
    QueueRunner &attachHost(RunHost *host, QObject *hostObject);
    // For a face going away: its callbacks are dropped and no further run reaches its host.
    void detachHost();
    // After attachHost.
    QueueRunner &runner() { return *m_runner; }

    // Runs whose program ended without recording them get their line in runs.jsonl. Throws AppError
    // when the journal cannot be read or the lines cannot be written; the runs then stay for the next start.
    void recordInterruptedRuns();

    // How the next runs recover and report, from settings as they are now: the retries, the failure
    // command (unless one was given for this process) and the failures that pause a task.
    void applyRunSettings(const Settings &settings, const std::optional<QString> &onFailure = std::nullopt,
                          const std::optional<QString> &onSuccess = std::nullopt);

    // After an attempt (the core calls it for every attempt of its runner, before attemptEnded): a run
    // that finished starts the success command and its delivery (whose end deliveryEnded tells), a run that failed for the last time starts the failure command, and a task's
    // run leaves its last result (and maybe its pause) in tasks.json. Answers the task's change, or
    // nothing for a run of no task. Throws AppError when tasks.json cannot be saved; the command has
    // been started all the same.
    std::optional<TaskOutcomeChange> recordOutcome(const RunOutcome &outcome);

    // One dispatch step over the models as loaded; see QueueRunner::dispatch.
    bool dispatch(const std::function<void(int row, const QString &model)> &modelNotFound,
                  const std::function<void(int row)> &beforeStart = {});

    // Queues the tasks due at now and stamps them; tasksChanged follows the stamp. Returns how many
    // were queued; a failed save of tasks.json throws AppError after the runs were queued.
    int queueDueTasks(const QDateTime &now, const std::function<void()> &tasksChanged = {});

    // Looks for tasks that went stale (at most once a minute); queueDueTasks does it first.
    void watchStaleTasks(const QDateTime &now);

    // A task run by hand ("Run Task", "run --task"): stamped with now, and resumed when its failures had
    // paused it. Saves tasks.json (throws AppError when that fails).
    void stampTaskRunByHand(int index, const QDateTime &now);

    // Whether a row waits for its next attempt.
    bool anyRowRetrying() const;

signals:
    // A row's run has begun its work (each attempt); after attachHost.
    void runStarted(const QString &queueId);
    // After every attempt, and after a row that failed for a missing model or was skipped for the
    // budget, once the core has recorded it (recordOutcome): the task's change, or nothing for a run of
    // no task; recordProblem says why tasks.json could not be saved (empty when it was).
    void attemptEnded(const RunOutcome &outcome, const std::optional<TaskOutcomeChange> &change,
                      const QString &recordProblem);
    // A run's attempt is in the answer history under this id.
    void historyRecorded(qint64 id);
    // The answer history cannot be used; said once (and on standard error), the runs go on.
    void historyUnavailable(const QString &reason);
    // A finished run's delivery has ended and its line is in runs.jsonl; the row's note says how it
    // went. A failed one has started the failure command with the status DeliveryFailed.
    void deliveryEnded(const DeliveryReport &report);
    // The first run of the day that a spent budget kept from being sent: the reason, for a notification.
    // The failure command has been started with PROMPTWRIGHT_STATUS=Budget.
    void budgetSpent(const QString &reason);
    // A task has gone without a good answer for its "staleAfter" periods: told once, with the reason (in
    // English); the failure command has been started with PROMPTWRIGHT_STATUS=Stale.
    void taskStale(int index, const QString &message);
    // The stale mark of the task at index came or went (SchedulerMemory::stale).
    void staleMarkChanged(int index);

private:
    // Writes the attempt into the answer history; a store that cannot be used never stops a run.
    void recordHistory(const HistoryEntry &entry);
    void startDelivery(const RunOutcome &outcome);
    void deliveryDone(const DeliveryReport &report);

    QString m_dataFolder;
    Settings m_settings;
    ModelStore m_models;
    TaskStore m_tasks;
    QueueModel m_rows;
    RunQueue m_queue;
    FailureHook m_failureHook;
    FailureHook m_successHook{FailureHook::Event::Success, nullptr};
    Delivery m_delivery;
    SchedulerMemory m_schedulerMemory;
    HistoryStore m_history; // before the runner: a run abandoned as the core goes is still kept
    HistoryLimits m_historyLimits;
    bool m_historyProblemSaid = false;
    QString m_historyProblem;
    RunLedger m_ledger;
    BudgetGuard m_budget;
    std::unique_ptr<QueueRunner> m_runner;
    QHash<QString, RunOutcome> m_pendingDeliveries; // by queue ID, until their delivery has ended
    int m_pauseAfterFailures = 0;
};
