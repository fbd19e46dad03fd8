// The resource reader over any text.
#include "platform/mfc/Resources.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rf::mfc::ResourceSet set;
    std::string error;
    set.AddText(std::string(reinterpret_cast<const char*>(data), size), &error, L"/pictures");
    // The lookups run whatever AddText reported, so a set left empty or partly filled by bad text
    // is queried just like a good one.
    for (UINT id : {1u, 100u, 128u, 33888u}) {
        set.FindDialog(id);
        set.FindMenu(id);
        set.FindString(id);
        set.FindPicture(rf::mfc::PictureKind::Bitmap, id);
    }
    return 0;
}
