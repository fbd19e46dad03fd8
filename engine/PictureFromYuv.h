// Planar 4:2:0 pictures, studio range, by the BT.601 or BT.709 matrix, to our 32-bit BGRA rows
// at the same size, alpha full. Each chroma sample serves its 2 x 2 pixels, as the inverse of
// YuvFromPicture averages them. The sums run in 16-bit fixed point with 6 bits of fraction,
// within one step of the exact values; the AVX2 form gives exactly the bytes of the plain one,
// which stays callable for tests.
#pragma once

#include "engine/YuvMatrix.h"

#include <cstddef>
#include <cstdint>

namespace QorVE::impl {

// planes and strides: Y, U, V. top is the first row of the image as shown; pitch the signed
// step to the row below it (negative for our bottom-up pictures). Writes width x 4 bytes a row
// and nothing else.
void PictureFromYuv(const std::uint8_t* const planes[3], const int strides[3], int width,
                    int height, std::uint8_t* top, std::ptrdiff_t pitch,
                    YuvMatrix matrix = YuvMatrix::Bt601);
void PictureFromYuvPlain(const std::uint8_t* const planes[3], const int strides[3], int width,
                         int height, std::uint8_t* top, std::ptrdiff_t pitch,
                         YuvMatrix matrix = YuvMatrix::Bt601);

} // namespace QorVE::impl
