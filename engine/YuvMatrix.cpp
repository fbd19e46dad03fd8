/*
 * Settles which of the BT.601 and BT.709 matrices applies to a decoded frame and whether its
 * values are full range, and marks encoded output with the matching colour tags. Both TagColour
 * overloads draw on TagsOf, so a codec context and stream parameters given the same matrix carry
 * the same tags.
 */
#include "engine/YuvMatrix.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace QorVE::impl {
namespace {

struct ColourTags {
    AVColorSpace space;
    AVColorPrimaries primaries;
    AVColorTransferCharacteristic transfer;
};

ColourTags TagsOf(YuvMatrix matrix) {
    if (matrix == YuvMatrix::Bt709)
        return {AVCOL_SPC_BT709, AVCOL_PRI_BT709, AVCOL_TRC_BT709};
    return {AVCOL_SPC_SMPTE170M, AVCOL_PRI_SMPTE170M, AVCOL_TRC_SMPTE170M};
}

} // namespace

YuvMatrix MatrixOfFrame(const AVFrame& frame) {
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_BT2020_NCL: // nearer BT.709 than BT.601; its gamut is not converted
    case AVCOL_SPC_BT2020_CL:
        return YuvMatrix::Bt709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        return YuvMatrix::Bt601;
    default:
        // Untagged frames, and those with a matrix not listed above, are judged by their height.
        return MatrixForHeight(frame.height);
    }
}

bool IsFullRange(const AVFrame& frame) {
    if (frame.color_range == AVCOL_RANGE_JPEG)
        return true;
    // The YUVJ formats imply full range by themselves, so they count even when color_range is
    // unset.
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

const int* SwsCoefficientsOf(YuvMatrix matrix) {
    return sws_getCoefficients(matrix == YuvMatrix::Bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
}

void TagColour(AVCodecContext* codec, YuvMatrix matrix) {
    const ColourTags tags = TagsOf(matrix);
    codec->colorspace = tags.space;
    codec->color_primaries = tags.primaries;
    codec->color_trc = tags.transfer;
    // Studio range, luma 16 to 235, whichever matrix is chosen; full-range samples under this tag
    // would be shown with the wrong contrast.
    codec->color_range = AVCOL_RANGE_MPEG;
}

void TagColour(AVCodecParameters* parameters, YuvMatrix matrix) {
    const ColourTags tags = TagsOf(matrix);
    parameters->color_space = tags.space;
    parameters->color_primaries = tags.primaries;
    parameters->color_trc = tags.transfer;
    parameters->color_range = AVCOL_RANGE_MPEG;
}

} // namespace QorVE::impl
