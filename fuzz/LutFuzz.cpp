// Both LUT readers over any file; a missing-file report is only collected.
#include "fuzz/FuzzSupport.h"
#include "platform/win/TextConversion.h"
#include "properties/LUTFileReader.h"

#ifndef RF_LUT_EXTENSION
#error "RF_LUT_EXTENSION names the reader"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring path = Utf8ToWide(rf::fuzz::WriteInput("look" RF_LUT_EXTENSION, data, size));
    CMissingLUTCollector collector;
    std::vector<float> table;
    LutDimensions dimensions;
    CString title;
    std::int32_t remove = 0;
    LoadLUTFile(path, table, dimensions, title, remove);
    // The table must hold three floats for each node of a cube with dimensions.red nodes per edge,
    // so an edge of 2 needs 24. LoadLUTFile's result is not looked at, so the rule covers failed
    // loads too.
    if (table.size() !=
        3 * static_cast<std::size_t>(dimensions.red) * dimensions.red * dimensions.red)
        __builtin_trap();
    return 0;
}
