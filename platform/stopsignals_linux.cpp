/*
 * The signal handler takes no context argument, so it finds the pipe through a file-level
 * descriptor. stopSignalDescriptor() sets that up, and drainStopSignals() empties the other end
 * from ordinary code.
 */
#include "base/error.h"
#include "platform/stopsignals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <QString>
#include <unistd.h>

namespace {

int writeEnd = -1;

extern "C" void onStopSignal(int)
{
    // Only async-signal-safe calls here; a full pipe just drops the byte (a request is already waiting).
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

int stopSignalDescriptor()
{
    static int readEnd = -1;
    if (readEnd >= 0) {
        return readEnd;
    }
    int ends[2];
    // O_NONBLOCK keeps the handler from hanging on a full pipe and lets drainStopSignals() stop at
    // an empty one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw AppError(
            QStringLiteral("Cannot watch for stop signals: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    readEnd = ends[0];
    // Stored before the first sigaction, so that a signal arriving at once finds a valid
    // descriptor.
    writeEnd = ends[1];
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return readEnd;
}

void ignoreBrokenPipe()
{
    ::signal(SIGPIPE, SIG_IGN);
}

int drainStopSignals(int descriptor)
{
    char buffer[64];
    int count = 0;
    ssize_t got = 0;
    // Three waiting signals give one read of 3 bytes; the next read fails on the empty pipe and
    // ends the loop.
    while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        count += int(got);
    }
    return count;
}
