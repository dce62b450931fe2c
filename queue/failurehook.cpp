/*
 * Runs the user's shell command after a run, on a worker thread because starting it and waiting
 * for it both block. run() copies the command, its limit and the run's facts before the worker
 * starts; the worker calls runCommand and posts the problem text, empty on success, back to this
 * object's thread. There failed is called if there was a problem, and commandEnded follows in
 * either case. A success hook also gets the answer in a temporary file that lives as long as its
 * command. The workers hold a plain pointer to the hook, so the destructor has to wait for them.
 */
#include "queue/failurehook.h"

#include "base/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>
#include <memory>
#include <QThread>
#include <utility>

namespace {

// The last line the command printed, for the report of its failure.
QString lastLine(const QByteArray &output)
{
    // Trimming first keeps a final newline from making the last line empty. A line of 250
    // characters is cut to 199 and an ellipsis, 200 in all.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QString line = QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.constLast()).trimmed();
    if (line.size() > 200) {
        line = line.left(199) + QChar(0x2026);
    }
    return line;
}

// The reports of either command, in the words of its setting.
struct HookTexts
{
    const char *notStarted;
    const char *tooLong;
    const char *abnormal;
    const char *status;
};

// The tables are static, so the reference that run() hands to a worker stays valid for the
// thread's whole life.
const HookTexts &textsOf(FailureHook::Event event)
{
    static const HookTexts failure{TrNoop("the on-failure command could not be started: %1"),
                                   TrNoop("the on-failure command did not end within %1 s and was stopped"),
                                   TrNoop("the on-failure command ended abnormally"),
                                   TrNoop("the on-failure command ended with status %1%2")};
    static const HookTexts success{TrNoop("the on-success command could not be started: %1"),
                                   TrNoop("the on-success command did not end within %1 s and was stopped"),
                                   TrNoop("the on-success command ended abnormally"),
                                   TrNoop("the on-success command ended with status %1%2")};
    return event == FailureHook::Event::Success ? success : failure;
}

// Runs the command to its end or its limit; returns why it failed, or an empty text.
QString runCommand(const QString &command, const QProcessEnvironment &environment, int timeLimitMs,
                   const HookTexts &texts)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), command});
    process.setProcessEnvironment(environment);
    // With both channels merged, lastLine can find an error message that the command wrote to
    // standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A command that reads its input gets end of file at once and does not sit there until the
    // limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeLimitMs)) {
        return Tr(texts.notStarted).arg(process.errorString());
    }
    // The limit applies to the start and to the run separately. With 30000 ms and the 5 seconds
    // after a kill, the waits here add up to at most 65 seconds.
    if (!process.waitForFinished(timeLimitMs)) {
        process.kill();
        process.waitForFinished(5000);
        return Tr(texts.tooLong).arg(timeLimitMs / 1000);
    }
    const QByteArray output = process.readAll();
    // The exit code means something only after a normal exit, so a crash is sorted out first.
    if (process.exitStatus() != QProcess::NormalExit) {
        return Tr(texts.abnormal);
    }
    if (process.exitCode() != 0) {
        const QString line = lastLine(output);
        // The command's own text goes in last, so a "%1" in it is not replaced. Status 2 with the
        // last line "no route" gives "status 2: no route"; without output the text ends at the
        // number.
        return Tr(texts.status)
            .arg(process.exitCode())
            .arg(line.isEmpty() ? QString() : QStringLiteral(": ") + line);
    }
    return {};
}

// The answer in a temporary file only its owner can read, for as long as the command runs.
std::unique_ptr<QTemporaryFile> answerFile(const QString &answer, QString *problem)
{
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/promptwright-answer-XXXXXX.txt"));
    const QByteArray bytes = answer.toUtf8();
    // The rights are narrowed before the first byte is written. The flush hands the bytes to the
    // system here, so a failure to write them is reported and the command is not started on a
    // partial answer.
    if (!file->open() || !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file->write(bytes) != bytes.size() || !file->flush()) {
        *problem = QStringLiteral("Cannot keep the answer in a temporary file: %1").arg(file->errorString());
        return nullptr;
    }
    // Closing keeps the file on disk; QTemporaryFile removes it when the object is destroyed, so
    // the caller decides how long it exists.
    file->close();
    return file;
}

} // namespace

FailureHook::FailureHook(Event event, QObject *parent) : QObject(parent), m_event(event) {}

FailureHook::~FailureHook()
{
    // Whoever listened may be gone already; the commands still get their time.
    failed = nullptr;
    waitForAll();
}

QProcessEnvironment FailureHook::environmentFor(const RunOutcome &facts, const QStringList &keyVariables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The command is the user's, but what it starts (a mailer, a chat hook, a script from elsewhere)
    // never needs a service key: the variables that hold them are not handed on.
    for (const QString &name : keyVariables) {
        environment.remove(name);
    }
    environment.insert(QStringLiteral("PROMPTWRIGHT_TASK"), facts.task);
    environment.insert(QStringLiteral("PROMPTWRIGHT_MODEL"), facts.model);
    // A failed delivery outranks the run's own result: a run that finished but was not delivered
    // gives "DeliveryFailed". Next comes hookStatus if it is set, then the word for the status.
    environment.insert(QStringLiteral("PROMPTWRIGHT_STATUS"),
                       facts.deliveryFailed        ? QStringLiteral("DeliveryFailed")
                       : !facts.hookStatus.isEmpty() ? facts.hookStatus
                                                     : runStatusWord(facts.status));
    environment.insert(QStringLiteral("PROMPTWRIGHT_ERROR"), facts.error);
    environment.insert(QStringLiteral("PROMPTWRIGHT_OUTPUT"), facts.output);
    environment.insert(QStringLiteral("PROMPTWRIGHT_ATTEMPTS"), QString::number(facts.attempt));
    return environment;
}

void FailureHook::run(const RunOutcome &facts, const QStringList &keyVariables)
{
    // A blank command means no hook: no thread is started, and neither failed nor commandEnded
    // follows.
    if (m_command.trimmed().isEmpty()) {
        return;
    }
    const QString command = m_command;
    const QProcessEnvironment environment = environmentFor(facts, keyVariables);
    const int limit = m_timeLimitMs;
    const HookTexts &texts = textsOf(m_event);
    const bool withAnswer = m_event == Event::Success;
    const QString answer = withAnswer ? facts.answer : QString();
    QThread *worker = QThread::create([this, command, environment, limit, &texts, withAnswer, answer] {
        QString problem;
        std::unique_ptr<QTemporaryFile> file;
        QProcessEnvironment withFile = environment;
        if (withAnswer) {
            file = answerFile(answer, &problem);
            if (file) {
                withFile.insert(AnswerFileVariable, file->fileName());
            }
        }
        // Without its answer file the command is not run at all, and the file's problem is
        // reported in place of the command's.
        if (problem.isEmpty()) {
            problem = runCommand(command, withFile, limit, texts);
        }
        file.reset(); // the answer's file goes with the command
        QMetaObject::invokeMethod(
            this,
            [this, problem] {
                if (!problem.isEmpty() && failed) {
                    failed(problem);
                }
                Q_EMIT commandEnded();
            },
            Qt::QueuedConnection);
    });
    m_running.append(worker);
    connect(worker, &QThread::finished, this, [this, worker] {
        m_running.removeOne(worker);
        worker->deleteLater();
    });
    worker->start();
}

void FailureHook::waitForAll()
{
    // No events are handled while this blocks, so m_running does not change under the loop.
    for (QThread *worker : std::as_const(m_running)) {
        worker->wait();
    }
    // The reports queued by the workers come through before this returns.
    QCoreApplication::sendPostedEvents(this);
    for (QThread *worker : std::exchange(m_running, {})) {
        delete worker;
    }
}
