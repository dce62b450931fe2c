// The command line's side of a run: the queue row (kept in memory only), and a hidden browser made
// only for a "[BROWSER=" prompt.
#pragma once

#include "jobs/runhost.h"

#include <atomic>
#include <memory>
#include <QObject>

class RunQueue;

struct WindowModule;

namespace cli {

class CliRunHost final : public QObject, public RunHost
{
    Q_OBJECT

public:
    // answerToStdout: a row without an output path hands its answer back instead of writing a file.
    // streamToStdout: the text of a streamed answer without an output path goes to standard output
    // as it arrives.
    CliRunHost(RunQueue &queue, QString dataFolder, bool answerToStdout, bool streamToStdout = false);
    ~CliRunHost() override;

    void showBrowserAddress(const QString &address) override;
    BrowserCaptureSteps browserCapture() override;
    ConsoleLog consoleLog() override;
    std::optional<QString> answerFile(const QString &queueId) override;
    void noteRun(const QString &queueId, const QString &note) override;
    StreamProgress streamProgress(const QString &queueId) override;

    // Whether any streamed text went to standard output.
    bool streamedToStdout() const { return m_streamedToStdout->load(); }

    // The loaded window module, for runs that capture a page in the built-in browser; without one
    // such a run fails at once.
    void setWindowModule(const WindowModule *widgets) { m_widgets = widgets; }

private:
    RunQueue &m_queue;
    QString m_dataFolder;
    bool m_answerToStdout;
    bool m_streamToStdout;
    std::shared_ptr<std::atomic<bool>> m_streamedToStdout = std::make_shared<std::atomic<bool>>(false);
    const WindowModule *m_widgets = nullptr;
    std::unique_ptr<QObject> m_browser; // from the widgets module
};

} // namespace cli
