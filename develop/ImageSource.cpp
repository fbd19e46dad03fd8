/*
 * Exposes a file, or a section of it, as read-only memory for the image plug-ins. Open resolves a
 * shortcut, opens and maps the file, retries with smaller views when the full one does not fit,
 * and probes the first two bytes for the byte order. Readers then check the range they need
 * through ImageSourceReadCallback, which hands the question to EnsureAvailable. Close unmaps the
 * view and zeroes the counts, so a pointer from GetData is good only between Open and Close.
 */
#include "develop/ImageSource.h"

#include "imaging/Shortcut.h"
#include "platform/win/CrashGuard.h"
#include "platform/win/FileMapping.h"
#include "platform/win/Log.h"
#include "platform/win/ShellPath.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr std::uint64_t kSmallestShrunkView = 0x3FFFFFF;
constexpr std::uint64_t kViewShrinkStep = 0x4000000;

// The number of bytes a source can expose (its size is 32 bits wide).
std::uint32_t ExposedBytes(std::uint64_t bytes) {
    // Clamped because a plain cast would wrap: 5 GiB would become 1 GiB, while the clamp gives
    // 4294967295.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
}

std::uint64_t FileBytes(HANDLE file) {
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

bool ImageSource::EnsureAvailable(std::uint32_t n) {
    if (m_available >= n)
        return true;
    // There is no partial loading here: a request beyond m_available lifts it to the whole size,
    // even when that is still too small and the answer is false.
    m_available = m_size;
    return m_size >= n;
}

const wchar_t* ImageSource::GetPath(int*) {
    return nullptr;
}

std::int32_t ImageSourceReadCallback(void* source, std::uint32_t n, std::int32_t* available,
                                     void* /*extra*/) {
    auto* self = static_cast<ImageSource*>(source);
    if (self == nullptr)
        return 0;
    const bool result = self->EnsureAvailable(n);
    // Read after EnsureAvailable, which may have raised the count. The cap keeps a size above
    // 2147483647 from turning negative in the signed result.
    if (available != nullptr)
        *available = static_cast<std::int32_t>(std::min<std::uint32_t>(
            self->GetAvailable(), std::numeric_limits<std::int32_t>::max()));
    return result ? 1 : 0;
}

FileImageSource::FileImageSource(const wchar_t* path, std::uint32_t fileOffset, std::uint32_t size)
    : m_path(path != nullptr ? path : L""), m_file(INVALID_HANDLE_VALUE), m_fileOffset(fileOffset) {
    m_size = size;
}

FileImageSource::~FileImageSource() {
    Close();
}

const wchar_t* FileImageSource::GetPath(int* flag) {
    if (flag != nullptr)
        *flag = 0;
    return m_path.c_str();
}

void FileImageSource::SetPath(const wchar_t* path) {
    m_path = path != nullptr ? path : L"";
}

// Needs the mapped view, so ask before Close; without a view the answer is false.
bool FileImageSource::WasShortened() const {
    return m_data != nullptr && FileViewWasShortened(m_data);
}

bool FileImageSource::Open() {
    if (m_file != INVALID_HANDLE_VALUE)
        return m_data != nullptr;
    // The target replaces m_path, so GetPath then names the real file. If resolving fails, the
    // path stays and the shortcut file itself is opened.
    if (lstrcmpiW(PathFindExtensionW(m_path.c_str()), L".lnk") == 0) {
        std::optional<std::wstring> target;
        if (SUCCEEDED(ResolveShortcut(nullptr, m_path.c_str(), target, 0, FALSE, FALSE, nullptr)) &&
            target && !target->empty())
            m_path = *target;
    }
    // Converted before the Win32 calls, so that the conversion cannot disturb the error code
    // logged below.
    const std::string name = WideToUtf8(m_path);
    m_file = CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        LogError("develop", "open %s: not a readable regular file (error %u)", name.c_str(),
                 GetLastError());
        return false;
    }
    // Zero sizes mean the file's current length; Windows refuses that for an empty file, which
    // therefore fails here.
    m_mapping = CreateFileMappingW(m_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (m_mapping == nullptr) {
        LogError("develop", "map %s: error %u", name.c_str(), GetLastError());
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        return false;
    }
    if (void* view = MapViewOfFile(m_mapping, FILE_MAP_READ, 0, m_fileOffset, m_size)) {
        m_data = static_cast<const std::uint8_t*>(view);
        if (m_size == 0)
            m_size = ExposedBytes(FileBytes(m_file) - m_fileOffset);
        ProbeByteOrder();
    } else if (!MapShrinkingViews()) {
        // The helper has already closed the file and left m_mapping null, so nothing remains to
        // release.
        return false;
    }
    // MapShrinkingViews also returns true when no size fitted, so the view pointer decides.
    if (m_data == nullptr) {
        LogError("develop", "map %s: no view of the file (error %u)", name.c_str(), GetLastError());
        CloseHandle(m_mapping);
        CloseHandle(m_file);
        m_mapping = nullptr;
        m_file = INVALID_HANDLE_VALUE;
        return false;
    }
    m_available = m_size;
    return true;
}

// Windows cannot always find room for a view of a very large file; smaller ones are tried.
bool FileImageSource::MapShrinkingViews() {
    const std::uint64_t fileSize = FileBytes(m_file);
    std::uint64_t bytes = fileSize > m_fileOffset ? fileSize - m_fileOffset : 0;
    // Each round makes a new mapping object of the reduced size. With offset 0, a 200 MiB file is
    // tried at 200, 136 and 72 MiB; the next size, 8 MiB, ends the loop.
    while (bytes > kSmallestShrunkView) {
        CloseHandle(m_mapping);
        m_mapping =
            CreateFileMappingW(m_file, nullptr, PAGE_READONLY, static_cast<DWORD>(bytes >> 32),
                               static_cast<DWORD>(bytes), nullptr);
        if (m_mapping == nullptr) {
            LogError("develop", "map %s: error %u", WideToUtf8(m_path).c_str(), GetLastError());
            CloseHandle(m_file);
            m_file = INVALID_HANDLE_VALUE;
            return false;
        }
        if (void* view = MapViewOfFile(m_mapping, FILE_MAP_READ, 0, m_fileOffset,
                                       static_cast<SIZE_T>(bytes))) {
            m_data = static_cast<const std::uint8_t*>(view);
            if (m_size == 0)
                m_size = ExposedBytes(bytes);
            break;
        }
        bytes -= std::min(bytes, kViewShrinkStep);
    }
    return true;
}

void FileImageSource::ProbeByteOrder() {
    if (m_size < 2)
        return;
    std::uint16_t mark = 0;
    // The view is read first here; a file shortened meanwhile reads as zeros.
    RunUnderCrashGuard([&] { mark = static_cast<std::uint16_t>(m_data[0] | (m_data[1] << 8)); });
    // The bytes of "II" and of "MM" are equal, so the order they are combined in does not matter.
    // Other data leaves the flag as it was.
    if (mark == 0x4949)
        m_intelByteOrder = 1;
    else if (mark == 0x4D4D)
        m_intelByteOrder = 0;
}

void FileImageSource::Close() {
    // Makes Close harmless after a failed Open or an earlier Close, which the destructor relies
    // on.
    if (m_file == INVALID_HANDLE_VALUE)
        return;
    if (m_mapping != nullptr) {
        if (m_data != nullptr)
            UnmapViewOfFile(m_data);
        m_data = nullptr;
        CloseHandle(m_mapping);
        m_mapping = nullptr;
    }
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_size = 0;
    m_available = 0;
}
