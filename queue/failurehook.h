// The user's command for failed runs ("OnFailureCommand"): started through /bin/sh -c after a run
// has failed for the last time, with the run's facts in environment variables only (never spliced
// into the command's text), on a worker thread of its own with a time limit. Its own failure is
// reported and stops nothing. The command for finished runs ("OnSuccessCommand") is the same hook for
// the other event, with the answer in a private temporary file named by PROMPTWRIGHT_ANSWER_FILE.
#pragma once

#include "queue/queuerunner.h"

#include <functional>
#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QThread;

class FailureHook final : public QObject
{
    Q_OBJECT

public:
    enum class Event
    {
        Failure, // after a run failed for the last time, or its delivery failed
        Success  // after a run finished with its answer
    };
    explicit FailureHook(QObject *parent = nullptr) : FailureHook(Event::Failure, parent) {}
    FailureHook(Event event, QObject *parent);
    // Waits for the commands still running; each ends within its time limit.
    ~FailureHook() override;

    void setCommand(const QString &command) { m_command = command; }
    const QString &command() const { return m_command; }
    void setTimeLimitMs(int milliseconds) { m_timeLimitMs = milliseconds; }

    // Hears, on this object's thread, why a command failed: it could not start, ended with a status
    // other than 0 or was stopped at its time limit.
    std::function<void(const QString &message)> failed;

    // Starts the command for the run (one that failed for the last time, or finished for the success
    // command); nothing without a command. The variables named in keyVariables (where models keep their
    // keys) are left out of its environment.
    void run(const RunOutcome &facts, const QStringList &keyVariables = {});
    // Blocks until every command started so far has ended.
    void waitForAll();

    // The environment the command gets: the program's own, less the variables that hold keys, plus the
    // run's facts.
    static QProcessEnvironment environmentFor(const RunOutcome &facts, const QStringList &keyVariables = {});

    // The variable that names the answer's file for the success command.
    static inline const QString AnswerFileVariable = QStringLiteral("PROMPTWRIGHT_ANSWER_FILE");

Q_SIGNALS:
    void commandEnded();

private:
    Event m_event;
    QString m_command;
    int m_timeLimitMs = 30000;
    QList<QThread *> m_running;
};
