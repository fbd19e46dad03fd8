// CDemosaikDuplicateRows: demosaics a 64-bit RGBA mosaic whose sensor rows arrive stored
// reductionA times in a row. It keeps one copy of each sensor row, runs the two-by-two stages
// on that smaller image in one band or, on a taller one with two processors, in two bands on
// two threads with the seam between them repaired from a strip demosaiced apart, and writes
// every result row back reductionA times. The stages differ from CDemosaik's pipeline: colour 3
// counts as green, channel 3 is colour-balanced, the medians work in place on pairs of
// differences and every stage but the colour balance and its undo is a plain loop on its
// band's thread.
//
// One object serves one run on one thread; the worker band builds its own.
#pragma once

#include "develop/BayerDemosaicStages.h"
#include "imaging/DIBPtr.h"

#include <atomic>

class CDemosaikParams;

class CDemosaikDuplicateRows {
public:
    // Demosaics the image in place; 1 on success, 0 for pattern 0, a refused record, a failed
    // allocation, cut or row copy, a failed band or a cancel through the record's callback.
    int Apply(const CDIBPtr& image, const CDemosaikParams& params);
    // Runs the stages on the record's rows of the image with the shared difference pairs
    // (width x height pairs {green - colour 0, green - colour 2}, zeroed by the caller).
    // 1 on success, 0 for a refused record or a cancel.
    int Demosaik(const CDIBPtr& image, const CDemosaikParams& params, int* pairs);

private:
    // One plain loop on this thread, reporting after every row with the row's index.
    template <class Row>
    bool PlainLoop(int first, int end, int base, Row&& row);
    bool MedianInPlace(int base);

    int* m_pairs = nullptr;
    DWORD m_pattern = 0;
    const CDemosaikParams* m_params = nullptr;
    int m_width = 0;
    int m_height = 0;
    CDIBPtr m_image;
    WORD* m_bits = nullptr;
    bayer::BalanceFactors m_factors;
    int m_first = 0;
    int m_end = 0;
    int m_total = 0;
};

// Target row i = source row i x repeat, for every row of the target (8 bytes a pixel).
void CollapseDuplicateRows(const CDIBPtr& source, const CDIBPtr& target, int repeat);
// Target rows i x repeat .. i x repeat + repeat - 1 take source row i, for every source row.
void ExpandDuplicateRows(const CDIBPtr& source, const CDIBPtr& target, int repeat);
// The exact median of 9 or 25 ints by a network of exchanges on the caller's array, which it
// leaves reordered.
int MedianOf9(int* values);
int MedianOf25(int* values);
