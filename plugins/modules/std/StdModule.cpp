// "IDE_QorStd.apl", the standard decoder: JPEG, PNG, BMP, GIF, TIFF and WebP.
#include "plugins/modules/DecoderModule.h"
#include "plugins/modules/std/Codecs.h"

#include <array>
#include <cstring>

namespace rfmod {
namespace {

ImageFormatEntry Format(std::uint32_t code, const char* name, const char* shortName,
                        const char* extensions) {
    ImageFormatEntry entry{};
    entry.formatCode = code;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    std::strncpy(entry.shortName, shortName, sizeof entry.shortName - 1);
    entry.extensions = extensions;
    return entry;
}

const std::array<ImageFormatEntry, 6> kFormats = {
    Format(kJpegCode, "JPEG image", "JPG", "jpg\0jpeg\0jpe\0jfif\0"),
    Format(kPngCode, "PNG image", "PNG", "png\0"),
    Format(kBmpCode, "Windows bitmap", "BMP", "bmp\0dib\0"),
    Format(kGifCode, "GIF image", "GIF", "gif\0"),
    Format(kTiffCode, "TIFF image", "TIFF", "tif\0tiff\0"),
    Format(kWebpCode, "WebP image", "WEBP", "webp\0"),
};

PlugInInfo MakeInfo() {
    PlugInInfo info{};
    std::strncpy(info.name, "Qor standard image formats", sizeof info.name - 1);
    info.entryCount = static_cast<std::int32_t>(kFormats.size());
    info.entries = kFormats.data();
    return info;
}

} // namespace

DecoderModule& ModuleDecoder() {
    static DecoderModule decoder{&MakeJpegCodec, &MakePngCodec,  &MakeBmpCodec,
                                 &MakeGifCodec,  &MakeTiffCodec, &MakeWebpCodec};
    return decoder;
}

const PlugInInfo& ModuleDecoderInfo() {
    static const PlugInInfo info = MakeInfo();
    return info;
}

} // namespace rfmod
