/*
 * Reads the version record of a file through the Windows version functions. CFileVersionInfo keeps
 * the whole record and looks up the fixed part at the first question, while ReadFixedFileInfo
 * copies that part out in one go for CompareFileVersions. The class reports failures as status
 * codes, the free reader as false.
 */
#include "plugins/FileVersionInfo.h"

#include <cstring>

int CFileVersionInfo::Load(const wchar_t* path) {
    m_status = kReady;
    // The old record goes first, so Load can be repeated for another file. m_fixed points into
    // m_data and must be cleared along with it.
    m_data.reset();
    m_fixed = nullptr;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return m_status = kNoVersionRecord;
    m_data = std::make_unique<BYTE[]>(size);
    if (!GetFileVersionInfoW(path, handle, size, m_data.get())) {
        m_data.reset();
        return m_status = kReadFailed;
    }
    return m_status;
}

int CFileVersionInfo::GetFileVersion(FileVersionNumbers& out) {
    if (m_status != kReady)
        return m_status == kNoVersionRecord || m_status == kReadFailed || m_status == kNoFixedPart
                   ? m_status
                   : kNotReady;
    if (m_fixed == nullptr) {
        void* fixed = nullptr;
        UINT length = 0;
        // The path "\\" names the root block, which holds the fixed part. The length test keeps a
        // shorter block from being read as a full VS_FIXEDFILEINFO.
        if (!VerQueryValueW(m_data.get(), L"\\", &fixed, &length) ||
            length < sizeof(VS_FIXEDFILEINFO))
            return m_status = kNoFixedPart;
        m_fixed = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    }
    // Each 32-bit half packs two 16-bit numbers: 0x00020005 gives 2 and 5.
    out.major = m_fixed->dwFileVersionMS >> 16;
    out.minor = m_fixed->dwFileVersionMS & 0xFFFF;
    out.build = m_fixed->dwFileVersionLS >> 16;
    out.revision = m_fixed->dwFileVersionLS & 0xFFFF;
    return kReady;
}

bool ReadFixedFileInfo(const wchar_t* path, VS_FIXEDFILEINFO& out) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return false;
    const auto block = std::make_unique<BYTE[]>(size);
    void* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path, handle, size, block.get()) ||
        !VerQueryValueW(block.get(), L"\\", &fixed, &length) || length < sizeof out)
        return false;
    // Copied because the block it lies in is freed on return.
    std::memcpy(&out, fixed, sizeof out);
    return true;
}

int CompareFileVersions(const wchar_t* a, const wchar_t* b) {
    VS_FIXEDFILEINFO first{};
    VS_FIXEDFILEINFO second{};
    const bool hasA = ReadFixedFileInfo(a, first);
    const bool hasB = ReadFixedFileInfo(b, second);
    if (!hasA)
        return hasB ? -1 : 0;
    if (!hasB)
        return 1;
    // As signed ints of 16-bit values the differences can be negative and cannot overflow. The
    // first unequal pair decides: 1.10 against 1.9 gives 1.
    const int pairs[4][2] = {{static_cast<int>(first.dwFileVersionMS >> 16),
                              static_cast<int>(second.dwFileVersionMS >> 16)},
                             {static_cast<int>(first.dwFileVersionMS & 0xFFFF),
                              static_cast<int>(second.dwFileVersionMS & 0xFFFF)},
                             {static_cast<int>(first.dwFileVersionLS >> 16),
                              static_cast<int>(second.dwFileVersionLS >> 16)},
                             {static_cast<int>(first.dwFileVersionLS & 0xFFFF),
                              static_cast<int>(second.dwFileVersionLS & 0xFFFF)}};
    for (const auto& pair : pairs)
        if (pair[0] != pair[1])
            return pair[0] - pair[1];
    return 0;
}
