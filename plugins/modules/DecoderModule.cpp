/*
 * Turns handles into opened images and runs their codecs. An open loads the bytes, lets the first
 * codec that recognises them read the header, and files the image under a new handle; the calls
 * that describe or decode look the handle up, lock that image and ask its codec. A whole-page
 * decode gives back one packed block. A stepwise one goes start, step, stop, taking rows from the
 * codec's reader when there is one and otherwise from a raster decoded in full at the start.
 */
#include "plugins/modules/DecoderModule.h"

#include <cstring>
#include <new>

namespace rfmod {

// Takes ownership of the image, so any failure destroys it with its bytes and codec. The codec is
// given a pointer into those bytes; the image is moved only by its pointer, so that address holds
// after filing.
std::int32_t DecoderModule::OpenBytes(std::unique_ptr<OpenedImage> image, std::uint64_t* handle) {
    const std::uint8_t* data = image->bytes.Data();
    const std::size_t size = image->bytes.Size();
    try {
        for (const CodecMaker make : m_makers) {
            image->codec = make(data, size);
            if (image->codec != nullptr)
                break;
        }
        if (image->codec == nullptr)
            return kModuleNotOurFormat;
        // A codec that recognised the bytes but fails to prepare ends the open; the makers after
        // it are not tried.
        const std::int32_t prepared = image->codec->Prepare();
        if (prepared != kModuleOk)
            return prepared;
        *handle = m_images.Add(std::move(image));
    } catch (const std::bad_alloc&) {
        return kModuleOutOfMemory;
    }
    return kModuleOk;
}

std::int32_t DecoderModule::Decode(OpenedImage& image, int page, Raster& raster) {
    try {
        return image.codec->Decode(page, raster);
    } catch (const std::bad_alloc&) {
        return kModuleOutOfMemory;
    }
}

// Tries the codec's direct path first, then a raster and a copy. The block returned belongs to the
// caller.
void* DecoderModule::DecodeWhole(OpenedImage& image, int page, std::int32_t& code) {
    try {
        PackedDib packed;
        code = image.codec->DecodePacked(page, packed);
        if (code == kModuleOk)
            return packed.Release();
    } catch (const std::bad_alloc&) {
        code = kModuleOutOfMemory;
    }
    // Only kModuleUnsupported leads to the second path. Any other failure, out of memory included,
    // is final and stays in code.
    if (code != kModuleUnsupported)
        return nullptr;
    Raster raster;
    code = Decode(image, page, raster);
    if (code != kModuleOk)
        return nullptr;
    void* block = MakePackedDib(raster);
    if (block == nullptr)
        code = kModuleOutOfMemory;
    return block;
}

std::int32_t DecoderModule::OpenImageW(const PlugInOpenParams* params, std::uint64_t* handle) {
    if (params == nullptr || handle == nullptr)
        return kModuleBadArguments;
    auto image = std::make_unique<OpenedImage>();
    const std::int32_t loaded = image->bytes.Load(*params);
    if (loaded != kModuleOk)
        return loaded;
    return OpenBytes(std::move(image), handle);
}

// The copy relies on both records having the same layout. The copied path field really points at
// 8-bit text, so it must not be read as wide: Load is called only when data is set, and then it
// returns before looking at the path.
std::int32_t DecoderModule::OpenImage(const ImageOpenParamsA* params, std::uint64_t* handle) {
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

// Removes the table's reference without taking the image's lock. A call already running holds its
// own shared reference, so the image is destroyed only when that call lets go.
std::int32_t DecoderModule::CloseImage(std::uint64_t handle) {
    return m_images.Remove(handle) ? kModuleOk : kModuleBadHandle;
}

void DecoderModule::CloseAll() {
    m_images.Clear();
}

std::int32_t DecoderModule::GetImageInfo(std::uint64_t handle, PlugInImageInfo* info) {
    const auto image = m_images.Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (info == nullptr)
        return kModuleBadArguments;
    // One lock per image: calls on the same handle wait for each other, while other handles go on.
    std::lock_guard lock(image->mutex);
    PageSummary summary;
    // The image's size is that of page 0, whatever the other pages measure.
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

std::int32_t DecoderModule::GetPageInfo(std::uint64_t handle, std::int32_t page,
                                        PlugInPageInfo* info) {
    const auto image = m_images.Find(handle);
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
    // Keeps just the caller's request bit and clears the rest, because DescribePage adds its grey
    // flag with an or and would otherwise leave stale flags standing.
    info->flags &= kPageInfoRequestSingleDecode;
    DescribePage(summary.layout, summary.width, summary.height, *info);
    info->globalBlock = nullptr;
    return kModuleOk;
}

std::int32_t DecoderModule::PageDecode(std::uint64_t handle, const PlugInDecodeParams* params,
                                       PlugInDecodeResult* result) {
    const auto image = m_images.Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (result == nullptr)
        return kModuleBadArguments;
    std::lock_guard lock(image->mutex);
    const int page = params != nullptr ? params->page : 0;
    std::int32_t decoded = kModuleOk;
    void* block = DecodeWhole(*image, page, decoded);
    if (block == nullptr)
        return decoded;
    *result = PlugInDecodeResult{};
    result->packedDib = block;
    if (const PlugInRawInfo* raw = image->codec->RawInfo()) {
        result->rawInfo = raw;
        result->flags |= kDecodeResultRawInfo;
    }
    return kModuleOk;
}

// Picks between two sources of rows: the codec's reader, or the raster in steps when the codec
// reports kModuleUnsupported.
std::int32_t DecoderModule::PageDecodeStart(std::uint64_t handle, const PlugInDecodeParams* params,
                                            PlugInStartInfo* start) {
    const auto image = m_images.Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (start == nullptr)
        return kModuleBadArguments;
    std::lock_guard lock(image->mutex);
    // The old decode is dropped before anything can fail, so a failed start leaves nothing to step
    // through and the next step gives kModuleNotStarted.
    image->steps = RowSteps{};
    image->rows.reset();
    const int page = params != nullptr ? params->page : 0;
    std::int32_t result = kModuleOk;
    try {
        image->rows = image->codec->ReadRows(page, result);
        if (image->rows != nullptr) {
            image->line.assign(image->rows->Shape().Stride(), 0);
            image->nextRow = 0;
        }
    } catch (const std::bad_alloc&) {
        // The reader may already be set when the line buffer fails to allocate; left in place, it
        // would make a later step write into a buffer of the wrong size.
        image->rows.reset();
        return kModuleOutOfMemory;
    }
    if (image->rows == nullptr) {
        if (result != kModuleUnsupported)
            return result;
        result = Decode(*image, page, image->steps.raster);
        if (result != kModuleOk)
            return result;
    }
    *start = PlugInStartInfo{};
    DescribeSteps(image->rows != nullptr ? image->rows->Shape() : image->steps.raster, *start);
    image->steps.started = true;
    return kModuleOk;
}

std::int32_t DecoderModule::PageDecodeStep(std::uint64_t handle, PlugInStepResult* step) {
    const auto image = m_images.Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    if (step == nullptr)
        return kModuleBadArguments;
    std::lock_guard lock(image->mutex);
    if (image->rows == nullptr)
        return NextRow(image->steps, *step);
    const int total = image->rows->Shape().height;
    step->total = total;
    step->overallTotal = total;
    step->delivered = {0, 0, 0, 0};
    step->line = nullptr;
    // With nextRow 2 on a page 640 wide, delivered becomes {0, 2, 640, 3} and done becomes 3. Past
    // the last row the call still succeeds, with an empty rectangle and a null line.
    if (image->nextRow < total) {
        const std::int32_t decoded = image->rows->Next(image->line.data());
        // A failed row leaves nextRow where it was, so it is not counted as delivered.
        if (decoded != kModuleOk)
            return decoded;
        step->delivered = {0, image->nextRow, image->rows->Shape().width, image->nextRow + 1};
        step->line = image->line.data();
        ++image->nextRow;
    }
    step->done = image->nextRow;
    step->overallDone = image->nextRow;
    return kModuleOk;
}

std::int32_t DecoderModule::PageDecodeStop(std::uint64_t handle) {
    const auto image = m_images.Find(handle);
    if (image == nullptr)
        return kModuleBadHandle;
    std::lock_guard lock(image->mutex);
    image->steps = RowSteps{};
    image->rows.reset();
    return kModuleOk;
}

} // namespace rfmod
