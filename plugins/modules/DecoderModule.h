// The decoder entries every module of ours answers the same way, over its own codecs: opening
// the caller's bytes or the file, image and page information, whole-page and stepwise decodes.
// Each module defines the two functions below; DecoderEntries.cpp exports the entries over them.
#pragma once

#include "plugins/ModuleInterface.h"
#include "plugins/modules/Codec.h"
#include "plugins/modules/ImageBytes.h"
#include "plugins/modules/ModuleImages.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace rfmod {

// The codec for bytes it recognises, not yet prepared, or null.
using CodecMaker = std::unique_ptr<Codec> (*)(const std::uint8_t* data, std::size_t size);

class DecoderModule {
public:
    // Codecs are offered the bytes in this order.
    explicit DecoderModule(std::initializer_list<CodecMaker> makers) : m_makers(makers) {}

    std::int32_t OpenImageW(const PlugInOpenParams* params, std::uint64_t* handle);
    std::int32_t OpenImage(const ImageOpenParamsA* params, std::uint64_t* handle);
    std::int32_t CloseImage(std::uint64_t handle);
    std::int32_t GetImageInfo(std::uint64_t handle, PlugInImageInfo* info);
    std::int32_t GetPageInfo(std::uint64_t handle, std::int32_t page, PlugInPageInfo* info);
    std::int32_t PageDecode(std::uint64_t handle, const PlugInDecodeParams* params,
                            PlugInDecodeResult* result);
    std::int32_t PageDecodeStart(std::uint64_t handle, const PlugInDecodeParams* params,
                                 PlugInStartInfo* start);
    std::int32_t PageDecodeStep(std::uint64_t handle, PlugInStepResult* step);
    std::int32_t PageDecodeStop(std::uint64_t handle);
    // Closes every image (the module's Free).
    void CloseAll();

private:
    struct OpenedImage {
        std::mutex mutex;
        ImageBytes bytes;
        std::unique_ptr<Codec> codec;
        RowSteps steps;
        // Set when the codec delivers the page's rows as it decodes them.
        std::unique_ptr<RowReader> rows;
        std::vector<std::uint8_t> line;
        int nextRow = 0;
    };

    std::int32_t OpenBytes(std::unique_ptr<OpenedImage> image, std::uint64_t* handle);
    static std::int32_t Decode(OpenedImage& image, int page, Raster& raster);
    // The page as a packed DIB block, decoded straight into it where the codec can; null with
    // the failure in code.
    static void* DecodeWhole(OpenedImage& image, int page, std::int32_t& code);

    std::vector<CodecMaker> m_makers;
    ModuleImages<OpenedImage> m_images;
};

// Defined by each module: its decoder and its information record.
DecoderModule& ModuleDecoder();
const PlugInInfo& ModuleDecoderInfo();

} // namespace rfmod
