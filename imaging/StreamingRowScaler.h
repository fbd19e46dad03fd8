// CStreamingRowScaler: reduces an image while its rows arrive one at a time, bottom row first,
// so that a large picture never exists at full size. Both directions average areas in 12-bit
// fixed point (4096 = one output row or pixel); output row k covers source rows k - 1/2 to
// k + 1/2 in output units, so the first output row and pixel hold only half a unit of weight.
// Sources of 1, 4 and 8 bits are read through their colour table, 16 bits as 5-5-5 (blue
// low) and 24 bits as B,G,R; output rows are 24-bit B,G,R, or 8-bit grey in grey mode. An
// optional 3 x 3 sharpening stage runs one row behind and is flushed by one more push.
#pragma once

#include "imaging/RowSharpener.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/Rect.h"

#include <memory>

class CStreamingRowScaler {
public:
    // Every array empty, every number 0, sharpening on.
    CStreamingRowScaler() = default;
    CStreamingRowScaler(const CStreamingRowScaler&) = delete;
    CStreamingRowScaler& operator=(const CStreamingRowScaler&) = delete;
    ~CStreamingRowScaler() = default;

    // Stores the reduction and sets it up (Setup); palette holds 2^bits entries for sources of
    // 8 bits or fewer. 0; -1 for an empty size, a depth other than 1, 4, 8, 16 or 24, a
    // missing palette, or a reduction beyond 8192 to 1 (whose step would weigh 0), after which
    // every push answers 0. A target larger than the source in a
    // direction gets at most one output per source row or pixel there (the rest repeat the
    // last one along a row); callers enlarge with the resample filter instead.
    int Init(SIZE source, SIZE target, int sourceBitCount, int grayMode, const RGBQUAD* palette,
             int sharpeningOn);
    // Steps, strides, zeroed accumulators, fresh buffers and sharpening stage.
    void Setup();
    // Takes the next source row; 1 when a finished output row was written into destination.
    // After the last output row, pushes are ignored, except that with sharpening on the next
    // one writes the stage's last row.
    int PushRow(const BYTE* sourceRow, BYTE* destinationRow);
    // One row scaled horizontally only, for callers whose height stays.
    void ScaleRowOnly(const BYTE* sourceRow, BYTE* destinationRow);

private:
    void AccumulateRow(const BYTE* sourceRow, int weight);
    // Finishes the output row in the column row with this row's share; the accumulators
    // restart at half a unit.
    void EmitRow(const BYTE* sourceRow, int share, int shift);
    void ScaleRow24(const BYTE* row, BYTE* destination) const;
    void ScaleRow8(const BYTE* row, BYTE* destination) const;
    // Sample x of a source row: B, G, R into bgr, or the grey sample into bgr[1].
    void ReadSample(const BYTE* row, int x, int* bgr) const;
    // The per-row products of the palette entries and weight, where they pay.
    bool UsesProductTable() const;
    void FillProductTable(int weight);

    SIZE m_source{};
    SIZE m_target{};
    int m_sourceBitCount = 0;
    int m_outputBitCount = 0;
    int m_grayMode = 0;
    std::unique_ptr<RGBQUAD[]> m_palette;
    std::unique_ptr<BYTE[]> m_rowBuffer;
    std::unique_ptr<BYTE[]> m_columnRow;
    std::unique_ptr<BYTE[]> m_sharpeningInput;
    int m_horizontalStep = 0;
    int m_verticalStep = 0;
    std::unique_ptr<int[]> m_red;
    std::unique_ptr<int[]> m_green;
    std::unique_ptr<int[]> m_blue;
    int m_need = 0;
    int m_weight = 0;
    int m_rowsEmitted = 0;
    int m_sourceStride = 0;
    int m_outputStride = 0;
    int m_sharpeningOn = 1;
    CRowSharpener m_sharpening;
    bool m_usable = false;
    int m_products[256][3] = {};
};
