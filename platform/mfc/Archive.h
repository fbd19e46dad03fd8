// CArchive: MFC's binary serialisation in loading mode, over a CFile: little-endian integers,
// IEEE floats and doubles, and CString in MFC's form (a length prefix, then Windows-1252 bytes
// or UTF-16LE units). Reading past the end or a string longer than the bytes left throws
// CArchiveException; a read error of the file throws CFileException. Not shared between threads.
#pragma once

#include "platform/mfc/File.h"

#include <cstdint>
#include <vector>

class CArchiveException : public std::exception {
public:
    enum Cause : int {
        none = 0,
        genericException = 1,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
    };
    explicit CArchiveException(int cause = none, const CString& fileName = CString())
        : m_cause(cause), m_strFileName(fileName) {}
    const char* what() const noexcept override { return "archive error"; }

    int m_cause;
    CString m_strFileName;
};

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1 };

    // Only loading is supported; the file must stay open while the archive reads (not owned).
    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return TRUE; }
    // Drops what is buffered; the file stays open.
    void Close();
    void Flush() {}

    // Exactly count bytes, or CArchiveException(endOfFile) with what was there consumed.
    void ReadExact(void* buffer, std::size_t count);
    // Bytes between the read position and the end of the file.
    std::uint64_t GetBytesLeft() const;
    // Skips count bytes; end of file as ReadExact.
    void Skip(std::uint64_t count);
    // Throws CArchiveException(badIndex) unless 0 <= count and count records of at least
    // minRecordBytes each fit in the bytes left, so that a count read from the file can drive a
    // loop or an allocation.
    void CheckCount(std::int64_t count, std::uint64_t minRecordBytes) const;

    CArchive& operator>>(BYTE& value);
    CArchive& operator>>(WORD& value);
    CArchive& operator>>(std::int32_t& value);
    CArchive& operator>>(std::uint32_t& value);
    CArchive& operator>>(std::int64_t& value);
    CArchive& operator>>(std::uint64_t& value);
    CArchive& operator>>(float& value);
    CArchive& operator>>(double& value);
    CArchive& operator>>(CString& value);

    // MFC's string length prefix: the length in characters, and the character size (1 or 2).
    std::uint64_t ReadStringLength(int& charSize);

private:
    template <class T>
    T ReadLittleEndian();
    void Fill();

    CFile* m_file;
    std::vector<unsigned char> m_buffer;
    std::size_t m_at = 0;   // next unread byte of the buffer
    std::size_t m_size = 0; // bytes in the buffer
};
