// One queued prompt carried from its source to its output file on a worker thread. The worker reads
// files, downloads, sends the request and writes the answer; everything the window shows is changed
// through its RunHost in UI steps, while the worker waits.
#pragma once

#include "ai/answerschema.h"
#include "ai/response.h"
#include "config/answerrules.h"
#include "config/apichoice.h"
#include "config/historystore.h"
#include "jobs/runrecord.h"
#include "jobs/runrequest.h"
#include "platform/secretmemory.h"

#include <atomic>
#include <functional>
#include <optional>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

class AppError;
class RunHost;

class TRunnerThread final : public QThread
{
    Q_OBJECT

public:
    // host lives on the application's thread, where the UI steps run; the runner stops at its next
    // UI step once hostObject (the owner of host) is gone. Scratch files go to dataFolder; ffmpeg is
    // looked for in programFolder first. request is what the run is asked to do.
    TRunnerThread(RunHost *host, QObject *hostObject, QString dataFolder, QString programFolder, RunRequest request);
    // Which attempt of the run this is (from 1), the most there may be, and how long to wait after a
    // failed attempt when the service names no time.
    void setAttempt(int attempt, int attempts, std::function<qint64(int failedAttempt)> backoff);
    // For a host that takes the answer itself (the command line's standard output): sink is called on
    // the worker before the run is recorded (an AppError fails the run), and an answer its output folder
    // would not take is left to the caller (answerUnsaved()) instead of being kept in "unsaved/".
    void handAnswerTo(std::function<void(const TOpenAIResponse &)> sink);

    // The queue row's ID the run belongs to.
    const QString &queueId() const { return m_request.queueId; }

    // The start of the run, on the starting thread: its clock, and its note in the data folder's journal
    // of runs in progress. run() calls it when nobody did.
    void markStarted();
    // How long the run has taken so far by its clock, while it runs; read on the thread that called
    // markStarted, after it did.
    qint64 runningMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    // The journal's entry of a run that waited for this attempt: the attempt carries it on, instead of
    // noting the run afresh. Before markStarted().
    void continueJournal(const QString &entry);
    // The run's entry in the journal; after an attempt that is to be tried again, the entry that the next
    // attempt carries on (empty when none could be written).
    const QString &journalEntry() const { return m_journalEntry; }
    // For a run that is given up while in progress (its window closed, its server stopped at once):
    // writes its runs.jsonl line now, as "Abandoned" with the reason and the time it had run, and the
    // run leaves no other line. False when the run had written its line already.
    bool recordAbandoned(const QString &reason);
    // Whether the run's line for this attempt is written (or being written).
    bool recorded() const { return m_recorded; }

    // The service's answer once SendPrompt returned.
    const std::optional<TOpenAIResponse> &response() const { return m_response; }

    // The error that ended the run; empty when it ran to its end. Read after finished().
    const QString &FatalException() const { return m_fatal; }
    bool failed() const { return m_failed; }
    // Set when this attempt failed in a way that may pass and another attempt is due after the wait;
    // nothing was written then. retryReason() says why the attempt failed.
    const std::optional<qint64> &retryWaitMs() const { return m_retryWaitMs; }
    const QString &retryReason() const { return m_retryReason; }
    // Why the run failed, for the row and the reports: the error, or the service's error answer as one
    // line; empty when it did not fail.
    QString failureReason() const;
    // Set when the run failed for a reason of its service (everything tried again, 400, 401, 403, 404, a
    // key that cannot be had) and another model follows: nothing was written; the reason for the record.
    const QString &fallbackReason() const { return m_fallbackReason; }
    // The source had not changed: no request was sent and nothing was written.
    bool skipped() const { return m_skipped; }
    // What the answer's tokens cost at the model's prices; nullopt without a price or token counts.
    // Read after finished().
    const std::optional<double> &cost() const { return m_cost; }
    // A gate found nothing new in the answer: it was not written (nor handed to the sink).
    bool nothingNew() const { return m_nothingNew; }

    // A finished run with delivery targets leaves its runs.jsonl line to the delivery, which adds how it
    // went: the line as it stands, and the run's entry in the journal of runs in progress, to be ended
    // once the line is written (journalEntry()). Read after finished().
    const std::optional<RunRecord> &heldRecord() const { return m_heldRecord; }
    // The note a held line gets when its run ends before its delivery starts.
    static inline const QString UndeliveredNote = QStringLiteral("not delivered: the program ended first");

    // How long run() took, and the output path it wrote (or would have written; empty when the host
    // took the answer itself). Read after finished().
    qint64 elapsedMs() const { return m_elapsedMs; }
    const QString &writtenFile() const { return m_written; }
    bool outputWritten() const { return m_outputWritten; }
    // The file the run wrote its answer (or the service's error answer) to, the output or the copy kept
    // in "unsaved/"; empty when it wrote none.
    QString recordedOutput() const;
    // The service answered, but the answer is in no file: its output could not be written and
    // ThreadKeepsUnsaved was false.
    bool answerUnsaved() const { return m_answerUnsaved; }

    // The attempt as the answer history keeps it, once its runs.jsonl line is written (after finished(),
    // or after recordAbandoned); nullopt before. withTexts: the prompt as sent, the answer and the
    // source text too (only once the worker has finished).
    std::optional<HistoryEntry> historyEntry(bool withTexts = true) const;

    // The road itself, without the record; run() calls it on the worker thread.
    void Execute();

signals:
    // Emitted on the worker as the run begins its work, for the row with the run's ID.
    void runStarted(const QString &queueId);
    // Emitted on the worker, for the row with the run's ID: the prompt's length once it is prepared, and
    // the output path the answer went to when it differs from the row's (a fresh name, placeholders).
    void lengthKnown(const QString &queueId, const QString &length);
    void outputFileChosen(const QString &queueId, const QString &path);
    // Something the run did differently from what was asked ("sent without the audio: ..."), for the
    // row's note; the face's RunHost::noteRun follows.
    void noted(const QString &queueId, const QString &note);
    // The attempt's answer is settled: the row's outcome, how long the run has taken by the run's one
    // clock (from markStarted), and the answer's tokens as the row shows them; the face's
    // RunHost::finish follows.
    void answered(const QString &queueId, RunStatus status, qint64 elapsedMs, const QString &tokens);

protected:
    void run() override;

private:
    // What the run is asked to do, as it was made.
    const RunRequest m_request;
    // The prompt and the input as the run goes on: the prompt as sent once prepared, the input as
    // converted.
    QString m_prompt;
    QString m_input;
    QStringList m_moreInputs; // the inputs after m_input, in order, as converted

    // Where an answer goes that its output folder would not take: true (the window, serve) keeps it in
    // the data folder's "unsaved/" and names it in the run's error; false leaves it to the caller
    // (answerUnsaved() says so), which the command line prints.
    bool ThreadKeepsUnsaved = true;
    // For a row without an output file whose host takes the answer itself (the command line's standard
    // output): called on the worker before the run is recorded; an AppError fails the run.
    std::function<void(const TOpenAIResponse &)> ThreadAnswerSink;

    // Which attempt of the run this is (from 1) and the most there may be; how long to wait after a
    // failed attempt when the service names no time.
    int ThreadAttempt = 1;
    int ThreadAttempts = 1;
    std::function<qint64(int failedAttempt)> ThreadBackoff;

    // The run's line in runs.jsonl as far as it is known at its start.
    RunRecord recordOf(const QDateTime &start) const;
    void appendRecord(const QDateTime &start, qint64 elapsedMs);

    // Announces the answer (answered) and then lets the face show it in a UI step (RunHost::finish).
    void finishRun(const TOpenAIResponse &response);
    // Runs a step on the host's thread; throws once the host is gone.
    void uiStep(const std::function<void()> &step);
    QString resolvePrompt(const QString &prompt);
    // The prompt with its variables and its source resolved; sets m_sourceHash for a source's text.
    QString preparePrompt(const QString &prompt);
    // Why the answer holds nothing new by the run's gates ("skipIf matched"), or an empty text.
    QString nothingNewIn(const QString &answer) const;
    // After a successful task run: the answer's file and the source's hash for the next run.
    void rememberTaskRun();
    QString GetURLEdge(const QString &address);
    // Writes the answer; false when no row has the run's ID any more, or the host takes the answer
    // itself (nothing written, no finish step).
    bool writeAnswer(const QString &answer);
    // Sends the prompt; false when the attempt failed in a way that may pass and is to be tried again, or
    // is left to the next model.
    bool sendPrompt();
    // Checks a structured answer against the schema and writes it as JSON; false when it is tried once
    // more. Throws AppError, with the first reasons, when it does not follow the schema.
    bool followsSchema();
    // After a failed answer that is not tried again: true (with the reason kept) when the next model
    // takes the run over.
    bool fallBackFromAnswer();
    // Keeps what a broken stream had delivered beside the output and fails the run with error, saying where.
    [[noreturn]] void keepPartialAndRethrow(const QString &partial, const AppError &error);
    // The key as the run uses it, for masking it in what the service answered.
    QString keyText() const;
    // After the answer's file failed: keeps the answer in the data folder, or leaves it to the caller,
    // and fails the run with the reason and where the answer is.
    [[noreturn]] void keepUnsaved(const QString &fileName, const QString &text, const AppError &error);
    // The text of a stream that ended early, beside the output as NAME.partial.txt; the path written,
    // or empty when the run has no output file.
    QString writePartial(const QString &text);

    RunHost *m_host;
    QString m_dataFolder;
    QString m_programFolder;
    QPointer<QObject> m_hostObject;
    QString m_fatal;
    bool m_failed = false;
    std::optional<TOpenAIResponse> m_response;
    std::optional<AnswerSchema> m_schema; // compiled before the request is sent
    std::optional<qint64> m_retryWaitMs;
    QString m_retryReason;
    QString m_retryRefusal; // why a failure that may pass was not tried again
    QString m_fallbackReason;
    QString m_written; // the output path actually used
    bool m_outputWritten = false;
    QString m_note; // what the run did differently from what was asked, for the record
    qint64 m_elapsedMs = 0;
    bool m_answerUnsaved = false;
    bool m_keptUnsaved = false; // the answer went to "unsaved/" (m_written names the file)
    QDateTime m_start;
    QElapsedTimer m_clock;
    QString m_journalEntry;
    std::atomic<bool> m_recorded = false; // the run's one runs.jsonl line is written, or being written
    SecretBytes m_key; // the key as sent, once read from where the model keeps it
    bool m_skipped = false;
    std::optional<double> m_cost;
    QString m_sourceHash; // of the text a source marker gave; empty for a typed prompt
    std::optional<QString> m_sourceText; // the text a source marker gave
    bool m_promptPrepared = false;       // ThreadPrompt holds the prompt as sent
    std::optional<RunRecord> m_record;   // the run's runs.jsonl line, once written
    bool m_nothingNew = false;
    std::optional<RunRecord> m_heldRecord;
};
