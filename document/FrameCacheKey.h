// The packed key of the frame cache.
#pragma once

#include "document/TimeStamp.h"

#include <cstdint>

// Bits 0-15 the index, 16-20 the frames, 21-26 the seconds, 27-32 the minutes, 33 up the hours,
// combined with OR: indexes must stay below 65536 and frames below 32. -1 for a negative index.
std::int64_t MakeFrameCacheKey(int index, const CTimeStamp& time);

// A frame of the cache: the packed key it is filed under, and the media id and time (at 30 per
// second, whole frames) the key was made from. The packed fields are too narrow for every id
// and time, so the cache compares all three before it answers with a picture.
struct CFrameKey {
    std::int64_t packed = -1;
    int mediaId = -1;
    CTimeStamp time;

    friend bool operator==(const CFrameKey&, const CFrameKey&) = default;
};

// The time is taken at 30 per second first; a negative id gives packed -1.
CFrameKey MakeFrameKey(int mediaId, const CTimeStamp& time);
