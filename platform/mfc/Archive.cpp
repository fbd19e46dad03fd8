/*
 * Decodes values from a file's byte stream through one refillable buffer. The extraction operators
 * and Skip all end in ReadExact, which copies from the buffer and calls Fill when it runs dry. The
 * unread bytes lie between m_at and m_size, so the file's own position is usually ahead of the
 * archive's. Counts and string lengths are measured against the bytes left before anything is
 * sized by them.
 */
#include "platform/mfc/Archive.h"

#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr const char* kLog = "mfc";
}

// The maximum is taken before the cast, so a zero or negative size gives 16 bytes rather than a
// huge unsigned number.
CArchive::CArchive(CFile* file, UINT /*mode*/, int bufferSize)
    : m_file(file), m_buffer(static_cast<std::size_t>(std::max(bufferSize, 16))) {}

CArchive::~CArchive() = default;

// With no file, Fill gets nothing, so a later read of one byte or more throws endOfFile and
// GetBytesLeft returns 0.
void CArchive::Close() {
    m_at = m_size = 0;
    m_file = nullptr;
}

// Overwrites the buffer, so it may run only when all of it has been read. A size of 0 afterwards
// means the end of the file.
void CArchive::Fill() {
    m_at = 0;
    m_size = m_file ? m_file->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size())) : 0;
}

void CArchive::ReadExact(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        if (m_at == m_size) {
            Fill();
            if (m_size == 0) {
                LogWarning(kLog, "archive ends early: %s",
                           m_file ? m_file->GetFilePath().ToUtf8().c_str() : "");
                throw CArchiveException(CArchiveException::endOfFile,
                                        m_file ? m_file->GetFilePath() : CString());
            }
        }
        // A request may span several fills: with 10 bytes buffered and 25 wanted, the first step
        // copies 10 and the next ones the other 15. A count of 0 never touches the file.
        const std::size_t step = std::min(count, m_size - m_at);
        std::memcpy(out, m_buffer.data() + m_at, step);
        m_at += step;
        out += step;
        count -= step;
    }
}

std::uint64_t CArchive::GetBytesLeft() const {
    if (!m_file)
        return 0;
    const std::uint64_t length = m_file->GetLength();
    const std::uint64_t position = m_file->GetPosition();
    // What is buffered has already left the file but not the archive, so it is added back. With a
    // 10000-byte file, 4096 bytes buffered and 100 of them read, that is 5904 + 3996 = 9900.
    return (length > position ? length - position : 0) + (m_size - m_at);
}

void CArchive::Skip(std::uint64_t count) {
    unsigned char scratch[256];
    while (count > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, 256));
        ReadExact(scratch, step);
        count -= step;
    }
}

void CArchive::CheckCount(std::int64_t count, std::uint64_t minRecordBytes) const {
    const std::uint64_t left = GetBytesLeft();
    // The sign is tested before the cast to unsigned, and dividing avoids the overflow a product
    // could have. With 100 bytes left and records of 8, 100 / 8 = 12, so 12 passes and 13 throws.
    // A minimum of 0 checks the sign alone.
    if (count < 0 ||
        (minRecordBytes > 0 && static_cast<std::uint64_t>(count) > left / minRecordBytes)) {
        LogWarning(kLog, "archive count %lld does not fit in the %llu bytes left",
                   static_cast<long long>(count), static_cast<unsigned long long>(left));
        throw CArchiveException(CArchiveException::badIndex,
                                m_file ? m_file->GetFilePath() : CString());
    }
}

template <class T>
T CArchive::ReadLittleEndian() {
    unsigned char bytes[sizeof(T)];
    ReadExact(bytes, sizeof(T));
    std::uint64_t bits = 0;
    // Shifting makes the result independent of the machine's byte order: 78 56 34 12 becomes
    // 0x12345678.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    T value;
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&value, &bits, 8);
    } else {
        // The instantiations here are 4 or 8 bytes wide; the narrow ones copy from a 32-bit value
        // so that the bytes match T. Copying the bits lets float and double share the path with
        // the integers.
        const auto narrow = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &narrow, sizeof(T));
    }
    return value;
}

CArchive& CArchive::operator>>(BYTE& value) {
    ReadExact(&value, 1);
    return *this;
}
CArchive& CArchive::operator>>(WORD& value) {
    unsigned char bytes[2];
    ReadExact(bytes, 2);
    value = static_cast<WORD>(bytes[0] | bytes[1] << 8);
    return *this;
}
CArchive& CArchive::operator>>(std::int32_t& value) {
    value = ReadLittleEndian<std::int32_t>();
    return *this;
}
CArchive& CArchive::operator>>(std::uint32_t& value) {
    value = ReadLittleEndian<std::uint32_t>();
    return *this;
}
CArchive& CArchive::operator>>(std::int64_t& value) {
    value = ReadLittleEndian<std::int64_t>();
    return *this;
}
CArchive& CArchive::operator>>(std::uint64_t& value) {
    value = ReadLittleEndian<std::uint64_t>();
    return *this;
}
CArchive& CArchive::operator>>(float& value) {
    value = ReadLittleEndian<float>();
    return *this;
}
CArchive& CArchive::operator>>(double& value) {
    value = ReadLittleEndian<double>();
    return *this;
}

// Each prefix width has its all-ones value as an escape to the next wider one. A length of 300 is
// FF 2C 01; a UTF-16 string of 5 units starts FF FE FF 05, where the word 0xFFFE sets charSize to
// 2 and the length is read afresh.
std::uint64_t CArchive::ReadStringLength(int& charSize) {
    charSize = 1;
    BYTE byteLength = 0;
    *this >> byteLength;
    if (byteLength < 0xFF)
        return byteLength;
    WORD wordLength = 0;
    *this >> wordLength;
    if (wordLength == 0xFFFE) {
        // The Unicode marker; the length prefix follows again.
        charSize = 2;
        *this >> byteLength;
        if (byteLength < 0xFF)
            return byteLength;
        *this >> wordLength;
    }
    if (wordLength < 0xFFFF)
        return wordLength;
    std::uint32_t dwordLength = 0;
    *this >> dwordLength;
    if (dwordLength < 0xFFFFFFFFu)
        return dwordLength;
    std::uint64_t qwordLength = 0;
    *this >> qwordLength;
    return qwordLength;
}

CArchive& CArchive::operator>>(CString& value) {
    int charSize = 1;
    const std::uint64_t length = ReadStringLength(charSize);
    // The bytes must be there before anything is reserved for them.
    if (length > GetBytesLeft() / static_cast<std::uint64_t>(charSize)) {
        LogWarning(kLog, "archive string of %llu characters is longer than the file",
                   static_cast<unsigned long long>(length));
        throw CArchiveException(CArchiveException::endOfFile,
                                m_file ? m_file->GetFilePath() : CString());
    }
    // The product cannot exceed the bytes left, by the check above. The value is assigned only
    // after the whole read, so it keeps its old text if an exception is thrown.
    std::string bytes(static_cast<std::size_t>(length) * static_cast<std::size_t>(charSize), '\0');
    ReadExact(bytes.data(), bytes.size());
    value = CString(charSize == 2 ? Utf16LEBytesToWide(bytes) : Windows1252ToWide(bytes));
    return *this;
}
