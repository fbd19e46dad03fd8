// Our 32-bit pictures to the planar 4:2:0 the encoders take: studio range by the BT.601 or
// BT.709 matrix (the output's, MatrixForHeight), each chroma sample from the sum of its 2 x 2
// pixels (the last column or row repeated on odd sides). The vector forms (AVX-512 and AVX2,
// chosen at run time) give exactly the bytes of the plain one, which stays callable for tests.
#pragma once

#include "engine/YuvMatrix.h"

#include <cstddef>
#include <cstdint>

namespace QorVE::impl {

// top is the first row of the image as shown; pitch the signed step to the row below it
// (negative for our bottom-up pictures). planes and strides: Y, U, V.
void YuvFromPicture(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height,
                    std::uint8_t* const planes[3], const int strides[3],
                    YuvMatrix matrix = YuvMatrix::Bt601);
// With vectors no wider than widestBits (0, 256 or 512) where the processor has them.
void YuvFromPictureUpTo(int widestBits, const std::uint8_t* top, std::ptrdiff_t pitch, int width,
                        int height, std::uint8_t* const planes[3], const int strides[3],
                        YuvMatrix matrix = YuvMatrix::Bt601);
void YuvFromPicturePlain(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height,
                         std::uint8_t* const planes[3], const int strides[3],
                         YuvMatrix matrix = YuvMatrix::Bt601);

} // namespace QorVE::impl
