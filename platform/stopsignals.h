// The operating system's requests to stop (SIGINT, SIGTERM, and SIGHUP, which a closed terminal sends) turned into
// something an event loop can wait for: each request writes one byte to a pipe whose reading end the caller watches.
#pragma once

// Installs the handlers once and returns the pipe's reading end (non-blocking); every later call
// gives the same descriptor. Throws AppError when the pipe cannot be made.
int stopSignalDescriptor();

// A write to a closed pipe or socket fails with an error instead of ending the process.
void ignoreBrokenPipe();

// Reads and discards the bytes waiting in the pipe; returns how many requests they were.
int drainStopSignals(int descriptor);
