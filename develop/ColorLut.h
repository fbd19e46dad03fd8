// Colour look-up tables over a grid of nodes, evaluated by the 16-bit tetrahedral interpolation
// of Little CMS 2. The node block is ours to fill (the last input varies fastest, outputs
// interleaved); RefreshColorLut hands its contents to the library, which keeps a copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct _cmsPipeline_struct;

constexpr int kColorLutFloat = 1; // flag: 4-byte float nodes instead of 16-bit samples
constexpr int kMaxColorLutInputs = 8;

struct ColorLut {
    int inputs = 0;
    int outputs = 0;
    int flags = 0;
    std::array<std::uint32_t, kMaxColorLutInputs> nodes{};
    // outputs x the product of the node counts samples (uint16_t, or float with kColorLutFloat).
    void* table = nullptr;
    _cmsPipeline_struct* pipeline = nullptr;

    std::size_t NodeCount() const;
    std::uint16_t* Samples() const { return static_cast<std::uint16_t*>(table); }
};

// The same node count on every input; null when an argument is out of range or either the node
// block or the library's evaluator cannot be made.
ColorLut* AllocateColorLut(int nodes, int inputs, int outputs, int flags);
ColorLut* AllocateColorLutEx(int inputs, const int* nodesPerInput, int outputs, int flags);
// Frees the node block, then the evaluator. Null does nothing.
void FreeColorLut(ColorLut* lut);

struct ColorLutDeleter {
    void operator()(ColorLut* lut) const { FreeColorLut(lut); }
};
using ColorLutPtr = std::unique_ptr<ColorLut, ColorLutDeleter>;

// Rebuilds the evaluator from the node block; 0 when the library refuses it.
int RefreshColorLut(ColorLut& lut);
// Interpolates 16-bit inputs into 16-bit outputs.
void EvaluateColorLut(const ColorLut& lut, const std::uint16_t* in, std::uint16_t* out);
