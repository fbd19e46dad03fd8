// The demosaic of the six-by-six X-Trans colour-filter layout: a 16-pixel frame of 5 x 5
// averages, then the interior in 16 row bands of 256 x 256 tiles, each tile a directional front
// end (a horizontal and a vertical full-colour estimate), a linear minimum mean square error
// fusion of the two directions' colour differences and a completion of red and blue from the
// fused differences. CDemosaik::DemosaicXTrans runs it on a 64-bit RGBA image.
#pragma once

#include "imaging/ImageProgress.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace xtrans {

constexpr int kPattern = 9;
// The frame of local averages around the bands' interior.
constexpr int kBorder = 16;
constexpr int kBands = 16;
constexpr int kTileSize = 256;
constexpr int kTileMargin = 14;
constexpr int kTileSide = kTileSize + 2 * kTileMargin;
constexpr int kTileStep = 250;
constexpr int kFloatsPerPixel = 11;
// Smaller images would put band starts inside the frame, where the front end reads outside
// the image.
constexpr int kMinHeight = 272;

// 0 red, 1 green, 2 blue at (r, c), rows as the image stores them, for pattern 9; the
// two-by-two rule of the Bayer stages for every other pattern word.
int ColorAt(DWORD pattern, int r, int c);

struct GreenEntry {
    int dr = 0;
    int dc = 0;
    int channel = 0;
    int weight = 0;
};

// One direction's green estimate at a red or blue cell: sum of weight x sample over the
// entries, divided by the divisor, held between the smallest and largest green of the limit
// set.
struct GreenList {
    GreenEntry entries[12];
    int count = 0;
    int divisor = 1;
    int limit[4][2] = {};
    int limitCount = 0;
};

// The neighbours of one colour in the 3 x 3 around a cell.
struct NeighbourList {
    int d[8][2] = {};
    int count = 0;
};

struct Cell {
    int colour = 1;
    GreenList horizontal;
    GreenList vertical;
    NeighbourList red;  // empty at red cells
    NeighbourList blue; // empty at blue cells
};

struct CodeTables {
    Cell cells[6][6];
    const Cell& At(int r, int c) const { return cells[r % 6][c % 6]; }
};

// One run: the pixels (four 16-bit channels, row r at r x width) and the own samples as they
// were before any band wrote, which every band reads.
struct Job {
    int height = 0;
    int width = 0;
    WORD* pixels = nullptr;
    DWORD pattern = kPattern;
    const WORD* raw = nullptr; // height x width own samples
    std::atomic<int>* cancel = nullptr;
};

// One band: rows [first, end) are its own; tile rows it computes from end on go to overflow
// (three channels a pixel), which the run copies into the image after every band ended.
struct Band {
    const Job* job = nullptr;
    int first = 0;
    int end = 0;
    const CodeTables* tables = nullptr;
    ImageProgressCallback progress = nullptr;
    void* user = nullptr;
    int overflowEnd = 0;
    std::vector<WORD> overflow;
};

// Every frame pixel's missing colours as the integer mean of that colour's own samples in the
// 5 x 5 window inside the image.
void BorderInterpolate(const Job& job, int border);
void BuildXTransCodeTables(const Job& job, CodeTables& tables);
// 1 unless cancelled (or a band could not allocate its tiles); the caller checks the height.
int LmmseDemosaic(Job& job, ImageProgressCallback progress, void* user);
// The band worker.
void lmmse_interpolate(Band* band);

// The tile allocator (calloc by default); tests inject failures through it.
using TileAllocator = void* (*)(std::size_t count, std::size_t size);
void SetTileAllocatorForTesting(TileAllocator allocator);

} // namespace xtrans
