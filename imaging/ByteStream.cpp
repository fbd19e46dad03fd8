/*
 * Moves bytes out of a caller's buffer and into an owned buffer that grows on demand. The reading
 * methods check the size they need against Remaining() first and move m_position only when the
 * whole item is there, so a failed read leaves the reader in place. All writing goes through
 * Append, which alone enlarges the buffer. Nothing in the stream marks an item's kind, so items
 * must be read in the order they were written.
 */
#include "imaging/ByteStream.h"

#include <algorithm>
#include <cstring>

bool CByteReader::Read(void* destination, std::uint64_t n) {
    if (n > Remaining())
        return false;
    // memcpy must not be given a null pointer even for zero bytes, so an empty read skips it.
    if (n)
        std::memcpy(destination, m_position, n);
    m_position += n;
    return true;
}

bool CByteReader::Skip(std::uint64_t n) {
    if (n > Remaining())
        return false;
    m_position += n;
    return true;
}

std::unique_ptr<char[]> CByteReader::ReadString() {
    const std::uint64_t remaining = Remaining();
    const void* zero = std::memchr(m_position, 0, remaining);
    if (!zero)
        return nullptr;
    const std::size_t length = static_cast<const BYTE*>(zero) - m_position + 1;
    auto copy = std::make_unique<char[]>(length);
    std::memcpy(copy.get(), m_position, length);
    m_position += length;
    return copy;
}

std::unique_ptr<char[]> CByteReader::ReadMultiString() {
    const std::uint64_t remaining = Remaining();
    // The end is the first zero that follows a zero or starts the run.
    std::uint64_t i = 0;
    // Each pass steps over one string. The bytes 'a' 0 'b' 0 0 stop at i = 4 and give length 5; a
    // lone zero byte stops at once with length 1.
    for (;;) {
        if (i >= remaining)
            return nullptr;
        if (m_position[i] == 0)
            break;
        while (i < remaining && m_position[i] != 0)
            ++i;
        if (i >= remaining)
            return nullptr;
        ++i; // past the string's zero byte
    }
    const std::size_t length = static_cast<std::size_t>(i + 1);
    auto copy = std::make_unique<char[]>(length);
    std::memcpy(copy.get(), m_position, length);
    m_position += length;
    return copy;
}

CByteWriter::CByteWriter(std::uint64_t capacity)
    : m_start(std::make_unique<BYTE[]>(capacity ? capacity : 1)),
      m_capacity(capacity ? capacity : 1) {}

bool CByteWriter::Append(const void* source, std::uint64_t n) {
    // m_position stays within m_capacity, so the subtraction cannot wrap. An empty writer of
    // capacity 1 given n = 4 grows to max(2, 5) = 5. Growing frees the old buffer before source is
    // copied, so source must not point into it, and earlier Data() pointers go stale.
    if (m_capacity - m_position < n) {
        const std::uint64_t grown = std::max(m_capacity * 2, m_capacity + n);
        auto bigger = std::make_unique<BYTE[]>(grown);
        std::memcpy(bigger.get(), m_start.get(), m_position);
        m_start = std::move(bigger);
        m_capacity = grown;
    }
    if (n)
        std::memcpy(m_start.get() + m_position, source, n);
    m_position += n;
    return true;
}

bool CByteWriter::AppendString(const char* text) {
    return Append(text, std::strlen(text) + 1);
}

bool CByteWriter::AppendMultiString(const char* text) {
    const char* p = text;
    while (*p)
        p += std::strlen(p) + 1;
    return Append(text, static_cast<std::uint64_t>(p - text) + 1);
}

bool CByteReader::ReadBlock(void* destination, std::uint64_t capacity, std::uint16_t* length) {
    if (Remaining() < sizeof(std::uint16_t))
        return false;
    const std::uint16_t size = PeekWord();
    if (Remaining() - sizeof(std::uint16_t) < size)
        return false;
    const std::uint64_t copied = size < capacity ? size : capacity;
    if (copied > 0)
        std::memcpy(destination, m_position + sizeof(std::uint16_t), copied);
    // The move covers the full block even if the copy was cut: L = 10 with capacity 4 copies 4
    // bytes and moves 12.
    m_position += sizeof(std::uint16_t) + size;
    if (length != nullptr)
        *length = size;
    return true;
}

std::uint16_t CByteReader::PeekWord() const {
    if (Remaining() < sizeof(std::uint16_t))
        return 0;
    // Joining single bytes works at odd addresses too: 0x34, 0x12 gives 0x1234. AppendBlock writes
    // its length in this order.
    return static_cast<std::uint16_t>(m_position[0] | (m_position[1] << 8));
}

bool CByteWriter::AppendBlock(const void* source, std::uint64_t n) {
    if (n > 0xFFFF)
        return false;
    const std::uint8_t length[2] = {static_cast<std::uint8_t>(n & 0xFF),
                                    static_cast<std::uint8_t>(n >> 8)};
    return Append(length, sizeof length) && (n == 0 || Append(source, n));
}
