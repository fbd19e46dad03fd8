// Opens one picture through the image plug-in host scanning a "PlugIns" folder and decodes its
// first page at full size from the mapped file, as the still-image source does, then exits: our
// side of the whole-process still decode comparison.
#include "develop/ImageSource.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/TextConversion.h"
#include "plugins/ID_PlugIn.h"
#include "plugins/ModuleInterface.h"
#include "plugins/PlugInManager.h"
#include "plugins/PlugInQuarantine.h"

#include <cstdio>

// Registers the plug-in folder with the manager, maps the picture, and lets the manager find a
// plug-in that accepts it; the handle from that open then feeds one page decode. It exits with 2
// on a wrong argument count, 1 when mapping, opening or decoding fails, and 0 once the size of the
// decoded block is printed.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: plugin_decode_still <PlugIns folder> <picture>\n");
        return 2;
    }
    CPlugInQuarantine quarantine;
    CPlugInManager manager(quarantine);
    PlugInHostParams params;
    params.companyName = L"Qor Systems";
    params.productName = L"Kestra Reelforge 4";
    params.quiet = 1;
    // The address of this static stands in as a module handle that is non-null and stays valid for
    // the whole run.
    static int resources = 0;
    params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
    manager.Init(params, 0);
    manager.AddFolder(Utf8ToWide(argv[1]).c_str());
    manager.Scan(kDecoderKind);
    const std::wstring path = Utf8ToWide(argv[2]);
    FileImageSource source(path.c_str(), 0, 0);
    if (!source.Open()) {
        std::fprintf(stderr, "plugin_decode_still: cannot map %s\n", argv[2]);
        return 1;
    }
    // The struct points into path and source, so both must outlive the plug-in's use of them.
    PlugInOpenParams open{};
    open.path = path.c_str();
    open.data = source.GetData();
    open.size = source.GetSize();
    open.read = ImageSourceReadCallback;
    open.source = &source;
    std::uint64_t handle = 0;
    ID_PlugIn* decoder = manager.OpenImage(&open, nullptr, &handle, 1);
    if (decoder == nullptr) {
        std::fprintf(stderr, "plugin_decode_still: no plug-in opens %s\n", argv[2]);
        return 1;
    }
    PlugInDecodeParams decode{};
    decode.flags = kDecodeFullSize | kDecodeStraightAlpha;
    PlugInDecodeResult result{};
    const std::int32_t decoded = decoder->PageDecode(handle, &decode, &result);
    // Closing comes before the result is checked, so a failed decode releases its handle too.
    decoder->CloseImage(handle);
    if (decoded != 0 || result.packedDib == nullptr) {
        std::fprintf(stderr, "plugin_decode_still: decode of %s failed: %d\n", argv[2], decoded);
        return 1;
    }
    std::printf("%zu\n", static_cast<std::size_t>(GlobalSize(result.packedDib)));
    GlobalFree(result.packedDib);
    return 0;
}
