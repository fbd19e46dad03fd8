// The five lens-name tables: a display name for each lens id that a camera maker's cameras
// record (Canon, Nikon, Pentax, Samsung, Sony/Minolta A-mount). Several rows may share an id;
// rows stand in ascending order of the id as an unsigned number. Built during static
// initialisation (Pentax, Sony/Minolta, Samsung, Nikon, Canon), never changed, destroyed at
// exit. Reference data: nothing in the program looks names up in them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct LensNameEntry {
    std::uint16_t LensId = 0;
    std::wstring Name;
};

// The id is the eight lens-data bytes, the first byte most significant.
struct NikonLensNameEntry {
    std::uint64_t LensId = 0;
    std::wstring Name;
};

extern const std::array<LensNameEntry, 334> CanonLensNames;
extern const std::array<NikonLensNameEntry, 513> NikonLensNames;
extern const std::array<LensNameEntry, 281> PentaxLensNames;
extern const std::array<LensNameEntry, 18> SamsungLensNames;
extern const std::array<LensNameEntry, 502> SonyMinoltaLensNames;
