// Per-pixel blending: mode 0 with the alpha modes, and the blend modes 1 to 27 at 8 and 16 bits
// per sample. 8-bit pixels are B, G, R(, A); 16-bit pixels R, G, B(, A). Each operation changes
// the destination pixel in place, moving it toward the mode's result by the weight (0 .. 255
// at 8 bits, 0 .. 65535 at 16 bits). Dissolve (15) draws from the calling thread's CrtRand.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>
#include <unordered_map>

enum BlendMode {
    BLEND_NORMAL = 0,
    BLEND_SCREEN = 1,
    BLEND_MULTIPLY = 2,
    BLEND_DODGE = 3,
    BLEND_BURN = 4,
    BLEND_OVERLAY = 5,
    BLEND_DIFFERENCE = 6,
    BLEND_DARKEN = 7,
    BLEND_LIGHTEN = 8,
    BLEND_HARD_LIGHT = 9,
    BLEND_SOFT_LIGHT = 10,
    BLEND_HUE = 11,
    BLEND_SATURATION = 12,
    BLEND_COLOR = 13,
    BLEND_LUMINOSITY = 14,
    BLEND_DISSOLVE = 15,
    BLEND_EXCLUSION = 16,
    BLEND_VIVID_LIGHT = 17,
    BLEND_PIN_LIGHT = 18,
    BLEND_LINEAR_LIGHT = 19,
    BLEND_HARD_MIX = 20,
    BLEND_SUBTRACT = 21,
    BLEND_DIVIDE = 22,
    BLEND_DARKER_COLOR = 23,
    BLEND_LIGHTER_COLOR = 24,
    BLEND_LINEAR_BURN = 25,
    BLEND_LINEAR_DODGE = 26,
    BLEND_SCREEN_OVERLAY = 27,
    BLEND_DIFF_NO_MASK = 28,
};

// How the fourth channel of four-channel pixels is treated.
enum AlphaMode {
    ALPHA_COLOR_ONLY = 0,
    ALPHA_SOURCE_OVER = 1,
    ALPHA_ALL_CHANNELS = 2,
    ALPHA_ONLY = 3,
};

// The canonical mode names, exact text to id: 27 entries over 0 .. 28 (25 and 26 have no name).
// Built on first use and never changed, so any thread may read it.
const std::unordered_map<std::wstring, BlendMode>& BlendModeNameTable();
// The id of a canonical name, matched exactly (case included), or -1.
int BlendModeFromName(std::wstring_view name);
// The canonical name of an id, or null (25, 26 and ids outside the table have none).
const wchar_t* BlendModeName(int mode);

// Mode 0 with 1, 3 or 4 channels; the alpha mode matters only with 4.
void BlendNormal8(BYTE* d, const BYTE* s, int weight, int channels, int alphaMode);
void BlendNormal16(WORD* d, const WORD* s, int weight, int channels, int alphaMode);
// A mode on 3 or 4 channels; the mix level (0 .. 255, or null) serves mode 27.
void BlendMode8(BYTE* d, const BYTE* s, int weight, int mode, int channels,
                const int* mixLevel = nullptr);
void BlendMode16(WORD* d, const WORD* s, int weight, int mode, int channels,
                 const int* mixLevel = nullptr);
// Any mode on one channel.
void BlendGray8(BYTE* d, const BYTE* s, int weight, int mode);
void BlendGray16(WORD* d, const WORD* s, int weight, int mode);
// A mode on four channels with an alpha mode.
void BlendModeAlpha8(BYTE* d, const BYTE* s, int weight, int mode, int alphaMode);
void BlendModeAlpha16(WORD* d, const WORD* s, int weight, int mode, int alphaMode);

// Three 8-bit channels, no mix level.
void BlendPixelRGB8(BYTE* d, const BYTE* s, int weight, int mode);
// Four 16-bit samples: mode 0 through BlendNormal16, the others through BlendModeAlpha16.
void BlendPixelRGBA16(WORD* d, const WORD* s, int weight, int mode, int alphaMode);
