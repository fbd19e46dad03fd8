// The colours of an animated GIF: a histogram of every frame's colours, one palette cut from
// it by median cut, and the mapping of pixels to that palette with or without dithering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace QorVE::impl {

// Colours are 0xRRGGBB.
using Rgb = uint32_t;

// How the quantiser spreads what a palette colour misses.
enum class GifDither {
    ErrorDiffusion, // Sierra-2-4A: half the error to the right, a quarter to each pixel below
    Ordered,        // an 8 x 8 Bayer matrix: no error carried, so still regions stay still
    None,           // the nearest colour only
};

// Counts of exact colours, an open-addressing table that grows as colours come.
class ColourHistogram {
public:
    ColourHistogram();
    // Counts the pixels of rows of 3-byte B, G, R pixels.
    void AddBgrRows(const uint8_t* rows, int width, int height, std::ptrdiff_t stride);
    void Add(Rgb colour, uint64_t count);
    size_t Colours() const { return used_; }
    struct Entry {
        Rgb colour;
        uint64_t count;
    };
    std::vector<Entry> Entries() const;

private:
    void Grow();
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<uint32_t> keys_;
    std::vector<uint64_t> counts_;
    size_t used_ = 0;
};

// At most maxColours colours by median cut: the box whose colours lie furthest from their mean
// (weighted by counts, along its widest channel) is split at its weighted median until there
// are maxColours boxes or none holds two colours; each box gives its weighted mean. So a
// histogram of at most maxColours colours gives exactly its colours.
std::vector<Rgb> MedianCutPalette(const ColourHistogram& histogram, size_t maxColours);

// The nearest palette colour (squared distance in RGB, the lower index on a tie) of any
// colour, found among the few candidates of its cell of a coarse grid and kept once found.
class PaletteMapper {
public:
    explicit PaletteMapper(std::vector<Rgb> palette);
    uint8_t Nearest(Rgb colour);
    const std::vector<Rgb>& Palette() const { return palette_; }

    // Maps rows of 3-byte B, G, R pixels to palette indices. ErrorDiffusion writes the
    // error it spreads into the pixels, and carries it only within one call.
    void Quantise(uint8_t* bgr, std::ptrdiff_t bgrStride, int width, int height, GifDither dither,
                  uint8_t* indices, std::ptrdiff_t indexStride);

private:
    uint8_t Search(Rgb colour) const;

    std::vector<Rgb> palette_;
    // For each cell of 16 x 16 x 16 levels, the palette entries that can be nearest in it.
    std::vector<uint32_t> cellStart_;
    std::vector<uint8_t> candidates_;
    // Colours already mapped: the index, and a bit saying it is known.
    std::unique_ptr<uint8_t[]> found_;
    std::unique_ptr<uint64_t[]> known_;
};

} // namespace QorVE::impl
