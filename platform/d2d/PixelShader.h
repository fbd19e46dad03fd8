// "Pixel shaders" of custom effects: C++ kernels registered under the shader file's name. A
// compiled shader file holds that name; LoadPixelShader binds a shader id to the kernel it names.
#pragma once

#include "platform/d2d/D2DTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One input image of a kernel: premultiplied RGBA floats over rect, rows of stride floats.
struct D2D1ShaderImage {
    const float* pixels = nullptr;
    D2D1_RECT_L rect{};
    std::size_t stride = 0;
    // The input's whole extent, of which rect is the part rendered for this call (kernels that
    // place things relative to the picture need it); empty when not known.
    D2D1_RECT_L bounds{};

    // The pixel at (x, y); transparent outside rect. Inline: kernels call it for every tap.
    D2D1_VECTOR_4F Load(LONG x, LONG y) const {
        if (!pixels || x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
            return {0, 0, 0, 0};
        const float* p =
            pixels + std::size_t(y - rect.top) * stride + std::size_t(x - rect.left) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Bilinear sample at a continuous position (pixel centres at +0.5); transparent outside.
    D2D1_VECTOR_4F Sample(FLOAT x, FLOAT y) const;
};

// One 8-bit premultiplied input of a placing kernel's twin: BGRA pixels as 32-bit words over
// rect, rows of stride words.
struct D2D1ShaderWords {
    const std::uint32_t* pixels = nullptr;
    D2D1_RECT_L rect{};
    std::size_t stride = 0;

    // The pixel at (x, y); transparent (0) outside rect.
    std::uint32_t Load(LONG x, LONG y) const {
        if (!pixels || x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom)
            return 0;
        return pixels[std::size_t(y - rect.top) * stride + std::size_t(x - rect.left)];
    }
};

// A resource texture as a kernel sees it: floats in [0, 1] (8-bit data is scaled), channels 1 or 4.
struct D2D1ShaderTexture {
    const float* values = nullptr;
    UINT32 width = 0, height = 0, channels = 0;
    // Linear filter with clamped edges at normalised (u, v); channel values beyond the texture's
    // own count are 0 (alpha 1 for one-channel textures).
    D2D1_VECTOR_4F Sample(FLOAT u, FLOAT v) const;
};

constexpr UINT32 D2D1_SHADER_MAX_INPUTS = 8;
constexpr UINT32 D2D1_SHADER_MAX_TEXTURES = 8;

struct D2D1ShaderArgs {
    const D2D1ShaderImage* inputs = nullptr;
    UINT32 inputCount = 0;
    const BYTE* constants = nullptr; // the constant buffer exactly as set
    UINT32 constantSize = 0;
    const D2D1ShaderTexture* textures[D2D1_SHADER_MAX_TEXTURES] = {};
    D2D1_RECT_L output{};
    // Distinct for every rendering of a node's rows (0: not known): a kernel may keep what it
    // worked out for one row, per thread, for the next rows of the same pass.
    std::uint64_t pass = 0;
};

// A pass number no rendering had before.
std::uint64_t NextD2DShaderPass();

// Writes one output row: (output.right - output.left) premultiplied RGBA pixels of row y.
// Called for many rows at once from several threads.
using D2D1PixelShaderKernel = void (*)(const D2D1ShaderArgs& args, LONG y, float* row);

// Registers a kernel under a shader file's name (for example "D2DEffectStrips"); a later
// registration of the same name replaces the earlier one.
void RegisterD2DPixelShader(const std::string& shaderName, D2D1PixelShaderKernel kernel);
D2D1PixelShaderKernel FindD2DPixelShader(const std::string& shaderName);

// Marks a kernel pixel-wise: each output pixel is a function of the input pixel at the same
// place alone, not of its position, of other pixels or of a texture. Over an 8-bit input such
// a kernel streams its rows straight from the input's bytes to the target's.
void MarkD2DPixelShaderPixelWise(D2D1PixelShaderKernel kernel);
bool IsD2DPixelShaderPixelWise(D2D1PixelShaderKernel kernel);
// Marks a kernel channel-wise (and so pixel-wise): moreover each output colour channel is a
// function of that input channel and the alpha alone, the output alpha of the input alpha
// alone. Over an 8-bit input such a kernel runs as a table of its own results.
void MarkD2DPixelShaderChannelWise(D2D1PixelShaderKernel kernel);
bool IsD2DPixelShaderChannelWise(D2D1PixelShaderKernel kernel);

// Marks a kernel same-place: each output pixel is a function of the input pixel at the same
// place and of that place alone (the input's rectangle, which the kernel may take for the
// picture's, places it). Over an 8-bit input such a kernel streams its rows, each read alone.
void MarkD2DPixelShaderSamePlace(D2D1PixelShaderKernel kernel);
bool IsD2DPixelShaderSamePlace(D2D1PixelShaderKernel kernel);

// The twin of a placing kernel over one 8-bit input: writes row y of the output as 32-bit words,
// (output.right - output.left) of them. args carries the constants and the output; its inputs
// are not set.
using D2D1PixelPlacingKernel = void (*)(const D2D1ShaderArgs& args, const D2D1ShaderWords& input,
                                        LONG y, std::uint32_t* row);
// Marks a kernel placing: each output pixel is one input pixel as it is, or transparent black,
// and `twin` writes the same rows over 8-bit pixels. Over an 8-bit input such a kernel streams
// its rows as 8-bit pixels.
void MarkD2DPixelShaderPlacing(D2D1PixelShaderKernel kernel, D2D1PixelPlacingKernel twin);
// A kernel whose twin writes the 8-bit pixels the kernel's output is stored as (rounded): used
// only where the output is stored as it is.
void MarkD2DPixelShaderStoredTwin(D2D1PixelShaderKernel kernel, D2D1PixelPlacingKernel twin);
// The kernel's twin, or null; *places says whether its pixels are the kernel's exactly.
D2D1PixelPlacingKernel FindD2DPixelShaderPlacing(D2D1PixelShaderKernel kernel,
                                                 bool* places = nullptr);
