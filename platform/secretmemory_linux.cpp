// Anonymous mappings of their own: MADV_DONTDUMP keeps them out of core dumps, mlock out of swap.
#include "platform/secretmemory.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

void wipeMemory(void *data, std::size_t size) noexcept
{
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}

SecretBytes::SecretBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, the unit in which memory is locked and advised: with 4096-byte
    // pages a 5000-byte key takes 8192 bytes.
    const std::size_t capacity = (std::size_t(bytes.size()) + page - 1) / page * page;
    void *mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // Both calls come before the copy, so that where they succeed no byte of the key is in the
    // mapping while it can still be dumped or swapped.
    madvise(mapped, capacity, MADV_DONTDUMP);
    mlock(mapped, capacity);
    m_data = static_cast<char *>(mapped);
    m_capacity = capacity;
    m_size = std::size_t(bytes.size());
    std::memcpy(m_data, bytes.data(), m_size);
}

SecretBytes::~SecretBytes()
{
    release();
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Moving a buffer onto itself must skip release(), which would wipe the key it is meant to
    // keep.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

void SecretBytes::release() noexcept
{
    if (m_data != nullptr) {
        // The wipe must come before munmap, after which the address is no longer valid.
        wipeMemory(m_data, m_capacity);
        munlock(m_data, m_capacity);
        munmap(m_data, m_capacity);
    }
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}
