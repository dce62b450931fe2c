/*
 * Each look at the folder's lock goes through check(), run by the timer and by direct calls alike.
 * It compares the holder found with m_holder and emits holderChanged only on a difference. A
 * takeover stays latched in m_tookOver until tookOver() reads it, so one made on a timer tick is
 * not missed.
 */
#include "queue/schedulerseat.h"

#include "base/error.h"

SchedulerSeat::SchedulerSeat(QString dataFolder, int checkIntervalMs, QObject *parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder))
{
    m_timer.setInterval(checkIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    m_timer.start();
    // This first look runs before anyone can connect to holderChanged; its result is read through
    // holder().
    check();
}

SchedulerSeat::Holder SchedulerSeat::check()
{
    Holder now = Holder::AnotherWindow;
    try {
        if (SchedulerLock::isFileHeld(SchedulerLock::claimFile(m_dataFolder))) {
            m_lock.release(); // serve waits for it
            now = Holder::Serve;
        } else if (m_lock.tryAcquire(m_dataFolder)) {
            now = Holder::ThisProgram;
        }
    } catch (const AppError &error) {
        // Static, so a failure repeated at every tick is logged once per process.
        static bool told = false;
        if (!told) {
            told = true;
            qWarning("%s", qUtf8Printable(error.message()));
        }
    }
    if (now != m_holder) {
        m_tookOver = m_tookOver || now == Holder::ThisProgram;
        m_holder = now;
        emit holderChanged(now);
    }
    return now;
}
