// Which Y'CbCr matrix a picture is read or written with, and the tags that say so.
#pragma once

struct AVFrame;
struct AVCodecContext;
struct AVCodecParameters;

namespace QorVE::impl {

enum class YuvMatrix { Bt601, Bt709 };

// What players assume of an untagged picture, and what the engine writes: HD (720 lines up)
// BT.709, smaller pictures BT.601.
constexpr YuvMatrix MatrixForHeight(int height) {
    return height >= 720 ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
}

// The matrix a decoded picture's tags name; untagged (or tagged with one we do not convert)
// by its height.
YuvMatrix MatrixOfFrame(const AVFrame& frame);
// True when the picture's samples span the full 0-255 range (JPEG range, or a YUVJ format).
bool IsFullRange(const AVFrame& frame);
// swscale's coefficient table of the matrix (SWS_CS_ITU601, SWS_CS_ITU709).
const int* SwsCoefficientsOf(YuvMatrix matrix);

// Studio range, the matrix and its primaries and transfer, on an encoder before it opens
// (for the bit stream) and on a stream's parameters (for the container).
void TagColour(AVCodecContext* codec, YuvMatrix matrix);
void TagColour(AVCodecParameters* parameters, YuvMatrix matrix);

} // namespace QorVE::impl
