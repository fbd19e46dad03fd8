// Image: the still-image source of one picture file. It reads the file through a mapped
// ImageSource, learns the format, pages and page sizes from the image plug-in that opens it,
// and decodes a page through a PageDecoder into an image buffer, in one call or band by band.
#pragma once

#include "develop/ImageSource.h"
#include "develop/PageDecoder.h"
#include "imaging/DIBPtr.h"
#include "platform/mfc/EnhMetaFile.h"
#include "platform/mfc/WinGdiDib.h"
#include "platform/win/CriticalSection.h"
#include "platform/win/Rect.h"
#include "plugins/ModuleInterface.h"

#include <cstdint>
#include <memory>
#include <vector>

class ID_PlugIn;

// What a caller asks of a decode. The defaults are the plain request; ForStills gives the one
// the still-image loading uses.
struct DecodeRequest {
    std::int32_t maxWidth = 0; // 0: the page's own width
    std::int32_t maxHeight = 0;
    std::int32_t maxBitsPerPixel = 24;
    std::int32_t value0 = 1;
    double gamma = 1.0;
    std::int32_t values1[4] = {};
    std::int32_t renderMetafiles = 1;
    std::int32_t straightAlpha = 0;
    std::int32_t value2 = 0;
    std::int32_t supersample = 1;
    std::int32_t plugInMode = 1;
    std::int32_t value3 = 1;
    void* pointer0 = nullptr;
    void* pointer1 = nullptr;
    std::int32_t fullSize = 0;
    std::int32_t values4[3] = {};

    // 64 bits a pixel, straight alpha, full size.
    static DecodeRequest ForStills();
};

// The box (w, h) fits into: a zero side of the box stands for the picture's; never enlarged.
void FitImageSize(int maxWidth, int maxHeight, int& width, int& height);

class Image {
public:
    // Codes of the status.
    static constexpr int kNoSource = -2;
    static constexpr int kCannotOpenSource = -200;
    // The file was shortened while a plug-in read it.
    static constexpr int kSourceShortened = -201;
    static constexpr int kNoDecoder = -6;

    // Page record flags.
    static constexpr std::uint32_t kPageDecoded = 0x01;
    static constexpr std::uint32_t kPageOwnsMetafile = 0x02;
    static constexpr std::uint32_t kPageOwnsPalette = 0x04;
    static constexpr std::uint32_t kPageScalable = 0x10;
    static constexpr std::uint32_t kPageGrey = 0x20;
    static constexpr std::uint32_t kPageResultFlags = 0x40 | 0x80 | 0x100;

    // One record per page whose information has been read.
    struct Page {
        Page() = default;
        Page(const Page&) = delete;
        Page& operator=(const Page&) = delete;
        // Releases the images, and the palette, metafile and information block it owns.
        ~Page();

        int width = 0;
        int height = 0;
        int bitsPerPixel = 0;
        HPALETTE palette = nullptr;
        HENHMETAFILE metafile = nullptr;
        std::uint32_t flags = 0;
        PlugInPageInfo info{};
        CDIBPtr highDepth;
        CDIBPtr image;
    };

    Image(const wchar_t* path, int unused);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Reads the file's information once; true when a plug-in opened it.
    bool Open();
    // The decoder's four-character format code ("TIFF"), 1 while unknown.
    std::uint32_t GetFormatCode();
    // page -1: the current page; 0 without its information.
    int GetWidth(int page);
    int GetHeight(int page);
    int GetBitDepth(int page);
    int GetPageCount();
    bool IsRawDecoder();
    bool IsPageDecoded(int page);
    int GetStatus() const { return m_status; }
    // Milliseconds the last decode took (its start tick while it runs).
    int GetDecodeTime() const { return m_decodeTime; }
    const Page* GetPage(int page) const;

    // The current page in one plug-in call.
    bool DecodePage(const DecodeRequest& request);
    // A stepwise decode of the current page, rows arriving into the page's image as they are
    // decoded.
    bool BeginDecode(const DecodeRequest& request);
    bool DecodeRows(int rows, int* rectCount, RECT* rects);
    // Ends the stepwise decode; with markIncomplete a page whose rows did not all come stays
    // marked as not decoded completely. 1, or -2 without a decode in progress.
    int FinishDecode(int markIncomplete);

    // The page's 16-bit image when it has one, else its image; empty without a record.
    CDIBPtr GetPageBitmap(int page);

    int Close();
    // True when the page holds decoded pictures.
    bool HasPageData(int page);
    void ReleasePageImages(int page);
    void ReleasePages(int unused);
    // The image media item's release: every page's decoded data, the page table kept.
    void ReleasePageData(int keepTable) { ReleasePages(keepTable); }

private:
    void Reset();
    int OpenDecoder();
    int ReadPageInfo(int page);
    // Opens and closes the plug-in image once when its information is not known yet.
    void EnsureInformation();
    Page* PageRecord(int page);
    int PageIndex(int page) const { return page < 0 ? m_currentPage : page; }
    PageDecodeParams MakeDecodeParams(const DecodeRequest& request, const Page& page,
                                      bool stepwise);
    // The decoder's results into the page; with takeOver the page owns palette and metafile.
    void TakeDecoderResults(Page& page, bool takeOver);
    void ReadDecodedShape(Page& page);
    void DeletePageDecoder();
    // A file shortened under its view ends the decode: status kSourceShortened.
    bool SourceWasShortened();

    std::shared_ptr<ImageSource> m_source;
    int m_sourceOpen = 0;
    CRITICAL_SECTION m_lock{};
    ID_PlugIn* m_decoder = nullptr;
    std::uint64_t m_handle = 0;
    PlugInImageInfo m_info{};
    int m_infoRead = 0;
    PlugInOpenParams m_openParams{};
    std::unique_ptr<PageDecoder> m_pageDecoder;
    std::unique_ptr<DecodeRequest> m_request;
    int m_decodeTime = 0;
    int m_status = 0;
    int m_currentPage = 0;
    std::vector<std::unique_ptr<Page>> m_pages;
    bool m_intelByteOrder = true;
};
