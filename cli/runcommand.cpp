// "promptwright run": one prompt through a queue of one row, on the same runner, stores and output
// rules as a row of the window's queue.
#include "cli/clirunhost.h"
#include "cli/commandline.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "jobs/runnerthread.h"
#include "jobs/runrecord.h"
#include "queue/failurehook.h"
#include "queue/queuemodel.h"
#include "queue/queuerunner.h"
#include "queue/runqueue.h"

#include <algorithm>
#include <functional>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace cli {

namespace {

// Paths on the command line are read from the current folder; addresses stay as they are.
QString absoluteInput(const QString &input)
{
    if (input.isEmpty() || input.contains(QLatin1StringView("://"))) {
        return input;
    }
    return QFileInfo(input).absoluteFilePath();
}

QString absoluteOutput(const QString &output)
{
    if (output.isEmpty()) {
        return output;
    }
    const bool overwrite = output.startsWith(QLatin1Char('!'));
    const QString path = QFileInfo(overwrite ? output.mid(1) : output).absoluteFilePath();
    return overwrite ? QLatin1Char('!') + path : path;
}

} // namespace

void loadModelsOrFail(ModelStore &models)
{
    if (models.ModelsFileState() == datafile::FileState::Unreadable) {
        throw UsageError{QStringLiteral("%1 cannot be read as a list of models").arg(models.ModelsFile())};
    }
    models.LoadModels();
}

int runCommand(const Arguments &arguments, const QString &prompt)
{
    const QString &command = arguments.command;
    if (prompt.trimmed().isEmpty()) {
        throw UsageError{QStringLiteral("the prompt is empty")};
    }
    const QString folder = dataFolder(arguments);
    ModelStore models(folder + QStringLiteral("models.json"));
    loadModelsOrFail(models);
    if (models.FindModelIndex(arguments.model) < 0) {
        throw UsageError{QStringLiteral("unknown model \"%1\" (promptwright models lists them)").arg(arguments.model)};
    }

    QueueModel rows;
    RunQueue queue(rows);
    const QString output = absoluteOutput(arguments.output);
    queue.AddQueueEntry(arguments.model, prompt, absoluteInput(arguments.input), output, RunOrigin::Cli);
    CliRunHost host(queue, folder, true);
    QueueRunner runner(queue, &host, &host, folder, QCoreApplication::applicationDirPath());
    const Settings settings(folder + QStringLiteral("settings.ini"));
    runner.retryPolicy.retries = arguments.retries.value_or(settings.retries());
    FailureHook hook;
    hook.setCommand(arguments.onFailure.value_or(settings.onFailureCommand()));
    hook.failed = [&](const QString &message) { reportError(command, message); };
    runner.outcome = [&](const RunOutcome &outcome) {
        if (outcome.status == QueueStatus::Failed) {
            hook.run(outcome);
        }
    };

    // The one row waits for its next attempt, then starts again (the clock may let a timer end a
    // little early, so the wait is checked).
    std::function<void()> startAgain = [&] {
        if (runner.dispatch(models, [](int, const QString &) {})) {
            return;
        }
        const QueueEntry &entry = rows.entry(0);
        if (entry.Status != QueueStatus::Retrying) {
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(int(std::clamp<qint64>(entry.RetryAtMs - queue.steadyMs(), 1, RetryAfterCeilingMs)),
                           Qt::PreciseTimer, QCoreApplication::instance(), startAgain);
    };

    int status = ExitOk;
    runner.runEnded = [&](TRunnerThread &ended) {
        if (const std::optional<qint64> &wait = ended.retryWaitMs();
            wait && rows.entry(0).Status == QueueStatus::Retrying) {
            const QueueEntry &entry = rows.entry(0);
            reportError(command, QStringLiteral("attempt %1 of %2 failed: %3; trying again in %4 s")
                                     .arg(entry.Attempt - 1)
                                     .arg(entry.Attempts)
                                     .arg(ended.retryReason())
                                     .arg((*wait + 999) / 1000));
            QTimer::singleShot(int(std::clamp<qint64>(*wait, 1, RetryAfterCeilingMs)), Qt::PreciseTimer,
                               QCoreApplication::instance(), startAgain);
            return;
        }
        if (ended.failed()) {
            reportError(command, ended.FatalException());
            status = ExitFailed;
        } else if (const std::optional<TOpenAIResponse> &response = ended.response()) {
            if (output.isEmpty()) {
                printOut(response->FResponse + QLatin1Char('\n'));
            }
            if (response->FStatus == QLatin1StringView("Failed")) {
                reportError(command, output.isEmpty()
                                         ? QStringLiteral("the service answered with an error status")
                                         : QStringLiteral("the service answered with an error status; its answer "
                                                          "is in %1")
                                               .arg(ended.writtenFile()));
                status = ExitFailed;
            }
            if (const QString tokens = tokenSummary(*response); !tokens.isEmpty()) {
                printError(tokens + QLatin1Char('\n'));
            }
        }
        QCoreApplication::exit(0);
    };
    if (!runner.dispatch(models, [](int, const QString &) {})) {
        throw UsageError{QStringLiteral("unknown model \"%1\"").arg(arguments.model)};
    }
    QCoreApplication::exec();
    hook.waitForAll();
    return status;
}

} // namespace cli
