/*
 * Packs an index and a time into one 64-bit number and makes the frame cache's key from it.
 */
#include "document/FrameCacheKey.h"

std::int64_t MakeFrameCacheKey(int index, const CTimeStamp& time) {
    if (index < 0)
        return -1;
    const std::int64_t s = time.seconds;
    const std::int64_t hours = s / 3600;
    const std::int64_t minutes = (s % 3600) / 60;
    const std::int64_t seconds = s % 60;
    // Without hours, 1 min 2 s and frame 3 give (1 * 64 + 2) * 32 + 3 = 2115, moved up 16 bits for
    // the index.
    const std::int64_t packed =
        (((hours * 64 + minutes) * 64 + seconds) * 32 + time.frames) * 65536;
    return packed | index;
}

CFrameKey MakeFrameKey(int mediaId, const CTimeStamp& time) {
    CTimeStamp at30 = CTimeStamp().ConvertedToRateOf(time);
    // Times that differ only within a frame must give equal keys.
    at30.thousandths = 0;
    return CFrameKey{MakeFrameCacheKey(mediaId, at30), mediaId, at30};
}
