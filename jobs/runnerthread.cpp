#include "jobs/runnerthread.h"

#include "ai/dialect.h"
#include "ai/httpclient.h"
#include "ai/requestbody.h"
#include "ai/sendprompt.h"
#include "base/atomicfile.h"
#include "config/error.h"
#include "config/formatcount.h"
#include "config/modelstore.h"
#include "config/runlimits.h"
#include "jobs/audioconversion.h"
#include "jobs/outputwriter.h"
#include "jobs/promptsource.h"
#include "jobs/retry.h"
#include "jobs/runhost.h"
#include "jobs/runrecord.h"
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
    record.attempt = ThreadAttempt;
    record.elapsedMs = elapsedMs;
    if (m_response) {
        record.inputTokens = tokenCount(m_response->FPromptTokens);
        record.outputTokens = tokenCount(m_response->FCompletionTokens);
    }
    record.output = m_written;
    record.error = m_fatal;
    record.note = m_note;
    if (!m_failed && serviceFailed) {
        record.error = serviceErrorLine(m_response->FResponse, ThreadKey);
    }
    if (m_retryWaitMs) {
        record.status = QStringLiteral("Retrying");
        record.error = m_retryReason;
        record.output.clear(); // only the last attempt writes the output
    } else if (!m_retryRefusal.isEmpty()) {
        record.error += QStringLiteral(" (") + m_retryRefusal + QLatin1Char(')');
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

    ThreadPrompt = resolvePrompt(ThreadPrompt);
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

    if (!sendPrompt()) {
        return;
    }

    if (writeAnswer(m_response->FResponse)) {
        uiStep([this] { m_host->finish(ThreadQueueID, *m_response); });
    }
}

bool TRunnerThread::sendPrompt()
{
    const RunLimits limits = runLimits(m_dataFolder);
    try {
        m_response = SendPrompt(ThreadURL, ThreadKey, ThreadModel, ThreadTokens, ThreadTemp, ThreadPrompt,
                                ThreadImageAudio, ThreadConnTime, ThreadRespTime, limits.answerSeconds);
    } catch (const TransientTransportError &error) {
        const RetryDecision decision =
            decideRetry(ThreadAttempt, ThreadAttempts, {}, ThreadBackoff, QDateTime::currentDateTimeUtc());
        if (!decision.retry) {
            throw;
        }
        m_retryWaitMs = decision.waitMs;
        m_retryReason = error.message();
        return false;
    }
    // A service may echo the key in an error answer: it never reaches the output file, the page, the
    // window or standard output.
    m_response->FResponse = maskedKey(m_response->FResponse, ThreadKey);
    if (m_response->FStatus != QLatin1StringView("Failed") || !isTransientStatus(m_response->HttpStatus)) {
        return true;
    }
    const RetryDecision decision = decideRetry(ThreadAttempt, ThreadAttempts, m_response->RetryAfter, ThreadBackoff,
                                               QDateTime::currentDateTimeUtc());
    if (!decision.retry) {
        m_retryRefusal = decision.reason;
        return true;
    }
    m_retryWaitMs = decision.waitMs;
    m_retryReason = serviceErrorLine(m_response->FResponse, ThreadKey);
    m_response.reset(); // the answer of an attempt that is tried again is neither written nor reported
    return false;
}

QString TRunnerThread::failureReason() const
{
    if (m_failed) {
        return m_fatal;
    }
    if (m_response && m_response->FStatus == QLatin1StringView("Failed")) {
        QString reason = serviceErrorLine(m_response->FResponse, ThreadKey);
        if (!m_retryRefusal.isEmpty()) {
            reason += QStringLiteral(" (") + m_retryRefusal + QLatin1Char(')');
        }
        return reason;
    }
    return {};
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
    const QString text = outputFileText(answer, *Filename);
    QString target = *Filename;
    if (target.startsWith(QLatin1Char('!'))) {
        target.remove(0, 1);
    } else {
        uiStep([this, &target] {
            target = UniqueFileName(target);
            m_host->setOutputFile(ThreadQueueID, target);
        });
    }
    m_written = target;
    writeOutputFile(target, text);
    m_outputWritten = true;
    return true;
}
