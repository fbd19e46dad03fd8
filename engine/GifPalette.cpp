/*
 * Builds one palette for many frames and maps their pixels to it. ColourHistogram counts exact
 * colours in a hash table, MedianCutPalette splits the sorted counts into boxes and averages each,
 * and PaletteMapper turns pixels into indices of the result. The mapper narrows each search to the
 * candidates of a coarse colour cell and caches every answer. Ties are broken by fixed rules
 * throughout, so the same counts give the same palette.
 */
#include "engine/GifPalette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace QorVE::impl {
namespace {

constexpr int Red(Rgb c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int Green(Rgb c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int Blue(Rgb c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int Channel(Rgb c, int channel) {
    // Channel 0 is red, 1 green and 2 blue, by shifts of 16, 8 and 0.
    return static_cast<int>((c >> (16 - 8 * channel)) & 0xFF);
}
// The parts are not masked, so each must already lie in 0 to 255 or it spills into its neighbour.
constexpr Rgb MakeRgb(int r, int g, int b) {
    return (static_cast<Rgb>(r) << 16) | (static_cast<Rgb>(g) << 8) | static_cast<Rgb>(b);
}

int SquaredDistance(Rgb a, Rgb b) {
    const int dr = Red(a) - Red(b), dg = Green(a) - Green(b), db = Blue(a) - Blue(b);
    return dr * dr + dg * dg + db * db;
}

// Mixes the high bits into the low ones, because the table's mask keeps only the low bits and
// similar colours would otherwise crowd together.
uint32_t Hash(uint32_t key) {
    key ^= key >> 16;
    key *= 0x7feb352dU;
    key ^= key >> 15;
    key *= 0x846ca68bU;
    return key ^ (key >> 16);
}

struct Box {
    size_t begin = 0;
    size_t end = 0;
    int axis = 0;     // the channel whose weighted spread is widest
    double error = 0; // weighted squared distance from the mean along that channel
};

// Finds the widest channel from running sums in one pass. Three pixels of red 10 and one of red 30
// give a sum of 60 and squares of 1200, so the spread is 1200 - 60 * 60 / 4 = 300.
Box Measure(const std::vector<ColourHistogram::Entry>& entries, size_t begin, size_t end) {
    Box box{begin, end, 0, 0};
    // The error stays 0, below that of a box that can still be split.
    if (end - begin < 2)
        return box;
    std::array<double, 3> sum{}, squares{};
    double total = 0;
    for (size_t i = begin; i < end; ++i) {
        const double n = static_cast<double>(entries[i].count);
        total += n;
        for (int c = 0; c < 3; ++c) {
            const double v = Channel(entries[i].colour, c);
            sum[c] += n * v;
            squares[c] += n * v * v;
        }
    }
    for (int c = 0; c < 3; ++c) {
        const double spread = squares[c] - sum[c] * sum[c] / total;
        if (spread > box.error) {
            box.error = spread;
            box.axis = c;
        }
    }
    // Colours that differ only in a channel of no weighted spread still need splitting.
    if (box.error <= 0)
        box.error = std::numeric_limits<double>::min();
    return box;
}

// The range must hold at least one counted pixel, since total is the divisor.
Rgb WeightedMean(const std::vector<ColourHistogram::Entry>& entries, size_t begin, size_t end) {
    std::array<uint64_t, 3> sum{};
    uint64_t total = 0;
    for (size_t i = begin; i < end; ++i) {
        total += entries[i].count;
        for (int c = 0; c < 3; ++c)
            sum[c] += entries[i].count * static_cast<uint64_t>(Channel(entries[i].colour, c));
    }
    // Adding half the divisor rounds to the nearest level: a sum of 7 over 2 pixels gives (7 + 1)
    // / 2 = 4.
    auto mean = [&](int c) { return static_cast<int>((sum[c] + total / 2) / total); };
    return MakeRgb(mean(0), mean(1), mean(2));
}

// The distance from a colour to the nearest and to the furthest point of a cell of 16 levels.
int NearestInCell(Rgb colour, int cell[3]) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
        // Cell 3 covers levels 48 to 63. A value of 40 is 8 away at the nearest and 23 at the
        // furthest; a value of 50 lies inside, so its nearest distance is 0.
        const int v = Channel(colour, c), lo = cell[c] * 16, hi = lo + 15;
        const int off = v < lo ? lo - v : (v > hi ? v - hi : 0);
        d += off * off;
    }
    return d;
}
int FurthestInCell(Rgb colour, int cell[3]) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
        const int v = Channel(colour, c), lo = cell[c] * 16, hi = lo + 15;
        const int off = std::max(std::abs(v - lo), std::abs(v - hi));
        d += off * off;
    }
    return d;
}

uint8_t Clamp255(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// An 8 x 8 Bayer matrix, 0 to 63.
constexpr std::array<uint8_t, 64> kBayer = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

} // namespace

// Starts with 4096 slots. The size must stay a power of two, as size - 1 serves as the mask, and
// kEmpty cannot clash with a key because colours use only 24 bits.
ColourHistogram::ColourHistogram() : keys_(1u << 12, kEmpty), counts_(1u << 12, 0) {}

void ColourHistogram::Grow() {
    std::vector<uint32_t> keys(keys_.size() * 2, kEmpty);
    std::vector<uint64_t> counts(keys.size(), 0);
    const size_t mask = keys.size() - 1;
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == kEmpty)
            continue;
        // Every slot is found anew, since the wider mask changes where a key belongs. The keys are
        // already distinct, so only empty slots matter here.
        size_t slot = Hash(keys_[i]) & mask;
        while (keys[slot] != kEmpty)
            slot = (slot + 1) & mask;
        keys[slot] = keys_[i];
        counts[slot] = counts_[i];
    }
    keys_.swap(keys);
    counts_.swap(counts);
}

// Linear probing: a colour sits in the first free slot at or after its hash, wrapping at the end.
// The search ends because at least half the slots stay empty.
void ColourHistogram::Add(Rgb colour, uint64_t count) {
    size_t mask = keys_.size() - 1;
    size_t slot = Hash(colour) & mask;
    while (keys_[slot] != kEmpty && keys_[slot] != colour)
        slot = (slot + 1) & mask;
    if (keys_[slot] == colour) {
        counts_[slot] += count;
        return;
    }
    // With 4096 slots the 2048th colour still fits, and the 2049th doubles the table first.
    if ((used_ + 1) * 2 > keys_.size()) {
        Grow();
        // The slot found above belongs to the old table, so the search starts again; the doubled
        // table has room.
        Add(colour, count);
        return;
    }
    keys_[slot] = colour;
    counts_[slot] = count;
    ++used_;
}

void ColourHistogram::AddBgrRows(const uint8_t* rows, int width, int height,
                                 std::ptrdiff_t stride) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = rows + y * stride;
        // Runs of one colour, common in produced frames, cost one lookup.
        int x = 0;
        while (x < width) {
            const Rgb colour = MakeRgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
            int run = 1;
            // The bound on x keeps a run within its row, so padding between rows is never counted.
            while (x + run < width && std::memcmp(p + 3 * (x + run), p + 3 * x, 3) == 0)
                ++run;
            Add(colour, static_cast<uint64_t>(run));
            x += run;
        }
    }
}

std::vector<ColourHistogram::Entry> ColourHistogram::Entries() const {
    std::vector<Entry> entries;
    entries.reserve(used_);
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] != kEmpty)
            entries.push_back({keys_[i], counts_[i]});
    }
    // A fixed order, so that the palette does not depend on the table's history.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.colour < b.colour; });
    return entries;
}

// Each box is a range of entries, and the ranges never overlap. Sorting one box therefore leaves
// the contents of the others as they were.
std::vector<Rgb> MedianCutPalette(const ColourHistogram& histogram, size_t maxColours) {
    std::vector<ColourHistogram::Entry> entries = histogram.Entries();
    if (entries.empty() || maxColours == 0)
        return {};
    std::vector<Box> boxes{Measure(entries, 0, entries.size())};
    while (boxes.size() < maxColours) {
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.error < b.error;
        });
        // A box of two or more colours has an error above 0, so if the widest holds just one, no
        // box can be split.
        if (widest->end - widest->begin < 2)
            break;
        // A copy, because the element it comes from is overwritten with the lower half below.
        const Box box = *widest;
        const int axis = box.axis;
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [axis](const auto& a, const auto& b) {
                      const int va = Channel(a.colour, axis), vb = Channel(b.colour, axis);
                      // Equal levels fall back to the whole colour, which makes the order and so
                      // the cut unambiguous.
                      return va != vb ? va < vb : a.colour < b.colour;
                  });
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            total += entries[i].count;
        // The first colour at which half the pixels are passed, keeping both halves non-empty.
        uint64_t passed = 0;
        // Counts of 1, 1 and 10 total 12. The loop stops before the last entry with 2 passed and
        // cuts at 2, giving boxes of two colours and one.
        size_t cut = box.begin + 1;
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            passed += entries[i].count;
            cut = i + 1;
            if (passed * 2 >= total)
                break;
        }
        *widest = Measure(entries, box.begin, cut);
        // Added only after widest has been written, since growing the vector may invalidate that
        // iterator.
        boxes.push_back(Measure(entries, cut, box.end));
    }
    std::vector<Rgb> palette;
    palette.reserve(boxes.size());
    for (const Box& box : boxes)
        palette.push_back(WeightedMean(entries, box.begin, box.end));
    return palette;
}

// Indices are stored as bytes, so the palette may hold at most 256 colours. found_ has a byte for
// each of the 2^24 colours and starts unset; known_ starts zeroed and says which of them are
// valid.
PaletteMapper::PaletteMapper(std::vector<Rgb> palette)
    : palette_(std::move(palette)), found_(new uint8_t[1u << 24]),
      known_(new uint64_t[(1u << 24) / 64]()) {
    cellStart_.reserve(4097);
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b) {
                int cell[3] = {r, g, b};
                // The smallest of the furthest distances: some entry is at least this close to
                // every colour in the cell, so an entry whose nearest distance is greater can
                // never win there.
                int bound = std::numeric_limits<int>::max();
                for (const Rgb p : palette_)
                    bound = std::min(bound, FurthestInCell(p, cell));
                cellStart_.push_back(static_cast<uint32_t>(candidates_.size()));
                for (size_t i = 0; i < palette_.size(); ++i) {
                    // Equality stays in, as such an entry may tie and win by its lower index.
                    if (NearestInCell(palette_[i], cell) <= bound)
                        candidates_.push_back(static_cast<uint8_t>(i));
                }
            }
    // One extra start closes the last cell, so cell n always ends where n + 1 begins.
    cellStart_.push_back(static_cast<uint32_t>(candidates_.size()));
}

uint8_t PaletteMapper::Search(Rgb colour) const {
    // The top four bits of each channel, in the order of the constructor's loops. 0x1234AB gives
    // 1, 3 and 10, so cell 256 + 48 + 10 = 314.
    const size_t cell =
        ((Red(colour) >> 4) << 8) | ((Green(colour) >> 4) << 4) | (Blue(colour) >> 4);
    uint8_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (uint32_t i = cellStart_[cell]; i < cellStart_[cell + 1]; ++i) {
        const int d = SquaredDistance(colour, palette_[candidates_[i]]);
        if (d < bestDistance || (d == bestDistance && candidates_[i] < best)) {
            bestDistance = d;
            best = candidates_[i];
        }
    }
    return best;
}

// Fills the cache as it goes, so calls on one mapper must not overlap between threads. Colour 65
// uses word 1, bit 1.
uint8_t PaletteMapper::Nearest(Rgb colour) {
    uint64_t& word = known_[colour >> 6];
    const uint64_t bit = uint64_t{1} << (colour & 63);
    if (!(word & bit)) {
        found_[colour] = Search(colour);
        word |= bit;
    }
    return found_[colour];
}

void PaletteMapper::Quantise(uint8_t* bgr, std::ptrdiff_t bgrStride, int width, int height,
                             GifDither dither, uint8_t* indices, std::ptrdiff_t indexStride) {
    if (palette_.empty() || width <= 0)
        return;
    if (dither != GifDither::ErrorDiffusion) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = bgr + y * bgrStride;
            uint8_t* out = indices + y * indexStride;
            // Row and column wrap every 8 pixels and depend only on position, so an unchanged
            // pixel gets the same bias in each frame.
            const uint8_t* bayer = kBayer.data() + (y & 7) * 8;
            for (int x = 0; x < width; ++x, p += 3) {
                // A bias from -8 to 7 levels, the matrix's pattern at a quarter of its range.
                const int d = dither == GifDither::Ordered ? (bayer[x & 7] - 32) / 4 : 0;
                // Clamped because the bias can push a channel below 0 or above 255.
                out[x] =
                    Nearest(MakeRgb(Clamp255(p[2] + d), Clamp255(p[1] + d), Clamp255(p[0] + d)));
            }
        }
        return;
    }
    // The error goes into the pixels still to come, each share cut toward zero and the
    // pixel clamped at once: errors of a level or two fade instead of adding up, so a still
    // area quantises the same from frame to frame and its pixels stay transparent.
    auto spread = [](uint8_t* p, int er, int eg, int eb, int share) {
        // An error of 5 gives 5 * 2 / 4 = 2 to the right and 1 to each of the two below, losing 1;
        // an error of 1 gives nothing to any of them.
        p[2] = Clamp255(p[2] + er * share / 4);
        p[1] = Clamp255(p[1] + eg * share / 4);
        p[0] = Clamp255(p[0] + eb * share / 4);
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* p = bgr + y * bgrStride;
        // Null on the last row, so nothing is written past the picture.
        uint8_t* below = y + 1 < height ? p + bgrStride : nullptr;
        uint8_t* out = indices + y * indexStride;
        for (int x = 0; x < width; ++x) {
            uint8_t* here = p + 3 * x;
            const uint8_t index = Nearest(MakeRgb(here[2], here[1], here[0]));
            out[x] = index;
            const Rgb q = palette_[index];
            // here already includes what earlier pixels passed on, so their error travels further
            // through this difference.
            const int er = here[2] - Red(q), eg = here[1] - Green(q), eb = here[0] - Blue(q);
            // At the left and right edges the share that would fall outside the row is dropped,
            // not given to another pixel.
            if (x + 1 < width)
                spread(here + 3, er, eg, eb, 2);
            if (below) {
                if (x > 0)
                    spread(below + 3 * (x - 1), er, eg, eb, 1);
                spread(below + 3 * x, er, eg, eb, 1);
            }
        }
    }
}

} // namespace QorVE::impl
