// ToneRangeWeights: six weight curves over N tone levels telling how much a level belongs to
// the shadows, to the extremes (near black and near white) and to the midtones, each at full
// and at one-third strength. The colour processor shapes its saturation by tone with them.
#pragma once

#include <array>
#include <memory>
#include <vector>

class ToneRangeWeights {
public:
    // k0 and k1: widths of the shadow bell and of the two extreme bells (sigma = k x 0.2
    // levels); k2 and k3: their heights in percent.
    using Key = std::array<int, 4>;

    // Builds the curves for N levels unless the same key built them already (N is not
    // compared). 1, or 0 when the key record cannot be allocated.
    int Build(const Key& key, int n);

    // The key of the last build; null before the first.
    const Key* GetKey() const noexcept { return m_key.get(); }

    std::vector<float> Shadows;
    std::vector<float> Extremes;
    // 1 - max(Shadows, Extremes).
    std::vector<float> Midtones;
    std::vector<float> ShadowsThird;
    std::vector<float> ExtremesThird;
    std::vector<float> MidtonesThird;

private:
    std::unique_ptr<Key> m_key;
};
