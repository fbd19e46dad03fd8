// What a drop target of the timeline reads from the dragged data: the library's "RF_DRAGDROP"
// words and the desktop's media files.
#pragma once

#include "platform/win/String.h"

#include <cstdint>
#include <vector>

class COleDataObject;

// The "RF_DRAGDROP" words of the data: kind, count, ids; empty when there are none. The count
// never reaches past the ids the block holds.
std::vector<std::int32_t> ReadLibraryPayload(const COleDataObject* data);
// True when the data carries the "RF_DRAGDROP" format at all.
bool HasLibraryPayload(const COleDataObject* data);
