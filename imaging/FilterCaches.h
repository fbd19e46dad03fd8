// What the CPU filters keep between runs: cached images keyed by a radius or by integers, the
// per-pixel hue, saturation and lightness of a source, and two small record utilities. One
// filter object uses its caches from one thread at a time; nothing here is locked.
#pragma once

#include "imaging/ColorSpace.h"
#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "platform/win/Rect.h"

#include <array>
#include <memory>

// An image with a float key; the key -99999.0 means empty.
class CFilterCacheSlot {
public:
    static constexpr float kEmptyKey = -99999.0f;

    CFilterCacheSlot() = default;
    CFilterCacheSlot(const CFilterCacheSlot&) = delete;
    CFilterCacheSlot& operator=(const CFilterCacheSlot&) = delete;
    ~CFilterCacheSlot() { Release(); }

    // Drops the image and empties the key.
    void Release();
    // True when an image is held and |x - key| < 0.00001.
    bool IsValidFor(float x) const;
    // Stores image under key (an empty image leaves the slot empty).
    void Store(const CDIBPtr& image, float key);
    // The Gaussian blur of source at radius (the tent of whole numbers when integerKernel is
    // set) into out, which is returned: the held image when it was made from the same image of
    // the same size at an equal radius, else a new blur that the slot then holds. An empty
    // blur leaves the slot empty.
    CDIBPtr& GetBlurred(CDIBPtr& out, const CDIBPtr& source, float radius, int integerKernel,
                        ImageProgressCallback progress, void* progressUser, double progressFrom,
                        double progressTo);

    const CDIBPtr& Image() const { return m_image; }
    float Key() const { return m_key; }

private:
    bool HoldsBlurOf(const CDIBPtr& source) const;

    CDIBPtr m_image;
    float m_key = kEmptyKey;
    // What a blur was made from, so that another image misses.
    CDIBPtr m_source;
    SIZE m_sourceSize{0, 0};
};

// An image with one integer key, -99999 when empty. The filters that own one compare and set
// the key themselves.
class CFilterCacheSlotInt {
public:
    static constexpr int kEmptyKey = -99999;
    ~CFilterCacheSlotInt() { Release(); }
    void Release() {
        image.DropRef();
        key = kEmptyKey;
    }
    CDIBPtr image;
    int key = kEmptyKey;
};

// An image with three integer keys, -99999 when empty.
class CFilterCacheSlot3 {
public:
    static constexpr int kEmptyKey = -99999;
    ~CFilterCacheSlot3() { Release(); }
    void Release() {
        image.DropRef();
        keys = {kEmptyKey, kEmptyKey, kEmptyKey};
    }
    CDIBPtr image;
    std::array<int, 3> keys{kEmptyKey, kEmptyKey, kEmptyKey};
};

// width x height triples, element row x width + column, row 0 the bottom storage row, with
// the image they were made from so that another image (or the same one resized) misses.
struct CHSLPlanes {
    CDIBPtr source;
    int width = 0;
    int height = 0;
    std::unique_ptr<HSLTriple[]> triples;

    bool IsFor(const CDIBPtr& image) const;
};

// The planes of source: the holder's when they were made from that image, else new ones made
// by BuildHSLPlanes and kept in the holder. Null when the build was cancelled or memory was
// short; the holder is then empty.
const HSLTriple* GetHSLPlanes(std::unique_ptr<CHSLPlanes>& holder, const CDIBPtr& source,
                              ImageProgressCallback progress, void* progressUser);
// The planes of a 24-, 32- or 64-bit source (null for other formats). Rows run over the worker
// pool; the calling thread reports (user, rows finished, height), and a 0 answer stops every
// thread and gives null.
std::unique_ptr<CHSLPlanes> BuildHSLPlanes(CDIBPtr source, ImageProgressCallback progress,
                                           void* progressUser);
// Frees a cached block and empties its pointer; nothing when it is empty already.
template <class T>
void FreeSmallRecord(std::unique_ptr<T>& record) {
    record.reset();
}

// A 48-byte record of zeros.
struct Record48 {
    std::array<std::uint64_t, 6> words;
};
Record48& ClearRecord48(Record48& record);

struct FiveDoublesTwoInts {
    double values[5];
    int counts[2];
};
// Copies the five doubles, then the two integers.
FiveDoublesTwoInts& CopyFiveDoublesTwoInts(FiveDoublesTwoInts& destination,
                                           const FiveDoublesTwoInts& source);
