// One small image plug-in module, built in many variants by compile definitions:
//   TM_DECODER / TM_ENCODER / TM_COMMAND / TM_ARCHIVE   the kinds it offers
//   TM_FORMATS=n         the decoder's format set (see below)
//   TM_WIDE_ONLY         exports IDP_OpenImageW and not IDP_OpenImage
//   TM_NO_PAGE_DECODE    lacks a required decoder entry
//   TM_INIT_RESULT=n     what Init answers
//   TM_FAULT_OPEN        opening a file whose name holds "crash" faults
//   TM_THROW_PAGE        GetPageInfo of such a file throws
//   TM_FAULT_LOAD        faults while the module is being loaded
//   TM_ERROR_FLAGS=n     has an ErrorHandler answering n
#include "plugins/PlugInRecords.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#define TM_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TM_INIT_RESULT
#define TM_INIT_RESULT 0
#endif
#ifndef TM_FORMATS
#define TM_FORMATS 1
#endif

namespace {

constexpr std::uint32_t Code(char a, char b, char c, char d) {
    return static_cast<std::uint8_t>(a) | (static_cast<std::uint8_t>(b) << 8) |
           (static_cast<std::uint8_t>(c) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

[[maybe_unused]] ImageFormatEntry MakeFormat(std::uint32_t flags, std::uint32_t code,
                                             const char* name, const char* shortName,
                                             const char* extensions, const char* text) {
    ImageFormatEntry entry{};
    entry.flags = flags;
    entry.formatCode = code;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    std::strncpy(entry.shortName, shortName, sizeof entry.shortName);
    entry.extensions = extensions;
    std::memcpy(entry.text8, "txt8", 4);
    entry.value0 = 7;
    entry.value1 = 9;
    entry.text = text;
    return entry;
}

// 1: JPEG and PNG; 2: PNG; 3: Canon RAW 2 (cr2); 4: none; 5: "fop" files; 6: "tpg" files.
[[maybe_unused]] std::vector<ImageFormatEntry> Formats() {
    switch (TM_FORMATS) {
    case 1:
        return {
            MakeFormat(0, Code('J', 'P', 'E', 'G'), "JPEG image", "jpeg", "jpg\0jpeg\0", "jfif"),
            MakeFormat(0, Code('P', 'N', 'G', ' '), "PNG image", "png", "png\0", nullptr)};
    case 2:
        return {MakeFormat(0, Code('P', 'N', 'G', ' '), "PNG image", "png", "png\0", nullptr)};
    case 3:
        return {MakeFormat(0, Code('C', 'R', '2', 0), "Canon RAW 2", "cr2", "cr2\0", nullptr)};
    case 5:
        return {MakeFormat(0, Code('F', 'O', 'P', ' '), "Faulting open", "fop", "fop\0", nullptr)};
    case 6:
        return {MakeFormat(8, Code('T', 'P', 'G', ' '), "Throwing page", "tpg", "tpg\0", nullptr)};
    default:
        return {};
    }
}

[[maybe_unused]] const std::vector<ImageFormatEntry>& FormatList() {
    static const std::vector<ImageFormatEntry> formats = Formats();
    return formats;
}

PlugInInfo MakeInfo(const char* name, const void* entries, int count) {
    PlugInInfo info{};
    info.value0 = 0x11223344;
    info.value1 = 0x55667788;
    std::strncpy(info.name, name, sizeof info.name - 1);
    info.iconIndex = 3;
    info.entryCount = count;
    info.entries = entries;
    return info;
}

PlugInHostInfo* g_host = nullptr;
// Written through to fault: the compiler cannot see that it stays null.
int* volatile g_nowhere = nullptr;
std::atomic<int> g_frees{0};
std::atomic<int> g_inits{0};
std::atomic<std::uint64_t> g_nextHandle{0x1'0000'0001ull};
std::mutex g_mutex;
std::map<std::uint64_t, std::string> g_images; // handle -> file bytes

[[maybe_unused]] bool NameHasCrash(const char* path) {
    return path != nullptr && std::strstr(path, "crash") != nullptr;
}

[[maybe_unused]] std::int32_t Open(const char* path, std::uint64_t* handle) {
#ifdef TM_FAULT_OPEN
    if (NameHasCrash(path))
        *g_nowhere = 1;
#endif
    if (path == nullptr)
        return -2;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return -3;
    std::string bytes;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, count);
    std::fclose(file);
    if (bytes.rfind("IMG", 0) != 0)
        return -5; // not our kind of file
    const std::uint64_t id = g_nextHandle.fetch_add(1);
    std::lock_guard lock(g_mutex);
    g_images[id] = std::move(bytes) + (NameHasCrash(path) ? std::string("|crash") : std::string());
    *handle = id;
    return 0;
}

[[maybe_unused]] std::uint32_t Checksum(const std::string& bytes) {
    std::uint32_t sum = 2166136261u;
    for (const char ch : bytes)
        sum = (sum ^ static_cast<std::uint8_t>(ch)) * 16777619u;
    return sum;
}

} // namespace

#ifdef TM_FAULT_LOAD
__attribute__((constructor)) static void FaultWhileLoading() {
    *g_nowhere = 1;
}
#endif

// Test probes.
TM_EXPORT int TM_FreeCount() {
    return g_frees.load();
}
TM_EXPORT int TM_InitCount() {
    return g_inits.load();
}
TM_EXPORT std::int32_t TM_AskHost(const char* text) {
    return g_host != nullptr ? reinterpret_cast<PlugInHostAnswer>(g_host->answerRoutine)(text) : 0;
}
TM_EXPORT const PlugInHostInfo* TM_HostInfo() {
    return g_host;
}

#ifdef TM_DECODER
TM_EXPORT std::int32_t IDP_Init(PlugInHostInfo* host) {
    g_host = host;
    ++g_inits;
    return TM_INIT_RESULT;
}
TM_EXPORT std::int32_t IDP_Free() {
    ++g_frees;
    return 0;
}
TM_EXPORT std::int32_t IDP_GetPlugInInfo(const void** info) {
    static const PlugInInfo record =
        MakeInfo("Test decoder", FormatList().data(), static_cast<int>(FormatList().size()));
    *info = &record;
    return 0;
}
TM_EXPORT std::int32_t IDP_GetSupportedMetadata(std::uint32_t code, std::int32_t* count,
                                                const void** records) {
    static MetadataRecord metadata[2] = {{{1, 2, 3}}, {{4, 5, 6}}};
    const bool first = !FormatList().empty() && code == FormatList().front().formatCode;
    *count = first ? 2 : 0;
    *records = first ? metadata : nullptr;
    return 0;
}
#ifndef TM_WIDE_ONLY
TM_EXPORT std::int32_t IDP_OpenImage(const ImageOpenParamsA* params, std::uint64_t* handle) {
    return Open(params != nullptr ? params->path : nullptr, handle);
}
#endif
#ifdef TM_WIDE_ONLY
TM_EXPORT std::int32_t IDP_OpenImageW(const ImageOpenParams* params, std::uint64_t* handle) {
    std::string path;
    for (const wchar_t* at = params != nullptr ? params->path : nullptr; at != nullptr && *at; ++at)
        path += static_cast<char>(*at);
    return Open(path.empty() ? nullptr : path.c_str(), handle);
}
#endif
TM_EXPORT std::int32_t IDP_CloseImage(std::uint64_t handle) {
    std::lock_guard lock(g_mutex);
    return g_images.erase(handle) == 1 ? 0 : -1;
}
TM_EXPORT std::int32_t IDP_GetImageInfo(std::uint64_t handle, void* info) {
    std::lock_guard lock(g_mutex);
    const auto found = g_images.find(handle);
    if (found == g_images.end())
        return -1;
    *static_cast<std::uint32_t*>(info) = static_cast<std::uint32_t>(found->second.size());
    return 0;
}
TM_EXPORT std::int32_t IDP_GetPageInfo(std::uint64_t handle, std::int32_t page, void* info) {
    std::string bytes;
    {
        std::lock_guard lock(g_mutex);
        const auto found = g_images.find(handle);
        if (found == g_images.end())
            return -1;
        bytes = found->second;
    }
#ifdef TM_THROW_PAGE
    if (bytes.find("|crash") != std::string::npos)
        throw std::runtime_error("broken page");
#endif
    auto* fields = static_cast<std::uint32_t*>(info);
    if ((fields[0] & kPageInfoRequestSingleDecode) != 0)
        fields[0] |= kPageInfoSingleDecode;
    fields[1] = static_cast<std::uint32_t>(page);
    return 0;
}
#ifndef TM_NO_PAGE_DECODE
TM_EXPORT std::int32_t IDP_PageDecode(std::uint64_t handle, void* /*params*/, void* output) {
    std::string bytes;
    {
        std::lock_guard lock(g_mutex);
        const auto found = g_images.find(handle);
        if (found == g_images.end())
            return -1;
        bytes = found->second;
    }
    *static_cast<std::uint32_t*>(output) = Checksum(bytes);
    return 0;
}
#endif
TM_EXPORT std::int32_t IDP_IsAutoRotated(std::uint64_t /*handle*/) {
    return 0;
}
#ifdef TM_ERROR_FLAGS
TM_EXPORT std::int32_t IDP_ErrorHandler(std::int32_t* quiet) {
    return *quiet == 1 ? TM_ERROR_FLAGS : TM_ERROR_FLAGS;
}
#endif
#endif // TM_DECODER

#ifdef TM_ENCODER
namespace {
struct EncoderEntry {
    std::uint8_t bytes[kEncoderEntryBytes];
};
EncoderEntry MakeEncoderEntry(const char* shortName) {
    EncoderEntry entry{};
    for (std::size_t i = 0; i < sizeof entry.bytes; ++i)
        entry.bytes[i] = static_cast<std::uint8_t>(i);
    std::memset(entry.bytes + kEncoderShortNameOffset, 0, 8);
    std::strncpy(reinterpret_cast<char*>(entry.bytes + kEncoderShortNameOffset), shortName, 8);
    return entry;
}
} // namespace
TM_EXPORT std::int32_t IEP_Init(PlugInHostInfo* host) {
    g_host = host;
    return 0;
}
TM_EXPORT std::int32_t IEP_Free() {
    ++g_frees;
    return 0;
}
TM_EXPORT std::int32_t IEP_GetPlugInInfo(const void** info) {
    static const EncoderEntry entries[2] = {MakeEncoderEntry("png"), MakeEncoderEntry("QORC")};
    static const PlugInInfo record = MakeInfo("Test encoder", entries, 2);
    *info = &record;
    return 0;
}
TM_EXPORT std::int32_t IEP_GetValidPixelFormats() {
    return 0;
}
TM_EXPORT std::int32_t IEP_ImageEncodeW() {
    return 0;
}
#endif

#ifdef TM_COMMAND
TM_EXPORT std::int32_t CXP_Init(PlugInHostInfo*) {
    return 0;
}
TM_EXPORT std::int32_t CXP_GetPlugInInfo(const void** info) {
    static std::uint8_t entry[kCommandEntryBytes] = {};
    static const bool filled = [] {
        for (std::size_t i = 0; i < kCommandEntryBytes; ++i)
            entry[i] = static_cast<std::uint8_t>(i * 3 + 1);
        entry[0] = 0xFE; // bit 0 clear: only 236 bytes belong to the entry
        return true;
    }();
    (void)filled;
    static const PlugInInfo record = MakeInfo("Test command", entry, 1);
    *info = &record;
    return 0;
}
TM_EXPORT std::int32_t CXP_InvokeCommand() {
    return 0;
}
#endif

#ifdef TM_ARCHIVE
TM_EXPORT std::int32_t AMP_Init(PlugInHostInfo*) {
    return 0;
}
TM_EXPORT std::int32_t AMP_GetPlugInInfo(const void** info) {
    static const ImageFormatEntry formats[1] = {
        MakeFormat(0, Code('Z', 'I', 'P', ' '), "Zip archive", "zip", "zip\0", nullptr)};
    static const PlugInInfo record = MakeInfo("Test archive", formats, 1);
    *info = &record;
    return 0;
}
TM_EXPORT std::int32_t AMP_OpenArchive() {
    return 0;
}
TM_EXPORT std::int32_t AMP_CloseArchive() {
    return 0;
}
TM_EXPORT std::int32_t AMP_GetArchiveInfo() {
    return 0;
}
TM_EXPORT std::int32_t AMP_FileDecode() {
    return 0;
}
#endif
