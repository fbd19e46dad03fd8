// Develop settings texts, in either form, read into a develop record as the stored defaults and
// a RAW picture's settings are read.
#include "fuzz/FuzzSupport.h"
#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The older form resets with the stored defaults: a registry of the target's own.
    setenv("QOR_REGISTRY_PATH", (rf::fuzz::ScratchFolder() + "/registry.sqlite3").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = rf::fuzz::Utf16Text(data, size);
    CDevelopParams params;
    DevelopGroupMask mask;
    ReadDevelopSettings(text.c_str(), params, mask);
    // A second read into the same record, as a text read over stored defaults is.
    ReadDevelopSettings(text.c_str(), params, mask);
    return 0;
}
