// The picture decoder over any bytes.
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/detail/PictureDecoder.h"

#include <cstddef>
#include <cstdint>

// The decoders' plug-ins load through the application object.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rf::mfc::test::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rf::mfc::detail::DecodedPicture picture = rf::mfc::detail::DecodePicture(data, size);
    if (!picture.IsNull()) {
        // Every byte of the rows must be there.
        volatile unsigned sum = 0;
        const auto bytes = static_cast<std::size_t>(picture.stride) * picture.height;
        for (std::size_t i = 0; i < bytes; i += 97)
            sum = sum + picture.bits[i];
    }
    return 0;
}
