// One queued prompt carried from its source to its output file on a worker thread. The worker reads
// files, downloads, sends the request and writes the answer; everything the window shows is changed
// through its RunHost in UI steps, while the worker waits.
#pragma once

#include "ai/response.h"

#include <functional>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

class RunHost;
struct QueueEntry;
struct TModelConfig;

class TRunnerThread final : public QThread
{
    Q_OBJECT

public:
    // host lives on the application's thread, where the UI steps run; the runner stops at its next
    // UI step once hostObject (the owner of host) is gone. Scratch files go to dataFolder; ffmpeg is
    // looked for in programFolder first.
    TRunnerThread(RunHost *host, QObject *hostObject, QString dataFolder, QString programFolder);

    QString ThreadQueueID;
    QString ThreadURL;
    QString ThreadKey;
    QString ThreadModel;
    QString ThreadTokens;
    QString ThreadTemp;
    QString ThreadPrompt;
    QString ThreadImageAudio;
    qint32 ThreadConnTime = 0;
    qint32 ThreadRespTime = 0;

    // For the run record only: where the run came from and the names it is known by.
    QString ThreadOrigin;
    QString ThreadTaskName;
    QString ThreadModelName;
    QString ThreadOutputFile; // as queued; the record names the file actually written once it is known

    // Which attempt of the run this is (from 1) and the most there may be; how long to wait after a
    // failed attempt when the service names no time.
    int ThreadAttempt = 1;
    int ThreadAttempts = 1;
    std::function<qint64(int failedAttempt)> ThreadBackoff;

    // Fills every input from a queue row and a copy of its model.
    void setInputs(const QueueEntry &row, const TModelConfig &model);

    // The service's answer once SendPrompt returned.
    const std::optional<TOpenAIResponse> &response() const { return m_response; }

    // The error that ended the run; empty when it ran to its end. Read after finished().
    const QString &FatalException() const { return m_fatal; }
    bool failed() const { return m_failed; }
    // Set when this attempt failed in a way that may pass and another attempt is due after the wait;
    // nothing was written then. retryReason() says why the attempt failed.
    const std::optional<qint64> &retryWaitMs() const { return m_retryWaitMs; }
    const QString &retryReason() const { return m_retryReason; }
    // Why the run failed, for the row and the reports: the error, or the service's error answer as one
    // line; empty when it did not fail.
    QString failureReason() const;

    // How long run() took, and the output path it wrote (or would have written; empty when the host
    // took the answer itself). Read after finished().
    qint64 elapsedMs() const { return m_elapsedMs; }
    const QString &writtenFile() const { return m_written; }
    bool outputWritten() const { return m_outputWritten; }

    // The road itself, without the record; run() calls it on the worker thread.
    void Execute();

protected:
    void run() override;

private:
    void appendRecord(const QDateTime &start, qint64 elapsedMs);

    // Runs a step on the host's thread; throws once the host is gone.
    void uiStep(const std::function<void()> &step);
    QString resolvePrompt(const QString &prompt);
    QString GetURLEdge(const QString &address);
    // Writes the answer; false when no row has the run's ID any more (nothing written, no finish step).
    bool writeAnswer(const QString &answer);
    // Sends the prompt; false when the attempt failed in a way that may pass and is to be tried again.
    bool sendPrompt();

    RunHost *m_host;
    QString m_dataFolder;
    QString m_programFolder;
    QPointer<QObject> m_hostObject;
    QString m_fatal;
    bool m_failed = false;
    std::optional<TOpenAIResponse> m_response;
    std::optional<qint64> m_retryWaitMs;
    QString m_retryReason;
    QString m_retryRefusal; // why a failure that may pass was not tried again
    QString m_written; // the output path actually used
    bool m_outputWritten = false;
    QString m_note; // what the run did differently from what was asked, for the record
    qint64 m_elapsedMs = 0;
};
