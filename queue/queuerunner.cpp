#include "queue/queuerunner.h"

#include "config/modelstore.h"
#include "jobs/runnerthread.h"
#include "jobs/runrecord.h"
#include "queue/runqueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

QueueRunner::QueueRunner(RunQueue &queue, RunHost *host, QObject *hostObject, QString dataFolder, QString programFolder,
                         QObject *parent)
    : QObject(parent), m_queue(queue), m_host(host), m_hostObject(hostObject), m_dataFolder(std::move(dataFolder)),
      m_programFolder(std::move(programFolder))
{
}

QueueRunner::~QueueRunner()
{
    abandon(QStringLiteral("The program ended while the run was in progress"));
}

bool QueueRunner::dispatch(const ModelStore &models,
                           const std::function<void(int row, const QString &model)> &modelNotFound,
                           const std::function<void(int row)> &beforeStart)
{
    const auto notFound = [&](int row, const QString &name) {
        // The row never reaches a runner, so its record is written here.
        const QueueEntry &entry = m_queue.rows().entry(row);
        RunRecord record;
        record.start = QDateTime::currentDateTime();
        record.origin = entry.Origin;
        record.task = entry.TaskName;
        record.model = name;
        record.status = QueueStatus::Failed;
        record.output = plainOutputPath(entry.OutputFile);
        record.error = QStringLiteral("Model not found: ") + name;
        QString error;
        if (!appendRunRecord(m_dataFolder, record, &error)) {
            qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
        }
        modelNotFound(row, name);
    };
    const auto startRow = [&](int row, const TModelConfig &model) {
        if (beforeStart) {
            beforeStart(row);
        }
        start(row, model);
    };
    return m_queue.dispatch(models, notFound, startRow);
}

void QueueRunner::start(int row, const TModelConfig &model)
{
    auto *runner = new TRunnerThread(m_host, m_hostObject, m_dataFolder, m_programFolder);
    runner->setInputs(m_queue.rows().entry(row), model);
    if (prepareRunner) {
        prepareRunner(*runner);
    }
    connect(runner, &QThread::finished, this, [this, runner] {
        try {
            if (runner->failed()) {
                m_queue.failWorkingRows();
            }
            if (runEnded) {
                runEnded(*runner);
            }
        } catch (const std::exception &error) {
            qWarning("The end of a run could not be reported: %s", error.what());
        }
        runner->deleteLater();
    });
    m_runner = runner;
    runner->markStarted();
    runner->start();
}

void QueueRunner::recordNotRun(const QString &reason)
{
    for (int row = 0; row < m_queue.rows().rowCount(); ++row) {
        const QueueEntry &entry = m_queue.rows().entry(row);
        if (entry.Status != QueueStatus::Waiting) {
            continue;
        }
        RunRecord record;
        record.start = QDateTime::currentDateTime();
        record.origin = entry.Origin;
        record.task = entry.TaskName;
        record.model = entry.Model;
        record.status = RunStatus::NotRun;
        record.output = plainOutputPath(entry.OutputFile);
        record.error = reason;
        QString error;
        if (!appendRunRecord(m_dataFolder, record, &error)) {
            qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
        }
    }
}

void QueueRunner::abandon(const QString &reason, int waitMs)
{
    TRunnerThread *runner = m_runner;
    if (runner == nullptr) {
        return;
    }
    disconnect(runner, &QThread::finished, this, nullptr);
    m_runner = nullptr;
    // Recorded now: the process may end before the request does.
    runner->recordAbandoned(reason);
    QDeadlineTimer deadline(waitMs);
    while (!runner->wait(QDeadlineTimer(20)) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (runner->isFinished()) {
        delete runner;
    } else {
        // A request still in progress keeps its thread until it ends; the thread object stays with it.
        runner->setParent(nullptr);
    }
}
