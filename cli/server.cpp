#include "cli/server.h"

#include "ai/runstatus.h"
#include "base/error.h"
#include "cli/commandline.h"
#include "cli/webtoken.h"
#include "config/settings.h"
#include "i18n/language.h"
#include "jobs/runnerthread.h"
#include "jobs/runrecord.h"
#include "platform/stopsignals.h"

#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QThread>

namespace cli {

namespace {

const QString Serve = QStringLiteral("serve");

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

Server::Server(RunCore &core, bool once, std::optional<QString> onFailure, std::optional<QString> onSuccess)
    : m_core(core), m_host(core.queue(), core.dataFolder(), false), m_runner(core.attachHost(&m_host, &m_host)),
      m_onFailure(std::move(onFailure)), m_onSuccess(std::move(onSuccess)), m_once(once)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        try {
            tick();
        } catch (const std::exception &error) {
            reportError(Serve, QString::fromLocal8Bit(error.what()));
        }
    });
    m_runner.runEnded = [this](TRunnerThread &runner) { runEnded(runner); };
    m_core.failureHook().failed = [](const QString &message) { reportError(Serve, message); };
    m_core.successHook().failed = m_core.failureHook().failed;
    connect(&m_core, &RunCore::deliveryEnded, this, [](const DeliveryReport &report) {
        reportError(Serve, Tr("run %1: %2").arg(report.queueId, TranslateMessage(report.note)));
    });
    connect(&m_core, &RunCore::taskStale, this,
            [](int, const QString &message) { reportError(Serve, TranslateMessage(message)); });
    connect(&m_core, &RunCore::budgetSpent, this,
            [](const QString &reason) { reportError(Serve, TranslateMessage(reason)); });
    connect(&m_core, &RunCore::attemptEnded, this,
            [this](const RunOutcome &outcome, const std::optional<TaskOutcomeChange> &change, const QString &problem) {
                try {
                    runOutcome(outcome, change, problem);
                } catch (const std::exception &error) {
                    reportError(Serve, QString::fromLocal8Bit(error.what()));
                }
            });
}

void Server::readRunSettings()
{
    // Read again for every run: the window or a hand edit may have changed the file meanwhile. The
    // run takes its switches and limits from the core's settings as they are now.
    const QString path = m_core.settings().path();
    m_core.settings() = Settings(path);
    m_core.applyRunSettings(m_core.settings(), m_onFailure, m_onSuccess);
}

void Server::runOutcome(const RunOutcome &outcome, const std::optional<TaskOutcomeChange> &change,
                        const QString &recordProblem)
{
    if (!recordProblem.isEmpty()) {
        reportError(Serve, recordProblem);
    }
    if (outcome.origin != RunOrigin::Task) {
        return;
    }
    // Our own save is no hand edit.
    m_tasksStamp = stampOf(m_core.tasks().TasksFile());
    if (change && change->paused) {
        reportError(Serve, Tr("task \"%1\" is paused after %2 failures in a row; running it by hand resumes it")
                               .arg(outcome.task)
                               .arg(m_core.tasks().TaskList().at(change->index).FailuresInRow));
    }
}

// The core outlives the server and was given the address of m_host, so it has to let go of it
// here.
Server::~Server()
{
    m_core.detachHost();
}

// A missing file gives size -1 and an invalid time, which differs from an empty file's size 0, so
// deleting or creating the file counts as a change too.
Server::FileStamp Server::stampOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? FileStamp{info.size(), info.lastModified()} : FileStamp{};
}

void Server::open()
{
    const QString &folder = m_core.dataFolder();
    if (!m_claim.tryAcquireFile(SchedulerLock::claimFile(folder))) {
        throw UsageError{QStringLiteral("another scheduler already serves %1 (%2 is held)")
                             .arg(folder, SchedulerLock::claimFile(folder))};
    }
    // A window that schedules the folder sees the claim and hands its lock over within a second or two.
    if (!m_lock.tryAcquire(folder)) {
        reportError(Serve, Tr("taking the scheduled tasks over from the window that runs them"));
        QDeadlineTimer handOver(HandOverWaitMs);
        while (!m_lock.tryAcquire(folder)) {
            if (handOver.hasExpired()) {
                throw UsageError{QStringLiteral("the scheduler of %1 did not hand over within %2 s (%3 is held)")
                                     .arg(folder)
                                     .arg(HandOverWaitMs / 1000)
                                     .arg(SchedulerLock::lockFile(folder))};
            }
            QThread::msleep(50);
        }
    }
    // From here on a stop request waits for the event loop instead of ending the program halfway
    // through its start (the recovery below already writes runs.jsonl).
    stopSignalDescriptor();
    try {
        m_core.recordInterruptedRuns();
    } catch (const AppError &error) {
        reportError(Serve, error.message()); // the runs stay in the journal for the next start
    }
    loadModelsOrFail(m_core.models());
    readRunSettings();
    m_modelsStamp = stampOf(m_core.models().ModelsFile());
    m_tasksStamp = FileStamp{-2, {}}; // read at the first tick
}

int Server::exec()
{
    m_stopNotifier = new QSocketNotifier(stopSignalDescriptor(), QSocketNotifier::Read, this);
    connect(m_stopNotifier, &QSocketNotifier::activated, this, [this] { stopRequested(); });
    m_timer.start();
    // The first tick is posted rather than called, because with once it may call exit(), which has
    // no effect before the event loop is running.
    QTimer::singleShot(0, this, [this] {
        try {
            tick();
        } catch (const std::exception &error) {
            reportError(Serve, QString::fromLocal8Bit(error.what()));
        }
    });
    return QCoreApplication::exec();
}

void Server::stopRequested()
{
    const int requests = drainStopSignals(int(m_stopNotifier->socket()));
    if (!m_stopping) {
        m_stopping = true;
        m_timer.stop();
        m_runner.recordNotRun(QStringLiteral("serve was stopped before the run started"));
        m_runner.abandonRetrying(QStringLiteral("serve was stopped while the run waited for its next attempt"));
        if (!m_running) {
            QCoreApplication::exit(ExitOk);
            return;
        }
        const int row = m_core.queue().workingRow();
        reportError(Serve, Tr("stopping after run %1 (stop again to stop at once)")
                               .arg(row >= 0 ? m_core.rows().entry(row).ID : QString()));
        if (requests < 2) {
            return;
        }
    }
    if (m_running) {
        stopAtOnce();
    }
}

void Server::stopAtOnce()
{
    const int row = m_core.queue().workingRow();
    m_runner.abandon(QStringLiteral("serve was stopped at once while the run was in progress"), 0);
    if (row >= 0) {
        m_core.queue().setOutcome(row, RunStatus::Abandoned);
        reportError(Serve, Tr("run %1 abandoned: stopped at once").arg(m_core.rows().entry(row).ID));
        printRow(row, QStringLiteral("-"), plainOutputPath(m_core.rows().entry(row).OutputFile));
    }
    // The request still in progress is not waited for: its thread ends with the process, here.
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit() runs no destructors and need not flush stdio, hence the two flushes before it. A
    // normal exit would tear down objects that the request's thread may still be using.
    std::_Exit(ExitOk);
}

void Server::reloadChangedFiles()
{
    // The new stamp is kept before the file is checked, so a broken file is reported once per
    // change instead of every second.
    if (const FileStamp stamp = stampOf(m_core.models().ModelsFile()); stamp != m_modelsStamp) {
        m_modelsStamp = stamp;
        // A file caught half-written or broken by hand keeps the last good list until it is fixed.
        if (m_core.models().ModelsFileState() == datafile::FileState::Unreadable) {
            reportError(Serve,
                        Tr("%1 cannot be read; the models read before stay in use").arg(m_core.models().ModelsFile()));
        } else {
            m_core.models().LoadModels();
        }
    }
    if (const FileStamp stamp = stampOf(m_core.tasks().TasksFile()); stamp != m_tasksStamp) {
        m_tasksStamp = stamp;
        if (m_core.tasks().TasksFileState() == datafile::FileState::Unreadable) {
            reportError(Serve,
                        Tr("%1 cannot be read; no task is due until it is fixed").arg(m_core.tasks().TasksFile()));
        }
        m_core.tasks().LoadTasks();
    }
}

void Server::startWeb(const WebAddress &address, const std::optional<WebTls> &tls)
{
    const QString tokenPath = web::tokenFile(m_core.dataFolder());
    m_web = std::make_unique<WebView>(m_core, web::loadOrCreateToken(m_core.dataFolder()));
    m_tokenStamp = stampOf(tokenPath);
    m_web->listen(address, tls);
    m_web->queued = [this](int row) {
        m_tasksStamp = stampOf(m_core.tasks().TasksFile()); // our own save is no hand edit
        printRow(row, QStringLiteral("-"), plainOutputPath(m_core.rows().entry(row).OutputFile));
        QTimer::singleShot(0, this, [this] {
            try {
                tick();
            } catch (const std::exception &error) {
                reportError(Serve, QString::fromLocal8Bit(error.what()));
            }
        });
    };
    // The link holds the token: shown on a terminal only, never left in a log such as the journal.
    if (::isatty(STDERR_FILENO) == 1) {
        reportError(Serve, Tr("web pages at %1 (open %2 once in your browser; it keeps you signed in)")
                               .arg(m_web->address(), m_web->address() + QStringLiteral("?token=") +
                                                          QString::fromLatin1(web::loadOrCreateToken(m_core.dataFolder()))));
    } else {
        reportError(Serve, Tr("web pages at %1 (open %1?token=TOKEN once, TOKEN being the contents of %2)")
                               .arg(m_web->address(), tokenPath));
    }
}

void Server::tick()
{
    if (m_web) {
        // A token replaced by "serve --web-new-token" opens the pages from now on, the old one no more.
        if (const FileStamp stamp = stampOf(web::tokenFile(m_core.dataFolder())); stamp != m_tokenStamp) {
            m_tokenStamp = stamp;
            try {
                m_web->setToken(web::loadOrCreateToken(m_core.dataFolder()));
            } catch (const AppError &error) {
                reportError(Serve, error.message());
            }
        }
    }
    if (m_stopping || m_running) {
        return;
    }
    reloadChangedFiles();
    const auto modelNotFound = [this](int row, const QString &name) {
        m_anyFailed = true;
        reportError(Serve, Tr("run %1: model not found: %2").arg(m_core.rows().entry(row).ID, name));
        printRow(row, QStringLiteral("-"), plainOutputPath(m_core.rows().entry(row).OutputFile));
    };
    if (m_core.dispatch(modelNotFound, [this](int) { readRunSettings(); })) {
        m_running = true;
        return;
    }
    if (m_once && m_scheduled && m_core.anyRowRetrying()) {
        return; // a run waits for its next attempt; the timer's next tick looks again
    }
    if (m_once && m_scheduled) {
        QCoreApplication::exit(m_anyFailed ? ExitFailed : ExitOk);
        return;
    }
    m_scheduled = true;
    const int before = m_core.rows().rowCount();
    try {
        m_core.queueDueTasks(QDateTime::currentDateTime());
    } catch (const AppError &error) {
        reportError(Serve, error.message());
    }
    // Our own save is no hand edit.
    m_tasksStamp = stampOf(m_core.tasks().TasksFile());
    for (int row = before; row < m_core.rows().rowCount(); ++row) {
        printRow(row, QStringLiteral("-"), plainOutputPath(m_core.rows().entry(row).OutputFile));
    }
    if (m_core.rows().rowCount() > before || m_once) {
        tick(); // the first of them starts now rather than a second later
    }
}

void Server::runEnded(TRunnerThread &runner)
{
    m_running = false;
    const int row = m_core.queue().findRow(runner.queueId());
    if (row >= 0 && runner.retryWaitMs() && m_core.rows().entry(row).Status == RunStatus::Retrying) {
        const QueueEntry &entry = m_core.rows().entry(row);
        reportError(Serve, Tr("run %1: attempt %2 of %3 failed: %4; trying again in %5 s")
                               .arg(runner.queueId())
                               .arg(entry.Attempt - 1)
                               .arg(entry.Attempts)
                               .arg(TranslateMessage(runner.retryReason()))
                               .arg((*runner.retryWaitMs() + 999) / 1000));
        printRow(row, QLocale::c().toString(double(runner.elapsedMs()) / 1000.0, 'f', 3) + QLatin1Char('s'), {});
    } else if (row >= 0 && !runner.fallbackReason().isEmpty() &&
               m_core.rows().entry(row).Status == RunStatus::Waiting) {
        reportError(Serve, Tr("run %1: %2; trying %3")
                               .arg(runner.queueId(), TranslateMessage(runner.fallbackReason()),
                                    m_core.rows().entry(row).Model));
        printRow(row, QLocale::c().toString(double(runner.elapsedMs()) / 1000.0, 'f', 3) + QLatin1Char('s'), {});
    } else if (row >= 0) {
        if (runner.failed()) {
            reportError(Serve, Tr("run %1 failed: %2").arg(runner.queueId(), runner.FatalException()));
        }
        if (m_core.rows().entry(row).Status == RunStatus::Failed) {
            m_anyFailed = true;
        }
        if (!runner.failed() && m_core.rows().entry(row).Status == RunStatus::Failed && runner.response()) {
            // Masked with the key the run sent, also when the model names it by "env:" or "keyring:".
            reportError(Serve, Tr("run %1: %2").arg(runner.queueId(), runner.failureReason()));
        }
        // The file the run wrote, or "-": a failed run names no file it never wrote.
        printRow(row, QLocale::c().toString(double(runner.elapsedMs()) / 1000.0, 'f', 3) + QLatin1Char('s'),
                 runner.recordedOutput());
    }
    if (m_stopping) {
        // The attempt that ended while serve stopped may be one that was to be tried again.
        m_runner.abandonRetrying(QStringLiteral("serve was stopped while the run waited for its next attempt"));
        QCoreApplication::exit(ExitOk);
    } else if (m_once) {
        // The next due task starts now rather than at the next tick.
        QTimer::singleShot(0, this, [this] {
            try {
                tick();
            } catch (const std::exception &error) {
                reportError(Serve, QString::fromLocal8Bit(error.what()));
            }
        });
    }
}

void Server::printRow(int row, const QString &elapsed, const QString &output)
{
    const QueueEntry &entry = m_core.rows().entry(row);
    QStringList fields{isoWithOffset(QDateTime::currentDateTime()),
                       entry.ID,
                       orDash(entry.TaskName),
                       entry.Model,
                       runStatusWord(entry.Status),
                       elapsed,
                       orDash(output)};
    // A tab or line break inside a field would shift the columns or split the line for a program
    // reading it, so both become spaces.
    for (QString &field : fields) {
        field.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    printOut(fields.join(QLatin1Char('\t')) + QLatin1Char('\n'));
}

int serveCommand(const Arguments &arguments, const WindowModule *widgets)
{
    if (arguments.webNewToken) {
        const QString folder = dataFolder(arguments);
        web::replaceToken(folder);
        reportError(Serve, Tr("a new web token is in %1; links and cookies made with the old one open nothing now")
                               .arg(web::tokenFile(folder)));
        return ExitOk;
    }
    RunCore core(dataFolder(arguments));
    const QString webText = arguments.has("web") ? arguments.web
                                                 : core.settings().read(SettingsKey::WebAddress, QString()).trimmed();
    std::optional<WebAddress> webAddress;
    if (!webText.isEmpty()) {
        if (arguments.once) {
            throw UsageError{QStringLiteral("--once ends after the due runs; it cannot show web pages (--web)")};
        }
        webAddress = parseWebAddress(webText);
    }
    std::optional<WebTls> tls;
    if (arguments.has("web-tls")) {
        if (!webAddress) {
            throw UsageError{QStringLiteral("--web-tls needs --web [ADDRESS:]PORT (or settings.ini \"WebAddress\")")};
        }
        tls = WebTls{arguments.webTls, arguments.webTlsKey};
    }
    Server server(core, arguments.once,
                  arguments.has("on-failure") ? std::optional<QString>(arguments.onFailure) : std::nullopt,
                  arguments.has("on-success") ? std::optional<QString>(arguments.onSuccess) : std::nullopt);
    server.setWindowModule(widgets);
    server.open();
    if (webAddress) {
        server.startWeb(*webAddress, tls);
    }
    const int status = server.exec();
    if (arguments.once) {
        // The deliveries of the last runs, and the commands after them, end before serve does; a stop
        // request, whether it came before the last run ended or only now, cuts the deliveries short.
        if (server.stopWasRequested()) {
            core.delivery().stopAll();
            core.delivery().waitForAll(); // their reports and lines
        } else {
            core.delivery().waitForAll(stopSignalDescriptor());
        }
        core.successHook().waitForAll();
        core.failureHook().waitForAll();
    }
    return status;
}

} // namespace cli
