// The data folder's own lock for changing its shared files (models.json, tasks.json, taskstate.json;
// and an output folder's while an answer is appended to a file in it). A writer holds
// it, on the folder itself, while it reads the file as it is on disk, applies its change and replaces
// the file, so that two processes sharing the folder never write back a list the other has changed
// meanwhile. It is not the scheduler lock: every writer takes it, and only for one change.
#pragma once

#include "platform/filelock.h"

#include <QString>

class DataFolderLock final
{
public:
    // Waits for the lock up to timeoutMs. Throws AppError when the folder cannot be opened or the
    // lock is not had in time (naming the process that holds it, where the system says). The lock goes
    // with this object, or with the process however it ends.
    explicit DataFolderLock(const QString &dataFolder, int timeoutMs = LockWaitMs);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

private:
    int m_fd = -1;
};
