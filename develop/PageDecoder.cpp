/*
 * Decodes one page through an ID_PlugIn, whole or in steps, and holds the resulting images,
 * palette and metafile. Start reads the image and page information, passes scalable pages to
 * DecodeWholePage, and otherwise makes an output image that Step fills line by line. The lines
 * come from the plug-in's stepwise decode or, when that does not start, from a fully decoded
 * buffer whose rows are wrapped in the same PlugInStepResult. m_settings, m_startInfo and
 * m_rowsDone carry the state between calls, so Start must succeed before Step; Stop ends the
 * plug-in's decode and resets the counters.
 */
#include "develop/PageDecoder.h"

#include "develop/DevelopHandOff.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Log.h"
#include "plugins/ID_PlugIn.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A start flag from either mask decides whether Step treats delivered lines as consecutive rows or
// as consecutive columns.
constexpr std::uint32_t kDeliveryRows = kStepRowsTopDown | kStepRowsBottomUp;
constexpr std::uint32_t kDeliveryColumns = kStepColumnsLeftToRight | kStepColumnsRightToLeft;
[[maybe_unused]] constexpr std::uint32_t kStartPageFlags = 0x200 | 0x400 | 0x800;
// DecodeWholeForSteps shifts these bits left by 8 to turn them into start flags, so 0x02 becomes
// 0x200.
constexpr std::uint32_t kResultPageFlags = 0x02 | 0x04 | 0x08;

// Bytes that hold pixels, rounded up to a whole byte but without the row's alignment padding: 10
// pixels at 1 bit give (10 + 7) / 8 = 2.
std::size_t LineBytes(int pixels, int bits) {
    return (static_cast<std::size_t>(pixels) * bits + 7) / 8;
}

// A plug-in's RAW text (UTF-16) into a wide field, cut to the field.
template <std::size_t N>
void CopyRawText(std::array<wchar_t, N>& to, const RawText& from) {
    std::size_t i = 0;
    // Stopping at i + 1 < N keeps one place for the terminator. The second bound ends the read
    // when the source fills its whole array without a zero.
    for (; i + 1 < N && i < sizeof(RawText) / sizeof(from[0]) && from[i] != 0; ++i)
        to[i] = static_cast<wchar_t>(from[i]);
    to[i] = 0;
}

// Reads a page's information again, freeing the block the plug-in may attach.
int RereadPageInfo(ID_PlugIn& plugIn, std::uint64_t handle, int page) {
    // The information itself is dropped; callers use just the code. The attached block is freed
    // before the code is looked at, so a failed call does not leak it.
    PlugInPageInfo info{};
    info.flags = kPageInfoRequestSingleDecode;
    const int code = plugIn.GetPageInfo(handle, page, &info);
    if (info.globalBlock != nullptr)
        GlobalFree(info.globalBlock);
    return code;
}

} // namespace

// Fields whose flag is not set keep the value they had, so settings can carry defaults into this
// call. It has to run before Develop, which reads the text, the factors and rawInfo from the same
// settings.
void CopyRawInfo(PageDecodeParams& settings, const PlugInRawInfo& result) {
    RawImageInfo& info = settings.rawInfo;
    // An empty text does not replace an earlier one. The characters are copied into the wstring,
    // so the plug-in's pointer is not kept.
    if ((result.flags & kRawInfoDevelopText) != 0 && result.developText != nullptr &&
        *result.developText != 0)
        settings.rawDevelopText = result.developText;
    if ((result.flags & kRawInfoMultipliers) != 0)
        std::copy(std::begin(result.multipliers), std::end(result.multipliers),
                  settings.rawFactors);
    if ((result.flags & kRawInfoShotValues) != 0) {
        // The order of this table maps shotValues[0..7] to the named fields; moving an entry would
        // put a value into the wrong field.
        std::int32_t* const leading[8] = {
            &info.LevelScale,     &info.BlackLevel, &info.PlaneCount, &info.RawWhiteLevel,
            &info.DemosaicMethod, &info.Binning1,   &info.Binning2,   &info.ReductionPower};
        for (int i = 0; i < 8; ++i)
            *leading[i] = result.shotValues[i];
        // Nested on purpose of the data: the demosaic factors are taken just when the shot values
        // are present too.
        if ((result.flags & kRawInfoDemosaicFactors) != 0)
            std::copy(std::begin(result.demosaicFactors), std::end(result.demosaicFactors),
                      info.DemosaicFactors.begin());
    }
    if ((result.flags & kRawInfoCamera) != 0) {
        CopyRawText(info.CameraMaker, result.make);
        CopyRawText(info.CameraModel, result.model);
        CopyRawText(info.CameraText, result.text3);
        std::copy(std::begin(result.shotValues2), std::end(result.shotValues2),
                  info.CameraValues.begin());
        info.CameraValue = result.value1840;
    }
    if ((result.flags & kRawInfoOrientation) != 0) {
        info.SensorRotation = result.sensorRotation;
        info.SensorFlip = result.sensorFlip;
    }
    if ((result.flags & kRawInfoValues1856) != 0)
        std::copy(std::begin(result.values1856), std::end(result.values1856),
                  info.SensorValues.begin());
    if ((result.flags & kRawInfoRenderParams) != 0 && result.renderParams != nullptr)
        CopyRawRenderParams(*result.renderParams, info.RenderParams);
}

// The plug-in is held by plain pointer and not deleted here. It must outlive the decoder, because
// the destructor may still call PageDecodeStop on it.
PageDecoder::PageDecoder(ID_PlugIn* plugIn, std::uint64_t handle)
    : m_plugIn(plugIn), m_handle(handle) {}

PageDecoder::~PageDecoder() {
    Stop();
}

// Width and height test the same two fields, so both come from one pair. With developWidth 800 and
// developHeight 0, both functions fall back to the target size.
int PageDecoder::TargetWidth() const {
    return m_settings.developWidth > 0 && m_settings.developHeight > 0 ? m_settings.developWidth
                                                                       : m_settings.targetWidth;
}

int PageDecoder::TargetHeight() const {
    return m_settings.developWidth > 0 && m_settings.developHeight > 0 ? m_settings.developHeight
                                                                       : m_settings.targetHeight;
}

// wholePage affects just the further flag. DecodeWholeForSteps passes false even though it calls
// PageDecode, so its page is decoded with the same parameters that were offered to
// PageDecodeStart.
PlugInDecodeParams PageDecoder::BuildDecodeParams(bool wholePage) const {
    PlugInDecodeParams params{};
    params.flags =
        (m_settings.fullSize != 0 ? kDecodeFullSize : 0u) |
        ((m_settings.flags & PageDecodeParams::kStraightAlpha) != 0 ? kDecodeStraightAlpha : 0u) |
        (wholePage && m_settings.furtherFlag != 0 ? kDecodeFurtherFlag : 0u);
    params.page = m_settings.pageIndex;
    params.width = TargetWidth();
    params.height = TargetHeight();
    params.plugInMode = m_settings.plugInMode;
    params.pointer0 = m_settings.pointer0;
    params.pointer1 = m_settings.pointer1;
    return params;
}

// A request for the raw information suppresses the develop here. Otherwise a RAW page needs a
// develop text from the plug-in, and other pages need one from the host.
bool PageDecoder::DevelopIsDue() const {
    if (m_settings.returnRawInfo != 0)
        return false;
    return m_settings.rawFlag != 0 ? !m_settings.rawDevelopText.empty()
                                   : m_settings.hostDevelopText != nullptr;
}

// Runs the decoded image through ApplyDevelopProcessing with the texts, factors and raw
// information in m_settings. An empty return is logged here, and both callers turn it into
// kNoPicture.
CDIBPtr PageDecoder::Develop(CDIBPtr image, double scale) {
    // A positive length takes exactly that many characters, so the host text needs no terminator
    // then; with a length of 0 or less it must be zero-terminated. The local copy has to live
    // until the call below returns, because its c_str() is passed on.
    const std::wstring hostText = m_settings.hostDevelopText == nullptr ? std::wstring()
                                  : m_settings.hostDevelopTextLength > 0
                                      ? std::wstring(m_settings.hostDevelopText,
                                                     std::size_t(m_settings.hostDevelopTextLength))
                                      : std::wstring(m_settings.hostDevelopText);
    const int rawFlag = m_settings.rawFlag != 0 ? 1 : 0;
    CDIBPtr developed;
    ApplyDevelopProcessing(
        developed, std::move(image), rawFlag, m_settings.rawFactors, m_settings.rawInfo,
        rawFlag != 0 ? m_settings.rawDevelopText.c_str() : nullptr,
        m_settings.hostDevelopText != nullptr ? hostText.c_str() : nullptr, scale,
        reinterpret_cast<ImageProgressCallback>(m_settings.pointer0), m_settings.pointer1, 1,
        m_settings.fullSize == 0 ? 1 : 0, DevelopListMasks(), 0);
    if (!developed)
        LogError("develop", "page %d: the %s develop at scale %.3f gave no picture",
                 m_settings.pageIndex, rawFlag != 0 ? "RAW" : "settings", scale);
    return developed;
}

// Returns a GlobalAlloc block with a BITMAPINFOHEADER followed directly by 24-bit rows, or null on
// failure. The caller takes over the block; the metafile itself is not deleted here.
void* PageDecoder::RenderMetafile(HENHMETAFILE metafile) {
    const int scale = (m_settings.flags & PageDecodeParams::kSupersampleMetafiles) != 0 ? 4 : 1;
    // A missing target side counts as 1 pixel, so the section is never empty. A 200x100 target
    // with supersampling is drawn at 800x400.
    const int width = std::max(TargetWidth(), 1) * scale;
    const int height = std::max(TargetHeight(), 1) * scale;
    const bool topDown = (m_settings.flags & PageDecodeParams::kTopDownRows) != 0;
    // Rounds the 24-bit row up to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const std::size_t stride = (3 * static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    // Our device context draws into 32-bit sections only; the page keeps 24 bits.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    void* block = nullptr;
    if (section != nullptr && memory != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memory, section);
        const RECT all{0, 0, width, height};
        // A metafile need not paint its whole area, so the background is filled first. FillRect
        // accepts a system colour index plus one in place of a brush handle.
        FillRect(memory, &all,
                 reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1)));
        PlayEnhMetaFile(memory, metafile, &all);
        // The section must be out of the device context before DeleteObject below, since GDI does
        // not delete a bitmap that is still selected.
        SelectObject(memory, old);
        // GPTR gives fixed, zeroed memory: the result can be used as a pointer at once, and the
        // padding at the end of each row stays zero.
        block = GlobalAlloc(GPTR, sizeof(BITMAPINFOHEADER) + 4 + stride * height);
        if (block != nullptr) {
            auto* header = static_cast<BITMAPINFOHEADER*>(block);
            *header = info.bmiHeader;
            header->biBitCount = 24;
            // The sign of the height and the destination row in the copy loop both follow topDown,
            // so they must be changed together.
            header->biHeight = topDown ? -height : height;
            header->biSizeImage = static_cast<DWORD>(stride * height);
            BITMAP bm{};
            GetObject(section, sizeof bm, &bm);
            // The 32-bit section's rows lie top first.
            auto* out = reinterpret_cast<BYTE*>(header + 1);
            for (int y = 0; y < height; ++y) {
                const BYTE* from =
                    static_cast<const BYTE*>(bits) + static_cast<std::size_t>(y) * bm.bmWidthBytes;
                BYTE* to = out + static_cast<std::size_t>(topDown ? y : height - 1 - y) * stride;
                // Copies the three colour bytes of each 4-byte pixel and drops the fourth.
                for (int x = 0; x < width; ++x)
                    std::memcpy(to + 3 * x, from + 4 * x, 3);
            }
        }
    }
    if (memory != nullptr)
        DeleteDC(memory);
    if (section != nullptr)
        DeleteObject(section);
    if (block == nullptr)
        LogError("develop", "metafile page of %dx%d: no bitmap to render into", width, height);
    return block;
}

// Leaves the page in m_output, m_highDepth or m_metafile, depending on what the plug-in returns.
// The settings are copied first because CopyRawInfo later writes into them; the caller's own
// struct is not changed.
int PageDecoder::DecodeWholePage(const PageDecodeParams& settings, SIZE) {
    m_settings = settings;
    PlugInDecodeParams params = BuildDecodeParams(true);
    PlugInDecodeResult result{};
    const int code = m_plugIn->PageDecode(m_handle, &params, &result);
    m_resultFlags = result.flags;
    // A successful code without a raster or metafile is a failure too. Whatever did arrive is
    // freed here, since nothing has been stored in members yet.
    if (code < 0 || (result.packedDib == nullptr && result.metafile == nullptr)) {
        if (result.packedDib != nullptr)
            GlobalFree(result.packedDib);
        if (result.metafile != nullptr)
            DeleteEnhMetaFile(static_cast<HENHMETAFILE>(result.metafile));
        LogError("develop", "page %d decode: plug-in code %d", m_settings.pageIndex, code);
        // A refusal reaches the caller unchanged; other failures, including a code of 0 with
        // nothing delivered, become kNoPicture.
        return code == kPlugInRefused ? kPlugInRefused : kNoPicture;
    }
    void* raster = result.packedDib;
    // The decoder owns the metafile from here on, even when a bitmap is rendered from it, until
    // TakeMetafile gives it up or Stop deletes it. Early returns below therefore need no cleanup
    // of their own.
    if (result.metafile != nullptr) {
        m_metafile = static_cast<HENHMETAFILE>(result.metafile);
        m_ownsMetafile = true;
        m_producedMetafile = true;
        // A raster that came along with the metafile is used as it is, so rendering happens just
        // when there is none.
        if ((m_settings.flags & PageDecodeParams::kRenderMetafiles) != 0 && raster == nullptr) {
            const int reread = RereadPageInfo(*m_plugIn, m_handle, m_settings.pageIndex);
            if (reread < 0)
                return reread;
            raster = RenderMetafile(m_metafile);
            if (raster == nullptr)
                return kNoBitmap;
        }
    }
    // Must come before the develop below, which depends on the develop text, the reduction power
    // and the sensor rotation copied here.
    if ((result.flags & kDecodeResultRawInfo) != 0 && result.rawInfo != nullptr)
        CopyRawInfo(m_settings, *result.rawInfo);
    // A metafile that was not to be rendered is a success without an image buffer.
    if (raster == nullptr)
        return 0;
    const auto factory = GetDIBFactory();
    CDIBPtr image = factory != nullptr ? factory->GetDIBFromGlobal(raster, FALSE) : CDIBPtr();
    // Without a factory nobody takes over the raster, so it is freed here. With one, the block is
    // left to GetDIBFromGlobal.
    if (factory == nullptr)
        GlobalFree(raster);
    // Alpha is divided out when straight alpha was requested but the plug-in reports premultiplied
    // pixels. Doing it before the develop lets that work on straight colours.
    if (image && (m_settings.flags & PageDecodeParams::kStraightAlpha) != 0 && image->HasAlpha() &&
        (result.flags & kDecodeResultPremultiplied) != 0)
        image = UnpremultiplyDIB(image);
    if (image && (DevelopIsDue() || m_settings.rawFlag != 0)) {
        const int power = m_settings.rawInfo.ReductionPower;
        // Each reduction step halves the size: power 2 gives 1 / 4 = 0.25. Capping at 30 keeps the
        // shift within a positive int, and a negative power counts as full size.
        const double scale =
            m_settings.rawFlag != 0 && power >= 0 ? 1.0 / (1 << std::min(power, 30)) : 1.0;
        image = Develop(image, scale);
        if (m_settings.rawInfo.SensorRotation == 90 || m_settings.rawInfo.SensorRotation == 270)
            m_resultFlags |= kDecodeResultQuarterTurn;
    }
    if (image) {
        // 64-bit pixels survive just for a full-size request; otherwise they are reduced to 24
        // bits here and so end up in m_output rather than m_highDepth.
        if (image->GetBitCount() == 64 && m_settings.fullSize == 0)
            image = ConvertDIB(image, PF_BGR24);
        const int reread = RereadPageInfo(*m_plugIn, m_handle, m_settings.pageIndex);
        if (reread < 0)
            return reread;
    }
    if (!image) {
        LogError("develop", "page %d decode: no image buffer for the page", m_settings.pageIndex);
        return kNoPicture;
    }
    // The image goes to one of two members by depth, so a caller has to look at GetHighDepthImage
    // as well as GetOutputImage.
    if (image->Is16BitPerChannel()) {
        m_highDepth = image;
        m_highDepthFlag = true;
    } else {
        // Our image buffers are in DIB layout already and drawn as they are; a GDI section of
        // them would hold the page twice (its pixels and the drawing layer's copy).
        m_output = image;
        if (HPALETTE palette = m_output->CreateHPALETTE(1.0)) {
            m_palette = palette;
            m_ownsPalette = true;
        }
    }
    return m_output || m_highDepth ? 0 : kNoPicture;
}

// Prepares a decode for Step: page information, source of the lines, optional scaler, output image
// and counters, in that order. If it fails after PageDecodeStart succeeded, the plug-in's decode
// stays open until Stop, which the next Start and the destructor both call.
int PageDecoder::Start(const PageDecodeParams& settings, SIZE box) {
    // Ends any decode still running on this object before its settings and counters are
    // overwritten.
    Stop();
    m_settings = settings;
    m_pageIndex = settings.pageIndex;
    PlugInImageInfo imageInfo{};
    imageInfo.flags = kImageInfoHostOwnsBlock;
    int code = m_plugIn->GetImageInfo(m_handle, &imageInfo);
    if (imageInfo.globalBlock != nullptr)
        GlobalFree(imageInfo.globalBlock);
    if (code < 0)
        return code;
    // At least one page is assumed, which keeps the overall total in NextBufferedRow above zero.
    m_pageCount = std::max(imageInfo.pageCount, 1);
    PlugInPageInfo pageInfo{};
    pageInfo.flags = kPageInfoRequestSingleDecode;
    code = m_plugIn->GetPageInfo(m_handle, m_settings.pageIndex, &pageInfo);
    if (pageInfo.globalBlock != nullptr)
        GlobalFree(pageInfo.globalBlock);
    if (code < 0)
        return code;
    // Scalable pages are decoded in one call. Progress is set to complete, so a later Step finds
    // nothing to do and returns 0 with no rectangle.
    if ((pageInfo.flags & kPageInfoScalable) != 0) {
        code = DecodeWholePage(settings, box);
        if (code == 0) {
            m_started = true;
            m_progress = m_overallProgress = kProgressComplete;
        }
        return code;
    }
    PlugInDecodeParams params = BuildDecodeParams(false);
    m_startInfo = PlugInStartInfo{};
    // Any code other than 0 leads to the buffered path, which refills m_startInfo from its own
    // image. The code below can then treat both sources alike.
    if (m_plugIn->PageDecodeStart(m_handle, &params, &m_startInfo) == 0) {
        m_stepping = true;
    } else {
        code = DecodeWholeForSteps();
        if (code < 0)
            return code;
    }
    m_started = true;
    const int sourceWidth = m_startInfo.width;
    const int sourceHeight = std::abs(m_startInfo.height);
    const int bits = m_startInfo.bitsPerPixel;
    // A target side of 0 or less means the source side, taken separately for width and height.
    const int width = TargetWidth() > 0 ? TargetWidth() : sourceWidth;
    const int height = TargetHeight() > 0 ? TargetHeight() : sourceHeight;
    // Rejecting empty pages here also keeps width and height above zero for the divisions below.
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        LogError("develop", "stepwise decode: the plug-in starts a page of %dx%d", sourceWidth,
                 sourceHeight);
        return kNoPicture;
    }
    const int entries = std::clamp(m_startInfo.paletteEntries, 0, 256);
    const bool columns = (m_startInfo.flags & kDeliveryColumns) != 0;
    if (width < sourceWidth || height < sourceHeight) {
        // Integer division means a reduction of at least 4 to 1 on one side: 4000 to 1000
        // sharpens, 3999 to 1000 gives 3 and does not.
        const bool sharpen = sourceWidth / width > 3 || sourceHeight / height > 3;
        const bool grey = (pageInfo.flags & kPageInfoGrey) != 0 && bits <= 8;
        std::vector<RGBQUAD> palette(256);
        for (int i = 0; i < entries; ++i)
            std::memcpy(&palette[i], &m_startInfo.palette[i], sizeof(RGBQUAD));
        m_scaler = std::make_unique<CStreamingRowScaler>();
        // For column delivery each incoming line is a column, so the sides are swapped: a 600x400
        // page is fed to the scaler as 600 lines of 400 pixels.
        const SIZE source =
            columns ? SIZE{sourceHeight, sourceWidth} : SIZE{sourceWidth, sourceHeight};
        const SIZE target = columns ? SIZE{height, width} : SIZE{width, height};
        if (m_scaler->Init(source, target, bits, grey ? 1 : 0, bits <= 8 ? palette.data() : nullptr,
                           sharpen ? 1 : 0) != 0) {
            LogError("develop", "stepwise decode: %d-bit lines of %dx%d do not scale to %dx%d",
                     bits, sourceWidth, sourceHeight, width, height);
            return kNoPicture;
        }
        PlugInQuad ramp[256];
        for (int i = 0; i < 256; ++i)
            ramp[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                       static_cast<std::uint8_t>(i), 0};
        // Scaled output has one of two layouts whatever the source depth: 8-bit with a grey ramp
        // for grey pages, 24-bit without a palette for the rest.
        code = grey ? MakeOutputImage(width, height, 8, ramp, 256)
                    : MakeOutputImage(width, height, 24, nullptr, 0);
    } else {
        code = MakeOutputImage(width, height, bits, m_startInfo.palette, entries);
    }
    if (code < 0)
        return code;
    // The longer side is used because a line may be a row or a column. At 32 bits per pixel a side
    // of 1000 gives 4000 bytes.
    const int line = std::max(sourceWidth, sourceHeight);
    for (std::vector<BYTE>& buffer : m_rowBuffers)
        buffer.assign((static_cast<std::size_t>(line) * 32 + 31) / 32 * 4, 0);
    m_rowsDone = 0;
    m_progress = 0;
    m_overallProgress = 0;
    m_passes = 1;
    return 0;
}

// Deletes an owned palette before replacing it. Ownership follows success, so a failed creation
// leaves a null handle that nobody tries to delete.
void PageDecoder::SetPalette(const PlugInQuad* entries, int count) {
    static_assert(sizeof(PlugInQuad) == sizeof(RGBQUAD));
    if (m_palette != nullptr && m_ownsPalette)
        DeleteObject(m_palette);
    m_palette = CreatePaletteFromTable(reinterpret_cast<const RGBQUAD*>(entries), count);
    m_ownsPalette = m_palette != nullptr;
}

// With entries above 0 the colours are used twice, for the GDI palette in m_palette and for the
// image's own colour table. With 0 entries m_palette is left as it was.
int PageDecoder::MakeOutputImage(int width, int height, int bits, const PlugInQuad* palette,
                                 int entries) {
    const auto factory = GetDIBFactory();
    if (factory == nullptr)
        return kNoPicture;
    if (entries > 0)
        SetPalette(palette, entries);
    // The output is written row by row; as a plain buffer in DIB layout it is held once (a GDI
    // section would keep a second copy for drawing). Samples of 16 bits are grey at 16 bits.
    std::vector<RGBQUAD> table(static_cast<std::size_t>(std::max(entries, 0)));
    if (entries > 0)
        std::memcpy(table.data(), palette, entries * sizeof(RGBQUAD));
    m_output = factory->GetDIB(width, height, bits, entries, entries > 0 ? table.data() : nullptr,
                               nullptr, bits == 16 ? TRUE : FALSE, 0);
    if (!m_output)
        LogError("develop", "stepwise decode: no %d-bit image of %dx%d", bits, width, height);
    return m_output ? 0 : kNoPicture;
}

// Stands in for a stepwise decode: the page is decoded and developed as a whole into m_buffered,
// then m_startInfo is filled as if the plug-in had started it. A result with just a metafile
// counts as no picture here.
int PageDecoder::DecodeWholeForSteps() {
    FreeWholeResult();
    PlugInDecodeParams params = BuildDecodeParams(false);
    const int code = m_plugIn->PageDecode(m_handle, &params, &m_wholeResult);
    if (code < 0)
        return code;
    if (m_wholeResult.packedDib == nullptr)
        return kNoPicture;
    const auto factory = GetDIBFactory();
    // Clearing the member as the raster is handed on keeps FreeWholeResult from freeing the same
    // block again.
    void* raster = std::exchange(m_wholeResult.packedDib, nullptr);
    m_buffered = factory != nullptr ? factory->GetDIBFromGlobal(raster, FALSE) : CDIBPtr();
    if (factory == nullptr)
        GlobalFree(raster);
    if (!m_buffered)
        return kNoPicture;
    if ((m_wholeResult.flags & kDecodeResultRawInfo) != 0 && m_wholeResult.rawInfo != nullptr)
        CopyRawInfo(m_settings, *m_wholeResult.rawInfo);
    if (DevelopIsDue() || m_settings.rawFlag != 0) {
        // The develop takes the decoded size relative to the full picture.
        const double scale =
            m_settings.fullImageWidth > 0 && m_settings.fullImageHeight > 0
                ? std::max(static_cast<double>(m_buffered->GetWidth()) / m_settings.fullImageWidth,
                           static_cast<double>(m_buffered->GetHeight()) /
                               m_settings.fullImageHeight)
                : 1.0;
        m_buffered = Develop(m_buffered, scale);
        if (!m_buffered)
            return kNoPicture;
        // Has to be set before m_startInfo.flags is derived from these flags further down.
        if (m_settings.rawInfo.SensorRotation == 90 || m_settings.rawInfo.SensorRotation == 270)
            m_wholeResult.flags |= kDecodeResultQuarterTurn;
    }
    if (m_buffered->GetBitCount() == 64 && m_settings.fullSize == 0)
        m_buffered = ConvertDIB(m_buffered, PF_BGR24);
    if (!m_buffered)
        return kNoPicture;
    m_startInfo = PlugInStartInfo{};
    m_startInfo.width = m_buffered->GetWidth();
    m_startInfo.height = m_buffered->GetHeight();
    m_startInfo.bitsPerPixel = m_buffered->GetBitCount();
    const int bits = m_startInfo.bitsPerPixel;
    const int used = m_buffered->GetPaletteSize();
    // An image without a stated palette size gets the full count for its depth, so 4 bits give 16,
    // and deeper than 8 bits gives 0. The copy below is limited to the entries the image really
    // has.
    m_startInfo.paletteEntries = used > 0 ? std::min(used, 256) : bits <= 8 ? 1 << bits : 0;
    if (const RGBQUAD* table = m_buffered->GetPalette())
        std::memcpy(m_startInfo.palette, table,
                    std::min(used, m_startInfo.paletteEntries) * sizeof(RGBQUAD));
    m_startInfo.flags = kStepRowsBottomUp | ((m_wholeResult.flags & kResultPageFlags) << 8);
    m_bufferedRows = 0;
    return 0;
}

// Fills step as a plug-in step would, one row per call. In a 100-row buffer the first call
// delivers storage row 0 as top 99, bottom 100. Asking for a row past the end is kBadStep.
int PageDecoder::NextBufferedRow(PlugInStepResult& step) {
    const int height = m_buffered ? m_buffered->GetHeight() : 0;
    const int k = m_bufferedRows;
    if (k >= height)
        return kBadStep;
    const int width = m_buffered->GetWidth();
    step.delivered = {0, height - k - 1, width, height - k};
    step.line = m_buffered->GetRow(k);
    step.done = k + 1;
    step.total = height;
    // Each page counts 1000 units: row 50 of 100 on page index 2 of 4 pages gives 2500 of 4000.
    step.overallDone = m_pageIndex * 1000 + (k + 1) * 1000 / height;
    step.overallTotal = m_pageCount * 1000;
    ++m_bufferedRows;
    return 0;
}

// A scaled line lies in m_rowBuffers[1] and is overwritten by the next push, so it must be copied
// out before this is called again.
const BYTE* PageDecoder::OutputLine(const BYTE* line) {
    if (m_scaler == nullptr)
        return line;
    return m_scaler->PushRow(line, m_rowBuffers[1].data()) != 0 ? m_rowBuffers[1].data() : nullptr;
}

// Widens the range of storage rows touched in the current Step. -1 stands for none yet, which is
// why the lower bound needs its own test.
void PageDecoder::NoteRowWritten(int storageRow) {
    if (m_stepFirstRow < 0 || storageRow < m_stepFirstRow)
        m_stepFirstRow = storageRow;
    m_stepLastRow = std::max(m_stepLastRow, storageRow);
}

template <typename Place>
void PageDecoder::PlaceUntilComplete(const PlugInStepResult& step, int lines, Place place) {
    // At the end of the page the last line also fills every line still missing; a scaler that
    // gives no more lines ends that.
    int idlePushes = 0;
    do {
        const BYTE* line = OutputLine(step.line);
        if (line == nullptr) {
            // Before the end, no line means the scaler needs more input. At the end up to two
            // empty pushes are tolerated and the third stops the loop; continue goes on to the
            // loop condition.
            if (step.done < step.total || ++idlePushes > 2)
                break;
            continue;
        }
        // place reads m_rowsDone as the position of this line, so the count may go up just
        // afterwards.
        place(line);
        ++m_rowsDone;
    } while (step.done == step.total && m_rowsDone < lines);
}

// Writes lines at the next free row, counted by m_rowsDone, and does not use the delivered
// rectangle's position.
bool PageDecoder::PlaceRows(const PlugInStepResult& step) {
    const int height = m_output->GetHeight();
    if (m_rowsDone >= height)
        return false;
    const std::size_t bytes = LineBytes(m_output->GetWidth(), m_output->GetBitCount());
    bool bottomFirst = (m_startInfo.flags & kStepRowsBottomUp) != 0;
    // The top-down setting mirrors the storage order. In a 100-row image the first line goes to
    // row 0 when bottomFirst holds and to row 99 otherwise.
    if ((m_settings.flags & PageDecodeParams::kTopDownRows) != 0)
        bottomFirst = !bottomFirst;
    PlaceUntilComplete(step, height, [&](const BYTE* line) {
        const int row = bottomFirst ? m_rowsDone : height - m_rowsDone - 1;
        std::memcpy(m_output->GetRow(row), line, bytes);
        NoteRowWritten(row);
    });
    return true;
}

// Here m_rowsDone counts columns. Each pixel of a line goes to a different row of the output, in
// storage order or mirrored when top-down rows are wanted.
bool PageDecoder::PlaceColumns(const PlugInStepResult& step) {
    const int width = m_output->GetWidth();
    const int height = m_output->GetHeight();
    if (m_rowsDone >= width)
        return false;
    const int pixelBytes = m_output->GetBitCount() / 8;
    const bool reversed = (m_settings.flags & PageDecodeParams::kTopDownRows) != 0;
    PlaceUntilComplete(step, width, [&](const BYTE* line) {
        const int x = (m_startInfo.flags & kStepColumnsLeftToRight) != 0 ? m_rowsDone
                                                                         : width - 1 - m_rowsDone;
        for (int i = 0; i < height; ++i) {
            BYTE* to = m_output->GetRow(reversed ? height - 1 - i : i) +
                       static_cast<std::size_t>(x) * pixelBytes;
            std::memcpy(to, line + static_cast<std::size_t>(i) * pixelBytes, pixelBytes);
        }
        // A column touches every row, so marking the first and last makes the step's rectangle
        // cover the full image.
        NoteRowWritten(0);
        NoteRowWritten(height - 1);
    });
    return true;
}

// Places a row by its delivered position instead of by count, so m_rowsDone stays unchanged and
// rows may arrive in any order.
bool PageDecoder::PlacePositionedRow(const PlugInStepResult& step) {
    const int height = m_output->GetHeight();
    const int sourceHeight = std::abs(m_startInfo.height);
    // Maps the source row to the output: top 300 of 600 in a 200-row image gives 100. The 64-bit
    // product prevents overflow, as 30000 * 80000 would not fit an int.
    const int d =
        static_cast<int>(static_cast<std::int64_t>(step.delivered.top) * height / sourceHeight);
    const BYTE* line = OutputLine(step.line);
    // No line ready from the scaler is not the end of the page, so the answer stays true and Step
    // goes on.
    if (line == nullptr || d < 0 || d >= height)
        return true;
    const int row = (m_startInfo.flags & kStepRowsBottomUp) != 0 ? d : height - d - 1;
    std::memcpy(m_output->GetRow(row), line,
                LineBytes(m_output->GetWidth(), m_output->GetBitCount()));
    NoteRowWritten(row);
    return true;
}

// Takes up to n steps, places each delivered line and then reports all rows touched as one
// rectangle. It ends early when the page's progress is complete or the output is full, and neither
// is an error.
int PageDecoder::Step(int n, int* rectCount, RECT* rects) {
    // Zeroed before any return, so a failed or idle call reports no rectangle.
    if (rectCount != nullptr)
        *rectCount = 0;
    if (m_producedMetafile)
        return 0;
    if (!m_started)
        return kBadStep;
    m_stepFirstRow = m_stepLastRow = -1;
    const int sourceWidth = m_startInfo.width;
    const int sourceHeight = std::abs(m_startInfo.height);
    for (int i = 0; i < n && m_progress < kProgressComplete; ++i) {
        PlugInStepResult step{};
        const int code =
            m_stepping ? m_plugIn->PageDecodeStep(m_handle, &step) : NextBufferedRow(step);
        if (code < 0) {
            LogError("develop", "step of page %d: code %d", m_pageIndex, code);
            return code;
        }
        // Steps without a total leave the progress as it was. With one, 25 of 200 becomes 1250 of
        // 10000.
        if (step.total > 0)
            m_progress =
                std::clamp(MulDiv(step.done, kProgressComplete, step.total), 0, kProgressComplete);
        if (step.overallTotal > 0)
            m_overallProgress =
                std::clamp(MulDiv(step.overallDone, kProgressComplete, step.overallTotal), 0,
                           kProgressComplete);
        const PlugInRect& r = step.delivered;
        // An empty rectangle means the step brought progress but no pixels. It still counts as one
        // of the n steps.
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        // A line the plug-in claims outside its own page is not written anywhere.
        const bool columns = (m_startInfo.flags & kDeliveryColumns) != 0;
        if (step.line == nullptr || r.top < 0 || r.bottom > sourceHeight || r.left < 0 ||
            r.right > sourceWidth) {
            LogError("develop", "step of page %d: delivered (%d, %d, %d, %d) of a %dx%d page",
                     m_pageIndex, r.left, r.top, r.right, r.bottom, sourceWidth, sourceHeight);
            return kBadStep;
        }
        if (!m_output)
            return kBadStep;
        bool placed = true;
        // Rows are tested first, so a page that also carries the positions flag is placed by count
        // when a row direction is set.
        if ((m_startInfo.flags & kDeliveryRows) != 0)
            placed = PlaceRows(step);
        else if (columns)
            placed = PlaceColumns(step);
        else if ((m_startInfo.flags & kStepRowsAtPositions) != 0)
            placed = PlacePositionedRow(step);
        else
            return kBadStep;
        if (!placed)
            break;
    }
    if (m_stepFirstRow >= 0) {
        const int height = m_output->GetHeight();
        // Storage rows count from the bottom; the rectangle is in top-based rows.
        const RECT written{0, height - 1 - m_stepLastRow, m_output->GetWidth(),
                           height - m_stepFirstRow};
        // UnionRect ignores an empty rectangle, so the first rows written after Stop cleared
        // m_doneRect define it on their own.
        UnionRect(&m_doneRect, &m_doneRect, &written);
        if (rectCount != nullptr) {
            *rectCount = 1;
            if (rects != nullptr)
                rects[0] = written;
        }
    }
    return 0;
}

int PageDecoder::GetProgress(int overall) const {
    if (m_producedMetafile)
        return kProgressComplete;
    if (m_passes == 1)
        return overall != 0 ? m_overallProgress : m_progress;
    return m_started ? m_progress / 2 : 0;
}

// Without giveUp the decoder still owns the handle, which is then valid no longer than the next
// Stop. With it, Stop merely forgets the handle.
HENHMETAFILE PageDecoder::TakeMetafile(bool giveUp) {
    if (giveUp)
        m_ownsMetafile = false;
    return m_metafile;
}

// Ownership works as in TakeMetafile: after giveUp the caller must delete the palette.
HPALETTE PageDecoder::TakePalette(bool giveUp) {
    if (giveUp)
        m_ownsPalette = false;
    return m_palette;
}

// Resetting the struct clears the freed handles, so calling this repeatedly is harmless; both
// DecodeWholeForSteps and Stop rely on that.
void PageDecoder::FreeWholeResult() {
    if (m_wholeResult.packedDib != nullptr)
        GlobalFree(m_wholeResult.packedDib);
    if (m_wholeResult.metafile != nullptr)
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(m_wholeResult.metafile));
    m_wholeResult = PlugInDecodeResult{};
}

// May be called at any time and more than once. Owned handles are deleted before their members are
// cleared, and handles given up earlier are just dropped.
void PageDecoder::Stop() {
    if (m_stepping) {
        // Cleared before the call, so the plug-in gets one PageDecodeStop for each successful
        // PageDecodeStart.
        m_stepping = false;
        m_plugIn->PageDecodeStop(m_handle);
    }
    m_scaler.reset();
    for (std::vector<BYTE>& buffer : m_rowBuffers)
        std::vector<BYTE>().swap(buffer);
    if (m_palette != nullptr && m_ownsPalette)
        DeleteObject(m_palette);
    if (m_metafile != nullptr && m_ownsMetafile)
        DeleteEnhMetaFile(m_metafile);
    m_palette = nullptr;
    m_metafile = nullptr;
    m_ownsPalette = m_ownsMetafile = false;
    FreeWholeResult();
    m_rowsDone = 0;
    m_bufferedRows = 0;
    m_progress = 0;
    m_overallProgress = 0;
    m_started = false;
    // After this GetOutputImage returns an empty pointer, so a finished page has to be fetched
    // before Stop or the next Start.
    m_output = CDIBPtr();
    m_palettePass = CDIBPtr();
    m_doneRect = RECT{};
}
