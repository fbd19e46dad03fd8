// The registry record of what a plug-in file said about itself: a header block (ordinal,
// flags, file size and time, record version), the information block and one block per format
// entry, each block a 16-bit length and its bytes, little-endian throughout.
#pragma once

#include "platform/win/WinTypes.h"
#include "plugins/PlugInInfoCopy.h"

#include <cstdint>
#include <memory>
#include <vector>

class PlugIn;

struct InfoCacheHeader {
    std::uint16_t ordinal = 0;
    std::uint16_t flags = 0;
    std::uint32_t fileSize = 0;
    std::uint64_t fileTime = 0;
    std::uint16_t version = 0;
};

enum class InfoCacheReadResult {
    Valid,    // header and information taken
    NoHeader, // no header block
    Stale,    // another file size, file time or an older record version
    Broken,   // a valid header, but the information is cut or malformed
};

std::vector<std::uint8_t> BuildInfoCacheRecord(const PlugIn& plugIn);
// Parses the record for the plug-in's kind and file; `info` is set only when Valid and the
// header's flag 1 is set.
InfoCacheReadResult ParseInfoCacheRecord(const PlugIn& plugIn, const BYTE* data, DWORD size,
                                         InfoCacheHeader& header,
                                         std::shared_ptr<CPlugInInfoCopy>& info);
