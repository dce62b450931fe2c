// "promptwright run": one prompt through a queue of one row, on the same runner, stores and output
// rules as a row of the window's queue.
#include "cli/clirunhost.h"
#include "cli/commandline.h"
#include "config/modelstore.h"
#include "jobs/outputpath.h"
#include "jobs/runnerthread.h"
#include "jobs/runrecord.h"
#include "queue/queuemodel.h"
#include "queue/queuerunner.h"
#include "queue/runqueue.h"

#include <QCoreApplication>
#include <QFileInfo>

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

// The path is made absolute here, "~/" included; its mark ("!", "+") and its placeholders stay for the
// moment the file is written.
QString absoluteOutput(const QString &output)
{
    if (output.isEmpty()) {
        return output;
    }
    const OutputPath marked = splitOutputMode(output);
    return withOutputMode(marked.mode, QFileInfo(expandHome(marked.path)).absoluteFilePath());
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

    int status = ExitOk;
    runner.runEnded = [&](TRunnerThread &ended) {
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
    return status;
}

} // namespace cli
