/*
 * Turns a described shot into the bytes of a small DNG, built by hand in memory. WriteDng samples
 * the scene at each position through the colour pattern into 16-bit values, gathers the directory
 * entries that describe them, and hands both to Assemble, which fixes where everything lies in the
 * file. The sampling functions are shared with callers, so a test can work out the value it should
 * read back at a position. The TIFF structure is little-endian throughout, while the warp opcode
 * list inside it is big-endian, hence the two families of Put functions.
 */
#include "tests/support/TestDng.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace testdng {
namespace {

// The numbers are the TIFF field type codes and go into the directory as they stand.
enum Type : std::uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kUndefined = 7,
    kSRational = 10,
};

// One directory entry and the bytes of its value (little-endian).
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    // Counts values of the type, not bytes: two shorts have count 2 and 4 bytes, one rational has
    // count 1 and 8 bytes.
    std::uint32_t count;
    Bytes value;
};

// Grows by resize and copy: GCC 12 warns falsely about vector::insert of a range here.
void Append(Bytes& out, const std::uint8_t* bytes, std::size_t n) {
    // The resize may move the buffer, so bytes must not point into out itself.
    const std::size_t at = out.size();
    out.resize(at + n);
    // An empty vector may give a null data pointer, which memcpy must not get even for zero bytes.
    if (n != 0)
        std::memcpy(out.data() + at, bytes, n);
}
void Append(Bytes& out, const Bytes& bytes) {
    Append(out, bytes.data(), bytes.size());
}

void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that are already there, so at + 4 must not pass the end of out.
void Put32At(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Entry Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
    Entry e{tag, kShort, static_cast<std::uint32_t>(values.size()), {}};
    for (const auto v : values)
        Put16(e.value, v);
    return e;
}
Entry Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    Entry e{tag, kLong, static_cast<std::uint32_t>(values.size()), {}};
    for (const auto v : values)
        Put32(e.value, v);
    return e;
}
// The closing zero byte is part of an ASCII value and of its count: "Qor" has count 4 and still
// fits inside the entry.
Entry Text(std::uint16_t tag, const std::string& text) {
    Entry e{tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), {}};
    e.value.assign(text.begin(), text.end());
    e.value.push_back(0);
    return e;
}
// Takes the byte count as the value count, which holds only for types of one byte, such as kByte
// and kUndefined.
Entry Raw(std::uint16_t tag, std::uint16_t type, const Bytes& bytes) {
    return Entry{tag, type, static_cast<std::uint32_t>(bytes.size()), bytes};
}
// Values to millionths.
Entry Rationals(std::uint16_t tag, bool signedValues, const double* values, std::size_t n) {
    Entry e{tag, signedValues ? kSRational : kRational, static_cast<std::uint32_t>(n), {}};
    for (std::size_t i = 0; i < n; ++i) {
        // 0.5 becomes 500000 / 1000000. A negative value keeps its two's complement bits through
        // the unsigned cast, so -0.25 is stored as -250000. The numerator has 32 bits, which
        // limits signed values to a magnitude of about 2147.
        const auto numerator = static_cast<std::int32_t>(std::lround(values[i] * 1e6));
        Put32(e.value, static_cast<std::uint32_t>(numerator));
        Put32(e.value, 1000000u);
    }
    return e;
}

void PutBig32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutBigDouble(Bytes& out, double v) {
    std::uint64_t bits;
    // Copying the bits into an integer lets the shifts below put the highest byte first, whatever
    // the byte order of the machine.
    std::memcpy(&bits, &v, 8);
    for (int i = 7; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// A TIFF of one directory, little-endian: header, pixel strip, values, directory.
Bytes Assemble(std::vector<Entry> entries, const Bytes& strip) {
    // TIFF wants the directory in ascending tag order, and callers add entries in any order. The
    // sort has to come before the offsets are taken, since offsets[i] belongs to entries[i].
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    Bytes out;
    out.reserve(8 + strip.size() + 256 * entries.size());
    // Byte order mark, the TIFF number 42, then four zero bytes that hold the place of the
    // directory's offset until it is known.
    const std::uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    Append(out, header, sizeof header);
    const std::size_t stripAt = out.size();
    Append(out, strip);
    std::vector<std::uint32_t> offsets(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Tag 273 is the strip's offset, which only this function knows; the value the caller gave
        // is ignored.
        if (entries[i].tag == 273)
            continue; // filled below
        // A value of up to 4 bytes sits in the entry itself; a longer one is stored here and the
        // entry points to it. Offsets must be even, so after a 9-byte pattern one zero byte comes
        // before the next stored value.
        if (entries[i].value.size() > 4) {
            if (out.size() % 2 != 0)
                out.push_back(0);
            offsets[i] = static_cast<std::uint32_t>(out.size());
            Append(out, entries[i].value);
        }
    }
    if (out.size() % 2 != 0)
        out.push_back(0);
    const std::size_t directory = out.size();
    // The directory comes last, after the values it points to, so the header can be completed only
    // now.
    Put32At(out, 4, static_cast<std::uint32_t>(directory));
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        Put16(out, e.tag);
        Put16(out, e.type);
        Put32(out, e.count);
        if (e.tag == 273) {
            Put32(out, static_cast<std::uint32_t>(stripAt));
        } else if (e.value.size() > 4) {
            Put32(out, offsets[i]);
        } else {
            // Short values are left-justified in the four-byte field: the single short 16 becomes
            // 16, 0, 0, 0.
            Bytes inline4 = e.value;
            inline4.resize(4, 0);
            Append(out, inline4);
        }
    }
    // A next-directory offset of zero ends the chain.
    Put32(out, 0);
    return out;
}

} // namespace

// Each channel climbs in equal steps and wraps at its modulus. On row 0 red reaches 0.9 at x = 9
// (63 of 63), then falls to about 0.18 at x = 10 (70 % 64 = 6). For positions from 0 up, the
// values stay inside 0..1, so SampleAt never has to clip them.
std::array<double, 3> DefaultScene(int x, int y) {
    return {0.1 + 0.8 * ((x * 7 + y * 3) % 64) / 63.0, 0.2 + 0.6 * ((x * 2 + y * 5) % 32) / 31.0,
            0.05 + 0.9 * ((x + y * 9) % 48) / 47.0};
}

// The pattern repeats over the picture: with 2 x 2, position (3, 2) falls on column 1 of row 0,
// index 1, which is green by default.
int ColourAt(const Shot& shot, int x, int y) {
    return shot.pattern[static_cast<std::size_t>((y % shot.patternRows) * shot.patternCols +
                                                 x % shot.patternCols)];
}

// Only a list of exactly four levels repeats by position. Otherwise the first level holds
// everywhere, and an empty list means 0.
std::uint32_t BlackAt(const Shot& shot, int x, int y) {
    if (shot.black.size() == 4)
        return shot.black[static_cast<std::size_t>((y % 2) * 2 + x % 2)];
    return shot.black.empty() ? 0 : shot.black[0];
}

std::uint16_t SampleAt(const Shot& shot, int x, int y) {
    const std::array<double, 3> value = shot.scene ? shot.scene(x, y) : DefaultScene(x, y);
    const double v = std::clamp(value[static_cast<std::size_t>(ColourAt(shot, x, y))], 0.0, 1.0);
    const std::uint32_t black = BlackAt(shot, x, y);
    // With black 64, white 4200 and a value of 0.5 this is 64 + 2068 = 2132. The subtraction is
    // unsigned, so white must not be below black, and white must fit 16 bits.
    return static_cast<std::uint16_t>(black + std::lround(v * (shot.white - black)));
}

Bytes WarpOpcodeList(const Warp& warp) {
    Bytes out;
    PutBig32(out, 1);          // one opcode
    PutBig32(out, 1);          // WarpRectilinear
    PutBig32(out, 0x01030000); // the DNG version it needs
    PutBig32(out, 0);          // flags
    const auto planes = static_cast<std::uint32_t>(warp.planes.size());
    // Size in bytes of the parameters that follow: the plane count, six doubles a plane and two
    // for the centre. One plane gives 4 + 48 + 16 = 68.
    PutBig32(out, 4 + 48 * planes + 16);
    PutBig32(out, planes);
    for (const auto& plane : warp.planes)
        for (const double v : plane)
            PutBigDouble(out, v);
    PutBigDouble(out, warp.centerX);
    PutBigDouble(out, warp.centerY);
    return out;
}

// Throws std::invalid_argument for an empty picture or a pattern whose length does not match its
// rows and columns, before ColourAt indexes into it.
Bytes WriteDng(const Shot& shot) {
    if (shot.width <= 0 || shot.height <= 0 ||
        shot.pattern.size() != static_cast<std::size_t>(shot.patternRows * shot.patternCols))
        throw std::invalid_argument("dng shot");
    Bytes strip;
    strip.reserve(static_cast<std::size_t>(shot.width) * shot.height * 2);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            Put16(strip, SampleAt(shot, x, y));
    // The order here is free because Assemble sorts. The strip must be complete by now, as its
    // size is one of the values.
    std::vector<Entry> entries{
        Longs(254, {0}),
        Longs(256, {static_cast<std::uint32_t>(shot.width)}),
        Longs(257, {static_cast<std::uint32_t>(shot.height)}),
        Shorts(258, {16}),
        Shorts(259, {1}),
        Shorts(262, {32803}), // colour filter array
        Text(271, shot.make),
        Text(272, shot.model),
        Longs(273, {0}),
        Shorts(277, {1}),
        Longs(278, {static_cast<std::uint32_t>(shot.height)}),
        Longs(279, {static_cast<std::uint32_t>(strip.size())}),
        Shorts(284, {1}),
        Shorts(33421, {static_cast<std::uint16_t>(shot.patternRows),
                       static_cast<std::uint16_t>(shot.patternCols)}),
        Raw(33422, kByte, Bytes(shot.pattern.begin(), shot.pattern.end())),
        Raw(50706, kByte, {1, 4, 0, 0}),
        Text(50708, shot.make + " " + shot.model),
        Longs(50717, {shot.white}),
    };
    if (shot.orientation != 0)
        entries.push_back(Shorts(274, {static_cast<std::uint16_t>(shot.orientation)}));
    // Without this tag a reader takes the black level as a single value, so it goes with the
    // four-level list only.
    if (shot.black.size() == 4)
        entries.push_back(Shorts(50713, {2, 2}));
    entries.push_back(Longs(50714, shot.black));
    // The neutral is written unsigned; the matrices and the baseline exposure are signed because
    // they may be negative.
    if (shot.asShotNeutral)
        entries.push_back(Rationals(50728, false, shot.asShotNeutral->data(), 3));
    if (shot.colorMatrix1) {
        entries.push_back(Rationals(50721, true, shot.colorMatrix1->data(), 9));
        entries.push_back(Shorts(50778, {static_cast<std::uint16_t>(shot.illuminant1)}));
    }
    if (shot.colorMatrix2) {
        entries.push_back(Rationals(50722, true, shot.colorMatrix2->data(), 9));
        entries.push_back(Shorts(50779, {static_cast<std::uint16_t>(shot.illuminant2)}));
    }
    if (shot.forwardMatrix1)
        entries.push_back(Rationals(50964, true, shot.forwardMatrix1->data(), 9));
    if (shot.forwardMatrix2)
        entries.push_back(Rationals(50965, true, shot.forwardMatrix2->data(), 9));
    if (shot.baselineExposure)
        entries.push_back(Rationals(50730, true, &*shot.baselineExposure, 1));
    if (shot.opcodeList3)
        entries.push_back(Raw(51022, kUndefined, *shot.opcodeList3));
    else if (shot.warp)
        entries.push_back(Raw(51022, kUndefined, WarpOpcodeList(*shot.warp)));
    return Assemble(std::move(entries), strip);
}

} // namespace testdng
