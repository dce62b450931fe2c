// Which program of a data folder runs its scheduled tasks, as a window sees it. The window takes the
// folder's scheduler lock when it is free, so that of several windows only one schedules; it hands the
// lock over as soon as "promptwright serve" claims the folder, and takes it again once nobody holds it.
// A window without the lock still runs what is queued by hand.
#pragma once

#include "platform/schedulerlock.h"

#include <utility>
#include <QObject>
#include <QString>
#include <QTimer>

class SchedulerSeat final : public QObject
{
    Q_OBJECT

public:
    enum class Holder
    {
        ThisProgram,   // this window schedules the folder's tasks
        Serve,         // "promptwright serve" does
        AnotherWindow, // another program holds the lock: a window opened earlier
    };

    // dataFolder ends with a separator. Looks at once, and then every checkIntervalMs, also while the
    // queue is busy or a dialog is open, so that a serve waiting for the folder never waits long.
    explicit SchedulerSeat(QString dataFolder, int checkIntervalMs = 500, QObject *parent = nullptr);

    // Takes the lock when it is free and unclaimed, gives it up when serve claims the folder; answers
    // who schedules now. Call it right before queueing due tasks. A lock file that cannot be opened
    // counts as held by another program (the window then runs only what is queued by hand).
    Holder check();
    Holder holder() const { return m_holder; }
    // Whether this program took the scheduling over since the last call: what the previous scheduler
    // stamped a moment ago is to be read before anything is queued.
    bool tookOver()
    {
        return std::exchange(m_tookOver, false);
    }

signals:
    void holderChanged(SchedulerSeat::Holder holder);

private:
    QString m_dataFolder;
    SchedulerLock m_lock;
    QTimer m_timer;
    Holder m_holder = Holder::AnotherWindow;
    bool m_tookOver = false;
};
