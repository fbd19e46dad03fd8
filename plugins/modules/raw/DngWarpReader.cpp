/*
 * Finds the lens warp of a DNG by walking its TIFF directories and decoding the first rectilinear
 * warp in an opcode list. ReadDngWarp checks the header and follows the top-level chain;
 * WalkDirectory descends into sub-directories and hands a main image's opcode list to
 * ReadWarpOpcode. One Search carries the result and the visit count through the recursion. A
 * result with planes equal to 0 stands for no warp, whether absent or malformed. Reads go through
 * Bytes, whose range check has to come before them.
 */
#include "plugins/modules/raw/DngWarpReader.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace rfmod {
namespace {

constexpr std::uint32_t kWarpRectilinearId = 1;
constexpr std::uint16_t kTagNewSubFileType = 254;
constexpr std::uint16_t kTagSubIfds = 330;
constexpr std::uint16_t kTagOpcodeList3 = 51022;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeUndefined = 7;
constexpr std::uint16_t kTypeIfd = 13;
// A DNG has a handful of directories; a walk that needs more is reading a damaged file.
constexpr int kMaxDirectories = 32;
// The top-level chain is depth 0, so three levels of sub-directories below it are read.
constexpr int kMaxDepth = 3;
constexpr std::uint32_t kMaxSubIfds = 16;

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size, bool big)
        : m_data(data), m_size(size), m_big(big) {}
    // Compares by subtraction because at + n could wrap. With 100 bytes, 4 at 96 pass and 5 do
    // not. The readers below check nothing themselves.
    bool Has(std::uint64_t at, std::uint64_t n) const { return at <= m_size && n <= m_size - at; }
    std::uint16_t U16(std::uint64_t at) const {
        const std::uint8_t* p = m_data + at;
        return m_big ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                     : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }
    std::uint32_t U32(std::uint64_t at) const {
        const std::uint8_t* p = m_data + at;
        return m_big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                        std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                        std::uint32_t{p[1]} << 8 | p[0]);
    }
    double F64(std::uint64_t at) const {
        std::uint64_t bits = 0;
        // Shifts bytes in from the most significant, which is the last of the eight in
        // little-endian data.
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | m_data[at + (m_big ? i : 7 - i)];
        return std::bit_cast<double>(bits);
    }
    const std::uint8_t* At(std::uint64_t at) const { return m_data + at; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_big;
};

// Holds the file by reference, so the Bytes must outlive it.
struct Search {
    const Bytes& file;
    int directories = 0;
    PlugInRawWarp found{};
};

// Looks only at the planes in use; one infinity or NaN rejects the whole warp.
bool Finite(const PlugInRawWarp& warp) {
    if (!std::isfinite(warp.centerX) || !std::isfinite(warp.centerY))
        return false;
    for (std::uint32_t p = 0; p < warp.planes; ++p) {
        for (const double v : warp.radial[p])
            if (!std::isfinite(v))
                return false;
        for (const double v : warp.tangential[p])
            if (!std::isfinite(v))
                return false;
    }
    return true;
}

// Reads one directory: its OpcodeList3 when it is the main image (sub-file type 0), then its
// sub-directories. Stops at the first warp found.
void WalkDirectory(Search& search, std::uint64_t at, int depth) {
    const Bytes& file = search.file;
    // The visit count bounds the walk even when sub-directories point back at their parents.
    if (search.found.planes != 0 || depth > kMaxDepth || ++search.directories > kMaxDirectories ||
        !file.Has(at, 2))
        return;
    const std::uint16_t count = file.U16(at);
    if (!file.Has(at + 2, std::uint64_t{count} * 12))
        return;
    // Entries are gathered first and judged after the loop, so their order does not matter. A
    // directory without a sub-file type counts as a main image.
    std::uint32_t subFileType = 0;
    std::uint64_t opcodes = 0;
    std::uint32_t opcodeBytes = 0;
    std::uint64_t subIfds = 0;
    std::uint32_t subIfdCount = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t entry = at + 2 + 12 * std::uint64_t{i};
        const std::uint16_t tag = file.U16(entry);
        const std::uint16_t type = file.U16(entry + 2);
        const std::uint32_t n = file.U32(entry + 4);
        if (tag == kTagNewSubFileType && type == kTypeLong && n == 1) {
            subFileType = file.U32(entry + 8);
        } else if (tag == kTagOpcodeList3 && type == kTypeUndefined && n > 4) {
            opcodes = file.U32(entry + 8);
            opcodeBytes = n;
        } else if (tag == kTagSubIfds && (type == kTypeLong || type == kTypeIfd) && n > 0) {
            subIfdCount = n < kMaxSubIfds ? n : kMaxSubIfds;
            // A single offset sits in the entry itself; several lie in an array elsewhere that the
            // entry points to.
            subIfds = n == 1 ? entry + 8 : file.U32(entry + 8);
        }
    }
    if (subFileType == 0 && opcodes != 0 && file.Has(opcodes, opcodeBytes)) {
        search.found = ReadWarpOpcode(file.At(opcodes), opcodeBytes);
        if (search.found.planes != 0)
            return;
    }
    if (file.Has(subIfds, std::uint64_t{subIfdCount} * 4))
        for (std::uint32_t i = 0; i < subIfdCount; ++i)
            WalkDirectory(search, file.U32(subIfds + 4 * std::uint64_t{i}), depth + 1);
}

} // namespace

PlugInRawWarp ReadWarpOpcode(const std::uint8_t* list, std::size_t size) {
    // Opcode lists are big-endian whatever the byte order of the file around them.
    const Bytes bytes(list, size, true);
    if (list == nullptr || !bytes.Has(0, 4))
        return {};
    const std::uint32_t opcodes = bytes.U32(0);
    std::uint64_t at = 4;
    // Each round moves on by at least the 16-byte header, so an inflated opcode count ends with
    // the data.
    for (std::uint32_t i = 0; i < opcodes && bytes.Has(at, 16); ++i) {
        const std::uint32_t id = bytes.U32(at);
        const std::uint32_t length = bytes.U32(at + 12);
        const std::uint64_t params = at + 16;
        if (!bytes.Has(params, length))
            return {};
        if (id == kWarpRectilinearId && length >= 4) {
            const std::uint32_t planes = bytes.U32(params);
            // N planes of six coefficients, then the centre.
            if (planes < 1 || planes > 4 || length != 4 + 48 * std::uint64_t{planes} + 16)
                return {};
            PlugInRawWarp warp{};
            warp.planes = planes;
            for (std::uint32_t p = 0; p < planes; ++p) {
                const std::uint64_t plane = params + 4 + 48 * std::uint64_t{p};
                for (int k = 0; k < 4; ++k)
                    warp.radial[p][k] = bytes.F64(plane + 8 * k);
                for (int k = 0; k < 2; ++k)
                    warp.tangential[p][k] = bytes.F64(plane + 32 + 8 * k);
            }
            warp.centerX = bytes.F64(params + 4 + 48 * std::uint64_t{planes});
            warp.centerY = bytes.F64(params + 12 + 48 * std::uint64_t{planes});
            return Finite(warp) ? warp : PlugInRawWarp{};
        }
        at = params + length;
    }
    return {};
}

PlugInRawWarp ReadDngWarp(const std::uint8_t* file, std::size_t size) {
    if (file == nullptr || size < 8)
        return {};
    const bool big = file[0] == 'M' && file[1] == 'M';
    if (!big && !(file[0] == 'I' && file[1] == 'I'))
        return {};
    const Bytes bytes(file, size, big);
    if (bytes.U16(2) != 42)
        return {};
    Search search{bytes};
    std::uint64_t next = bytes.U32(4);
    // The top-level chain: IFD0 (the main image or a preview with the raw below it) and its
    // siblings.
    while (next != 0 && search.found.planes == 0 && search.directories < kMaxDirectories) {
        WalkDirectory(search, next, 0);
        if (!bytes.Has(next, 2))
            break;
        // The link follows the last entry: a directory at 8 with 10 entries has it at 8 + 2 + 120
        // = 130.
        const std::uint64_t link = next + 2 + 12 * std::uint64_t{bytes.U16(next)};
        if (!bytes.Has(link, 4))
            break;
        const std::uint64_t following = bytes.U32(link);
        // Offsets must rise, which also ends the chain at a link of 0.
        if (following <= next) // a chain that turns back loops
            break;
        next = following;
    }
    return search.found;
}

} // namespace rfmod
