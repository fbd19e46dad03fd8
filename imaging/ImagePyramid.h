// CImagePyramid: a Laplacian pyramid of one gray image (8 or 16 bits a sample), level 0 the
// finest and each level above it half the size (rounded up). Build turns the image into band-pass
// levels in place: level 0 lies over the caller's pixels, so until the pyramid is collapsed the
// caller's image holds band-pass samples, not a picture; a caller that needs its plane intact
// builds over a copy. Owners read and replace single levels, then collapse step by step or at
// once; every failure clears. The pyramid filters keep one as a local of their apply routine and
// clear it on every way out; clearing releases the level handles only, never the caller's memory.
//
// Band-pass samples carry an offset (127 at 8 bits, 32767 at 16), and expanded or collapsed
// samples are held to 0 .. 254 or 0 .. 65534. The kernel is the integer 1-5-8-5-1 (sum 400 in two
// dimensions). Progress ranges are fractions of the caller's whole task. One thread at a time.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/win/BitmapInfo.h"

#include <memory>

class CImagePyramid {
public:
    // Empty: no levels and no array, whatever the storage held before.
    CImagePyramid() noexcept = default;
    CImagePyramid(const CImagePyramid&) = delete;
    CImagePyramid& operator=(const CImagePyramid&) = delete;
    ~CImagePyramid() = default;

    int GetLevelCount() const noexcept { return m_levelCount; }
    // A new reference to level n; empty for a level the table does not hold.
    CDIBPtr GetLevel(int n) const;
    // Releases every level and the array; harmless on an empty table.
    void Clear() noexcept;

    // Builds `levels` levels over the pixels of a factory image of the header's shape (8 or 16
    // bits). The first half of [from, to] covers the reductions, the second the band-pass
    // conversion. False, with the pyramid untouched, for another bit count or fewer than one
    // level; false and cleared when a level cannot be made (a side below 2 before halving, no
    // memory) or on a stop request.
    bool Build(const BITMAPINFOHEADER& header, BYTE* pixels, int levels,
               ImageProgressCallback progress, void* progressUser, double from, double to);
    // Replaces level n's handle (the old image is released); false when n is out of range.
    bool SetLevel(int n, const CDIBPtr& image);
    // Adds the expanded top level into the level below it, drops the top and returns the new
    // top (a low-pass image); empty with fewer than two levels or on failure, count kept.
    CDIBPtr CollapseStep(ImageProgressCallback progress, void* progressUser, double from,
                         double to);
    CDIBPtr CollapseTop(ImageProgressCallback progress, void* progressUser, double from,
                        double to) {
        return CollapseStep(progress, progressUser, from, to);
    }
    // Collapses down to level 0 in equal steps of [from, to] and returns it: the caller's
    // memory, now holding the reconstructed image. Empty, and cleared, when a step fails.
    CDIBPtr Collapse(ImageProgressCallback progress, void* progressUser, double from, double to);

private:
    int m_levelCount = 0;
    std::unique_ptr<CDIBPtr[]> m_levels;
};

// The low-pass half-size image of an 8- or 16-bit gray image: each sample the 5 x 5 weighted sum
// around (2x, 2y), edges repeated, (sum + 200) / 400. Empty when a side is below 2, for another
// bit count, without memory or on a stop request.
CDIBPtr ReducePyramidLevel(const CDIBPtr& image, ImageProgressCallback progress, void* progressUser,
                           double from, double to);

enum PyramidExpandMode { kPyramidSubtract = 0, kPyramidAdd = 1 };

// Expands the coarse level (offset removed) onto the fine level and subtracts it (mode 0, which
// leaves the band-pass sample with its offset) or adds it (mode 1, which restores the low-pass
// level from a band-pass one), rewriting the fine image in place. False for another bit count,
// a fine level whose depth differs, or a stop request.
bool ExpandPyramidLevel(const CDIBPtr& coarse, const CDIBPtr& fine, int mode,
                        ImageProgressCallback progress, void* progressUser, double from, double to);
