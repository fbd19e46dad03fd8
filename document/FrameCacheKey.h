// The packed key of the frame cache.
#pragma once

#include "document/TimeStamp.h"

#include <cstdint>

// Bits 0-15 the index, 16-20 the frames, 21-26 the seconds, 27-32 the minutes, 33 up the hours,
// combined with OR: indexes must stay below 65536 and frames below 32. -1 for a negative index.
std::int64_t MakeFrameCacheKey(int index, const CTimeStamp& time);
