// CFile: a file opened for reading, as MFC's CFile is used to read outside files. Only regular
// files are opened, and an open never waits on a device or a pipe. Not shared between threads.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <exception>

// What CFile and CArchive throw, as MFC's exceptions of the same names (thrown by value here).
class CFileException : public std::exception {
public:
    enum Cause : int {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        accessDenied = 5,
        hardIO = 11,
        endOfFile = 14,
    };
    CFileException(int cause = none, LONG osError = 0, const CString& fileName = CString())
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
    const char* what() const noexcept override { return "file error"; }

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        typeBinary = 0x8000,
        modeCreate = 0x1000,
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens the file for reading (the share flags have no meaning here: Linux has no sharing
    // modes). FALSE, with the cause in error, for a missing file, one that is no regular file,
    // or any mode that writes.
    BOOL Open(LPCWSTR path, UINT openFlags, CFileException* error = nullptr);
    // Up to count bytes; fewer at the end. Throws CFileException on a read error.
    UINT Read(void* buffer, UINT count);
    std::uint64_t GetLength() const;
    std::uint64_t GetPosition() const;
    void Close();
    BOOL IsOpen() const { return m_fd >= 0; }
    const CString& GetFilePath() const { return m_path; }

private:
    int m_fd = -1;
    CString m_path;
};
