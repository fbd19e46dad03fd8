#include "develop/Image.h"

#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "plugins/ID_PlugIn.h"
#include "plugins/PlugInManager.h"

#include <algorithm>
#include <cstring>

DecodeRequest DecodeRequest::ForStills() {
    DecodeRequest request;
    request.maxBitsPerPixel = 64;
    request.straightAlpha = 1;
    request.fullSize = 1;
    return request;
}

namespace {

int MulDiv32(int value, int numerator, int denominator) {
    return static_cast<int>(static_cast<std::int64_t>(value) * numerator / denominator);
}

bool ContainsRawPlugInName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.find("raw plug-in") != std::string::npos;
}

void FreeHostBlock(void*& block) {
    if (block != nullptr)
        GlobalFree(block);
    block = nullptr;
}

} // namespace

void FitImageSize(int maxWidth, int maxHeight, int& width, int& height) {
    if (width == 0 || height == 0)
        return;
    if (maxWidth == 0)
        maxWidth = width;
    if (maxHeight == 0)
        maxHeight = height;
    if (static_cast<std::int64_t>(maxWidth) * height <
        static_cast<std::int64_t>(maxHeight) * width) {
        if (maxWidth < width) {
            height = MulDiv32(height, maxWidth, width);
            width = maxWidth;
        }
    } else if (maxHeight < height) {
        width = MulDiv32(width, maxHeight, height);
        height = maxHeight;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

Image::Image(const wchar_t* path, int) : m_path(path != nullptr ? path : L"") {
    m_info.formatCode = 1;
}

Image::~Image() {
    Close();
    if (m_info.flags & kImageInfoHostOwnsBlock)
        FreeHostBlock(m_info.globalBlock);
    for (Page& page : m_pages)
        if (page.info.flags & kPageInfoRequestSingleDecode)
            FreeHostBlock(page.info.globalBlock);
}

int Image::OpenDecoder() {
    if (m_handle != 0 || m_path.empty())
        return kNoSource;
    m_info.formatCode = 0;
    // Our source is the file itself: the plug-in reads the path.
    m_sourceOpen = true;
    m_openParams = PlugInOpenParams{};
    m_openParams.path = m_path.c_str();
    std::uint64_t handle = 0;
    m_decoder = GetPlugInManager().OpenImage(&m_openParams, nullptr, &handle, 1);
    if (m_decoder == nullptr) {
        LogError("develop", "open %s: no image plug-in opens the file", WideToUtf8(m_path).c_str());
        return kNoDecoder;
    }
    m_handle = handle;
    if (m_info.flags & kImageInfoHostOwnsBlock)
        FreeHostBlock(m_info.globalBlock);
    const int previousPages = m_info.pageCount;
    m_info.flags = kImageInfoHostOwnsBlock;
    const std::int32_t result = m_decoder->GetImageInfo(m_handle, &m_info);
    m_info.pageCount = std::max(previousPages, m_info.pageCount);
    if (result < 0) {
        LogError("develop", "image information of %s: plug-in code %d", WideToUtf8(m_path).c_str(),
                 result);
        return result;
    }
    ReadPageInfo(0);
    return 0;
}

int Image::ReadPageInfo(int page) {
    if (m_decoder == nullptr || m_handle == 0)
        return kNoSource;
    while (static_cast<int>(m_pages.size()) < page + 1) {
        Page record;
        record.info.flags = kPageInfoRequestSingleDecode;
        const std::int32_t result = m_decoder->GetPageInfo(
            m_handle, static_cast<std::int32_t>(m_pages.size()), &record.info);
        if (result < 0) {
            LogError("develop", "page %zu of %s: plug-in code %d", m_pages.size(),
                     WideToUtf8(m_path).c_str(), result);
            return result;
        }
        record.info.flags |= kPageInfoRequestSingleDecode;
        if (record.info.flags & kPageInfoScalable)
            record.flags |= kPageScalable;
        if (record.info.flags & kPageInfoGrey)
            record.flags |= kPageGrey;
        m_pages.push_back(std::move(record));
        m_info.pageCount = std::max<int>(m_info.pageCount, static_cast<int>(m_pages.size()));
    }
    return 0;
}

void Image::EnsureInformation() {
    if (m_infoRead || m_handle != 0)
        return;
    std::lock_guard lock(m_lock);
    OpenDecoder();
    CloseLocked();
    m_infoRead = true;
}

bool Image::Open() {
    std::lock_guard lock(m_lock);
    if (m_handle != 0)
        return true;
    m_status = OpenDecoder();
    CloseLocked();
    m_infoRead = true;
    return m_status == 0;
}

std::uint32_t Image::GetFormatCode() {
    if (m_info.formatCode == 1)
        EnsureInformation();
    return m_info.formatCode;
}

Image::Page* Image::PageRecord(int page) {
    const int index = PageIndex(page);
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? &m_pages[index] : nullptr;
}

int Image::GetWidth(int page) {
    EnsureInformation();
    const Page* record = PageRecord(page);
    return record != nullptr ? record->info.width : 0;
}

int Image::GetHeight(int page) {
    EnsureInformation();
    const Page* record = PageRecord(page);
    return record != nullptr ? record->info.height : 0;
}

int Image::GetBitDepth(int page) {
    EnsureInformation();
    const Page* record = PageRecord(page);
    return record != nullptr ? record->info.depthFactor0 * record->info.depthFactor1 : 0;
}

int Image::GetPageCount() {
    EnsureInformation();
    return m_info.pageCount;
}

bool Image::IsRawDecoder() {
    if (m_decoder == nullptr) {
        if (m_handle == 0) {
            std::lock_guard lock(m_lock);
            OpenDecoder();
            CloseLocked();
            m_infoRead = true;
        }
        return false;
    }
    const auto info = m_decoder->GetInfo();
    return info != nullptr && ContainsRawPlugInName(info->Name());
}

bool Image::IsPageDecoded(int page) {
    const Page* record = PageRecord(page);
    return record != nullptr && (record->flags & kPageDecoded) != 0;
}

void Image::StorePageImage(Page& page, CDIBPtr image) {
    page.width = image->GetWidth();
    page.height = image->GetHeight();
    page.bitsPerPixel = image->GetBitCount();
    if (image->Is16BitPerChannel())
        page.highDepth = std::move(image);
    else
        page.image = std::move(image);
}

bool Image::DecodePage(const DecodeRequest& request) {
    std::lock_guard lock(m_lock);
    if (m_steps != nullptr)
        return false;
    ReleasePageData(m_currentPage);
    m_status = OpenDecoder();
    if (m_status < 0) {
        CloseLocked();
        return false;
    }
    // A camera RAW page is a sensor image; its picture needs the develop.
    if (IsRawDecoder()) {
        LogError("develop", "decode %s: RAW pages are developed, not decoded",
                 WideToUtf8(m_path).c_str());
        m_status = kNoDecoder;
        CloseLocked();
        return false;
    }
    m_status = ReadPageInfo(m_currentPage);
    if (m_status < 0) {
        CloseLocked();
        return false;
    }
    Page& page = m_pages[m_currentPage];
    int width = page.info.width;
    int height = page.info.height;
    FitImageSize(request.maxWidth, request.maxHeight, width, height);
    PlugInDecodeParams params{};
    params.flags = (request.fullSize ? kDecodeFullSize : 0u) |
                   (request.straightAlpha ? kDecodeStraightAlpha : 0u);
    params.page = m_currentPage;
    params.width = width;
    params.height = height;
    params.plugInMode = request.plugInMode;
    params.pointer0 = request.pointer0;
    params.pointer1 = request.pointer1;
    PlugInDecodeResult result{};
    m_status = m_decoder->PageDecode(m_handle, &params, &result);
    if (m_status < 0 || result.packedDib == nullptr) {
        LogError("develop", "decode %s: plug-in code %d", WideToUtf8(m_path).c_str(), m_status);
        if (result.packedDib != nullptr)
            GlobalFree(result.packedDib);
        m_status = std::min(m_status, -1);
        CloseLocked();
        return false;
    }
    const auto factory = GetDIBFactory();
    CDIBPtr image =
        factory != nullptr ? factory->GetDIBFromGlobal(result.packedDib, FALSE) : CDIBPtr();
    if (factory == nullptr)
        GlobalFree(result.packedDib);
    if (image && (result.flags & kDecodeResultPremultiplied) && request.straightAlpha)
        image = UnpremultiplyDIB(image);
    if (image && !request.fullSize && image->GetBitCount() == 64)
        image = ConvertDIB(image, PF_BGR24);
    if (!image) {
        LogError("develop", "decode %s: no image buffer for the page", WideToUtf8(m_path).c_str());
        m_status = -1;
        CloseLocked();
        return false;
    }
    page.flags = (page.flags & ~0x1C0u) | ((result.flags & 0x0E) << 5) | kPageDecoded;
    StorePageImage(page, std::move(image));
    CloseLocked();
    return true;
}

bool Image::BeginDecode(const DecodeRequest& request) {
    std::lock_guard lock(m_lock);
    if (m_steps != nullptr)
        return false;
    ReleasePageData(m_currentPage);
    m_status = OpenDecoder();
    if (m_status == 0 && IsRawDecoder()) {
        LogError("develop", "decode %s: RAW pages are developed, not decoded",
                 WideToUtf8(m_path).c_str());
        m_status = kNoDecoder;
    }
    if (m_status == 0)
        m_status = ReadPageInfo(m_currentPage);
    if (m_status < 0) {
        CloseLocked();
        return false;
    }
    m_request = request;
    auto steps = std::make_unique<Steps>();
    PlugInDecodeParams params{};
    params.flags = request.fullSize ? kDecodeFullSize : 0u;
    params.page = m_currentPage;
    params.width = m_info.width;
    params.height = m_info.height;
    params.plugInMode = request.plugInMode;
    params.pointer0 = request.pointer0;
    params.pointer1 = request.pointer1;
    m_status = m_decoder->PageDecodeStart(m_handle, &params, &steps->start);
    const PlugInStartInfo& start = steps->start;
    const auto factory = GetDIBFactory();
    if (m_status == 0 && factory != nullptr && start.width > 0 && start.height > 0) {
        const bool palette = start.bitsPerPixel <= 8;
        steps->target =
            factory->GetDIB(start.width, start.height, start.bitsPerPixel,
                            palette ? std::clamp(start.paletteEntries, 0, 256) : 0,
                            palette ? reinterpret_cast<const RGBQUAD*>(start.palette) : nullptr,
                            nullptr, start.bitsPerPixel == 16 ? TRUE : FALSE, 0);
    }
    if (m_status < 0 || !steps->target) {
        LogError("develop", "stepwise decode of %s: plug-in code %d", WideToUtf8(m_path).c_str(),
                 m_status);
        m_status = std::min(m_status, -1);
        CloseLocked();
        return false;
    }
    m_steps = std::move(steps);
    return true;
}

bool Image::DecodeRows(int rows, int* rectCount, RECT* rects) {
    std::lock_guard lock(m_lock);
    if (rectCount != nullptr)
        *rectCount = 0;
    if (m_steps == nullptr)
        return false;
    CDIBPtr& target = m_steps->target;
    const int width = target->GetWidth();
    const int height = target->GetHeight();
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * target->GetBitCount() + 7) / 8;
    RECT covered{0, height, width, 0};
    for (int i = 0; i < rows && m_steps->rowsDone < height; ++i) {
        PlugInStepResult step{};
        m_status = m_decoder->PageDecodeStep(m_handle, &step);
        if (m_status < 0) {
            LogError("develop", "step of %s: plug-in code %d", WideToUtf8(m_path).c_str(),
                     m_status);
            return false;
        }
        const PlugInRect& got = step.delivered;
        if (got.bottom <= got.top || step.line == nullptr)
            break;
        // Rows arrive top first; the buffer stores them bottom first. Anything outside the
        // page is not ours to write.
        if (got.top >= 0 && got.top < height) {
            std::memcpy(target->GetRow(height - 1 - got.top), step.line, rowBytes);
            covered.top = std::min<LONG>(covered.top, got.top);
            covered.bottom = std::max<LONG>(covered.bottom, got.top + 1);
        }
        m_steps->rowsDone = std::max(m_steps->rowsDone, got.top + 1);
        if (step.done >= step.total)
            m_steps->rowsDone = height;
    }
    if (rects != nullptr && rectCount != nullptr && covered.bottom > covered.top) {
        rects[0] = covered;
        *rectCount = 1;
    }
    return true;
}

int Image::FinishDecode(int markIncomplete) {
    std::lock_guard lock(m_lock);
    if (m_steps == nullptr)
        return 0;
    m_decoder->PageDecodeStop(m_handle);
    std::unique_ptr<Steps> steps = std::move(m_steps);
    const bool complete = steps->rowsDone >= steps->target->GetHeight();
    Page& page = m_pages[m_currentPage];
    CDIBPtr image = steps->target;
    if (m_request && !m_request->fullSize && image->GetBitCount() == 64)
        image = ConvertDIB(image, PF_BGR24);
    if (!image) {
        CloseLocked();
        return 0;
    }
    page.flags = (page.flags & ~0x1C0u) | ((steps->start.flags >> 3) & 0x1C0u);
    if (complete || markIncomplete != 0)
        page.flags |= kPageDecoded;
    StorePageImage(page, std::move(image));
    CloseLocked();
    return 1;
}

CDIBPtr Image::GetPageBitmap(int page) {
    const Page* record = PageRecord(page);
    if (record == nullptr)
        return CDIBPtr();
    return record->highDepth ? record->highDepth : record->image;
}

void Image::CloseLocked() {
    m_steps.reset();
    m_request.reset();
    if (m_handle != 0 && m_decoder != nullptr)
        m_decoder->CloseImage(m_handle);
    m_handle = 0;
    m_sourceOpen = false;
}

int Image::Close() {
    std::lock_guard lock(m_lock);
    CloseLocked();
    return 1;
}

bool Image::HasPageData(int page) {
    std::lock_guard lock(m_lock);
    const Page* record = PageRecord(page);
    return record != nullptr && (record->image || record->highDepth);
}

void Image::ReleasePageData(int page) {
    Page* record = PageRecord(page);
    if (record == nullptr)
        return;
    record->highDepth = CDIBPtr();
    record->image = CDIBPtr();
    record->flags &= ~(0x01u | 0x02u | 0x04u | 0x40u | 0x80u | 0x100u);
}

void Image::ReleasePages(int) {
    Close();
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        ReleasePageData(static_cast<int>(i));
}
