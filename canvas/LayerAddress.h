// LayerAddress: where a layer stands in the scene, as one 64-bit value: the group index in the
// low and the layer index in the high 32 bits, both signed. All bits set means no layer.
#pragma once

#include <cstdint>

struct LayerAddress {
    std::int64_t value = -1;

    static constexpr LayerAddress Make(int group, int layer) noexcept {
        return LayerAddress{static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(layer)) << 32) |
            static_cast<std::uint32_t>(group))};
    }
    static constexpr LayerAddress None() noexcept { return LayerAddress{-1}; }
    constexpr int Group() const noexcept {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    }
    constexpr int Layer() const noexcept {
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32));
    }
    friend constexpr bool operator==(LayerAddress, LayerAddress) noexcept = default;
};
