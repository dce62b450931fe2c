// "promptwright run": one prompt through a queue of one row, on the same runner, stores and output
// rules as a row of the window's queue. Every argument is checked before standard input is read, so
// a mistyped model name never waits for a prompt.
#include "ai/answerschema.h"
#include "base/error.h"
#include "cli/clirunhost.h"
#include "cli/commandline.h"
#include "cli/runplan.h"
#include "config/runlimits.h"
#include "config/modelprice.h"
#include "config/modelstore.h"
#include "config/settings.h"
#include "config/taskpolicy.h"
#include "config/taskstore.h"
#include "i18n/language.h"
#include "jobs/answergates.h"
#include "jobs/outputpath.h"
#include "jobs/retry.h"
#include "jobs/runnerthread.h"
#include "jobs/runrecord.h"
#include "platform/stopsignals.h"
#include "queue/deliverytarget.h"
#include "queue/runcore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

namespace cli {

namespace {

bool isAddress(const QString &input)
{
    return input.contains(QLatin1StringView("://"));
}

// Paths on the command line are read from the current folder; addresses stay as they are.
QString absoluteInput(const QString &input)
{
    if (input.isEmpty() || isAddress(input)) {
        return input;
    }
    return QFileInfo(input).absoluteFilePath();
}

// The path is made absolute here, "~/" included; its mark ("!", "+") and its placeholders stay for the
// moment the file is written. Throws UsageError for a path that names a folder, which no answer can be
// written to.
QString absoluteOutput(const QString &output)
{
    if (output.isEmpty()) {
        return output;
    }
    const OutputPath marked = splitOutputMode(output);
    const QString given = expandHome(marked.path);
    if (given.isEmpty() || given.endsWith(QLatin1Char('/')) || QFileInfo(given).isDir()) {
        throw UsageError{QStringLiteral("--output \"%1\" names a folder; give the path of a file").arg(given)};
    }
    return withOutputMode(marked.mode, QFileInfo(given).absoluteFilePath());
}

// A whole number above zero, or a usage error naming the option.
qint32 positiveNumber(const QString &text, const char *option)
{
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    if (!ok || value <= 0) {
        throw UsageError{
            QStringLiteral("--%1 needs a whole number above 0, not \"%2\"").arg(QLatin1StringView(option), text)};
    }
    return value;
}

// A local input file must be there and readable: a run never goes out silently without its image.
void checkInputFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        throw UsageError{QStringLiteral("the input file \"%1\" does not exist").arg(path)};
    }
    if (info.isDir()) {
        throw UsageError{QStringLiteral("the input \"%1\" is not a file").arg(path)};
    }
    // A named pipe or a device would never end, or never start, being read.
    if (!info.isFile()) {
        throw UsageError{QStringLiteral("Cannot read the input file \"%1\": it is not a regular file").arg(path)};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UsageError{QStringLiteral("the input file \"%1\" cannot be read: %2").arg(path, file.errorString())};
    }
}

// The text of piped standard input without the one line break that ends a piped line.
QString pipedText(QByteArray bytes)
{
    if (bytes.endsWith('\n')) {
        bytes.chop(bytes.endsWith("\r\n") ? 2 : 1);
    }
    return QString::fromUtf8(bytes);
}

const TTaskConfig &findTask(TaskStore &tasks, const QString &name)
{
    if (tasks.TasksFileState() == datafile::FileState::Unreadable) {
        throw UsageError{QStringLiteral("%1 cannot be read as a list of tasks").arg(tasks.TasksFile())};
    }
    tasks.LoadTasks();
    for (const TTaskConfig &task : tasks.TaskList()) {
        if (task.Name == name) {
            return task;
        }
    }
    throw UsageError{QStringLiteral("unknown task \"%1\" (promptwright tasks lists them)").arg(name)};
}

// The one JSON object of --json.
QString jsonResult(const QString &model, RunStatus status, const QString &text, const TOpenAIResponse *response,
                   const std::optional<double> &cost, const QString &written, qint64 elapsedMs, const QString &error)
{
    QJsonObject object;
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("model"), model);
    QJsonValue tokens = QJsonValue::Null;
    if (response != nullptr) {
        const std::optional<qint64> input = tokenCount(response->FPromptTokens);
        const std::optional<qint64> output = tokenCount(response->FCompletionTokens);
        const std::optional<qint64> total = tokenCount(response->FTotalTokens);
        if (input || output || total) {
            const auto number = [](const std::optional<qint64> &count) {
                return count ? QJsonValue(double(*count)) : QJsonValue(QJsonValue::Null);
            };
            tokens = QJsonObject{{QStringLiteral("input"), number(input)},
                                 {QStringLiteral("output"), number(output)},
                                 {QStringLiteral("total"), number(total)}};
        }
    }
    object.insert(QStringLiteral("tokens"), tokens);
    if (cost) {
        // Rounded as runs.jsonl rounds it; absent for a model without prices, as there.
        object.insert(QStringLiteral("cost"), std::round(*cost * 1e6) / 1e6);
    }
    object.insert(QStringLiteral("output"), written.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(written));
    object.insert(QStringLiteral("status"), runStatusWord(status));
    object.insert(QStringLiteral("elapsed"), double(elapsedMs) / 1000.0);
    object.insert(QStringLiteral("error"), error.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(error));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

} // namespace

void applyAnswerOptions(const Arguments &arguments, AnswerRules &rules)
{
    if (arguments.has("deliver") || arguments.has("no-deliver")) {
        rules.deliver = arguments.noDeliver ? QStringList() : arguments.deliver;
    }
    for (const QString &target : std::as_const(rules.deliver)) {
        if (const QString problem = deliveryTargetProblem(target); !problem.isEmpty()) {
            throw UsageError{QStringLiteral("--deliver: ") + problem};
        }
    }
    if (arguments.has("skip-if")) {
        rules.skipIf = arguments.skipIf;
    }
    if (arguments.skipUnchangedAnswer && arguments.everyAnswer) {
        throw UsageError{QStringLiteral("--%1 and --%2 cannot be given together")
                             .arg(QStringLiteral("skip-unchanged-answer"), QStringLiteral("every-answer"))};
    }
    if (arguments.skipUnchangedAnswer || arguments.everyAnswer) {
        rules.skipUnchangedAnswer = arguments.skipUnchangedAnswer;
    }
    try {
        checkAnswerGates(rules);
    } catch (const AppError &error) {
        throw UsageError{QStringLiteral("--skip-if: ") + error.message()};
    }
}

void loadModelsOrFail(ModelStore &models)
{
    if (models.ModelsFileState() == datafile::FileState::Unreadable) {
        throw UsageError{QStringLiteral("%1 cannot be read as a list of models").arg(models.ModelsFile())};
    }
    models.LoadModels();
}

RunPlan prepareRun(const Arguments &arguments)
{
    RunPlan plan;
    plan.folder = dataFolder(arguments);
    plan.quiet = arguments.quiet;
    plan.json = arguments.json;
    plan.stream = arguments.stream;
    plan.errorsBeside = arguments.errorsBeside;
    plan.system = arguments.system;
    plan.schema = schemaSetting(arguments.schema);
    plan.origin = RunOrigin::Cli;
    plan.core = std::make_unique<RunCore>(plan.folder);
    plan.retries = plan.core->settings().retries();
    plan.ignoreBudget = arguments.ignoreBudget;
    plan.onFailure = plan.core->settings().onFailureCommand();
    if (arguments.has("retries")) {
        bool ok = false;
        plan.retries = arguments.retries.trimmed().toInt(&ok);
        if (!ok || plan.retries < 0 || plan.retries > MaxRetries) {
            throw UsageError{QStringLiteral("--retries takes a whole number from 0 to %1").arg(MaxRetries)};
        }
    }
    if (arguments.has("on-failure")) {
        plan.onFailure = arguments.onFailure;
    }
    plan.onSuccess = plan.core->settings().onSuccessCommand();
    if (arguments.has("on-success")) {
        plan.onSuccess = arguments.onSuccess;
    }

    QString modelName = arguments.model;
    QString input = arguments.input == QLatin1StringView("-") ? arguments.input : absoluteInput(arguments.input);
    QString output = arguments.output == QLatin1StringView("-") ? QString() : absoluteOutput(arguments.output);
    if (arguments.has("task")) {
        const TTaskConfig &task = findTask(plan.core->tasks(), arguments.task);
        plan.origin = RunOrigin::Task;
        plan.taskName = task.Name;
        plan.prompt = task.Prompt;
        if (!arguments.has("system")) {
            plan.system = task.System;
        }
        if (!arguments.has("schema")) {
            plan.schema = task.Schema;
        }
        // The task's own paths are taken as the window takes them; options given here replace them.
        if (!arguments.has("model")) {
            modelName = task.Model;
        }
        if (!arguments.has("input")) {
            input = task.Vision;
            plan.moreInputs = task.MoreInputs;
        }
        if (!arguments.has("output")) {
            output = task.Destination;
        }
        plan.fallback = task.Fallback;
        plan.rules = task.Rules;
        plan.onlyWhenChanged = task.OnlyWhenChanged;
    }
    applyAnswerOptions(arguments, plan.rules);
    if (modelName.isEmpty()) {
        modelName = plan.core->settings().read(SettingsKey::DefaultModel, {}).trimmed();
    }
    if (modelName.isEmpty()) {
        throw UsageError{QStringLiteral("--model NAME is required (or set a default with promptwright models "
                                        "--default NAME)")};
    }

    ModelStore &models = plan.core->models();
    loadModelsOrFail(models);
    const int index = models.FindModelIndex(modelName);
    if (index < 0) {
        throw UsageError{QStringLiteral("unknown model \"%1\" (promptwright models lists them)").arg(modelName)};
    }
    plan.model = models.ModelList().at(index);
    if (arguments.has("fallback")) {
        plan.fallback = modelNameList(arguments.fallback);
        for (const QString &name : std::as_const(plan.fallback)) {
            if (models.FindModelIndex(name) < 0) {
                throw UsageError{QStringLiteral("--fallback: unknown model \"%1\" (promptwright models lists them)")
                                     .arg(name)};
            }
        }
    }
    if (arguments.has("temperature")) {
        try {
            plan.model.Temperature = NormalizedTemperature(arguments.temperature);
        } catch (const AppError &error) {
            throw UsageError{QStringLiteral("--temperature: ") + error.message()};
        }
    }
    if (arguments.has("max-tokens")) {
        plan.model.MaxTokens = positiveNumber(arguments.maxTokens, "max-tokens");
    }
    if (arguments.has("timeout")) {
        plan.model.ResponseTimeout = positiveNumber(arguments.timeout, "timeout");
        plan.model.ConnectionTimeout = std::min(plan.model.ConnectionTimeout, plan.model.ResponseTimeout);
    }

    for (const QString &more : arguments.inputs.mid(1)) {
        if (more == QLatin1StringView("-")) {
            throw UsageError{QStringLiteral("only the first --input can be read from standard input")};
        }
        if (more.trimmed().isEmpty()) {
            continue;
        }
        const QString path = absoluteInput(more);
        if (!isAddress(path) && !path.startsWith(QLatin1StringView("http"), Qt::CaseInsensitive)) {
            checkInputFile(path);
        }
        plan.moreInputs.append(path);
    }
    const bool inputFromStdin = input == QLatin1StringView("-");
    if (inputFromStdin && !arguments.prompt && !arguments.has("task")) {
        throw UsageError{QStringLiteral("--input - reads the input file from standard input: give the prompt as an "
                                        "argument")};
    }
    if (inputFromStdin && arguments.prompt == QLatin1StringView("-")) {
        throw UsageError{QStringLiteral("standard input cannot hold both the prompt and the input file")};
    }
    if (!input.isEmpty() && !inputFromStdin && !isAddress(input) &&
        !input.startsWith(QLatin1StringView("http"), Qt::CaseInsensitive)) {
        checkInputFile(input);
    }

    // Only now, with everything checked, is standard input read.
    if (inputFromStdin) {
        const QByteArray bytes = readStandardInputBytes();
        if (bytes.isEmpty()) {
            throw UsageError{QStringLiteral("--input -: standard input held no file")};
        }
        plan.inputFromStdin =
            std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/promptwright-input-XXXXXX"));
        if (!plan.inputFromStdin->open() || plan.inputFromStdin->write(bytes) != bytes.size() ||
            !plan.inputFromStdin->flush()) {
            throw AppError(QStringLiteral("Cannot keep standard input in %1: %2")
                               .arg(plan.inputFromStdin->fileName(), plan.inputFromStdin->errorString()));
        }
        input = plan.inputFromStdin->fileName();
        if (!arguments.has("task")) {
            plan.prompt = *arguments.prompt;
        }
    } else if (!arguments.has("task")) {
        if (!arguments.prompt || *arguments.prompt == QLatin1StringView("-")) {
            if (standardInputIsTerminal()) {
                printError(QStringLiteral("reading the prompt from standard input (end with Ctrl-D)\n"));
            }
            plan.prompt = pipedText(readStandardInputBytes());
        } else {
            plan.prompt = *arguments.prompt;
            // "git diff | promptwright run 'Review this diff'": the argument, a blank line, the piped text.
            if (!standardInputIsTerminal()) {
                const QString piped = pipedText(readStandardInputBytes());
                if (!piped.isEmpty()) {
                    plan.prompt += QStringLiteral("\n\n") + piped;
                }
            }
        }
    }
    if (plan.prompt.trimmed().isEmpty()) {
        throw UsageError{QStringLiteral("the prompt is empty")};
    }
    plan.input = input;
    plan.output = output;
    return plan;
}

int runCommand(RunPlan &plan)
{
    const QString &command = plan.command;
    RunCore &core = *plan.core;
    if (plan.origin == RunOrigin::Task) {
        // Stamped as "Run Task" stamps it (which also resumes a task paused after its failures), just
        // before the run is queued.
        core.tasks().LoadTasks();
        for (int i = 0; i < core.tasks().TaskList().size(); ++i) {
            if (core.tasks().TaskList().at(i).Name == plan.taskName) {
                core.stampTaskRunByHand(i, QDateTime::currentDateTime());
                break;
            }
        }
    }
    if (plan.stream) {
        plan.model.Stream = true; // for this run only; models.json is not written
    }

    QueueModel &rows = core.rows();
    RunQueue &queue = core.queue();
    const int row =
        queue.AddQueueEntry(plan.model.Name, plan.prompt, plan.input, plan.output, plan.origin, plan.taskName);
    QueueEntry entry = rows.entry(row);
    entry.System = plan.system;
    entry.Schema = plan.schema;
    entry.MoreInputs = plan.moreInputs;
    entry.Fallback = plan.fallback;
    entry.Rules = plan.rules;
    entry.OnlyWhenChanged = plan.onlyWhenChanged;
    entry.IgnoreBudget = plan.ignoreBudget;
    rows.setEntry(row, entry);
    CliRunHost host(queue, plan.folder, true, plan.stream && !plan.json);
    host.setWindowModule(plan.widgets);
    QueueRunner &runner = core.attachHost(&host, &host);
    if (plan.errorsBeside) {
        // A service's error answer goes beside the output whatever settings.ini says.
        runner.switches = [settingsSwitches = runner.switches] {
            RunSwitches switches = settingsSwitches();
            switches.writeServiceErrors = false;
            return switches;
        };
    }
    ignoreBrokenPipe(); // a closed standard output is a failed run, not a silent end
    core.applyRunSettings(core.settings(), plan.onFailure, plan.onSuccess);
    runner.retryPolicy.retries = plan.retries;
    FailureHook &hook = core.failureHook();
    hook.failed = [&](const QString &message) { reportError(command, message); };
    core.successHook().failed = hook.failed;
    QObject::connect(&core, &RunCore::deliveryEnded, &core,
                     [&](const DeliveryReport &report) { reportError(command, TranslateMessage(report.note)); });
    // The core records each attempt ("run --task" leaves the task's last result as "Run Task" does).
    QObject::connect(&core, &RunCore::attemptEnded, &core,
                     [&](const RunOutcome &, const std::optional<TaskOutcomeChange> &, const QString &problem) {
                         if (!problem.isEmpty()) {
                             reportError(command, problem);
                         }
                     });
    // The model was found and given the run's own settings; the row starts with that copy. A fallback
    // model runs with its own settings.
    bool fellBack = false;
    QString runningModel = plan.model.Name;
    const auto startRow = [&] {
        return queue.dispatch(
            core.models(), [](int, const QString &) {},
            [&](int started, const TModelConfig &found) { runner.start(started, fellBack ? found : plan.model); });
    };
    // The one row waits for its next attempt, then starts again (a timer may end a little early, so
    // the wait is checked).
    std::function<void()> startAgain = [&] {
        if (startRow()) {
            return;
        }
        const QueueEntry &waiting = rows.entry(row);
        if (waiting.Status != RunStatus::Retrying) {
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(int(std::clamp<qint64>(waiting.RetryAtMs - queue.steadyMs(), 1, RetryAfterCeilingMs)),
                           Qt::PreciseTimer, QCoreApplication::instance(), startAgain);
    };

    int status = ExitOk;
    bool streamLineEnded = false; // the final line break of a streamed answer is written
    const auto serviceFailed = [](const TOpenAIResponse &response) { return response.FStatus == RunStatus::Failed; };
    runner.runEnded = [&](TRunnerThread &ended) {
        if (!ended.fallbackReason().isEmpty() && rows.entry(row).Status == RunStatus::Waiting) {
            fellBack = true;
            reportError(command, Tr("%1 failed: %2; trying %3")
                                     .arg(runningModel, TranslateMessage(ended.fallbackReason()),
                                          rows.entry(row).Model));
            runningModel = rows.entry(row).Model;
            QTimer::singleShot(0, QCoreApplication::instance(), startAgain);
            return;
        }
        if (const std::optional<qint64> &wait = ended.retryWaitMs();
            wait && rows.entry(row).Status == RunStatus::Retrying) {
            const QueueEntry &waiting = rows.entry(row);
            reportError(command, Tr("attempt %1 of %2 failed: %3; trying again in %4 s")
                                     .arg(waiting.Attempt - 1)
                                     .arg(waiting.Attempts)
                                     .arg(TranslateMessage(ended.retryReason()))
                                     .arg((*wait + 999) / 1000));
            QTimer::singleShot(int(std::clamp<qint64>(*wait, 1, RetryAfterCeilingMs)), Qt::PreciseTimer,
                               QCoreApplication::instance(), startAgain);
            return;
        }
        const std::optional<TOpenAIResponse> &response = ended.response();
        const bool toStdout = plan.output.isEmpty();
        if ((ended.nothingNew() || ended.skipped()) && !ended.failed()) {
            // Neither written nor delivered: standard output stays empty, standard error says why.
            const RunStatus skipped = ended.nothingNew() ? RunStatus::SkippedNothingNew : RunStatus::Skipped;
            if (!plan.quiet || plan.json) {
                const QString why = ended.nothingNew() ? QStringLiteral(": ") + TranslateMessage(rows.entry(row).Note)
                                                       : QString();
                printError(Translate(runStatusWord(skipped)) + why + QLatin1Char('\n'));
            }
            if (plan.json) {
                printOut(jsonResult(runningModel, skipped, response ? response->FResponse : QString(),
                                    response ? &*response : nullptr, ended.cost(), QString(), ended.elapsedMs(),
                                    QString()));
            }
            QCoreApplication::exit(0);
            return;
        }
        const QString written = toStdout ? QString() : ended.recordedOutput(); // none for a run that wrote none
        const bool streamed = host.streamedToStdout();
        if (streamed && !streamLineEnded) {
            printOut(QStringLiteral("\n")); // the streamed text's one final line break
        }
        QString error;
        if (ended.failed()) {
            error = ended.FatalException();
            reportError(command, error);
            status = ExitFailed;
            if (ended.answerUnsaved() && response && !streamed && !plan.json) {
                // The answer was paid for: it goes where the caller can still take it.
                printOut(response->FResponse + QLatin1Char('\n'));
            }
        } else if (response) {
            const QString asked = plainOutputPath(plan.output);
            if (serviceFailed(*response)) {
                // One masked line on standard error, as serve gives it; standard output stays for answers.
                error = serviceFailureLine(*response, plan.model.APIKey);
                const QString line =
                    response->FailureReason.isEmpty()
                        ? Tr("the service answered with an error status: %1")
                              .arg(maskedErrorBody(response->FResponse, plan.model.APIKey))
                        : TranslateMessage(error);
                reportError(command, toStdout ? line : Tr("%1; its answer is in %2").arg(line, written));
                status = ExitFailed;
            } else if (!toStdout && splitOutputMode(plan.output).mode == OutputMode::NewFile && written != asked &&
                       QFileInfo::exists(asked)) {
                // A numbered name because the asked file exists; not a name that placeholders or "~/" gave.
                printError(Tr("Written to %1: %2 exists").arg(written, asked) + QLatin1Char('\n'));
            }
            if (const QString tokens = withCost(tokenSummary(*response), ended.cost());
                !tokens.isEmpty() && !plan.quiet && !plan.json) {
                printError(tokens + QLatin1Char('\n'));
            }
        }
        if (plan.json) {
            printOut(jsonResult(runningModel, status == ExitOk ? RunStatus::Finished : RunStatus::Failed,
                                response ? response->FResponse : QString(), response ? &*response : nullptr, ended.cost(),
                                written, ended.elapsedMs(), error));
        }
        QCoreApplication::exit(0);
    };
    // Standard output takes the answer before the run is recorded, so a failed write fails the run.
    const auto printAnswer = [&](const TOpenAIResponse &response) {
        if (serviceFailed(response) || plan.json) {
            return; // reported when the run has ended
        }
        QString error;
        // A streamed answer is on standard output already, but for its final line break.
        const bool streamed = host.streamedToStdout();
        const QString rest = streamed ? QStringLiteral("\n") : response.FResponse + QLatin1Char('\n');
        streamLineEnded = streamed;
        if (!tryPrintOut(rest, &error)) {
            throw AppError(QStringLiteral("Cannot write the answer to standard output: %1").arg(error));
        }
    };
    runner.prepareRunner = [&](TRunnerThread &started) { started.handAnswerTo(printAnswer); };
    // A stop request (SIGINT, SIGTERM, SIGHUP) gives the run its last line: it is in progress, also while
    // it waits for its next attempt.
    QSocketNotifier stopNotifier(stopSignalDescriptor(), QSocketNotifier::Read);
    std::function<void()> stop = [&] {
        if (TRunnerThread *current = runner.runner(); current != nullptr) {
            // An attempt that has written its line is ending: its end is told first.
            if (current->isFinished() ? rows.entry(row).Status == RunStatus::Working : current->recorded()) {
                QTimer::singleShot(10, QCoreApplication::instance(), stop);
                return;
            }
        }
        if (runner.runner() != nullptr && !runner.runner()->isFinished()) {
            runner.abandon(QStringLiteral("run was stopped while the run was in progress"), 0);
            reportError(command, Tr("stopped while the run was in progress"));
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(ExitFailed); // the request in progress is not waited for
        }
        if (rows.entry(row).Status != RunStatus::Retrying) {
            // The run has ended and the program with it; a delivery still under way is stopped.
            if (core.delivery().busy()) {
                core.delivery().stopAll();
            }
            return;
        }
        runner.abandonRetrying(QStringLiteral("run was stopped while the run waited for its next attempt"));
        reportError(command, Tr("stopped while the run waited for its next attempt"));
        status = ExitFailed;
        QCoreApplication::exit(0);
    };
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &stopNotifier, [&] {
        drainStopSignals(int(stopNotifier.socket()));
        stop();
    });
    // A spent budget sends nothing: the row is recorded as kept back, and run fails with the reason.
    if (runner.skippedForBudget(row)) {
        reportError(command, TranslateMessage(rows.entry(row).Reason));
        hook.waitForAll();
        core.detachHost();
        return ExitFailed;
    }
    startRow();
    QCoreApplication::exec();
    // The answer's delivery and the commands after it end before the program does; a stop request
    // cuts the delivery short.
    core.delivery().waitForAll(int(stopNotifier.socket()));
    core.successHook().waitForAll();
    hook.waitForAll();
    core.detachHost();
    return status;
}

} // namespace cli
