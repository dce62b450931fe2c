// An exclusive lock on a folder, held while a file in it is read, changed and replaced, so that two
// processes changing the same file take turns. The lock is advisory and goes with the object.
#pragma once

#include <QString>

class FolderLock
{
public:
    // Waits until the folder's lock is had. Throws AppError when the folder cannot be opened.
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd = -1;
};
