#include "queue/failurehook.h"

#include "base/translation.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <utility>

namespace {

// The last line the command printed, for the report of its failure.
QString lastLine(const QByteArray &output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QString line = QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.constLast()).trimmed();
    if (line.size() > 200) {
        line = line.left(199) + QChar(0x2026);
    }
    return line;
}

// Runs the command to its end or its limit; returns why it failed, or an empty text.
QString runCommand(const QString &command, const QProcessEnvironment &environment, int timeLimitMs)
{
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), command});
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(timeLimitMs)) {
        return Tr("the on-failure command could not be started: %1").arg(process.errorString());
    }
    if (!process.waitForFinished(timeLimitMs)) {
        process.kill();
        process.waitForFinished(5000);
        return Tr("the on-failure command did not end within %1 s and was stopped").arg(timeLimitMs / 1000);
    }
    const QByteArray output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit) {
        return Tr("the on-failure command ended abnormally");
    }
    if (process.exitCode() != 0) {
        const QString line = lastLine(output);
        return Tr("the on-failure command ended with status %1%2")
            .arg(process.exitCode())
            .arg(line.isEmpty() ? QString() : QStringLiteral(": ") + line);
    }
    return {};
}

} // namespace

FailureHook::FailureHook(QObject *parent) : QObject(parent) {}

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
    environment.insert(QStringLiteral("PROMPTWRIGHT_STATUS"), runStatusWord(facts.status));
    environment.insert(QStringLiteral("PROMPTWRIGHT_ERROR"), facts.error);
    environment.insert(QStringLiteral("PROMPTWRIGHT_OUTPUT"), facts.output);
    environment.insert(QStringLiteral("PROMPTWRIGHT_ATTEMPTS"), QString::number(facts.attempt));
    return environment;
}

void FailureHook::run(const RunOutcome &facts, const QStringList &keyVariables)
{
    if (m_command.trimmed().isEmpty()) {
        return;
    }
    const QString command = m_command;
    const QProcessEnvironment environment = environmentFor(facts, keyVariables);
    const int limit = m_timeLimitMs;
    QThread *worker = QThread::create([this, command, environment, limit] {
        const QString problem = runCommand(command, environment, limit);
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
    for (QThread *worker : std::as_const(m_running)) {
        worker->wait();
    }
    // The reports queued by the workers come through before this returns.
    QCoreApplication::sendPostedEvents(this);
    for (QThread *worker : std::exchange(m_running, {})) {
        delete worker;
    }
}
