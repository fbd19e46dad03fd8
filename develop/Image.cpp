/*
 * Reads information and pictures of an image file's pages through a decoder plug-in. Questions
 * about size, depth or format open the file when needed, keep the answers in m_info and m_pages,
 * and close it again. DecodePage decodes in one call; BeginDecode, repeated DecodeRows and
 * FinishDecode do it in steps with the file held open between them. m_handle tells whether the
 * plug-in has the file open, and m_pageDecoder whether a decode is running. Page records outlive
 * Close, so information and decoded pictures remain available afterwards.
 */
#include "develop/Image.h"

#include "imaging/DIB.h"
#include "platform/win/Clock.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Log.h"
#include "platform/win/StringNoCase.h"
#include "platform/win/TextConversion.h"
#include "plugins/ID_PlugIn.h"
#include "plugins/PlugInManager.h"

#include <algorithm>

DecodeRequest DecodeRequest::ForStills() {
    DecodeRequest request;
    request.maxBitsPerPixel = 64;
    request.straightAlpha = 1;
    request.fullSize = 1;
    return request;
}

namespace {

constexpr std::uint32_t kMakersOwnFormat = 'Q' | ('o' << 8) | ('r' << 16) | ('C' << 24);

void FreeHostBlock(void*& block) {
    if (block != nullptr)
        GlobalFree(block);
    block = nullptr;
}

} // namespace

// Shrinks a size to fit the limits and keeps its proportions; it never enlarges, and a limit of 0
// leaves that side free. For 6000 x 4000 within 1500 x 1500 the width is the tighter side, giving
// 1500 x 1000.
void FitImageSize(int maxWidth, int maxHeight, int& width, int& height) {
    if (width == 0 || height == 0)
        return;
    if (maxWidth == 0)
        maxWidth = width;
    if (maxHeight == 0)
        maxHeight = height;
    // Compares the two ratios by cross-multiplying in 64 bits, which avoids both rounding and
    // overflow.
    if (static_cast<std::int64_t>(maxWidth) * height <
        static_cast<std::int64_t>(maxHeight) * width) {
        if (maxWidth < width) {
            height = MulDiv(height, maxWidth, width);
            width = maxWidth;
        }
    } else if (maxHeight < height) {
        width = MulDiv(width, maxHeight, height);
        height = maxHeight;
    }
    // A very thin picture can round to nothing: 1000 x 2 within 100 x 100 gives height 0, which is
    // raised to 1.
    width = std::max(width, 1);
    height = std::max(height, 1);
}

// The flags decide what is freed, since during a stepwise decode the palette and metafile here are
// only borrowed from the page decoder.
Image::Page::~Page() {
    if ((flags & kPageOwnsPalette) != 0 && palette != nullptr)
        DeleteObject(palette);
    if ((flags & kPageOwnsMetafile) != 0 && metafile != nullptr)
        DeleteEnhMetaFile(metafile);
    if ((info.flags & kPageInfoRequestSingleDecode) != 0)
        FreeHostBlock(info.globalBlock);
}

// The file is not opened here; the first question or decode does that.
Image::Image(const wchar_t* path, int) {
    Reset();
    m_source = std::make_shared<FileImageSource>(path, 0, 0);
}

void Image::Reset() {
    m_source.reset();
    m_decoder = nullptr;
    m_handle = 0;
    m_pageDecoder.reset();
    m_decodeTime = 0;
    m_status = 0;
    m_currentPage = 0;
    m_request.reset();
    // Code 1 marks a format not looked up yet, which GetFormatCode tests for.
    m_info.formatCode = 1;
    InitializeCriticalSection(&m_lock);
}

Image::~Image() {
    if ((m_info.flags & kImageInfoHostOwnsBlock) != 0)
        FreeHostBlock(m_info.globalBlock);
    // Close takes the lock and uses the source, so it has to come before the lock is deleted and
    // the source dropped.
    Close();
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        ReleasePageImages(static_cast<int>(i));
    m_pageDecoder.reset();
    DeleteCriticalSection(&m_lock);
    m_pages.clear();
    m_source.reset();
}

// Only file sources can report this. The finding replaces m_status, so callers test it right after
// a step that reads.
bool Image::SourceWasShortened() {
    const auto* file = dynamic_cast<const FileImageSource*>(m_source.get());
    if (file == nullptr || !file->WasShortened())
        return false;
    LogError("develop", "%s was shortened while it was read",
             WideToUtf8(m_source->GetPath(nullptr)).c_str());
    m_status = kSourceShortened;
    return true;
}

// Opens source and plug-in and fills m_info and the first page record. It leaves everything open,
// even after some failures, so callers follow it with Close unless they go on to decode. An image
// that is already open is refused.
int Image::OpenDecoder() {
    if (m_handle != 0 || m_source == nullptr)
        return kNoSource;
    // Set before anything can fail, so that a file that cannot be opened is not tried again by
    // GetFormatCode.
    m_info.formatCode = 0;
    if (!m_source->Open())
        return kCannotOpenSource;
    // Noted at once, so that Close also shuts the source when a later step fails.
    m_sourceOpen = 1;
    m_intelByteOrder = m_source->IsIntelByteOrder();
    int pathFlag = 0;
    m_openParams = PlugInOpenParams{};
    m_openParams.path = m_source->GetPath(&pathFlag);
    if (pathFlag != 0)
        m_openParams.flags |= kOpenPathFlagged;
    m_openParams.data = m_source->GetData();
    m_openParams.size = m_source->GetSize();
    m_openParams.read = ImageSourceReadCallback;
    m_openParams.source = m_source.get();
    CPlugInManager& manager = GetPlugInManager();
    ID_PlugIn* preferred = nullptr;
    // The extension only suggests a plug-in to the manager; it is not a final choice.
    if (m_source->PrefersExtensionLookup())
        preferred =
            manager.FindDecoderForFormat(manager.GetFormatIdForExtension(m_openParams.path));
    const bool hasPath = m_openParams.path != nullptr && *m_openParams.path != 0;
    std::uint64_t handle = 0;
    m_decoder = manager.OpenImage(&m_openParams, preferred, &handle, hasPath ? 1 : 0);
    if (SourceWasShortened())
        return kSourceShortened;
    if (m_decoder == nullptr) {
        LogError("develop", "open %s: no image plug-in opens the file",
                 WideToUtf8(m_openParams.path).c_str());
        return kNoDecoder;
    }
    m_handle = handle;
    // The block from an earlier opening must go before GetImageInfo fills m_info again, or its
    // pointer would be lost.
    if ((m_info.flags & kImageInfoHostOwnsBlock) != 0)
        FreeHostBlock(m_info.globalBlock);
    const int previousPages = m_info.pageCount;
    m_info.flags = kImageInfoHostOwnsBlock;
    const std::int32_t result = m_decoder->GetImageInfo(m_handle, &m_info);
    // The count never falls on reopening, because pages found one by one may exceed what the
    // plug-in reports: 5 known and 1 reported stay 5.
    m_info.pageCount = std::max(previousPages, m_info.pageCount);
    if (result < 0) {
        LogError("develop", "image information of %s: plug-in code %d",
                 WideToUtf8(m_openParams.path).c_str(), result);
        return result;
    }
    // The result is not passed on: an image whose first page cannot be described still counts as
    // open.
    ReadPageInfo(0);
    return 0;
}

// Appends records in page order until the wanted one exists. With one record known, asking for
// page 3 reads pages 1, 2 and 3. After a failure the records already read stay.
int Image::ReadPageInfo(int page) {
    if (m_decoder == nullptr || m_handle == 0)
        return kNoSource;
    while (static_cast<int>(m_pages.size()) < page + 1) {
        auto record = std::make_unique<Page>();
        record->info.flags = kPageInfoRequestSingleDecode;
        const std::int32_t result = m_decoder->GetPageInfo(
            m_handle, static_cast<std::int32_t>(m_pages.size()), &record->info);
        if (result < 0) {
            LogError("develop", "page %zu information: plug-in code %d", m_pages.size(), result);
            // FreeHostBlock also clears the pointer, so the record's destructor does not free the
            // block a second time.
            FreeHostBlock(record->info.globalBlock);
            return result;
        }
        // Set again because the plug-in may have rewritten the flags, and the destructor frees the
        // block only when this one is present.
        record->info.flags |= kPageInfoRequestSingleDecode;
        if ((record->info.flags & kPageInfoScalable) != 0)
            record->flags |= kPageScalable;
        if ((record->info.flags & kPageInfoGrey) != 0)
            record->flags |= kPageGrey;
        m_pages.push_back(std::move(record));
        m_info.pageCount = std::max<int>(m_info.pageCount, static_cast<int>(m_pages.size()));
    }
    return 0;
}

// Tries just once: m_infoRead is set even when opening fails, so later questions do not reopen a
// bad file. An image already open is left alone, which protects a running decode.
void Image::EnsureInformation() {
    if (m_infoRead != 0 || m_handle != 0)
        return;
    OpenDecoder();
    Close();
    m_infoRead = 1;
}

// Tests whether the file can be opened and keeps the status and information, but closes it again
// before returning.
bool Image::Open() {
    if (m_handle != 0)
        return true;
    m_status = OpenDecoder();
    Close();
    m_infoRead = 1;
    return m_status == 0;
}

std::uint32_t Image::GetFormatCode() {
    if (m_info.formatCode != 1)
        return m_info.formatCode;
    // Such sources are answered from the path alone, without opening the file.
    if (m_source != nullptr && m_source->PrefersExtensionLookup())
        m_info.formatCode = GetPlugInManager().GetFormatIdForExtension(m_source->GetPath(nullptr));
    else if (m_handle == 0) {
        OpenDecoder();
        Close();
        m_infoRead = 1;
    }
    return m_info.formatCode;
}

// Gives null for a page without a record, which the size and depth questions turn into 0.
Image::Page* Image::PageRecord(int page) {
    const int index = PageIndex(page);
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[index].get() : nullptr;
}

const Image::Page* Image::GetPage(int page) const {
    const int index = PageIndex(page);
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[index].get() : nullptr;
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
    // The file is opened only when no handle exists, so a decode in progress is not disturbed.
    if (PageRecord(page) == nullptr && m_info.formatCode == kMakersOwnFormat && m_handle == 0) {
        // The maker's own files list their pages only as they are asked for.
        if (OpenDecoder() == 0)
            ReadPageInfo(PageIndex(page));
        Close();
    }
    const Page* record = PageRecord(page);
    // The depth is the product of two factors; 3 and 8 give 24 bits.
    return record != nullptr ? record->info.depthFactor0 * record->info.depthFactor1 : 0;
}

int Image::GetPageCount() {
    EnsureInformation();
    return m_info.pageCount;
}

bool Image::IsRawDecoder() {
    if (m_decoder == nullptr) {
        if (m_handle == 0) {
            OpenDecoder();
            Close();
            m_infoRead = 1;
        }
        return false;
    }
    // Close leaves m_decoder set, so the plug-in can be asked about itself after the file is
    // closed. The text may stand anywhere in its name, in upper or lower case.
    const auto info = m_decoder->GetInfo();
    return info != nullptr && StrStrIA(info->Name().c_str(), "RAW Plug-in") != nullptr;
}

bool Image::IsPageDecoded(int page) {
    const Page* record = PageRecord(page);
    return record != nullptr && (record->flags & kPageDecoded) != 0;
}

// Expects the page's information to have been read, since the target size is the page size fitted
// to the request. A stepwise decode gets the full image size but not the metafile and alpha flags.
PageDecodeParams Image::MakeDecodeParams(const DecodeRequest& request, const Page& page,
                                         bool stepwise) {
    PageDecodeParams params;
    params.pageIndex = m_currentPage;
    int width = page.info.width;
    int height = page.info.height;
    FitImageSize(request.maxWidth, request.maxHeight, width, height);
    params.targetWidth = width;
    params.targetHeight = height;
    params.flags = request.supersample != 0 ? PageDecodeParams::kSupersampleMetafiles : 0u;
    if (!stepwise) {
        if (request.renderMetafiles != 0)
            params.flags |= PageDecodeParams::kRenderMetafiles;
        if (request.straightAlpha != 0)
            params.flags |= PageDecodeParams::kStraightAlpha;
    } else {
        params.fullImageWidth = m_info.width;
        params.fullImageHeight = m_info.height;
    }
    params.maxBitsPerPixel = request.maxBitsPerPixel;
    params.gamma = request.gamma;
    params.plugInMode = request.plugInMode;
    params.pointer0 = request.pointer0;
    params.pointer1 = request.pointer1;
    params.fullSize = request.fullSize;
    params.rawFlag = IsRawDecoder() ? 1 : 0;
    return params;
}

// A page that gave only a metafile has no bitmap, and its earlier size and depth stand.
void Image::ReadDecodedShape(Page& page) {
    const CDIBPtr& kept = page.highDepth ? page.highDepth : page.image;
    if (kept) {
        page.width = kept->GetWidth();
        page.height = kept->GetHeight();
        page.bitsPerPixel = kept->GetBitCount();
    }
}

// With takeOver the page becomes owner of the palette and metafile; without it they still belong
// to the page decoder. The ownership flags are cleared first, so they describe only the handles
// just received.
void Image::TakeDecoderResults(Page& page, bool takeOver) {
    page.highDepth = m_pageDecoder->GetHighDepthImage();
    if (!page.highDepth)
        page.image = m_pageDecoder->GetOutputImage();
    page.palette = m_pageDecoder->TakePalette(takeOver);
    page.metafile = m_pageDecoder->TakeMetafile(takeOver);
    page.flags &= ~(kPageOwnsPalette | kPageOwnsMetafile);
    if (takeOver && page.palette != nullptr)
        page.flags |= kPageOwnsPalette;
    if (takeOver && page.metafile != nullptr)
        page.flags |= kPageOwnsMetafile;
    if (page.metafile != nullptr)
        page.flags |= kPageScalable;
}

// Results have to be taken before Close, which destroys the page decoder. A stepwise decode in
// progress makes it refuse.
bool Image::DecodePage(const DecodeRequest& request) {
    if (m_pageDecoder != nullptr)
        return false;
    ReleasePageImages(m_currentPage);
    m_decodeTime = 0;
    m_status = 0;
    const DWORD start = GetTickCount();
    m_status = OpenDecoder();
    if (m_status < 0) {
        Close();
        return false;
    }
    m_pageDecoder = std::make_unique<PageDecoder>(m_decoder, m_handle);
    m_status = ReadPageInfo(m_currentPage);
    if (m_status < 0) {
        Close();
        return false;
    }
    Page& page = *m_pages[m_currentPage];
    const PageDecodeParams params = MakeDecodeParams(request, page, false);
    m_status = m_pageDecoder->DecodeWholePage(params, SIZE{request.maxWidth, request.maxHeight});
    SourceWasShortened();
    if (m_status == 0) {
        // Bits 1 to 3 of the result move to bits 6 to 8 of the page flags: 0x02 becomes 0x40.
        page.flags = (page.flags & ~kPageResultFlags) |
                     ((m_pageDecoder->GetResultFlags() & 0x0E) << 5) | kPageDecoded;
        TakeDecoderResults(page, true);
        // These values serve a page without a bitmap; ReadDecodedShape replaces them when there is
        // one.
        page.width = params.targetWidth;
        page.height = params.targetHeight;
        page.bitsPerPixel = 24;
        ReadDecodedShape(page);
    }
    Close();
    // Set after Close, which zeroes the time when it deletes a page decoder.
    m_decodeTime = static_cast<int>(GetTickCount() - start);
    return m_status == 0;
}

bool Image::BeginDecode(const DecodeRequest& request) {
    // A decode in progress keeps its own request.
    if (m_pageDecoder != nullptr)
        return false;
    m_request = std::make_unique<DecodeRequest>(request);
    ReleasePageImages(m_currentPage);
    m_status = 0;
    // Holds the starting tick while the decode runs; FinishDecode turns it into the elapsed time.
    m_decodeTime = static_cast<int>(GetTickCount());
    m_status = OpenDecoder();
    if (m_status < 0) {
        Close();
        m_decodeTime = 0;
        return false;
    }
    m_pageDecoder = std::make_unique<PageDecoder>(m_decoder, m_handle);
    m_status = ReadPageInfo(m_currentPage);
    if (m_status < 0)
        return false;
    Page& page = *m_pages[m_currentPage];
    const PageDecodeParams params = MakeDecodeParams(request, page, true);
    m_status = m_pageDecoder->Start(params, SIZE{request.maxWidth, request.maxHeight});
    if (SourceWasShortened() || m_status < 0) {
        const int status = m_status;
        // FinishDecode takes over whatever the decoder holds, so that ReleasePageImages can then
        // free it.
        FinishDecode(1);
        m_status = status;
        ReleasePageImages(m_currentPage);
        return false;
    }
    // The picture is shown while it fills, but palette and metafile stay the decoder's until the
    // decode completes.
    TakeDecoderResults(page, false);
    page.flags &= ~(kPageDecoded | kPageOwnsMetafile | kPageOwnsPalette | kPageResultFlags);
    page.flags |= ((m_pageDecoder->GetStartFlags() >> 3) & kPageResultFlags) |
                  ((m_pageDecoder->GetResultFlags() & 0x0E) << 5);
    ReadDecodedShape(page);
    return true;
}

// True means the step worked, not that the page is complete. Even after the last row FinishDecode
// is still needed to close the file and set the time.
bool Image::DecodeRows(int rows, int* rectCount, RECT* rects) {
    if (m_pageDecoder == nullptr) {
        m_status = kNoSource;
        return false;
    }
    m_status = m_pageDecoder->Step(rows, rectCount, rects);
    if (SourceWasShortened() || m_status < 0)
        return false;
    if (m_pageDecoder->GetProgress(0) < PageDecoder::kProgressComplete)
        return true;
    if (Page* page = PageRecord(m_currentPage)) {
        TakeDecoderResults(*page, true);
        page->flags |= kPageDecoded;
    }
    return true;
}

// Ends a stepwise decode, complete or not. With markIncomplete at 0 a partial picture also counts
// as decoded.
int Image::FinishDecode(int markIncomplete) {
    if (m_pageDecoder == nullptr)
        return kNoSource;
    if (Page* page = PageRecord(m_currentPage)) {
        TakeDecoderResults(*page, true);
        if (m_pageDecoder->GetProgress(0) < PageDecoder::kProgressComplete && markIncomplete != 0)
            page->flags &= ~kPageDecoded;
        else
            page->flags |= kPageDecoded;
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    m_decodeTime = static_cast<int>(GetTickCount() - static_cast<DWORD>(m_decodeTime));
    // Deleted before Close, which would otherwise reset the decode time just computed.
    DeletePageDecoder();
    Close();
    // A file that lost its end gives no picture, not even part of one.
    if (m_status == kSourceShortened)
        ReleasePageImages(m_currentPage);
    return 1;
}

void Image::DeletePageDecoder() {
    CCriticalSectionLock lock(m_lock);
    m_pageDecoder.reset();
}

CDIBPtr Image::GetPageBitmap(int page) {
    const Page* record = PageRecord(page);
    if (record == nullptr)
        return CDIBPtr();
    return record->highDepth ? record->highDepth : record->image;
}

// Works from the inside out: page decoder, plug-in handle, then the source that the plug-in reads
// from. Each part is skipped when it is not open, so repeated calls do no harm.
int Image::Close() {
    {
        CCriticalSectionLock lock(m_lock);
        if (m_pageDecoder != nullptr) {
            m_pageDecoder.reset();
            m_decodeTime = 0;
        }
    }
    m_request.reset();
    if (m_handle != 0 && m_decoder != nullptr)
        m_decoder->CloseImage(m_handle);
    m_handle = 0;
    if (m_sourceOpen != 0) {
        m_source->Close();
        m_sourceOpen = 0;
    }
    return 1;
}

bool Image::HasPageData(int page) {
    const Page* record = PageRecord(page);
    return record != nullptr && (record->image || record->highDepth);
}

// Frees the pictures but keeps the record, so size and depth can still be asked. Clearing the
// ownership flags and handles keeps the page's destructor from freeing them again.
void Image::ReleasePageImages(int page) {
    Page* record = PageRecord(page);
    if (record == nullptr)
        return;
    record->highDepth = CDIBPtr();
    record->image = CDIBPtr();
    if ((record->flags & kPageOwnsPalette) != 0 && record->palette != nullptr)
        DeleteObject(record->palette);
    if ((record->flags & kPageOwnsMetafile) != 0 && record->metafile != nullptr)
        DeleteEnhMetaFile(record->metafile);
    record->palette = nullptr;
    record->metafile = nullptr;
    record->flags &= ~(kPageDecoded | kPageOwnsMetafile | kPageOwnsPalette | kPageResultFlags);
}

void Image::ReleasePages(int) {
    // Ends any running decode first, so that no decoder is left using the pictures released below.
    Close();
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        ReleasePageImages(static_cast<int>(i));
}
