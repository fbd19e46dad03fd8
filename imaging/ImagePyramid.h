// CImagePyramid: the level table of an image pyramid, level 0 the full image and each level
// above it half the size (rounded up). The pyramid filters keep one as a local of their apply
// routine and clear it on every way out; clearing releases every level image. Never copied.
#pragma once

#include "imaging/DIBPtr.h"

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

private:
    int m_levelCount = 0;
    std::unique_ptr<CDIBPtr[]> m_levels;
};
