// The rectilinear lens warp of a DNG file, which LibRaw does not decode: the WarpRectilinear
// opcode of the raw image's OpcodeList3 tag. Every offset and count is checked against the
// file's bytes, and the walk over the file's directories is bounded, so a damaged or hostile
// file gives "no warp" and never a read outside it.
#pragma once

#include "plugins/ModuleInterface.h"

#include <cstddef>
#include <cstdint>

namespace rfmod {

// The opcode list's warp (its first WarpRectilinear opcode), or planes 0 when it has none or
// the list is malformed. The list is big-endian whatever the file's byte order.
PlugInRawWarp ReadWarpOpcode(const std::uint8_t* list, std::size_t size);

// The warp of the raw image's OpcodeList3 in a TIFF-structured DNG, or planes 0.
PlugInRawWarp ReadDngWarp(const std::uint8_t* file, std::size_t size);

} // namespace rfmod
