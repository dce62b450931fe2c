#include "jobs/runnerthread.h"

#include "ai/dialect.h"
#include "ai/requestbody.h"
#include "ai/sendprompt.h"
#include "base/atomicfile.h"
#include "config/error.h"
#include "config/formatcount.h"
#include "config/modelstore.h"
#include "config/runlimits.h"
#include "jobs/appendoutput.h"
#include "jobs/audioconversion.h"
#include "jobs/outputpath.h"
#include "jobs/outputwriter.h"
#include "jobs/promptsource.h"
#include "jobs/promptvariables.h"
#include "jobs/runhost.h"
#include "jobs/runrecord.h"
#include "jobs/taskstate.h"
#include "jobs/uistep.h"
#include "jobs/uniquefilename.h"
#include "queue/queueentry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

TRunnerThread::TRunnerThread(RunHost *host, QObject *hostObject, QString dataFolder, QString programFolder)
    : m_host(host), m_dataFolder(std::move(dataFolder)), m_programFolder(std::move(programFolder)),
      m_hostObject(hostObject)
{
}

void TRunnerThread::setInputs(const QueueEntry &row, const TModelConfig &model)
{
    ThreadQueueID = row.ID;
    ThreadPrompt = row.Prompt;
    ThreadImageAudio = row.InputImageAudio;
    ThreadOrigin = row.Origin;
    ThreadTaskName = row.TaskName;
    ThreadModelName = row.Model;
    ThreadOutputFile = row.OutputFile;
    ThreadNote = row.Note;
    ThreadOnlyWhenChanged = row.OnlyWhenChanged;
    ThreadURL = model.APIURL;
    ThreadKey = model.APIKey;
    ThreadModel = model.Model;
    ThreadTokens = QString::number(model.MaxTokens);
    ThreadTemp = model.Temperature;
    ThreadConnTime = model.ConnectionTimeout;
    ThreadRespTime = model.ResponseTimeout;
}

void TRunnerThread::run()
{
    const QDateTime start = QDateTime::currentDateTime();
    m_start = start;
    QElapsedTimer elapsed;
    elapsed.start();
    m_written = plainOutputPath(ThreadOutputFile);
    try {
        Execute();
    } catch (const AppError &error) {
        m_failed = true;
        m_fatal = error.message();
    } catch (const std::exception &error) {
        m_failed = true;
        m_fatal = QString::fromLocal8Bit(error.what());
    } catch (...) {
        m_failed = true;
        m_fatal = QStringLiteral("Unknown error");
    }
    m_elapsedMs = elapsed.elapsed();
    appendRecord(start, m_elapsedMs);
}

void TRunnerThread::appendRecord(const QDateTime &start, qint64 elapsedMs)
{
    RunRecord record;
    record.start = start;
    record.origin = ThreadOrigin;
    record.task = ThreadTaskName;
    record.model = ThreadModelName;
    const bool serviceFailed = m_response && m_response->FStatus == QLatin1StringView("Failed");
    record.status = m_failed || serviceFailed ? QStringLiteral("Failed") : QStringLiteral("Finished");
    if (m_skipped && !m_failed) {
        record.status = QueueStatus::Skipped;
        record.output.clear();
    }
    record.elapsedMs = elapsedMs;
    if (m_response) {
        record.inputTokens = tokenCount(m_response->FPromptTokens);
        record.outputTokens = tokenCount(m_response->FCompletionTokens);
    }
    if (!m_skipped) {
        record.output = m_written;
    }
    record.error = m_fatal;
    // The scheduler's note ("late by 12 min") first, then what the run itself did differently.
    record.note = ThreadNote.isEmpty() || m_note.isEmpty() ? ThreadNote + m_note
                                                           : ThreadNote + QStringLiteral("; ") + m_note;
    if (!m_failed && serviceFailed) {
        record.error = serviceErrorLine(m_response->FResponse, ThreadKey);
    }
    QString error;
    if (!appendRunRecord(m_dataFolder, record, &error)) {
        qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
    }
}

void TRunnerThread::uiStep(const std::function<void()> &step)
{
    // The application object outlives every window, so it is a safe place to queue steps on; whether
    // the host is still there is asked on its own thread.
    runUiStep(QCoreApplication::instance(), [this, &step] {
        if (m_hostObject.isNull()) {
            throw AppError(QStringLiteral("The run was abandoned: its window is gone"));
        }
        step();
    });
}

void TRunnerThread::Execute()
{
    uiStep([this] { m_host->runStarted(); });

    ThreadPrompt = preparePrompt(ThreadPrompt);
    if (m_skipped) {
        TOpenAIResponse unchanged;
        unchanged.FStatus = QueueStatus::Skipped;
        uiStep([this, &unchanged] { m_host->finish(ThreadQueueID, unchanged); });
        return;
    }
    const QString LengthStr = FormatCount(ThreadPrompt.size());

    // A scratch copy of what is about to be sent, readable by its owner only (a prompt may be private);
    // nothing reads it back, so it is replaced without syncing it to the disk.
    {
        const QString scratch = m_dataFolder + QStringLiteral("temp.txt");
        AtomicWriteOptions options;
        options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        options.durable = false;
        QString reason;
        if (!writeFileAtomically(scratch, crlfFileBytes(ThreadPrompt), options, &reason)) {
            throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(scratch, reason));
        }
    }

    uiStep([this, &LengthStr] { m_host->setLength(ThreadQueueID, LengthStr); });

    ThreadPrompt = JsonEscape(ThreadPrompt);
    ThreadModel = JsonEscape(ThreadModel);

    // The switch is the window's; the conversion itself runs here, so the window keeps responding.
    bool convert = false;
    ConsoleLog log;
    uiStep([this, &convert, &log] {
        convert = m_host->convertAudioFiles();
        log = m_host->consoleLog();
    });
    if (convert) {
        const QString uzanti = lowerExtension(ThreadImageAudio);
        if (uzanti == QLatin1StringView(".mp3") || uzanti == QLatin1StringView(".wav")) {
            // A web address goes to the service as it is; only local files are converted.
            if (!asciiLower(ThreadImageAudio).startsWith(QLatin1StringView("http"))) {
                QString failure;
                ThreadImageAudio = ConvertToWAV(ThreadImageAudio, m_dataFolder, m_programFolder, log, &failure);
                if (ThreadImageAudio.isEmpty()) {
                    m_note = QStringLiteral("sent without the audio: ") + failure;
                    uiStep([this] { m_host->noteRun(ThreadQueueID, m_note); });
                }
            }
        }
    }

    const RunLimits limits = runLimits(m_dataFolder);
    m_response = SendPrompt(ThreadURL, ThreadKey, ThreadModel, ThreadTokens, ThreadTemp, ThreadPrompt, ThreadImageAudio,
                            ThreadConnTime, ThreadRespTime, limits.answerSeconds);
    // A service may echo the key in an error answer: it never reaches the output file, the page, the
    // window or standard output.
    m_response->FResponse = maskedKey(m_response->FResponse, ThreadKey);

    if (writeAnswer(m_response->FResponse)) {
        uiStep([this] { m_host->finish(ThreadQueueID, *m_response); });
        if (m_response->FStatus != QLatin1StringView("Failed")) {
            rememberTaskRun();
        }
    }
}

QString TRunnerThread::preparePrompt(const QString &prompt)
{
    PromptValues values;
    values.when = m_start.isValid() ? m_start : QDateTime::currentDateTime();
    values.task = ThreadTaskName;
    values.model = ThreadModelName;
    values.lastAnswer = [this]() -> QString {
        if (ThreadTaskName.isEmpty()) {
            return {};
        }
        const QString file = readTaskState(m_dataFolder, ThreadTaskName).lastAnswerFile;
        QFile answer(file);
        if (file.isEmpty() || !answer.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(answer.readAll());
    };
    // A marker may name its source with variables ("[FILE=/notes/{{date}}.txt]").
    const QString typed = expandPromptVariables(prompt, values);
    const PromptMarker marker = parsePromptMarker(typed);
    if (marker.kind == PromptMarker::Kind::None) {
        return typed;
    }
    const QString source = resolvePrompt(typed);
    if (source == typed) {
        return typed; // a missing prompt file leaves the marker
    }
    // The source's own text is compared, before its variables change with the day.
    m_sourceHash = sourceHash(source);
    if (ThreadOnlyWhenChanged && !ThreadTaskName.isEmpty() &&
        readTaskState(m_dataFolder, ThreadTaskName).sourceHash == m_sourceHash) {
        m_skipped = true;
        return source;
    }
    return expandPromptVariables(source, values);
}

void TRunnerThread::rememberTaskRun()
{
    if (ThreadTaskName.isEmpty()) {
        return;
    }
    try {
        updateTaskState(m_dataFolder, ThreadTaskName, {m_sourceHash, m_written});
    } catch (const AppError &error) {
        // The answer is written; only the next run's comparison and {{last_answer}} miss this one.
        qWarning("%s", qUtf8Printable(error.message()));
    }
}

QString TRunnerThread::resolvePrompt(const QString &prompt)
{
    const PromptMarker marker = parsePromptMarker(prompt);
    switch (marker.kind) {
    case PromptMarker::Kind::File:
        return readPromptFile(marker.source).value_or(prompt);
    case PromptMarker::Kind::Url:
        return FetchUrlText(marker.source, std::chrono::seconds(60),
                            std::chrono::seconds(runLimits(m_dataFolder).pageSeconds));
    case PromptMarker::Kind::Browser:
        uiStep([this, &marker] { m_host->showBrowserAddress(marker.source); });
        return GetURLEdge(marker.source);
    case PromptMarker::Kind::None:
        break;
    }
    return prompt;
}

QString TRunnerThread::GetURLEdge(const QString &address)
{
    BrowserCaptureSteps window;
    uiStep([this, &window] { window = m_host->browserCapture(); });
    // Every touch of the browser happens on the window's thread.
    BrowserCaptureSteps steps;
    steps.navigate = [this, &window](const QString &url) { uiStep([&] { window.navigate(url); }); };
    steps.clearCapturedPage = [this, &window] { uiStep([&] { window.clearCapturedPage(); }); };
    steps.runCaptureScript = [this, &window] { uiStep([&] { window.runCaptureScript(); }); };
    steps.capturedPage = [this, &window] {
        QString page;
        uiStep([&] { page = window.capturedPage(); });
        return page;
    };
    return ::GetURLEdge(address, steps);
}

bool TRunnerThread::writeAnswer(const QString &answer)
{
    std::optional<QString> Filename;
    uiStep([this, &Filename] { Filename = m_host->outputFile(ThreadQueueID); });
    if (!Filename) {
        return false;
    }
    const OutputPath queued = splitOutputMode(*Filename);
    const PathValues values{QDateTime::currentDateTime(), ThreadTaskName, ThreadModelName};
    QString target = expandPlaceholders(expandHome(queued.path), values);
    switch (queued.mode) {
    case OutputMode::NewFile:
        uiStep([this, &target] {
            target = UniqueFileName(target);
            m_host->setOutputFile(ThreadQueueID, target);
        });
        break;
    case OutputMode::Overwrite:
    case OutputMode::Append:
        // The row keeps its mark and names the file the placeholders gave.
        if (target != queued.path) {
            uiStep([this, &target, &queued] {
                m_host->setOutputFile(ThreadQueueID, withOutputMode(queued.mode, target));
            });
        }
        break;
    }
    m_written = target;
    if (queued.mode == OutputMode::Append) {
        appendOutputFile(target, answer, values);
    } else {
        writeOutputFile(target, outputFileText(answer, target));
    }
    return true;
}
