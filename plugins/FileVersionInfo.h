// The file version of a module, read from its version record without loading it:
// CFileVersionInfo holds one file's record, CompareFileVersions orders two files by it.
#pragma once

#include "platform/win/FileVersion.h"

#include <cstdint>
#include <memory>

struct FileVersionNumbers {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t revision = 0;
};

class CFileVersionInfo {
public:
    static constexpr int kReady = 0;
    static constexpr int kNotReady = 1;
    static constexpr int kNoVersionRecord = 3;
    static constexpr int kReadFailed = 4;
    static constexpr int kNoFixedPart = 5;

    explicit CFileVersionInfo(const wchar_t* path) { Load(path); }
    ~CFileVersionInfo() = default;
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    int Load(const wchar_t* path);
    // 0 with the numbers; 1 when the object was not ready, else the status that stopped it.
    int GetFileVersion(FileVersionNumbers& out);
    int GetStatus() const { return m_status; }

private:
    int m_status = kNotReady;
    std::unique_ptr<BYTE[]> m_data;
    const VS_FIXEDFILEINFO* m_fixed = nullptr;
};

// True with the 52 bytes of the file's fixed version information.
bool ReadFixedFileInfo(const wchar_t* path, VS_FIXEDFILEINFO& out);
// Above 0 when a's file version is newer, below 0 when older, 0 when equal; a file without a
// version record ranks below every file with one.
int CompareFileVersions(const wchar_t* a, const wchar_t* b);
