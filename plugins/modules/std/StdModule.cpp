// "IDE_QorStd.apl", the standard decoder: JPEG, PNG, BMP and GIF.
#include "platform/win/GlobalMemory.h"
#include "plugins/ModuleInterface.h"
#include "plugins/modules/ImageBytes.h"
#include "plugins/modules/ModuleImages.h"
#include "plugins/modules/std/Codecs.h"

#include <array>
#include <cstring>

using namespace rfmod;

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

const std::array<ImageFormatEntry, 4> kFormats = {
    Format(kJpegCode, "JPEG image", "JPG", "jpg\0jpeg\0jpe\0jfif\0"),
    Format(kPngCode, "PNG image", "PNG", "png\0"),
    Format(kBmpCode, "Windows bitmap", "BMP", "bmp\0dib\0"),
    Format(kGifCode, "GIF image", "GIF", "gif\0"),
};

PlugInInfo MakeInfo() {
    PlugInInfo info{};
    std::strncpy(info.name, "Qor standard image formats", sizeof info.name - 1);
    info.entryCount = static_cast<std::int32_t>(kFormats.size());
    info.entries = kFormats.data();
    return info;
}

struct OpenedImage {
    std::mutex mutex;
    ImageBytes bytes;
    std::unique_ptr<Codec> codec;
    RowSteps steps;
};

ModuleImages<OpenedImage>& Images() {
    static ModuleImages<OpenedImage> images;
    return images;
}

std::int32_t OpenBytes(std::unique_ptr<OpenedImage> image, std::uint64_t* handle) {
    const std::uint8_t* data = image->bytes.Data();
    const std::size_t size = image->bytes.Size();
    using Maker = std::unique_ptr<Codec> (*)(const std::uint8_t*, std::size_t);
    for (const Maker make : {&MakeJpegCodec, &MakePngCodec, &MakeBmpCodec, &MakeGifCodec}) {
        image->codec = make(data, size);
        if (image->codec != nullptr)
            break;
    }
    if (image->codec == nullptr)
        return kModuleNotOurFormat;
    const std::int32_t prepared = image->codec->Prepare();
    if (prepared != kModuleOk)
        return prepared;
    *handle = Images().Add(std::move(image));
    return kModuleOk;
}

std::int32_t Decode(OpenedImage& image, int page, Raster& raster) {
    try {
        return image.codec->Decode(page, raster);
    } catch (const std::bad_alloc&) {
        return kModuleOutOfMemory;
    }
}

} // namespace

RF_MODULE_EXPORT std::int32_t IDP_Init(PlugInHostInfo* host) {
    return host != nullptr ? kModuleOk : kModuleBadArguments;
}

RF_MODULE_EXPORT std::int32_t IDP_Free() {
    Images().Clear();
    return kModuleOk;
}

RF_MODULE_EXPORT std::int32_t IDP_GetPlugInInfo(const void** info) {
    static const PlugInInfo record = MakeInfo();
    if (info == nullptr)
        return kModuleBadArguments;
    *info = &record;
    return kModuleOk;
}

RF_MODULE_EXPORT std::int32_t IDP_OpenImageW(const PlugInOpenParams* params,
                                             std::uint64_t* handle) {
    if (params == nullptr || handle == nullptr)
        return kModuleBadArguments;
    auto image = std::make_unique<OpenedImage>();
    const std::int32_t loaded = image->bytes.Load(*params);
    if (loaded != kModuleOk)
        return loaded;
    return OpenBytes(std::move(image), handle);
}

RF_MODULE_EXPORT std::int32_t IDP_OpenImage(const ImageOpenParamsA* params, std::uint64_t* handle) {
    if (params == nullptr || handle == nullptr)
        return kModuleBadArguments;
    auto image = std::make_unique<OpenedImage>();
    // The same record with an 8-bit path: the bytes, when given, are read the same way.
    PlugInOpenParams wide{};
    std::memcpy(&wide, params, sizeof wide);
    const std::int32_t loaded =
        wide.data != nullptr ? image->bytes.Load(wide) : image->bytes.LoadPath(params->path);
    if (loaded != kModuleOk)
        return loaded;
    return OpenBytes(std::move(image), handle);
}

RF_MODULE_EXPORT std::int32_t IDP_CloseImage(std::uint64_t handle) {
    return Images().Remove(handle) ? kModuleOk : kModuleBadHandle;
}

RF_MODULE_EXPORT std::int32_t IDP_GetImageInfo(std::uint64_t handle, PlugInImageInfo* info) {
    const auto image = Images().Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (info == nullptr)
        return kModuleBadArguments;
    std::lock_guard lock(image->mutex);
    PageSummary summary;
    const std::int32_t described = image->codec->Describe(0, summary);
    if (described != kModuleOk)
        return described;
    info->formatCode = image->codec->FormatCode();
    info->width = summary.width;
    info->height = summary.height;
    info->pageCount = image->codec->PageCount();
    info->globalBlock = nullptr;
    return kModuleOk;
}

RF_MODULE_EXPORT std::int32_t IDP_GetPageInfo(std::uint64_t handle, std::int32_t page,
                                              PlugInPageInfo* info) {
    const auto image = Images().Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (info == nullptr)
        return kModuleBadArguments;
    std::lock_guard lock(image->mutex);
    if (page < 0 || page >= image->codec->PageCount())
        return kModuleNoSuchPage;
    PageSummary summary;
    const std::int32_t described = image->codec->Describe(page, summary);
    if (described != kModuleOk)
        return described;
    info->flags &= kPageInfoRequestSingleDecode;
    DescribePage(summary.layout, summary.width, summary.height, *info);
    info->globalBlock = nullptr;
    return kModuleOk;
}

RF_MODULE_EXPORT std::int32_t IDP_PageDecode(std::uint64_t handle, const PlugInDecodeParams* params,
                                             PlugInDecodeResult* result) {
    const auto image = Images().Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (result == nullptr)
        return kModuleBadArguments;
    std::lock_guard lock(image->mutex);
    const int page = params != nullptr ? params->page : 0;
    Raster raster;
    const std::int32_t decoded = Decode(*image, page, raster);
    if (decoded != kModuleOk)
        return decoded;
    *result = PlugInDecodeResult{};
    result->packedDib = MakePackedDib(raster);
    return result->packedDib != nullptr ? kModuleOk : kModuleOutOfMemory;
}

RF_MODULE_EXPORT std::int32_t IDP_PageDecodeStart(std::uint64_t handle,
                                                  const PlugInDecodeParams* params,
                                                  PlugInStartInfo* start) {
    const auto image = Images().Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (start == nullptr)
        return kModuleBadArguments;
    std::lock_guard lock(image->mutex);
    image->steps = RowSteps{};
    const std::int32_t decoded =
        Decode(*image, params != nullptr ? params->page : 0, image->steps.raster);
    if (decoded != kModuleOk)
        return decoded;
    *start = PlugInStartInfo{};
    DescribeSteps(image->steps.raster, *start);
    image->steps.started = true;
    return kModuleOk;
}

RF_MODULE_EXPORT std::int32_t IDP_PageDecodeStep(std::uint64_t handle, PlugInStepResult* step) {
    const auto image = Images().Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (step == nullptr)
        return kModuleBadArguments;
    std::lock_guard lock(image->mutex);
    return NextRow(image->steps, *step);
}

RF_MODULE_EXPORT std::int32_t IDP_PageDecodeStop(std::uint64_t handle) {
    const auto image = Images().Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    std::lock_guard lock(image->mutex);
    image->steps = RowSteps{};
    return kModuleOk;
}

// Orientation is applied while decoding.
RF_MODULE_EXPORT std::int32_t IDP_IsAutoRotated(std::uint64_t) {
    return 0;
}

RF_MODULE_EXPORT std::int32_t IDP_GetSupportedMetadata(std::uint32_t, std::int32_t* count,
                                                       const void** records) {
    if (count == nullptr || records == nullptr)
        return kModuleBadArguments;
    *count = 0;
    *records = nullptr;
    return kModuleOk;
}

RF_MODULE_EXPORT std::int32_t IDP_ErrorHandler(std::int32_t*) {
    return kCrashReport;
}
