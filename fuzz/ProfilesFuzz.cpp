// The output profile reader over any index and definition file: the input up to its first NUL
// is the scale folder's "index.xml", the rest the definition file of every category.
#include "controls/DpiScale.h"
#include "fuzz/FuzzSupport.h"
#include "platform/win/TextConversion.h"
#include "produce/ProfileManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// A definition name the target may write: a plain file name inside the Profiles folder.
bool IsPlainName(const CString& name) {
    const std::wstring& text = name.str();
    return !text.empty() && text.find_first_of(L"/\\") == std::wstring::npos && text[0] != L'.';
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CDpiScale::SetScreenDpi(96, 96);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view definition =
        split < input.size() ? input.substr(split + 1) : std::string_view();
    const std::filesystem::path program = rf::fuzz::ScratchFolder() + "/program";
    std::filesystem::remove_all(program);
    WriteFile(program / "Profiles" / "100" / "index.xml", input.substr(0, split));

    CProfileManager profiles(CString(Utf8ToWide(program.string()).c_str()));
    if (!profiles.Load())
        return 0;
    std::vector<CString> types, typeIcons;
    profiles.ReadCategories(types, typeIcons);
    if (types.size() != typeIcons.size())
        std::abort();
    for (const CString& type : types) {
        std::vector<CString> formats, names, icons;
        profiles.ReadCategoryProfiles(type, formats, names, icons);
        if (formats.size() != names.size() || names.size() != icons.size())
            std::abort();
        const CString file = profiles.GetCategoryDefinitionFile(type);
        if (!IsPlainName(file))
            continue;
        WriteFile(program / "Profiles" / file.ToUtf8(), definition);
        for (const CString& name : names) {
            CProfileParams params;
            params.ResetLists();
            profiles.LoadProfile(name, file, params);
            for (const CProfileParamList* list :
                 {&params.audioCodecs, &params.audioChannels, &params.audioBitrates,
                  &params.audioSampleRates, &params.videoCodecs, &params.videoBitrates,
                  &params.frameRates, &params.frameSizes})
                if (list->defaultIndex < 0 ||
                    (!list->values.empty() &&
                     list->defaultIndex >= static_cast<int>(list->values.size())))
                    std::abort(); // the default is kept inside the list
        }
    }
    return 0;
}
