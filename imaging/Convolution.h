// CConvolve (an integer kernel with divisor and bias, the engine behind the edge detector and
// the crosshatch) and CSobel (the 3 x 3 Sobel operator, per colour channel). Both work on
// 24-bit B,G,R images; Run converts other formats there and back.
#pragma once

#include "imaging/DIB.h"
#include "imaging/ImageFilter.h"

#include <vector>

class CConvolve : public CImageFilter {
public:
    static constexpr int kKind = 4;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8142; }
    // A new image of the input's shape filtered by the record's kernel; empty for another
    // record, a kernel the rows refuse, no image from the factory or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // Convolves every row of in (24-bit) into out (24-bit, same size). Each channel of a pixel
    // is the int32 sum of the kernel entries times the neighbourhood, the first kernel row on
    // the lowest stored row; pixels within half the side of an edge read the neighbourhood
    // clamped to the image. The sum is divided by the divisor when it is above 1 as unsigned,
    // else by the sum of all entries when that is above 1 as unsigned, the bias added, and the
    // channel held to [0, 255]. restoreBorder copies the source into the border band. 0 for an
    // even entry count, an image smaller than the side, other formats or a cancel, else 1.
    static int ConvolveRows(const CDIB& out, const CDIB& in, const CConvolveParams& params);
};

class CSobel : public CImageFilter {
public:
    static constexpr int kKind = 2;
    int GetKind() const override { return kKind; }
    int GetNameStringId() const override { return 8167; }
    int SupportsBanding() const override { return 1; }
    int UsesSeparateOutput() const override { return 1; }
    // The edge image, or bandTarget with the band's rows; empty for a band target of another
    // shape, a refused input, no image or a cancel.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    // Rows [firstRow, endRow) of out: per channel the largest of the vertical and horizontal
    // responses (either sign) held to 255, black on the outermost rows and columns. Reports
    // (row, height) before leaving every tenth row; 0 for a missing pointer, another format or
    // a cancel.
    static int ComputeEdges(const CDIB* out, const CDIB* in, const CFilterParams* params,
                            int firstRow, int endRow);
};

// Marks edges with the 3 x 3 Laplacian (eight neighbours minus eight times the pixel) through
// CConvolve; no kind row of its own. The fringe step and the develop pipeline build their edge
// maps with it.
class CEdgeDetect : public CImageFilter {
public:
    int GetNameStringId() const override { return 8196; }
    // What CConvolve gives with the Laplacian and the record's progress.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override;

    static const std::vector<int>& Kernel();
};
