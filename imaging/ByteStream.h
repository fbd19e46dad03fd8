// CByteReader and CByteWriter: raw little-endian byte streams without headers or padding.
// A string is its 8-bit characters and one zero byte; a multi-string is a run of strings
// ended by one more zero byte.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>

class CByteReader {
public:
    // Reads the caller's buffer, which must outlive the reader.
    CByteReader(const BYTE* base, std::uint64_t size)
        : m_size(size), m_base(base), m_position(base) {}

    // False, without moving, when fewer than n bytes remain.
    bool Read(void* destination, std::uint64_t n);
    bool Skip(std::uint64_t n);
    // A copy of the string at the position with its zero byte; null when none ends in time.
    std::unique_ptr<char[]> ReadString();
    std::unique_ptr<char[]> ReadMultiString();
    // A block: a 16-bit length L, then L bytes. False, without moving, when the length or the
    // L bytes are not there; else copies min(L, capacity) bytes and moves past all L. *length
    // (when given) receives L.
    bool ReadBlock(void* destination, std::uint64_t capacity, std::uint16_t* length = nullptr);
    // The next 16-bit value without moving; 0 when fewer than 2 bytes remain.
    std::uint16_t PeekWord() const;
    std::uint64_t Remaining() const {
        return m_size - static_cast<std::uint64_t>(m_position - m_base);
    }

    template <typename T>
    bool ReadValue(T& value) {
        return Read(&value, sizeof(T));
    }

private:
    std::uint64_t m_size;
    const BYTE* m_base;
    const BYTE* m_position;
};

class CByteWriter {
public:
    // Capacity 0 counts as 1.
    explicit CByteWriter(std::uint64_t capacity = 1);

    // Grows to the larger of twice the capacity and capacity + n when short of room.
    bool Append(const void* source, std::uint64_t n);
    bool AppendString(const char* text);
    // n as 16 bits, then the n bytes; false (nothing appended) when n does not fit 16 bits.
    bool AppendBlock(const void* source, std::uint64_t n);
    bool AppendMultiString(const char* text);
    template <typename T>
    bool AppendValue(const T& value) {
        return Append(&value, sizeof(T));
    }

    const BYTE* Data() const { return m_start.get(); }
    std::uint64_t Size() const { return m_position; }
    std::uint64_t Capacity() const { return m_capacity; }

private:
    std::unique_ptr<BYTE[]> m_start;
    std::uint64_t m_capacity;
    std::uint64_t m_position = 0;
};
