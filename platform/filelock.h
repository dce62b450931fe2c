// Exclusive advisory locks (flock) taken with a bounded wait, and the words for who holds one when
// the wait ran out: a lock another program keeps (an outside `flock`, a hung process) never stops
// this one for good.
#pragma once

#include <QString>

// How long the program waits for a lock that another process holds for one short change.
inline constexpr int LockWaitMs = 10000;

// Takes the exclusive lock of the open file fd, waiting up to timeoutMs. False with errno set when it
// is not had: EWOULDBLOCK when the time ran out.
bool lockExclusively(int fd, int timeoutMs);

// "process 1234 (flock)" for the process holding a lock on the file that fd refers to; empty when the
// system does not say (another process namespace, no /proc).
QString lockHolderOf(int fd);

// Why a lock on fd was not had, for a message: who holds it and for how long it was waited for, or the
// system's reason. English; translated where it is shown.
QString lockRefusal(int fd, int errorNumber, int timeoutMs);
