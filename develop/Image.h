// Image: the still-image source of one picture file. It learns the format, pages and page
// sizes from the image plug-in that opens the file, and decodes a page into an image buffer in
// one call or band by band. Pages are decoded at their own size.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "plugins/ModuleInterface.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    static constexpr int kNoDecoder = -6;

    // Page record flags.
    static constexpr std::uint32_t kPageDecoded = 0x01;
    static constexpr std::uint32_t kPageScalable = 0x10;
    static constexpr std::uint32_t kPageGrey = 0x20;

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

    // The current page in one plug-in call.
    bool DecodePage(const DecodeRequest& request);
    // A stepwise decode of the current page: rows arrive top first, n at a time.
    bool BeginDecode(const DecodeRequest& request);
    bool DecodeRows(int rows, int* rectCount, RECT* rects);
    // Ends the stepwise decode; markIncomplete marks a page whose rows did not all come as
    // decoded all the same. 1 when the page holds an image.
    int FinishDecode(int markIncomplete);

    // The page's 16-bit image when it has one, else its image; empty without a record.
    CDIBPtr GetPageBitmap(int page);

    int Close();
    // True when the page holds decoded pictures.
    bool HasPageData(int page);
    void ReleasePageData(int page);
    void ReleasePages(int unused);

private:
    struct Page {
        PlugInPageInfo info{};
        std::uint32_t flags = 0;
        int width = 0;
        int height = 0;
        int bitsPerPixel = 0;
        CDIBPtr highDepth;
        CDIBPtr image;
    };
    // The decode in progress of a BeginDecode.
    struct Steps {
        PlugInStartInfo start{};
        CDIBPtr target;
        int rowsDone = 0;
    };

    int OpenDecoder();
    int ReadPageInfo(int page);
    // Opens and closes the plug-in image once when its information is not known yet.
    void EnsureInformation();
    Page* PageRecord(int page);
    int PageIndex(int page) const { return page < 0 ? m_currentPage : page; }
    void StorePageImage(Page& page, CDIBPtr image);
    void CloseLocked();

    std::wstring m_path;
    bool m_sourceOpen = false;
    std::recursive_mutex m_lock;
    ID_PlugIn* m_decoder = nullptr;
    std::uint64_t m_handle = 0;
    PlugInImageInfo m_info{};
    bool m_infoRead = false;
    PlugInOpenParams m_openParams{};
    std::unique_ptr<Steps> m_steps;
    std::optional<DecodeRequest> m_request;
    int m_status = 0;
    int m_currentPage = 0;
    std::vector<Page> m_pages;
};
