// A buffer for a key that is kept out of core dumps and swap where the system allows it, and wiped
// when it is freed. Best effort: a system that refuses either request still gets a working buffer.
#pragma once

#include <cstddef>
#include <QByteArrayView>
#include <QString>

class SecretBytes final
{
public:
    SecretBytes() = default;
    explicit SecretBytes(QByteArrayView bytes);
    explicit SecretBytes(const QString &text) : SecretBytes(QByteArrayView(text.toUtf8())) {}
    ~SecretBytes();
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    QByteArrayView view() const { return {m_data, qsizetype(m_size)}; }
    const char *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // The buffer's text; the copy is ordinary memory, for the few places that need a QString.
    QString toString() const { return QString::fromUtf8(view()); }

private:
    void release() noexcept;

    char *m_data = nullptr;
    std::size_t m_size = 0;     // bytes in use
    std::size_t m_capacity = 0; // bytes mapped
};

// Overwrites memory in a way the compiler does not drop.
void wipeMemory(void *data, std::size_t size) noexcept;
