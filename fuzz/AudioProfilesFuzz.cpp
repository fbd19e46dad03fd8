// The recorder's XML audio profiles over any pair of files: the input up to its first NUL is the
// index, the rest the data file; every property the index lists is looked up in the data.
#include "fuzz/FuzzSupport.h"
#include "platform/win/TextConversion.h"
#include "recorder/AudioProfiles.h"

#include <algorithm>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::size_t rest = std::min(split + 1, size);
    const CString indexPath(Utf8ToWide(rf::fuzz::WriteInput("Index_sc.xml", data, split)).c_str());
    const CString dataPath(
        Utf8ToWide(rf::fuzz::WriteInput("Data_sc.xml", data + rest, size - rest)).c_str());
    recorder::CAudioProfileIndex index;
    recorder::CAudioProfileData values;
    index.Open(indexPath);
    values.Open(dataPath);
    for (const CString& format : index.FormatNames())
        for (const CString& id : index.PropertyIds(format))
            values.Values(format, id);
    return 0;
}
