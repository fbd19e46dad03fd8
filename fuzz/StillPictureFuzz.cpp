// Still pictures through the program's plug-in host, as a clip's picture is opened: the first
// byte picks the file's extension, and so the module; the rest is the file.
#include "fuzz/FuzzSupport.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "settings/ImageFileHelpers.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kExtensions[] = {"png",  "jpg", "gif", "bmp", "tif", "webp",
                                       "heic", "dng", "cr2", "ico", "tga", "psd"};

// The host loads and frees the modules as it scans; their coverage counters must stay mapped
// for the fuzzer, so each module is held open for the whole run.
void HoldModulesOpen(const char* folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".apl")
            dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NODELETE);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A registry of the target's own, so no setting of the machine's user is read or written.
    setenv("QOR_REGISTRY_PATH", (rf::fuzz::ScratchFolder() + "/registry.sqlite3").c_str(), 1);
    CreateDIBFactory();
    HoldModulesOpen(RF_PROGRAM_PLUGINS_DIR);
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = 1;
    static int resources = 0;
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    GetPlugInManager().Init(params, 0);
    GetPlugInManager().AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
    GetPlugInManager().Scan(kDecoderKind);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string name =
        std::string("picture.") + kExtensions[data[0] % std::size(kExtensions)];
    const std::wstring path = Utf8ToWide(rf::fuzz::WriteInput(name.c_str(), data + 1, size - 1));
    CDIBPtr picture;
    if (IsSupportedStillImage(path.c_str()) && LoadStillImageFile(path.c_str(), picture) &&
        picture) {
        // Every row must be there.
        const SIZE s = picture->GetSize();
        if (s.cx <= 0 || s.cy <= 0)
            std::abort();
    }
    return 0;
}
