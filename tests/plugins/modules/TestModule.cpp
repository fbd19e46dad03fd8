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
//   TM_SCRIPTED          a decoder of ".scr" files whose text says how it decodes (below)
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

// C linkage keeps each exported name unmangled and default visibility keeps it in the dynamic
// symbol table, so a host can look the entries up by their plain names.
#define TM_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TM_INIT_RESULT
#define TM_INIT_RESULT 0
#endif
#ifndef TM_FORMATS
#define TM_FORMATS 1
#endif

namespace {

// Packs four characters with the first in the lowest byte: 'P','N','G',' ' gives 0x20474E50. Going
// through uint8_t stops a negative char from spreading its sign over the other bytes, and the last
// one is widened to 32 bits so that the shift by 24 cannot run into an int's sign bit.
constexpr std::uint32_t Code(char a, char b, char c, char d) {
    return static_cast<std::uint8_t>(a) | (static_cast<std::uint8_t>(b) << 8) |
           (static_cast<std::uint8_t>(c) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

// The extensions and text pointers are stored, not copied, so callers must pass strings that
// outlive the entry, as the literals here do. The name always keeps a terminating zero, while a
// short name that fills its whole field has none.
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
        // Extensions are zero-separated. The literal's own terminator after the written "\0" makes
        // the empty string that ends the list, so dropping the written one would leave the list
        // without its end mark.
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

// Built once, on the first call, and constant after that. The plug-in record keeps a pointer to
// this vector's storage, so the vector must not be rebuilt or resized while a host may read the
// record.
[[maybe_unused]] const std::vector<ImageFormatEntry>& FormatList() {
    static const std::vector<ImageFormatEntry> formats = Formats();
    return formats;
}

// Keeps the entries pointer as given, so the array must live as long as the record. The callers
// pass static storage for that reason.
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
// Raised by the plain decoder's Free and by the encoder's Free alike, so a module that offers both
// kinds adds both into one count.
std::atomic<int> g_frees{0};
std::atomic<int> g_inits{0};
// The first handle is already above 32 bits. If it were cut to 32 bits on its way through the host
// it would become 1, which is no key in the maps, and the next call with it would fail.
std::atomic<std::uint64_t> g_nextHandle{0x1'0000'0001ull};
// Guards g_images, and g_scripted in the scripted build. The counters are atomic and do without
// it.
std::mutex g_mutex;
std::map<std::uint64_t, std::string> g_images; // handle -> file bytes

[[maybe_unused]] bool NameHasCrash(const char* path) {
    return path != nullptr && std::strstr(path, "crash") != nullptr;
}

// Answers 0 and sets the handle, or answers a negative code and leaves the handle untouched: -2
// for no path, -3 for a file that cannot be opened, -5 for content that does not begin with "IMG".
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
    // The path is not kept, so a "crash" name is remembered as a tag behind the bytes, where
    // GetPageInfo can look for it. The tag counts as content: the size from GetImageInfo grows by
    // 6 and the checksum covers it.
    g_images[id] = std::move(bytes) + (NameHasCrash(path) ? std::string("|crash") : std::string());
    *handle = id;
    return 0;
}

// A 32-bit FNV-1a hash, with unsigned arithmetic that wraps on overflow. The cast to uint8_t makes
// the result the same whether char is signed or not, and empty input gives the starting value.
[[maybe_unused]] std::uint32_t Checksum(const std::string& bytes) {
    std::uint32_t sum = 2166136261u;
    for (const char ch : bytes)
        sum = (sum ^ static_cast<std::uint8_t>(ch)) * 16777619u;
    return sum;
}

} // namespace

#ifdef TM_FAULT_LOAD
// A constructor runs inside the loader, before the load call returns, so the fault strikes before
// the host can look up any entry. g_nowhere needs no start-up code to be null and is therefore
// ready by then.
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
// Calls back into the host through the routine it passed to Init. It answers 0 when no Init has
// stored a host, and the command and archive Inits do not store one.
TM_EXPORT std::int32_t TM_AskHost(const char* text) {
    return g_host != nullptr ? reinterpret_cast<PlugInHostAnswer>(g_host->answerRoutine)(text) : 0;
}
TM_EXPORT const PlugInHostInfo* TM_HostInfo() {
    return g_host;
}

#ifdef TM_DECODER
// The host is stored and the call counted whatever the answer is, so the probes also see an Init
// that reports failure.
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
    // Filled on the first call and then shared by later ones. The host receives a pointer into the
    // module, valid while the module stays loaded and not the host's to release.
    static const PlugInInfo record =
        MakeInfo("Test decoder", FormatList().data(), static_cast<int>(FormatList().size()));
    *info = &record;
    return 0;
}
TM_EXPORT std::int32_t IDP_GetSupportedMetadata(std::uint32_t code, std::int32_t* count,
                                                const void** records) {
    static MetadataRecord metadata[2] = {{{1, 2, 3}}, {{4, 5, 6}}};
    // Just the first format has metadata: with TM_FORMATS 1, JPEG gets two records while PNG gets
    // a count of 0 and a null pointer, still with result 0. The empty test must come first because
    // front() of an empty list is undefined.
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
    // Narrows the path one character at a time, which leaves ASCII paths unchanged. Null params, a
    // null path and an empty path all end as an empty string, which reaches Open as null and gives
    // -2.
    for (const wchar_t* at = params != nullptr ? params->path : nullptr; at != nullptr && *at; ++at)
        path += static_cast<char>(*at);
    return Open(path.empty() ? nullptr : path.c_str(), handle);
}
#endif
TM_EXPORT std::int32_t IDP_CloseImage(std::uint64_t handle) {
    std::lock_guard lock(g_mutex);
    // Erasing drops the stored bytes. A second close of the same handle, or an unknown handle,
    // finds nothing to erase and gives -1.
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
        // The bytes are copied under the lock and used after it is released, so a close on another
        // thread cannot take the string away in the middle.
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
    // The first field is both question and answer: the host sets the request bit, and the decoder
    // then adds its own bit and leaves the others alone. Without the request nothing is added.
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
    // Each byte holds its own offset modulo 256, so a byte read from the wrong place shows where
    // it came from. The short name then replaces eight of them, and a name of eight characters
    // would have no terminator.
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
    // The entries must be static and come before the record, which keeps their address.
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
    // The initializer of a static runs once even when threads race here, so the entry is filled
    // before any caller gets the record.
    static const bool filled = [] {
        // Values wrap at 256, so byte 85 (85 * 3 + 1 = 256) holds 0. Byte 0 would come out as 1,
        // with bit 0 set, and is therefore overwritten below.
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
// This entry and the three after it answer 0 without reading an argument or filling an output.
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

#ifdef TM_SCRIPTED
// The scripted decoder reads its files from the bytes the host hands over (never from the
// path). A file is "IMG" and then lines "key value...":
//   size W H          the page (default 8 x 6)     bits B       8 (palette), 16, 24, 32, 64
//   grey 1            a grey page (8 bits: grey table)   scalable 1   decoded at any size
//   whole K [code]    raster (default), metafile, both, empty, fail (with code)
//   premultiplied 1   the raster's alpha is premultiplied   resultflags F   added result flags
//   start K [code]    rows-down (default), rows-up, cols-right, cols-left, positions, noflags,
//                     fail (with code, default -4)
//   startflags F      added start flags                     endafter N   done after N lines
//   badstep S K       step S delivers left, top, right, bottom (past the page) or nullline
//   readall 1         every decode call reads every byte of the file
// Pixel (x, y), y from the top, channel c: (7x + 13y + 50c) mod 256, or at 64 bits
// (700x + 1300y + 5000c) mod 65536 with alpha (or its premultiplied form) 40000.
#include "platform/mfc/EnhMetaFile.h"
#include "platform/win/GlobalMemory.h"
#include "plugins/ModuleInterface.h"

#include <cstdlib>
#include <sstream>

namespace {

// A file with nothing but "IMG" decodes by these defaults. Steps count from 0, so -1 in endAfter
// or badStep matches no step and leaves both features off.
struct Script {
    int width = 8, height = 6, bits = 24;
    bool grey = false, scalable = false, premultiplied = false, readAll = false;
    std::string whole = "raster", start = "rows-down";
    int wholeCode = -3, startCode = -4;
    std::uint32_t resultFlags = 0, startFlags = 0;
    int endAfter = -1, badStep = -1;
    std::string badKind;
};

// Unknown keys are skipped, which is also how the leading "IMG" line passes. A repeated key
// overrides the earlier one, and an omitted code keeps its default, so "start fail" answers -4.
Script ParseScript(const std::string& text) {
    Script script;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A new stream for each line keeps a failed read or the hex mode from reaching the next
        // line. Flag values are hexadecimal: "resultflags 10" means 16.
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "size")
            in >> script.width >> script.height;
        else if (key == "bits")
            in >> script.bits;
        else if (key == "grey")
            in >> script.grey;
        else if (key == "scalable")
            in >> script.scalable;
        else if (key == "whole")
            in >> script.whole >> script.wholeCode;
        else if (key == "premultiplied")
            in >> script.premultiplied;
        else if (key == "resultflags")
            in >> std::hex >> script.resultFlags;
        else if (key == "start")
            in >> script.start >> script.startCode;
        else if (key == "startflags")
            in >> std::hex >> script.startFlags;
        else if (key == "endafter")
            in >> script.endAfter;
        else if (key == "badstep")
            in >> script.badStep >> script.badKind;
        else if (key == "readall")
            in >> script.readAll;
    }
    return script;
}

// The data pointer refers to the host's bytes, not to a copy, so the host has to keep them
// readable until the image is closed.
struct ScriptedImage {
    Script script;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    int next = 0;
    // One buffer for all steps: each step overwrites the line delivered by the one before.
    std::vector<std::uint8_t> line;
};
std::map<std::uint64_t, ScriptedImage> g_scripted;
std::atomic<int> g_stops{0};
std::atomic<int> g_opens{0};
// The store to a volatile must really happen, which keeps the compiler from dropping the summing
// loop and with it the reads of the host's memory.
volatile std::uint32_t g_readSum = 0;

// Called from GetImageInfo, PageDecode and each step that finds its image, so with readall set the
// host's bytes are touched again long after the open.
void ReadEveryByte(const ScriptedImage& image) {
    if (!image.script.readAll)
        return;
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < image.size; ++i)
        sum += image.data[i];
    g_readSum = sum;
}

// For example x 2, y 1, channel 1 gives 14 + 13 + 50 = 77.
std::uint8_t Sample8(int x, int y, int c) {
    return static_cast<std::uint8_t>((7 * x + 13 * y + 50 * c) & 0xFF);
}

// One pixel of the pattern at the script's depth.
void WritePixel(const Script& s, int x, int y, std::uint8_t* to) {
    switch (s.bits) {
    case 8:
        to[0] = Sample8(x, y, 0);
        break;
    case 16: {
        const auto v = static_cast<std::uint16_t>((700 * x + 1300 * y) & 0xFFFF);
        // Samples are copied bytewise because the target address need not be aligned for 16-bit
        // values.
        std::memcpy(to, &v, 2);
        break;
    }
    case 64: {
        std::uint16_t v[4];
        for (int c = 0; c < 3; ++c)
            v[c] = static_cast<std::uint16_t>((700 * x + 1300 * y + 5000 * c) & 0xFFFF);
        v[3] = 40000;
        std::memcpy(to, v, 8);
        break;
    }
    default:
        for (int c = 0; c < s.bits / 8; ++c)
            to[c] = Sample8(x, y, c);
        // The loop above has also written a pattern value into channel 3, which the fixed alpha of
        // 200 replaces. Premultiplying rounds down: a sample of 50 becomes 50 * 200 / 255 = 39.
        if (s.bits == 32) {
            to[3] = 200;
            if (s.premultiplied)
                for (int c = 0; c < 3; ++c)
                    to[c] = static_cast<std::uint8_t>(to[c] * 200 / 255);
        }
    }
}

// The colour table gives each index different channel values, so swapped channels show: entry 100
// is 100, 155, 50. A grey table repeats the index in all three.
PlugInQuad PaletteEntry(const Script& s, int i) {
    const auto v = static_cast<std::uint8_t>(i);
    return s.grey ? PlugInQuad{v, v, v, 0}
                  : PlugInQuad{v, static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i / 2), 0};
}

// Builds header, colour table (8 bits only) and pixels in one global memory block. The module
// keeps no pointer to it, so it passes to the caller. Another size than the script's is filled by
// the same formula, not by scaling a picture.
void* PackedDib(const Script& s, int width, int height) {
    const bool indexed = s.bits == 8;
    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits need 15 bytes and take 16. GPTR
    // zeroes the block, so the padding is 0.
    const std::size_t stride = (static_cast<std::size_t>(width) * s.bits + 31) / 32 * 4;
    const std::size_t total = 40 + (indexed ? 1024 : 0) + stride * height;
    auto* block = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, total));
    if (block == nullptr)
        return nullptr;
    // The fourth word holds two 16-bit fields, the plane count 1 low and the bit depth high, so 24
    // bits gives 0x180001.
    std::int32_t header[10] = {40, width, height, 1 | (s.bits << 16), 0, 0, 0, 0, 0, 0};
    header[4] = s.bits == 16 ? 1000 : s.bits == 64 ? 1001 : 0;
    header[5] = static_cast<std::int32_t>(stride * height);
    header[8] = indexed ? 256 : 0;
    std::memcpy(block, header, 40);
    auto* table = reinterpret_cast<PlugInQuad*>(block + 40);
    for (int i = 0; indexed && i < 256; ++i)
        table[i] = PaletteEntry(s, i);
    std::uint8_t* pixels = block + 40 + (indexed ? 1024 : 0);
    // A positive height in the header means bottom-up rows, so stored row 0 is the page's last
    // line: y 5 for a height of 6.
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            WritePixel(s, x, height - 1 - row, pixels + row * stride + x * s.bits / 8);
    return block;
}

// The left half red over nothing: where it draws nothing the page shows the window colour.
void* Metafile(const Script& s) {
    auto* block = static_cast<std::uint8_t*>(
        GlobalAlloc(GPTR, sizeof(EnhMetaHeader) + sizeof(EnhMetaRecord)));
    const EnhMetaHeader header{kEnhMetaSignature, 1, 0, 0, s.width, s.height};
    // Half the width rounds down, so a page 7 wide is filled up to 3. The size is the script's
    // own, even when a scalable page is asked for at another size.
    const EnhMetaRecord record{kEnhMetaFillRect, 0x0000FF, 0, 0, s.width / 2, s.height};
    std::memcpy(block, &header, sizeof header);
    std::memcpy(block + sizeof header, &record, sizeof record);
    return block;
}

// The caller must hold g_mutex for as long as it uses the result. Adding images does not move map
// entries, but closing this one destroys it.
ScriptedImage* FindScripted(std::uint64_t handle) {
    const auto found = g_scripted.find(handle);
    return found != g_scripted.end() ? &found->second : nullptr;
}

} // namespace

TM_EXPORT int TM_StopCount() {
    return g_stops.load();
}
TM_EXPORT int TM_OpenCount() {
    return g_opens.load();
}
// Unlike the plain decoder's, this Init and the Free below leave g_inits and g_frees alone.
TM_EXPORT std::int32_t IDP_Init(PlugInHostInfo* host) {
    g_host = host;
    return 0;
}
TM_EXPORT std::int32_t IDP_Free() {
    return 0;
}
TM_EXPORT std::int32_t IDP_GetPlugInInfo(const void** info) {
    static const ImageFormatEntry formats[1] = {
        MakeFormat(0, Code('S', 'C', 'R', 'P'), "Scripted image", "scr", "scr\0", nullptr)};
    static const PlugInInfo record = MakeInfo("Scripted decoder", formats, 1);
    *info = &record;
    return 0;
}
TM_EXPORT std::int32_t IDP_OpenImageW(const ImageOpenParams* params, std::uint64_t* handle) {
    // Counted before any check, so refused opens count too.
    ++g_opens;
    if (params == nullptr || params->data == nullptr || params->read == nullptr)
        return -3;
    std::int32_t available = 0;
    // Asks the host for the whole file and insists on getting all of it. The bytes behind
    // params->data are first read after this succeeds.
    if (params->read(params->source, params->size, &available, nullptr) != 1 ||
        available != static_cast<std::int32_t>(params->size))
        return -3;
    const std::string text(reinterpret_cast<const char*>(params->data), params->size);
    if (text.rfind("IMG", 0) != 0)
        return -5;
    std::lock_guard lock(g_mutex);
    const std::uint64_t id = g_nextHandle.fetch_add(1);
    ScriptedImage& image = g_scripted[id];
    image.script = ParseScript(text);
    image.data = params->data;
    image.size = params->size;
    *handle = id;
    return 0;
}
TM_EXPORT std::int32_t IDP_CloseImage(std::uint64_t handle) {
    std::lock_guard lock(g_mutex);
    return g_scripted.erase(handle) == 1 ? 0 : -1;
}
TM_EXPORT std::int32_t IDP_GetImageInfo(std::uint64_t handle, PlugInImageInfo* info) {
    std::lock_guard lock(g_mutex);
    ScriptedImage* image = FindScripted(handle);
    if (image == nullptr)
        return -1;
    ReadEveryByte(*image);
    info->formatCode = Code('S', 'C', 'R', 'P');
    info->width = image->script.width;
    info->height = image->script.height;
    info->pageCount = 1;
    return 0;
}
TM_EXPORT std::int32_t IDP_GetPageInfo(std::uint64_t handle, std::int32_t page,
                                       PlugInPageInfo* info) {
    std::lock_guard lock(g_mutex);
    ScriptedImage* image = FindScripted(handle);
    if (image == nullptr || page != 0)
        return -24;
    const Script& s = image->script;
    // Bits the host has already set in flags are kept.
    info->flags |= (s.scalable ? 0x10u : 0u) | (s.grey ? 0x02u : 0u);
    info->width = s.width;
    info->height = s.height;
    // The two factors multiply to the bit depth: 24 is 3 * 8, 32 is 4 * 8 and 16 is 1 * 16. At 64
    // bits this line would give 8 * 8, so the block below replaces it with 4 * 16.
    info->depthFactor0 = s.bits == 8 || s.bits == 16 ? 1 : s.bits / 8;
    info->depthFactor1 = s.bits == 8 || s.bits == 16 ? s.bits : 8;
    if (s.bits == 64) {
        info->depthFactor0 = 4;
        info->depthFactor1 = 16;
    }
    return 0;
}
TM_EXPORT std::int32_t IDP_PageDecode(std::uint64_t handle, const PlugInDecodeParams* params,
                                      PlugInDecodeResult* result) {
    std::lock_guard lock(g_mutex);
    ScriptedImage* image = FindScripted(handle);
    if (image == nullptr)
        return -1;
    ReadEveryByte(*image);
    const Script& s = image->script;
    if (s.whole == "fail")
        return s.wholeCode;
    // A requested size counts for scalable pages alone, and each side is decided separately:
    // asking for 16 x 0 on the default page gives 16 x 6.
    const int width = s.scalable && params->width > 0 ? params->width : s.width;
    const int height = s.scalable && params->height > 0 ? params->height : s.height;
    // Assigned, so flags the host left here are replaced. For "empty" this is all that gets
    // written: neither picture pointer is touched and the answer is still 0.
    result->flags = s.resultFlags | (s.premultiplied ? 0x10u : 0u);
    if (s.whole == "raster" || s.whole == "both")
        result->packedDib = PackedDib(s, width, height);
    if (s.whole == "metafile" || s.whole == "both")
        result->metafile = Metafile(s);
    return 0;
}
TM_EXPORT std::int32_t IDP_PageDecodeStart(std::uint64_t handle, const PlugInDecodeParams*,
                                           PlugInStartInfo* start) {
    std::lock_guard lock(g_mutex);
    ScriptedImage* image = FindScripted(handle);
    if (image == nullptr)
        return -1;
    const Script& s = image->script;
    if (s.start == "fail")
        return s.startCode;
    const std::map<std::string, std::uint32_t> deliveries = {
        {"rows-down", 0x01}, {"rows-up", 0x02},   {"cols-right", 0x04},
        {"cols-left", 0x08}, {"positions", 0x10}, {"noflags", 0}};
    // The start word must be one of the six above, since at() throws for any other; "fail" has
    // already returned.
    start->flags = deliveries.at(s.start) | s.startFlags;
    start->width = s.width;
    start->height = s.height;
    start->bitsPerPixel = s.bits;
    start->paletteEntries = s.bits == 8 ? 256 : 0;
    for (int i = 0; s.bits == 8 && i < 256; ++i)
        start->palette[i] = PaletteEntry(s, i);
    // Every start rewinds to the first line, so a page can be decoded again without reopening the
    // image.
    image->next = 0;
    // Room for the longer side at 8 bytes a pixel, the deepest format, so the buffer serves rows
    // and columns alike: 64 bytes for 8 x 6.
    image->line.assign(static_cast<std::size_t>(std::max(s.width, s.height)) * 8, 0);
    return 0;
}
// Delivers one row or column per call, in the order the start word sets. It relies on
// PageDecodeStart having sized the line buffer. Once all lines are out, further calls answer -26.
TM_EXPORT std::int32_t IDP_PageDecodeStep(std::uint64_t handle, PlugInStepResult* step) {
    std::lock_guard lock(g_mutex);
    ScriptedImage* image = FindScripted(handle);
    if (image == nullptr)
        return -1;
    ReadEveryByte(*image);
    const Script& s = image->script;
    const bool columns = s.start == "cols-right" || s.start == "cols-left";
    const int total = columns ? s.width : s.height;
    const int k = image->next++;
    if (k >= total)
        return -26;
    const int pixelBytes = s.bits / 8;
    if (columns) {
        // Going left starts at the right edge: with a width of 8, step 0 delivers column 7. Within
        // a column the first pixel is the bottom one.
        const int x = s.start == "cols-right" ? k : s.width - 1 - k;
        for (int i = 0; i < s.height; ++i)
            WritePixel(s, x, s.height - 1 - i, image->line.data() + i * pixelBytes);
        step->delivered.left = x;
        step->delivered.top = 0;
        step->delivered.right = x + 1;
        step->delivered.bottom = s.height;
    } else {
        // Only rows-up runs from the bottom. "positions" and "noflags" deliver top-down like
        // rows-down and differ just in the start flags.
        const int y = s.start == "rows-up" ? s.height - 1 - k : k;
        for (int x = 0; x < s.width; ++x)
            WritePixel(s, x, y, image->line.data() + x * pixelBytes);
        step->delivered.left = 0;
        step->delivered.top = y;
        step->delivered.right = s.width;
        step->delivered.bottom = y + 1;
    }
    step->line = image->line.data();
    // One field of an otherwise correct step is spoiled and the call still answers 0, so the host
    // has to notice from the values alone.
    if (k == s.badStep) {
        if (s.badKind == "left")
            step->delivered.left = -1;
        else if (s.badKind == "top")
            step->delivered.top = -1;
        else if (s.badKind == "right")
            step->delivered.right = s.width + 1;
        else if (s.badKind == "bottom")
            step->delivered.bottom = s.height + 1;
        else if (s.badKind == "nullline")
            step->line = nullptr;
    }
    // With 6 lines and "endafter 3", the third step (k is 2) reports 6 of 6, while the first two
    // report 1 and 2.
    step->done = k + 1 == s.endAfter ? total : k + 1;
    step->total = total;
    step->overallDone = step->done;
    step->overallTotal = total;
    return 0;
}
// Counts the call and nothing else: the handle is not looked up, and the step position stays until
// the next start.
TM_EXPORT std::int32_t IDP_PageDecodeStop(std::uint64_t) {
    ++g_stops;
    return 0;
}
TM_EXPORT std::int32_t IDP_IsAutoRotated(std::uint64_t) {
    return 0;
}
#endif // TM_SCRIPTED
