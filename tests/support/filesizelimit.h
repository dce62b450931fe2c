// A file size limit for this process (RLIMIT_FSIZE) with the signal it raises ignored, so that a
// write past the limit fails with "File too large" as a write to a full disk fails: the disk filling
// up, without root and without a small file system.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class ScopedFileSizeLimit final
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
    ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
    struct rlimit m_old = {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace testsupport
