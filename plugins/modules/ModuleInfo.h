// The records each module of ours hands the host: its format entries and its information record.
#pragma once

#include "plugins/ModuleInterface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rfmod {

// A decoder's format entry; `extensions` is a list of names each ended by a zero.
inline ImageFormatEntry FormatEntry(std::uint32_t code, const char* name, const char* shortName,
                                    const char* extensions) {
    ImageFormatEntry entry{};
    entry.formatCode = code;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    std::strncpy(entry.shortName, shortName, sizeof entry.shortName - 1);
    entry.extensions = extensions;
    return entry;
}

// The module's information record over its entries, which must outlive it.
template <class Entry, std::size_t N>
PlugInInfo ModuleInfo(const char* name, const std::array<Entry, N>& entries) {
    PlugInInfo info{};
    std::strncpy(info.name, name, sizeof info.name - 1);
    info.entryCount = static_cast<std::int32_t>(entries.size());
    info.entries = entries.data();
    return info;
}

} // namespace rfmod
