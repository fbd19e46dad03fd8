// The host's own copy of what a module said about itself (its PlugInInfo with the format
// entries), owned by the plug-in object and kept when the module is unloaded.
#pragma once

#include "plugins/PlugInRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A decoder or archive format entry with its texts and lists held by the host. The fixed
// texts keep their bytes as the module gave them.
struct ImageFormatCopy {
    std::uint32_t flags = 0;
    std::uint32_t formatCode = 0;
    char name[40] = {};
    char shortName[8] = {};
    std::vector<std::string> extensions;
    char text8[8] = {};
    std::uint32_t value0 = 0;
    std::uint32_t value1 = 0;
    std::string text; // empty: no text
    std::vector<MetadataRecord> metadata;
};

class CPlugInInfoCopy {
public:
    // The cached head of the record: 56 bytes, 64 for the pane kind.
    std::array<std::uint8_t, kPanePlugInInfoCachedBytes> header{};
    bool pane = false;
    std::vector<ImageFormatCopy> formats;          // decoder and archive kinds
    std::vector<std::vector<std::uint8_t>> blocks; // flat entries, or the pane kind's items

    std::size_t HeaderSize() const {
        return pane ? kPanePlugInInfoCachedBytes : kPlugInInfoCachedBytes;
    }
    // The plug-in name, cut at its zero byte or its field's end.
    std::string Name() const;
    std::int32_t IconIndex() const;
    std::int32_t EntryCount() const;
};
