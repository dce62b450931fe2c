// "promptwright serve": the window's queue tick without the window. Due tasks are queued and run one
// at a time through the shared queue runner; hand edits of tasks.json and models.json are read again;
// a stop request lets the running run end first.
#pragma once

#include "cli/clirunhost.h"
#include "cli/webview.h"
#include "platform/schedulerlock.h"
#include "queue/runcore.h"
#include "queue/taskoutcome.h"

#include <memory>
#include <optional>
#include <QDateTime>
#include <QObject>
#include <QTimer>

class QSocketNotifier;
class TRunnerThread;
struct RunOutcome;

namespace cli {

class Server final : public QObject
{
    Q_OBJECT

public:
    // core: the data folder's, which the server drives and which outlives it. once: run the tasks due
    // at the start, then end (exit status 1 when any run failed). onFailure: the command for failed
    // runs given on the command line; absent: settings.ini's.
    explicit Server(RunCore &core, bool once = false, std::optional<QString> onFailure = std::nullopt,
                    std::optional<QString> onSuccess = std::nullopt);
    ~Server() override;

    // Takes the data folder's scheduler lock and loads the stores. Throws UsageError when another
    // scheduler holds the folder or models.json cannot be read.
    void open();
    // Runs until a stop request has been honoured; returns the exit status.
    int exec();
    // Whether a stop request came while it ran (it has been read, so no later wait sees it again).
    bool stopWasRequested() const { return m_stopping; }
    // Shows the web view at the address, after open(); standard error says where. Throws UsageError
    // for an address that cannot be used, AppError for a token that cannot be had.
    void startWeb(const WebAddress &address, const std::optional<WebTls> &tls);
    // The loaded window module, for tasks whose prompt is a page of the built-in browser.
    void setWindowModule(const WindowModule *widgets) { m_host.setWindowModule(widgets); }

private:
    // The size and modification time of a file, to notice a change made by hand.
    struct FileStamp
    {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp &) const = default;
    };
    static FileStamp stampOf(const QString &path);

    void tick();
    void reloadChangedFiles();
    void stopRequested();
    // A second stop request while a run is in progress: the run is recorded as abandoned and the
    // process ends without waiting for the request.
    [[noreturn]] void stopAtOnce();
    void runEnded(TRunnerThread &runner);
    // After each attempt: the task's last result and pause, the on-failure command.
    void runOutcome(const RunOutcome &outcome, const std::optional<TaskOutcomeChange> &change,
                    const QString &recordProblem);
    // settings.ini as it is now: the retries and the on-failure command of the next run.
    void readRunSettings();
    // One tab-separated line on standard output: time, ID, task, model, status, elapsed, output.
    void printRow(int row, const QString &elapsed, const QString &output);

    // How long a window that schedules the folder has to hand the scheduling over.
    static constexpr int HandOverWaitMs = 15000;

    RunCore &m_core;
    std::unique_ptr<WebView> m_web;
    FileStamp m_tokenStamp;
    SchedulerLock m_claim; // held as long as serve runs: no window takes the scheduling back meanwhile
    SchedulerLock m_lock;
    CliRunHost m_host;
    QueueRunner &m_runner;
    std::optional<QString> m_onFailure;
    std::optional<QString> m_onSuccess;
    QTimer m_timer;
    QSocketNotifier *m_stopNotifier = nullptr;
    FileStamp m_modelsStamp;
    FileStamp m_tasksStamp;
    bool m_running = false; // from a row's start until its runEnded
    bool m_stopping = false;
    bool m_once = false;
    bool m_scheduled = false; // once: the due tasks have been queued
    bool m_anyFailed = false;
};

} // namespace cli
