/*
 * Both functions narrow the buffer to the whole pages inside it and pass that range to madvise,
 * whose result they ignore.
 */
#include "platform/hugepages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void adviseHugePages(void *data, std::size_t size)
{
    // The whole huge pages inside the buffer; the ends stay in ordinary pages.
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    // Below 8 MB nothing is asked for.
    if (size < 4 * HugePage) {
        return;
    }
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HugePage - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // a refusal changes nothing
    }
}

void releasePages(void *data, std::size_t size)
{
    static const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down, because MADV_DONTNEED discards contents and a page
    // shared with neighbouring data must stay out.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
    }
}
