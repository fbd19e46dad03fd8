// The pyramid non-local-means plane denoiser: one gray plane (8 or 16 bits a sample) is split
// into a Laplacian pyramid of up to four levels and rebuilt from the coarsest level to the
// finest; at every scale the reconstructed image is filtered by a thresholded non-local mean
// (every pair of pixels whose patches are alike votes with equal weight) before it is merged into
// the next finer scale. An optional hybrid-median pre-filter and a per-intensity blend complete
// it. Also the detail-band scaling of the noise filter's diagnostic views.
//
// Votes are integers, so the sums do not depend on the order they are added in; every pass
// writes only rows of its own strip, and results are the same at any thread count.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"

#include <array>
#include <vector>

// The settings of one plane run.
struct NLMPlaneSettings {
    float strength = 0.0f;          // A: base similarity strength
    float blend = 0.0f;             // b: how far a pixel moves towards its average, 0 .. 1
    float prefilter = 0.0f;         // q: weight of the median pre-filter, 0 = off
    bool filterFinest = true;       // false: the finest level is not filtered
    int patchRadius = 2;            // u: patches of (2u + 1)^2 pixels
    float searchRadius = 2.0f;      // R
    bool blockVoting = true;        // a similar patch votes for its inner block
    int stride = 1;                 // between patch centres in block voting
    bool intensityWeighting = true; // the blend depends on the result's intensity
    int maxLevels = 4;
    float falloff = 0.15f;        // strength factor from one level to the next coarser
    bool colorDifference = false; // intensity weighting by distance from the neutral middle
    ImageProgressCallback progress = nullptr;
    void* progressUser = nullptr;
    double progressFrom = 0.0;
    double progressTo = 1.0;
    bool inPlace = false; // the plane may be overwritten
};

// The cleaned plane, the input plane itself when there is nothing to do, or empty on failure or
// stop. The two forms are one: the pre-filter and the level filter follow each plane's and each
// level's own depth.
CDIBPtr PyramidNLMPlane8(const CDIBPtr& plane, const NLMPlaneSettings& settings);
CDIBPtr PyramidNLMPlane16(const CDIBPtr& plane, const NLMPlaneSettings& settings);

// Filters one pyramid level (8-bit or 16-bit gray) in place with strength s, blend b, search
// radius R and patch radius u >= 1; false when stopped or the level has another depth.
bool NLMLevel8(const CDIBPtr& level, float s, float b, float R, int u, bool blockVoting, int stride,
               bool intensityWeighting, bool colorDifference, ImageProgressCallback progress,
               void* progressUser, double from, double to);
bool NLMLevel16(const CDIBPtr& level, float s, float b, float R, int u, bool blockVoting,
                int stride, bool intensityWeighting, bool colorDifference,
                ImageProgressCallback progress, void* progressUser, double from, double to);

// The diagnostic detail view: every band of a three-level pyramid of the plane is scaled about
// the middle value, the finest by finestFactor and the coarser ones by coarseFactor, and the
// plane is rebuilt from them in place. False on failure or stop.
bool ScaleDetailBands8(const CDIBPtr& plane, float coarseFactor, float finestFactor,
                       ImageProgressCallback progress, void* progressUser);
bool ScaleDetailBands16(const CDIBPtr& plane, float coarseFactor, float finestFactor,
                        ImageProgressCallback progress, void* progressUser);

// max(1, min(maxLevels, trunc(ln(min(w, h)) x 1.442695))), the logarithm in single precision.
int NLMLevelCount(int width, int height, int maxLevels);
// The intensity blend of the final pass, by the average's top byte: min(1, (1.5 - 0.9 x^3) b),
// x = i / 255, or |i - 127.5| / 127.5 for colour differences.
std::array<float, 256> NLMIntensityTable(float blend, bool colorDifference);
// The search offsets (dx, dy) of radius R in the order they are visited: dy from -ceil(R) to 0,
// dx ascending, only dx < 0 on the row dy = 0, and 0 < sqrt(dx^2 + dy^2) <= R.
struct NLMOffset {
    int dx, dy;
};
std::vector<NLMOffset> NLMSearchOffsets(float R);
