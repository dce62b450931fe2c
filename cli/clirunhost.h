// The command line's side of a run: the queue row (kept in memory only), the "Convert Audio Files"
// switch read from settings.ini at each run, and a hidden browser made only for a "[BROWSER=" prompt.
#pragma once

#include "jobs/runhost.h"

#include <memory>
#include <QElapsedTimer>
#include <QObject>

class RunQueue;

namespace cli {

class CliRunHost final : public QObject, public RunHost
{
    Q_OBJECT

public:
    // answerToStdout: a row without an output path hands its answer back instead of writing a file.
    CliRunHost(RunQueue &queue, QString dataFolder, bool answerToStdout);
    ~CliRunHost() override;

    void runStarted() override;
    void showBrowserAddress(const QString &address) override;
    BrowserCaptureSteps browserCapture() override;
    void setLength(const QString &queueId, const QString &length) override;
    bool convertAudioFiles() override;
    ConsoleLog consoleLog() override;
    std::optional<QString> outputFile(const QString &queueId) override;
    void setOutputFile(const QString &queueId, const QString &path) override;
    void noteRun(const QString &queueId, const QString &note) override;
    void finish(const QString &queueId, const TOpenAIResponse &response) override;

private:
    RunQueue &m_queue;
    QString m_dataFolder;
    bool m_answerToStdout;
    QElapsedTimer m_started;
    std::unique_ptr<QObject> m_browser; // from the widgets module
};

} // namespace cli
