// Starts the run of a queue row on its own runner thread and reports its end. The window and the
// headless scheduler both start, record and end their runs through it.
#pragma once

#include "jobs/runnerthread.h"

#include <functional>
#include <QObject>
#include <QPointer>
#include <QString>

class ModelStore;
class RunHost;
class RunQueue;
struct TModelConfig;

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

    // One dispatch step of the queue: a row whose model is missing becomes "Failed", is recorded in
    // runs.jsonl and reported to modelNotFound; the first row whose model exists is handed to
    // beforeStart (with the row already "Working") and then started. True when a row was started.
    bool dispatch(const ModelStore &models, const std::function<void(int row, const QString &model)> &modelNotFound,
                  const std::function<void(int row)> &beforeStart = {});

    // Starts the row's run with a copy of the model.
    void start(int row, const TModelConfig &model);

    // The run in progress, if any.
    TRunnerThread *runner() const { return m_runner; }

    // For a host that is going away (delete the host object first): the run stops at its next UI
    // step; this waits up to three seconds for it, letting queued steps through, and then leaves a
    // request still in progress to end on its own thread. runEnded is not called.
    void abandon();

private:
    RunQueue &m_queue;
    RunHost *m_host;
    QPointer<QObject> m_hostObject;
    QString m_dataFolder;
    QString m_programFolder;
    QPointer<TRunnerThread> m_runner;
};
