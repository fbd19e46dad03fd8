// The local levels engine: two 8-bit grey maps of an image, a black level map and a white level
// map, each a strongly smoothed, edge-aware picture of a per-pixel level (the luminance, or the
// smallest or largest colour channel). One range-weighted local filter runs several times, its
// radius growing geometrically up to the one asked for; box means make a pass cost about the
// same at any radius.
//
// Every buffer the engine reads or writes holds 8-bit samples in rows of the width rounded up to
// 4 bytes, one block, row i matching storage row i of the image (bottom-up).
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// At most this many radii in a list.
constexpr int kMaxLocalLevelRadii = 32;

// The constants a developer may change through the tuning file ("LocalLevels" and "GIWO").
struct LocalLevelTuning {
    int iterDivFac = 5;      // divisor between successive radii
    int iterMinRad = 1;      // smallest radius kept in a list
    int mFac = 2;            // box radius = radius / mFac
    int dFac = 2;            // sample step = window / dFac
    int divFac = 120;        // difference scale of the weights
    int exp100000 = 600000;  // weight exponent x 100000
    int pow100000 = 100000;  // power of the difference x 100000
    int centerWeight10 = 10; // centre weight x 10 (10 = 4096)

    // The values of the developer tuning file, each range-checked; the defaults without one.
    static LocalLevelTuning Read();
};

// One running chain of passes: how far it is, and how it reports and learns of a cancel.
struct LocalLevelProgress {
    std::atomic<int> cancel{0};
    HANDLE event = nullptr; // auto-reset, two-thread path only
    std::atomic<double> fraction{0.0};
    ImageProgressCallback callback = nullptr;
    void* user = nullptr;
    int stepsCompleted = 0;
    int stepsTotal = 1;
    float start = 0.0f;
    float end = 1.0f;
};

// Reports (rowsDone, rows) of the current step; 0 asks the pass to stop.
using LocalLevelStepProgress = int (*)(LocalLevelProgress* record, int rowsDone, int rows);

// 0 once cancelled; 1 without a callback; otherwise reports the percentage to the callback, and
// a 0 answer cancels.
int ReportLocalLevelProgress(LocalLevelProgress* record, int rowsDone, int rows);
// 0 once cancelled; otherwise stores the fraction done, signals the record's event and returns 1.
int PostLocalLevelProgress(LocalLevelProgress* record, int rowsDone, int rows);

// Radii from `radius` down, each (previous + 1) / iterDivFac, ending before the first below
// iterMinRad (the first is always kept); largest first. Returns the count written.
int BuildLocalLevelRadii(int radius, const LocalLevelTuning& tuning,
                         int radii[kMaxLocalLevelRadii]);

// The weights of a level difference d (index d + 256, d = -256 .. 255) and of the centre pixel.
void BuildLocalLevelWeights(const LocalLevelTuning& tuning, std::int32_t weights[512],
                            std::uint32_t* centre);

// Bytes from one working row to the next.
inline std::ptrdiff_t LocalLevelStride(int width) {
    return (std::ptrdiff_t(width) + 3) & ~std::ptrdiff_t(3);
}

using LevelBuffer = std::unique_ptr<BYTE[]>;

// One pass at `radius` from source into destination (distinct working-row buffers of the size
// the header gives). 0 when the header is not 8-bit, memory is short or the step progress
// function asks to stop.
int LocalRangeFilter(const BITMAPINFOHEADER& header, const BYTE* source, BYTE* destination,
                     int radius, int filterKind, LocalLevelStepProgress step,
                     LocalLevelProgress* record, const LocalLevelTuning& tuning);

// The luminance of a 24-, 32- or 64-bit image, or the high byte of a 16-bit grey one, into a new
// buffer. 0 with an empty *out for other formats or when memory is short.
int ExtractLuminance8(const CDIBPtr& image, LevelBuffer* out, LocalLevelStepProgress step,
                      LocalLevelProgress* record);
// Per pixel the smallest and the largest colour channel of a 24-, 32- or 64-bit image (the high
// byte for 64 bits); either output may be null. 0 with empty outputs on failure or cancel.
int ExtractChannelMinMax8(const CDIBPtr& image, LevelBuffer* outMin, LevelBuffer* outMax,
                          LocalLevelStepProgress step, LocalLevelProgress* record);

// The job of one chain of the two-thread path.
struct LocalLevelJob {
    LocalLevelProgress progress;
    BITMAPINFOHEADER header{};
    BYTE* extraction = nullptr;
    BYTE* map = nullptr;
    const int* radii = nullptr;
    int radiusCount = 0;
    int filterKind = 2;
    LocalLevelTuning tuning;
};

// Runs the job's passes from its smallest radius up on the calling thread, leaving the result
// in the map. 1 when every pass succeeded.
unsigned LocalLevelWorker(void* job);

// Both maps of image (formats 72, 80, 40, 296, 48) into the caller's working-row buffers.
// basis 0: both from the luminance; 1: black from the smallest channel, white from the largest.
// The progress callback gets (user, percent, 100). 1 when both maps are complete.
int ComputeLocalLevelMaps(CDIBPtr image, BYTE* blackMap, BYTE* whiteMap, int blackRadius,
                          int whiteRadius, int basis, int filterKind,
                          ImageProgressCallback progress, void* user, float progressStart,
                          float progressEnd);
// The same for colour images with basis 1: the black and white chains on two threads at once.
int ComputeLocalLevelMapsPerChannel(CDIBPtr image, BYTE* blackMap, BYTE* whiteMap, int blackRadius,
                                    int whiteRadius, int basis, int filterKind,
                                    ImageProgressCallback progress, void* user, float progressStart,
                                    float progressEnd);
