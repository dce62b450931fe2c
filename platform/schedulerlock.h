// The advisory locks by which one scheduler claims a data folder. Whoever schedules the folder's due
// tasks (a window or a headless scheduler) holds scheduler.lock; a headless scheduler also holds
// scheduler.claim for as long as it runs, which tells a window holding scheduler.lock to hand it over
// and not to take it again while the claim stands.
#pragma once

#include <QString>

class SchedulerLock final
{
public:
    // The lock file and the claim file in a data folder (which ends with a separator).
    static QString lockFile(const QString &dataFolder);
    static QString claimFile(const QString &dataFolder);

    SchedulerLock() = default;
    ~SchedulerLock();
    SchedulerLock(const SchedulerLock &) = delete;
    SchedulerLock &operator=(const SchedulerLock &) = delete;

    // Takes the folder's lock (or, with the claim file's path, any such lock file) without waiting;
    // false when another holder has it. Throws AppError when the lock file cannot be opened. The lock
    // goes with this object, or with the process however it ends.
    bool tryAcquire(const QString &dataFolder);
    bool tryAcquireFile(const QString &path);
    bool held() const { return m_fd >= 0; }
    // Gives the lock up; the file stays for the next holder.
    void release();

    // Whether anyone (this process included, through another SchedulerLock) holds the folder's lock,
    // or the lock of that file. A folder without a lock file is not held.
    static bool isHeld(const QString &dataFolder);
    static bool isFileHeld(const QString &path);

private:
    int m_fd = -1;
};
