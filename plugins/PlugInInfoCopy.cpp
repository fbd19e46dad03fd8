/*
 * Reads the name, icon index and entry count straight from the copied header bytes, with pane
 * choosing which of two record layouts gives the offsets.
 */
#include "plugins/PlugInInfoCopy.h"

#include <cstring>

namespace {

std::int32_t ReadInt32(const std::uint8_t* bytes) {
    std::int32_t value = 0;
    // Copied bytewise because the bytes need not be aligned for an int32.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

std::string CPlugInInfoCopy::Name() const {
    const char* name = reinterpret_cast<const char*>(header.data()) +
                       (pane ? offsetof(PanePlugInInfo, name) : offsetof(PlugInInfo, name));
    // The cap of 40 covers a name without a terminator.
    return std::string(name, strnlen(name, 40));
}

std::int32_t CPlugInInfoCopy::IconIndex() const {
    return ReadInt32(header.data() + (pane ? offsetof(PanePlugInInfo, iconIndex)
                                           : offsetof(PlugInInfo, iconIndex)));
}

std::int32_t CPlugInInfoCopy::EntryCount() const {
    return ReadInt32(header.data() + (pane ? offsetof(PanePlugInInfo, itemCount)
                                           : offsetof(PlugInInfo, entryCount)));
}
