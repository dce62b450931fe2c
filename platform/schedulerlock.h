// The advisory lock by which one scheduler claims a data folder: while a headless scheduler holds it,
// no other scheduler queues that folder's due tasks.
#pragma once

#include <QString>

class SchedulerLock final
{
public:
    // The lock file in a data folder (which ends with a separator).
    static QString lockFile(const QString &dataFolder);

    SchedulerLock() = default;
    ~SchedulerLock();
    SchedulerLock(const SchedulerLock &) = delete;
    SchedulerLock &operator=(const SchedulerLock &) = delete;

    // Takes the lock without waiting; false when another holder has it. Throws AppError when the lock
    // file cannot be opened. The lock goes with this object, or with the process however it ends.
    bool tryAcquire(const QString &dataFolder);
    bool held() const { return m_fd >= 0; }

    // Whether anyone (this process included, through another SchedulerLock) holds the folder's lock.
    // A folder without a lock file is not held.
    static bool isHeld(const QString &dataFolder);

private:
    int m_fd = -1;
};
