// ImagingSwitches: the imaging code's fixed on/off switches, set once before any image is made.
#pragma once

#include <array>
#include <cstdint>

// 124 one-byte switches; every one is on except 50, 55, 63, 86, 113-116 and 118-123.
extern const std::array<std::uint8_t, 124> ImagingSwitches;

// Switch 93: the display copy of a 64-bit or 16-bit grey image is a 32-bit image with alpha.
constexpr int kImagingSwitchDisplayCopyWithAlpha = 93;
// The filter framework reads the same switch as "keep the alpha channel apart".
constexpr int kImagingSwitchSeparateAlpha = 93;

// Entry n as an int; 0 for an index outside the table. Any thread.
int GetImagingSwitch(int n) noexcept;
