// The single-pass converters between the 24-bit, 32-bit, 64-bit and grey formats. Each makes a
// factory image of the source's size, walks the rows bottom to top and reports after every
// row; a refusal gives an empty result. 16-bit samples take 8-bit ones times 256 and give
// back their high byte. A source of another depth than the converter reads gives an empty
// result.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"

CDIBPtr ConvertBGR24ToBGRA32(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertBGR24ToGray16(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertBGR24ToRGBA64(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertBGRA32ToBGR24(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertBGRA32ToRGBA64(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                              void* user = nullptr);
CDIBPtr ConvertBGRA32ToGray8(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertRGBA64ToBGRA32(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                              void* user = nullptr);
CDIBPtr ConvertRGBA64ToBGR24(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertRGBA64ToGray16(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                              void* user = nullptr);
CDIBPtr ConvertGray16ToBGR24(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertGray16ToBGRA32(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                              void* user = nullptr);
CDIBPtr ConvertGray16ToRGBA64(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                              void* user = nullptr);
CDIBPtr ConvertGray8ToBGRA32(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertGray16ToGray8(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
CDIBPtr ConvertGray8ToGray16(const CDIBPtr& source, ImageProgressCallback progress = nullptr,
                             void* user = nullptr);
