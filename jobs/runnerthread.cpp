#include "jobs/runnerthread.h"

#include "ai/dialect.h"
#include "ai/httpclient.h"
#include "ai/runstatus.h"
#include "ai/sendprompt.h"
#include "base/atomicfile.h"
#include "base/error.h"
#include "base/translation.h"
#include "config/formatcount.h"
#include "config/modelprice.h"
#include "config/textdiff.h"
#include "config/modelstore.h"
#include "jobs/answergates.h"
#include "jobs/apikey.h"
#include "jobs/appendoutput.h"
#include "jobs/audioconversion.h"
#include "jobs/outputpath.h"
#include "jobs/outputwriter.h"
#include "jobs/promptsource.h"
#include "jobs/promptvariables.h"
#include "jobs/retry.h"
#include "jobs/runhost.h"
#include "jobs/runjournal.h"
#include "jobs/runrecord.h"
#include "jobs/runrequest.h"
#include "jobs/taskstate.h"
#include "jobs/uistep.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

TRunnerThread::TRunnerThread(RunHost *host, QObject *hostObject, QString dataFolder, QString programFolder,
                             RunRequest request)
    : m_request(std::move(request)), m_prompt(m_request.prompt), m_input(m_request.inputImageAudio),
      m_moreInputs(m_request.moreInputs), m_host(host),
      m_dataFolder(std::move(dataFolder)), m_programFolder(std::move(programFolder)), m_hostObject(hostObject)
{
}

RunRecord TRunnerThread::recordOf(const QDateTime &start) const
{
    RunRecord record;
    record.start = start;
    record.origin = m_request.origin;
    record.task = m_request.taskName;
    record.model = m_request.modelName;
    record.output = plainOutputPath(m_request.outputFile);
    record.attempt = ThreadAttempt;
    return record;
}

namespace {

void append(const QString &dataFolder, const QString &journalEntry, const RunRecord &record,
            const std::optional<RunRecord> &waiting = std::nullopt)
{
    QString error;
    if (!RunJournal::recordLine(dataFolder, journalEntry, runRecordLine(record), waiting, &error)) {
        qWarning("runs.jsonl could not be written: %s", qUtf8Printable(error));
    }
}

} // namespace

void TRunnerThread::markStarted()
{
    m_start = QDateTime::currentDateTime();
    m_clock.start();
    RunRecord interrupted = recordOf(m_start);
    interrupted.output.clear(); // nothing is written yet
    if (m_journalEntry.isEmpty()) {
        m_journalEntry = RunJournal::begin(m_dataFolder, interrupted);
    } else {
        RunJournal::note(m_journalEntry, interrupted); // the run's next attempt
    }
}

void TRunnerThread::continueJournal(const QString &entry)
{
    m_journalEntry = entry;
}

QString TRunnerThread::recordedOutput() const
{
    return m_outputWritten || m_keptUnsaved ? m_written : QString();
}

bool TRunnerThread::recordAbandoned(const QString &reason)
{
    if (m_recorded.exchange(true)) {
        return false;
    }
    RunRecord record = recordOf(m_start);
    record.status = RunStatus::Abandoned;
    record.elapsedMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    record.error = reason;
    record.output = recordedOutput();
    append(m_dataFolder, m_journalEntry, record);
    m_journalEntry.clear();
    m_record = record;
    return true;
}

void TRunnerThread::run()
{
    if (!m_clock.isValid()) {
        markStarted();
    }
    const QDateTime start = m_start;
    m_written = plainOutputPath(m_request.outputFile);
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
    m_elapsedMs = m_clock.elapsed();
    if (m_response) {
        m_cost = runCost(m_request.model.PricePerMillionInput, m_request.model.PricePerMillionOutput, tokenCount(m_response->FPromptTokens),
                         tokenCount(m_response->FCompletionTokens));
    }
    appendRecord(start, m_elapsedMs);
}

void TRunnerThread::appendRecord(const QDateTime &start, qint64 elapsedMs)
{
    if (m_recorded.exchange(true)) {
        return; // given up already, and recorded so
    }
    RunRecord record = recordOf(start);
    const bool serviceFailed = m_response && m_response->FStatus == RunStatus::Failed;
    record.status = m_failed || serviceFailed ? RunStatus::Failed : RunStatus::Finished;
    if (m_skipped && !m_failed) {
        record.status = RunStatus::Skipped;
        record.output.clear();
    }
    const bool nothingNew = m_nothingNew && !m_failed;
    if (nothingNew) {
        record.status = RunStatus::SkippedNothingNew;
        record.output.clear(); // nothing was written
    }
    record.elapsedMs = elapsedMs;
    if (m_response) {
        record.inputTokens = tokenCount(m_response->FPromptTokens);
        record.outputTokens = tokenCount(m_response->FCompletionTokens);
        record.cost = m_cost;
    }
    if (!m_skipped && !nothingNew) {
        record.output = recordedOutput(); // a file the run never wrote is not its output
    }
    record.error = m_fatal;
    // The scheduler's note ("late by 12 min") first, then what the run itself did differently.
    record.note = m_request.note.isEmpty() || m_note.isEmpty() ? m_request.note + m_note
                                                           : m_request.note + QStringLiteral("; ") + m_note;
    if (!m_failed && serviceFailed) {
        record.error = serviceFailureLine(*m_response, keyText());
    }
    if (!m_fallbackReason.isEmpty()) {
        record.status = RunStatus::Failed;
        record.error = m_fallbackReason;
        record.output.clear(); // another model answers
    } else if (m_retryWaitMs) {
        record.status = RunStatus::Retrying;
        record.error = m_retryReason;
        record.output.clear(); // only the last attempt writes the output
    } else if (!m_retryRefusal.isEmpty()) {
        record.error += QStringLiteral(" (") + m_retryRefusal + QLatin1Char(')');
    }
    std::optional<RunRecord> waiting;
    if (m_retryWaitMs) {
        // Waiting for its next attempt, the run is still in progress: the journal keeps it.
        waiting = recordOf(QDateTime::currentDateTime());
        waiting->attempt = ThreadAttempt + 1;
    }
    if (!waiting && record.status == RunStatus::Finished && !m_request.rules.deliver.isEmpty()) {
        // Written once the delivery has ended, with how it went; the journal keeps the run till then.
        m_heldRecord = record;
        m_record = record;
        // Should nobody take the line over, the journal still records the run as finished.
        RunRecord undelivered = record;
        undelivered.note += (undelivered.note.isEmpty() ? QString() : QStringLiteral("; ")) + UndeliveredNote;
        RunJournal::replace(m_journalEntry, undelivered);
        return;
    }
    append(m_dataFolder, m_journalEntry, record, waiting);
    if (!waiting) {
        m_journalEntry.clear();
    }
    m_record = record;
}

std::optional<HistoryEntry> TRunnerThread::historyEntry(bool withTexts) const
{
    if (!m_record) {
        return std::nullopt;
    }
    HistoryEntry entry;
    entry.start = m_record->start;
    entry.origin = m_record->origin;
    entry.task = m_record->task;
    entry.model = m_record->model;
    entry.status = runStatusWord(m_record->status);
    entry.elapsedMs = m_record->elapsedMs;
    entry.inputTokens = m_record->inputTokens;
    entry.outputTokens = m_record->outputTokens;
    entry.cost = m_record->cost;
    entry.output = m_record->output;
    entry.error = m_record->error;
    entry.note = m_record->note;
    entry.attempt = m_record->attempt;
    entry.input = m_input;
    if (!withTexts) {
        return entry;
    }
    if (m_promptPrepared) {
        entry.prompt = maskedKey(m_prompt, keyText());
    }
    if (!m_request.system.isEmpty()) {
        entry.system = m_request.system;
    }
    if (m_response && !m_retryWaitMs) {
        entry.answer = m_response->FResponse; // the key masked already, as in the output file
    }
    entry.source = m_sourceText;
    return entry;
}

// Steps hold the caller's locals by reference, so this depends on runUiStep returning only after
// the step has ended.
void TRunnerThread::uiStep(const std::function<void()> &step)
{
    // The application object outlives every window, so it is a safe place to queue steps on; whether
    // the host is still there is asked on its own thread.
    runUiStep(QCoreApplication::instance(), [this, &step] {
        // Checked on the same thread that runs the step, so nothing else on that thread can
        // destroy the host between the check and the call.
        if (m_hostObject.isNull()) {
            throw AppError(QStringLiteral("The run was abandoned: its window is gone"));
        }
        step();
    });
}

void TRunnerThread::finishRun(const TOpenAIResponse &response)
{
    Q_EMIT answered(m_request.queueId, response.FStatus, m_clock.elapsed(), tokenSummary(response));
    uiStep([this, &response] { m_host->finish(m_request.queueId, response); });
}

void TRunnerThread::Execute()
{
    Q_EMIT runStarted(m_request.queueId);
    uiStep([] {}); // a run whose face is already gone stops before anything is read or sent

    // Before anything is fetched or sent: a key that cannot be had ends the run here, or hands it to the
    // next model.
    try {
        m_key = resolveApiKey(m_request.model.APIKey, m_request.modelName);
    } catch (const AppError &error) {
        if (!m_request.hasFallback) {
            throw;
        }
        m_fallbackReason = error.message();
        return;
    }
    checkAnswerGates(m_request.rules);
    if (!m_request.schema.trimmed().isEmpty()) {
        m_schema = AnswerSchema::parse(schemaText(m_request.schema)); // refused before anything is sent
    }

    m_prompt = preparePrompt(m_prompt);
    m_promptPrepared = true;
    if (m_skipped) {
        TOpenAIResponse unchanged;
        unchanged.FStatus = RunStatus::Skipped;
        finishRun(unchanged);
        return;
    }
    const QString LengthStr = FormatCount(m_prompt.size());

    // A scratch copy of what is about to be sent, readable by its owner only (a prompt may be private);
    // nothing reads it back, so it is replaced without syncing it to the disk.
    {
        const QString scratch = m_dataFolder + QStringLiteral("temp.txt");
        AtomicWriteOptions options;
        options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        options.durable = false;
        QString reason;
        if (!writeFileAtomically(scratch, crlfFileBytes(m_prompt), options, &reason)) {
            throw AppError(QStringLiteral("Cannot create file \"%1\". %2").arg(scratch, reason));
        }
    }

    Q_EMIT lengthKnown(m_request.queueId, LengthStr);

    // The conversion runs here, so the window keeps responding; ffmpeg's output goes to the face's log.
    ConsoleLog log;
    uiStep([this, &log] { log = m_host->consoleLog(); });
    if (m_request.switches.convertAudioFiles) {
        // Each audio input is converted, the first and any further one alike.
        const auto convertAudio = [&](QString &input) {
            const QString uzanti = lowerExtension(input);
            if (uzanti != QLatin1StringView(".mp3") && uzanti != QLatin1StringView(".wav")) {
                return;
            }
            // A web address goes to the service as it is; only local files are converted.
            if (asciiLower(input).startsWith(QLatin1StringView("http"))) {
                return;
            }
            QString failure;
            input = ConvertToWAV(input, m_dataFolder, m_programFolder, log, &failure);
            if (input.isEmpty()) {
                m_note = QStringLiteral("sent without the audio: ") + failure;
                Q_EMIT noted(m_request.queueId, m_note);
                uiStep([this] { m_host->noteRun(m_request.queueId, m_note); });
            }
        };
        convertAudio(m_input);
        for (QString &input : m_moreInputs) {
            convertAudio(input);
        }
    }

    if (!sendPrompt()) {
        return;
    }
    if (m_schema && m_response->FStatus != RunStatus::Failed && !followsSchema()) {
        return; // tried once more
    }

    if (m_response->FStatus != RunStatus::Failed) {
        if (const QString reason = nothingNewIn(m_response->FResponse); !reason.isEmpty()) {
            // Not written, not delivered; the answer stays in the record of the run.
            m_nothingNew = true;
            m_note = m_note.isEmpty() ? reason : m_note + QStringLiteral("; ") + reason;
            // The source's text was asked about and answered: the same text again need not be.
            if (!m_request.taskName.isEmpty() && !m_sourceHash.isEmpty()) {
                try {
                    updateTaskState(m_dataFolder, m_request.taskName, {m_sourceHash, QString()});
                } catch (const AppError &error) {
                    qWarning("%s", qUtf8Printable(error.message()));
                }
            }
            TOpenAIResponse nothingNew = *m_response;
            nothingNew.FStatus = RunStatus::SkippedNothingNew;
            Q_EMIT noted(m_request.queueId, m_note); // the face tells it with the run's end
            finishRun(nothingNew);
            return;
        }
    }

    if (writeAnswer(m_response->FResponse)) {
        finishRun(*m_response);
        if (m_response->FStatus != RunStatus::Failed) {
            rememberTaskRun();
        }
    } else if (ThreadAnswerSink) {
        ThreadAnswerSink(*m_response);
    }
}

QString TRunnerThread::preparePrompt(const QString &prompt)
{
    PromptValues values;
    values.when = m_start.isValid() ? m_start : QDateTime::currentDateTime();
    values.task = m_request.taskName;
    values.model = m_request.modelName;
    // The task's answers and sources are read from the answer history on this thread's own connection.
    std::optional<HistoryStore> history;
    const auto store = [this, &history]() -> HistoryStore * {
        if (m_request.taskName.isEmpty()) {
            return nullptr;
        }
        if (!history) {
            history.emplace(m_dataFolder);
            if (!history->open()) {
                return nullptr;
            }
        }
        return history->isOpen() ? &*history : nullptr;
    };
    values.lastAnswer = [this, &store]() -> QString {
        if (m_request.taskName.isEmpty()) {
            return {};
        }
        try {
            if (HistoryStore *kept = store()) {
                if (const std::optional<QString> answer = kept->lastAnswer(m_request.taskName)) {
                    return *answer;
                }
            }
        } catch (const AppError &) {
            // read from the file below
        }
        // Only when the history holds no text for it: the file the last answer went to.
        const QString file = readTaskState(m_dataFolder, m_request.taskName).lastAnswerFile;
        QFile answer(file);
        if (file.isEmpty() || !answer.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(answer.readAll());
    };
    std::optional<std::optional<QString>> previousSource;
    const auto previous = [&]() -> std::optional<QString> {
        if (!previousSource) {
            previousSource.emplace();
            try {
                if (HistoryStore *kept = store()) {
                    *previousSource = kept->lastSource(m_request.taskName);
                }
            } catch (const AppError &) {
                // no earlier source: empty, as on a first run
            }
        }
        return *previousSource;
    };
    values.previousSource = [&]() -> QString { return m_sourceText ? previous().value_or(QString()) : QString(); };
    values.sourceDiff = [&]() -> QString {
        const std::optional<QString> before = previous();
        if (!m_sourceText || !before) {
            return {};
        }
        return unifiedDiff(*before, *m_sourceText, QStringLiteral("previous"), QStringLiteral("current"));
    };
    values.source = [this]() -> QString { return m_sourceText.value_or(QString()); };

    // A marker may name its source with variables ("[FILE=/notes/{{date}}.txt]").
    // A marker on the first line alone, with more lines after it: the source is read, and the prompt
    // sent is the lines after it, where {{source}}, {{source_diff}} and {{previous_source}} stand for
    // what the source gave.
    QString typed;
    QString template_;
    if (const std::optional<QPair<QString, QString>> split = splitSourceLine(prompt)) {
        typed = expandPromptVariables(split->first, values);
        template_ = split->second;
    } else {
        typed = expandPromptVariables(prompt, values);
    }
    const PromptMarker marker = parsePromptMarker(typed);
    if (marker.kind == PromptMarker::Kind::None) {
        return typed;
    }
    QString source = resolvePrompt(typed);
    if (source == typed) {
        return template_.isEmpty() ? typed : expandPromptVariables(template_, values); // a missing prompt file
    }
    m_sourceText = source;
    // The source's own text is compared, before its variables change with the day.
    m_sourceHash = sourceHash(source);
    if (m_request.onlyWhenChanged && !m_request.taskName.isEmpty() &&
        readTaskState(m_dataFolder, m_request.taskName).sourceHash == m_sourceHash) {
        m_skipped = true;
        return template_.isEmpty() ? source : template_;
    }
    return expandPromptVariables(template_.isEmpty() ? source : template_, values);
}

QString TRunnerThread::nothingNewIn(const QString &answer) const
{
    return nothingNewReason(m_request.rules, answer, [this]() -> std::optional<QString> {
        if (m_request.taskName.isEmpty()) {
            return std::nullopt;
        }
        // The task's previous answer from the answer history, on this thread's own connection.
        try {
            HistoryStore history(m_dataFolder);
            if (history.open()) {
                if (std::optional<QString> answer = history.lastAnswer(m_request.taskName)) {
                    return answer;
                }
            }
        } catch (const AppError &) {
            // read from the file below
        }
        // Only when the history holds no text for it: the file the last answer went to.
        const QString file = readTaskState(m_dataFolder, m_request.taskName).lastAnswerFile;
        QFile previous(file);
        if (file.isEmpty() || !previous.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return QString::fromUtf8(previous.readAll());
    });
}

void TRunnerThread::rememberTaskRun()
{
    if (m_request.taskName.isEmpty()) {
        return;
    }
    try {
        updateTaskState(m_dataFolder, m_request.taskName, {m_sourceHash, m_written});
    } catch (const AppError &error) {
        // The answer is written; only the next run's comparison and {{last_answer}} miss this one.
        qWarning("%s", qUtf8Printable(error.message()));
    }
}

bool TRunnerThread::sendPrompt()
{
    const RunLimits &limits = m_request.switches.limits;
    PromptRequest request;
    request.apiUrl = m_request.model.APIURL;
    request.model = m_request.model.Model;
    request.tokenLimit = QString::number(m_request.model.MaxTokens);
    request.temperature = m_request.model.Temperature;
    request.prompt = m_prompt;
    request.input = m_input;
    request.moreInputs = m_moreInputs;
    request.system = m_request.system;
    if (m_schema) {
        request.schema = m_schema->json();
        request.schemaStrict = m_schema->strict();
    }
    request.api = m_request.model.Api;
    request.stream = m_request.model.Stream;
    request.connectionTimeout = m_request.model.ConnectionTimeout;
    request.responseTimeout = m_request.model.ResponseTimeout;
    request.totalTimeout = limits.answerSeconds;
    PromptOptions options;
    QString partial;
    options.partialText = &partial;
    if (m_request.model.Stream) {
        uiStep([this, &options] { options.progress = m_host->streamProgress(m_request.queueId); });
    }
    try {
        // The key's text lives only as long as the call, and is overwritten when it ends.
        struct KeyText
        {
            QString &text;
            ~KeyText() { wipeMemory(text.data(), size_t(text.size()) * sizeof(QChar)); }
        } key{request.apiKey};
        key.text = m_key.toString();
        m_response = SendPrompt(request, options);
    } catch (const TransportError &error) {
        if (error.mayPass() && partial.isEmpty()) {
            const RetryDecision decision =
                decideRetry(ThreadAttempt, ThreadAttempts, {}, ThreadBackoff, QDateTime::currentDateTimeUtc());
            if (decision.retry) {
                m_retryWaitMs = decision.waitMs;
                m_retryReason = error.message();
                return false;
            }
        }
        if (m_request.hasFallback && partial.isEmpty()) {
            m_fallbackReason = error.message();
            return false;
        }
        keepPartialAndRethrow(partial, error);
    } catch (const AppError &error) {
        keepPartialAndRethrow(partial, error);
    }
    if (!partial.isEmpty()) {
        writePartial(partial); // an error event ended the stream: the error goes where the answer would
    }
    // A service may echo the key in an error answer: it never reaches the output file, the page, the
    // window or standard output.
    m_response->FResponse = maskedKey(m_response->FResponse, keyText());
    if (m_response->FStatus != RunStatus::Failed) {
        return true;
    }
    if (!isTransientStatus(m_response->HttpStatus)) {
        return !fallBackFromAnswer();
    }
    const RetryDecision decision = decideRetry(ThreadAttempt, ThreadAttempts, m_response->RetryAfter, ThreadBackoff,
                                               QDateTime::currentDateTimeUtc());
    if (!decision.retry) {
        m_retryRefusal = decision.reason;
        return !fallBackFromAnswer();
    }
    m_retryWaitMs = decision.waitMs;
    m_retryReason = serviceFailureLine(*m_response, keyText());
    m_response.reset(); // the answer of an attempt that is tried again is neither written nor reported
    return false;
}

bool TRunnerThread::followsSchema()
{
    QJsonValue document;
    const QStringList reasons = m_schema->check(m_response->FResponse, &document);
    std::optional<QString> output;
    uiStep([this, &output] { output = m_host->answerFile(m_request.queueId); });
    const QString outputPath = output ? plainOutputPath(*output) : QString();
    if (reasons.isEmpty()) {
        m_response->FResponse = structuredAnswerText(document, outputPath);
        return true;
    }
    const QString why = reasons.join(QStringLiteral("; "));
    QString failure = QString::fromUtf8(TrNoop("The answer does not follow the schema: %1")).arg(why);
    // Kept for a look, never in the output file.
    if (!outputPath.isEmpty()) {
        const PathValues values{QDateTime::currentDateTime(), m_request.taskName, m_request.modelName};
        const QFileInfo target(expandPlaceholders(expandHome(outputPath), values));
        try {
            const QString kept = reserveOutputFile(target.path() + QLatin1Char('/') + target.completeBaseName() +
                                                   QStringLiteral(".invalid.json"));
            writeOutputFile(kept, m_response->FResponse);
            failure = QString::fromUtf8(TrNoop("The answer does not follow the schema: %1 (the answer is in %2)")).arg(why, kept);
        } catch (const AppError &error) {
            failure = QString::fromUtf8(TrNoop("The answer does not follow the schema: %1 (the answer could not be kept: %2)"))
                          .arg(why, error.message());
        }
    }
    // An answer that breaks the schema is tried once more, when the retries allow another attempt.
    if (ThreadAttempt <= 1) {
        const RetryDecision decision = decideRetry(ThreadAttempt, ThreadAttempts, m_response->RetryAfter, ThreadBackoff,
                                                   QDateTime::currentDateTimeUtc());
        if (decision.retry) {
            m_retryWaitMs = decision.waitMs;
            m_retryReason = failure;
            m_response.reset();
            return false;
        }
    }
    throw AppError(failure);
}

// Leaves with a plain AppError even when the caller caught a TransportError, because a throw goes
// by the declared type of error.
void TRunnerThread::keepPartialAndRethrow(const QString &partial, const AppError &error)
{
    if (partial.isEmpty()) {
        throw error;
    }
    const QString kept = writePartial(partial);
    throw AppError(kept.isEmpty() ? error.message()
                                  : QStringLiteral("%1; what had arrived is in %2").arg(error.message(), kept));
}

// An empty backoff is allowed: decideRetry then uses the exponential wait. If this is not called,
// the defaults of 1 and 1 mean that no attempt is repeated.
void TRunnerThread::setAttempt(int attempt, int attempts, std::function<qint64(int failedAttempt)> backoff)
{
    ThreadAttempt = attempt;
    ThreadAttempts = attempts;
    ThreadBackoff = std::move(backoff);
}

// Turning ThreadKeepsUnsaved off makes a failed output file leave the answer in m_response for the
// caller.
void TRunnerThread::handAnswerTo(std::function<void(const TOpenAIResponse &)> sink)
{
    ThreadAnswerSink = std::move(sink);
    ThreadKeepsUnsaved = false;
}

QString TRunnerThread::keyText() const
{
    return m_key.isEmpty() ? m_request.model.APIKey : m_key.toString();
}

bool TRunnerThread::fallBackFromAnswer()
{
    // What the service refused for this model (a bad request, a key it does not take, a model it does
    // not have) or could not do: another model may well answer.
    const int status = m_response->HttpStatus;
    const bool serviceReason =
        isTransientStatus(status) || status == 400 || status == 401 || status == 403 || status == 404;
    if (!m_request.hasFallback || !serviceReason) {
        return false;
    }
    m_fallbackReason = serviceFailureLine(*m_response, keyText());
    if (!m_retryRefusal.isEmpty()) {
        m_fallbackReason += QStringLiteral(" (") + m_retryRefusal + QLatin1Char(')');
    }
    m_response.reset(); // neither written nor reported: the next model's answer is
    return true;
}

QString TRunnerThread::failureReason() const
{
    if (!m_fallbackReason.isEmpty()) {
        return m_fallbackReason;
    }
    if (m_failed) {
        return m_fatal;
    }
    if (m_response && m_response->FStatus == RunStatus::Failed) {
        QString reason = serviceFailureLine(*m_response, keyText());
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
                            std::chrono::seconds(m_request.switches.limits.pageSeconds));
    case PromptMarker::Kind::Browser:
        uiStep([this, &marker] { m_host->showBrowserAddress(marker.source); });
        return GetURLEdge(marker.source);
    case PromptMarker::Kind::None:
        break;
    }
    return prompt;
}

// Wraps each of the host's browser steps in a UI step and lets the free function of the same name
// drive them from the worker. The wrappers hold window by reference, so they are valid only until
// this method returns.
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
    // Read as the answer arrives: the row's output may have been changed while the run went on.
    uiStep([this, &Filename] { Filename = m_host->answerFile(m_request.queueId); });
    const bool errorsIntoOutput = m_request.switches.writeServiceErrors;
    if (!Filename) {
        return false;
    }
    const OutputPath queued = splitOutputMode(*Filename);
    const PathValues values{QDateTime::currentDateTime(), m_request.taskName, m_request.modelName};
    QString target = expandPlaceholders(expandHome(queued.path), values);
    OutputMode mode = queued.mode;
    // A service's error answer may go beside the output instead, leaving the last good answer alone.
    const bool beside = m_response->FStatus == RunStatus::Failed && !errorsIntoOutput;
    QString text;
    if (beside) {
        target = errorFileName(target);
        mode = OutputMode::NewFile;
        text = answer;
    } else if (mode != OutputMode::Append) {
        text = outputFileText(answer, target);
    }
    const QString asked = target;
    try {
        if (mode == OutputMode::NewFile) {
            // Taken before it is written: two runs finishing at once never choose the same name.
            target = reserveOutputFile(target);
            RunJournal::OutputNote reserved;
            reserved.reserved = target;
            RunJournal::note(m_journalEntry, recordOf(m_start), reserved);
        } else if (mode == OutputMode::Overwrite) {
            RunJournal::OutputNote replacing;
            replacing.replacing = target;
            RunJournal::note(m_journalEntry, recordOf(m_start), replacing);
        }
        m_written = target;
        try {
            if (mode == OutputMode::Append) {
                appendOutputFile(target, answer, values);
            } else {
                writeOutputFile(target, text);
            }
            m_outputWritten = true;
            RunJournal::OutputNote written;
            written.written = target;
            RunJournal::note(m_journalEntry, recordOf(m_start), written);
        } catch (const AppError &) {
            if (mode == OutputMode::NewFile) {
                QFile::remove(target); // the empty reservation
            }
            throw;
        }
    } catch (const AppError &error) {
        keepUnsaved(QFileInfo(asked).fileName(), mode == OutputMode::Append ? answer : text, error);
    }
    if (beside) {
        m_note = QStringLiteral("the service's error answer is in ") + target;
        Q_EMIT noted(m_request.queueId, m_note);
        uiStep([this] { m_host->noteRun(m_request.queueId, m_note); });
    } else if (mode == OutputMode::NewFile) {
        Q_EMIT outputFileChosen(m_request.queueId, target);
    } else if (target != queued.path) {
        // The row keeps its mark and names the file the placeholders gave.
        Q_EMIT outputFileChosen(m_request.queueId, withOutputMode(mode, target));
    }
    return true;
}

void TRunnerThread::keepUnsaved(const QString &fileName, const QString &text, const AppError &error)
{
    if (!ThreadKeepsUnsaved) {
        m_answerUnsaved = true;
        throw error;
    }
    QString kept;
    try {
        kept = reserveOutputFile(m_dataFolder + QStringLiteral("unsaved/") +
                                 (fileName.isEmpty() ? QStringLiteral("answer.txt") : fileName));
        writeOutputFile(kept, text);
    } catch (const AppError &alsoFailed) {
        throw AppError(
            QStringLiteral("%1 (the answer could not be kept either: %2)").arg(error.message(), alsoFailed.message()));
    }
    m_written = kept;
    m_keptUnsaved = true;
    throw AppError(QStringLiteral("%1 (the answer was kept in %2)").arg(error.message(), kept));
}

QString TRunnerThread::writePartial(const QString &text)
{
    std::optional<QString> output;
    uiStep([this, &output] { output = m_host->answerFile(m_request.queueId); });
    if (!output || output->isEmpty()) {
        return {};
    }
    const QFileInfo target(plainOutputPath(*output));
    QString path = reserveOutputFile(target.path() + QLatin1Char('/') + target.completeBaseName() +
                                     QStringLiteral(".partial.txt"));
    // What had arrived may echo the key, as a whole answer may: it is masked the same way.
    writeOutputFile(path, maskedKey(text, keyText()));
    return path;
}
