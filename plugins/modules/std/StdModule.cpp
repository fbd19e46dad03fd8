// "IDE_QorStd.apl", the standard decoder: JPEG, PNG, BMP, GIF, TIFF and WebP.
#include "plugins/modules/DecoderModule.h"
#include "plugins/modules/ModuleInfo.h"
#include "plugins/modules/std/Codecs.h"

#include <array>
#include <cstring>

namespace rfmod {
namespace {

// Extensions are separated by null characters, and the literal's own terminator closes the list
// with a second one: "png\0" is stored as png and two nulls. The codes are those that the codecs
// return from FormatCode.
const std::array<ImageFormatEntry, 6> kFormats = {
    FormatEntry(kJpegCode, "JPEG image", "JPG", "jpg\0jpeg\0jpe\0jfif\0"),
    FormatEntry(kPngCode, "PNG image", "PNG", "png\0"),
    FormatEntry(kBmpCode, "Windows bitmap", "BMP", "bmp\0dib\0"),
    FormatEntry(kGifCode, "GIF image", "GIF", "gif\0"),
    FormatEntry(kTiffCode, "TIFF image", "TIFF", "tif\0tiff\0"),
    FormatEntry(kWebpCode, "WebP image", "WEBP", "webp\0"),
};

} // namespace

// Built on the first call and shared afterwards. The factories stand in the order of kFormats, and
// a new format needs a line in both.
DecoderModule& ModuleDecoder() {
    static DecoderModule decoder{&MakeJpegCodec, &MakePngCodec,  &MakeBmpCodec,
                                 &MakeGifCodec,  &MakeTiffCodec, &MakeWebpCodec};
    return decoder;
}

const PlugInInfo& ModuleDecoderInfo() {
    static const PlugInInfo info = ModuleInfo("Qor standard image formats", kFormats);
    return info;
}

} // namespace rfmod
