// "promptwright run": one prompt through a queue of one row, on the same runner, stores and output
// rules as a row of the window's queue.
#include "cli/clirunhost.h"
#include "cli/commandline.h"
#include "config/error.h"
#include "config/modelstore.h"
#include "i18n/language.h"
#include "jobs/runnerthread.h"
#include "jobs/runrecord.h"
#include "platform/stopsignals.h"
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

// Throws UsageError for a path that names a folder, which no answer can be written to.
QString absoluteOutput(const QString &output)
{
    if (output.isEmpty()) {
        return output;
    }
    const bool overwrite = output.startsWith(QLatin1Char('!'));
    const QString given = overwrite ? output.mid(1) : output;
    if (given.isEmpty() || given.endsWith(QLatin1Char('/')) || QFileInfo(given).isDir()) {
        throw UsageError{QStringLiteral("--output \"%1\" names a folder; give the path of a file").arg(given)};
    }
    const QString path = QFileInfo(given).absoluteFilePath();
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
    const int modelIndex = models.FindModelIndex(arguments.model);
    if (modelIndex < 0) {
        throw UsageError{QStringLiteral("unknown model \"%1\" (promptwright models lists them)").arg(arguments.model)};
    }
    if (arguments.stream) {
        // For this run only; models.json is not written.
        TModelConfig streamed = models.ModelList().at(modelIndex);
        streamed.Stream = true;
        models.UpdateModel(modelIndex, streamed);
    }

    QueueModel rows;
    RunQueue queue(rows);
    const QString output = absoluteOutput(arguments.output);
    queue.AddQueueEntry(arguments.model, prompt, absoluteInput(arguments.input), output, RunOrigin::Cli);
    CliRunHost host(queue, folder, true, arguments.stream);
    host.setErrorsBeside(arguments.errorsBeside);
    QueueRunner runner(queue, &host, &host, folder, QCoreApplication::applicationDirPath());
    ignoreBrokenPipe(); // a closed standard output is a failed run, not a silent end

    int status = ExitOk;
    bool streamLineEnded = false; // the final line break of a streamed answer is written
    const QString key = models.ModelList().at(models.FindModelIndex(arguments.model)).APIKey;
    const auto serviceFailed = [](const TOpenAIResponse &response) {
        return response.FStatus == QLatin1StringView("Failed");
    };
    runner.runEnded = [&](TRunnerThread &ended) {
        const std::optional<TOpenAIResponse> &response = ended.response();
        const bool streamed = host.streamedToStdout();
        if (streamed && !streamLineEnded) {
            printOut(QStringLiteral("\n")); // the streamed text's one final line break
        }
        if (ended.failed()) {
            reportError(command, ended.FatalException());
            status = ExitFailed;
            if (ended.answerUnsaved() && response && !streamed) {
                // The answer was paid for: it goes where the caller can still take it.
                printOut(response->FResponse + QLatin1Char('\n'));
            }
        } else if (response) {
            const QString asked = plainOutputPath(output);
            if (serviceFailed(*response)) {
                // One masked line on standard error, as serve gives it; standard output stays for answers.
                const QString line = Tr("the service answered with an error status: %1")
                                         .arg(maskedErrorBody(response->FResponse, key));
                reportError(command, output.isEmpty() ? line
                                                      : Tr("%1; its answer is in %2").arg(line, ended.writtenFile()));
                status = ExitFailed;
            } else if (!asked.isEmpty() && ended.writtenFile() != asked) {
                printError(Tr("Written to %1: %2 exists").append(QLatin1Char('\n')).arg(ended.writtenFile(), asked));
            }
            if (const QString tokens = tokenSummary(*response); !tokens.isEmpty()) {
                printError(tokens + QLatin1Char('\n'));
            }
        }
        QCoreApplication::exit(0);
    };
    // Standard output takes the answer before the run is recorded, so a failed write fails the run.
    const auto printAnswer = [&](const TOpenAIResponse &response) {
        if (serviceFailed(response)) {
            return; // reported when the run has ended
        }
        QString error;
        // A streamed answer is on standard output already, but for its final line break.
        const QString rest = host.streamedToStdout() ? QStringLiteral("\n") : response.FResponse + QLatin1Char('\n');
        streamLineEnded = host.streamedToStdout();
        if (!tryPrintOut(rest, &error)) {
            throw AppError(QStringLiteral("Cannot write the answer to standard output: %1").arg(error));
        }
    };
    runner.prepareRunner = [&](TRunnerThread &started) {
        started.ThreadKeepsUnsaved = false;
        started.ThreadAnswerSink = printAnswer;
    };
    if (!runner.dispatch(models, [](int, const QString &) {})) {
        throw UsageError{QStringLiteral("unknown model \"%1\"").arg(arguments.model)};
    }
    QCoreApplication::exec();
    return status;
}

} // namespace cli
