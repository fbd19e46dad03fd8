/*
 * Derives an image format's code and display text from the shell's type name, and implements the
 * still image item: its facts, thumbnail, tooltip and drawing. The format text goes from path to
 * type name to code to display name. OnProbed moves the thumbnail out of the probe result into
 * m_thumbnail; the measuring and drawing code reaches it through GetThumbnail, so m_thumbnailLock
 * covers every access here. The remaining facts are read from the stored probe result.
 */
#include "controls/UITheme.h"
#include "develop/SharedImage.h"
#include "document/MediaInfo.h"
#include "imaging/DIB.h"
#include "imaging/DrawDIB.h"
#include "platform/mfc/DC.h"
#include "platform/win/ShellPath.h"
#include "shell/MultiLanguage.h"

#include <array>

namespace {

// Searches the token from the start the type-name rule gives: len - window when the text is
// longer than the window, else from its start. Case-sensitive.
bool Found(const CString& text, const wchar_t* token, int window) {
    // With a window of 9, a name of 20 characters is searched from position 11, so a token near
    // its beginning is not found; a name of 8 is searched whole.
    const int length = text.GetLength();
    const int start = length > window ? length - window : 0;
    return text.Find(token, start) >= 0;
}

} // namespace

// Steps are tried in order and the last resort is JPG, so an unknown or empty type name also gives
// JPG. Adding a step means checking which later ones it now hides.
std::uint32_t ImageFormatCodeFromTypeName(const CString& typeName) {
    struct Step {
        // Places a step does not fill are null, and the search loop skips them.
        std::array<const wchar_t*, 18> tokens;
        int window;
        const char* code;
    };
    // The first step that finds one of its tokens decides.
    static const Step kSteps[] = {
        {{L"APD"}, 9, "APD"},
        {{L"BMP"}, 9, "BMP"},
        {{L"Bitmap"}, 12, "BMP"},
        {{L"DNG"}, 9, "DNG"},
        {{L"GIF"}, 9, "GIF"},
        {{L"ICO"}, 9, "ICO"},
        {{L"JP2"}, 9, "JP2"},
        {{L"PNG"}, 9, "PNG"},
        {{L"PSD"}, 9, "PSD"},
        {{L"PSP"}, 9, "PSP"},
        {{L"TIFF"}, 10, "TIFF"},
        {{L"TIF"}, 9, "TIFF"},
        {{L"AVI"}, 9, "AVI"},
        {{L"MOV"}, 9, "MOV"},
        {{L"MP4"}, 9, "MP4"},
        {{L"MTS"}, 9, "MTS"},
        {{L"RAW", L"ERF", L"CR2", L"CRW", L"HDR", L"RAF", L"TIF", L"DCR", L"KDC", L"MEF", L"MRW",
          L"NEF", L"ORF", L"RW2", L"PEF", L"SRW", L"SRF", L"ARW"},
         9,
         "CR2"},
        {{L"QorC"}, 10, "QorC"},
        {{L"Qor"}, 9, "QorC"},
        {{L"WMV"}, 9, "WMV"},
    };
    // "PNG File" is decided by the PNG step. "NEF File" passes all steps before the raw list and
    // gets the code CR2, which the raw formats share.
    for (const Step& step : kSteps)
        for (const wchar_t* token : step.tokens)
            if (token && Found(typeName, token, step.window))
                return MakeImageFormatCode(step.code);
    // This name holds none of the short tokens, so it is looked for as a whole and without a
    // window.
    if (typeName.Find(L"Windows Media Audio/Video") >= 0)
        return MakeImageFormatCode("WMV");
    return MakeImageFormatCode("JPG");
}

// Compares the code with that of each listed name. Several codes can share a text, as DXF and DGN
// both show CAD, so the text cannot be turned back into a code. A code not in the table gives an
// empty string.
CString ImageFormatDisplayName(std::uint32_t code) {
    static const std::pair<const char*, const wchar_t*> kNames[] = {
        {"JP2", L"JP2"},   {"MP3", L"MP3"}, {"MP4", L"MP4"}, {"WMA", L"WMA"},   {"APD", L"APD"},
        {"PSD", L"PSD"},   {"GIF", L"GIF"}, {"DXF", L"CAD"}, {"DGN", L"CAD"},   {"DNG", L"DNG"},
        {"PNG", L"PNG"},   {"JPG", L"JPG"}, {"DWG", L"DWG"}, {"AVI", L"AVI"},   {"TPL", L"TPL"},
        {"ICO", L"ICO"},   {"BMP", L"BMP"}, {"PSP", L"PSP"}, {"MTS", L"MTS"},   {"WAV", L"WAV"},
        {"WMV", L"WMV"},   {"CNV", L"CNV"}, {"MOV", L"MOV"}, {"QorC", L"QorC"}, {"TIFF", L"TIF"},
        {"WEBP", L"WEBP"},
    };
    for (const auto& [name, display] : kNames)
        if (MakeImageFormatCode(name) == code)
            return display;
    return CString();
}

CString ImageFormatText(const CString& path) {
    CString typeName = GetFileTypeName(path);
    // Without a type name from the shell the extension stands in: "photo.png" gives "PNG". It is
    // put in upper case because the token search is case-sensitive. A path without an extension
    // leaves the name empty.
    if (typeName.IsEmpty()) {
        const LPCWSTR dot = PathFindExtensionW(path.GetString());
        typeName = (dot && *dot == L'.') ? CString(dot + 1) : CString();
        typeName.MakeUpper();
    }
    return ImageFormatDisplayName(ImageFormatCodeFromTypeName(typeName)) + L" " +
           GetMultiLanguage()->GetString(L"MediaInfo", L"IDS_MEDIA_INFO_IMAGE", L"Image");
}

CImageInfo::CImageInfo(const CString& path)
    : CMediaInfo(path, kMediaKindImage), m_imageSource(MakeSharedImageFromFile(path.GetString())) {}

// Takes the picture out of the result, so that it is held in m_thumbnail alone. A result without a
// picture clears the previous thumbnail. The lock is taken only for the final assignment.
void CImageInfo::OnProbed(CMediaProbeResult& result) {
    CDIBPtr thumbnail = result.thumbnail ? std::move(*result.thumbnail) : CDIBPtr();
    result.thumbnail.reset();
    const std::lock_guard<std::mutex> hold(m_thumbnailLock);
    m_thumbnail = std::move(thumbnail);
}

// Returns the pointer by value, so the caller can go on using its picture while OnProbed puts
// another in place.
CDIBPtr CImageInfo::GetThumbnail() const {
    const std::lock_guard<std::mutex> hold(m_thumbnailLock);
    return m_thumbnail;
}

int CImageInfo::GetBitDepth() const {
    return GetProbeResult().bitDepth;
}

int CImageInfo::GetThumbnailWidth() const {
    // One fetch serves both the test and the read; fetching twice could meet a different or empty
    // thumbnail the second time.
    const CDIBPtr thumbnail = GetThumbnail();
    return thumbnail ? thumbnail->GetWidth() : 0;
}

int CImageInfo::GetThumbnailHeight() const {
    const CDIBPtr thumbnail = GetThumbnail();
    return thumbnail ? thumbnail->GetHeight() : 0;
}

CString CImageInfo::GetFormatText() const {
    return GetProbeResult().format;
}

bool CImageInfo::RefreshFileState() {
    return RefreshThrough(ListProber());
}

bool CImageInfo::Load(int refresh) {
    return LoadThrough(ListProber(), refresh);
}

CString CImageInfo::GetTooltipText() const {
    // Works on one copy of the facts, so width and height come from the same probe.
    const CMediaProbeResult facts = GetProbeResult();
    CString dimensions;
    dimensions.Format(L"%dx%d", facts.width, facts.height);
    return TooltipFor(
        {NameRow(),
         SizeRow(),
         {GetMultiLanguage()->GetString(L"MediaInfo", L"IDS_MEDIA_INFO_DIMENSION", L"Dimensions:"),
          dimensions}});
}

void CImageInfo::DrawThumbnail(CDC& dc, const CRect& imageRect) const {
    const CDIBPtr thumbnail = GetThumbnail();
    if (!thumbnail)
        return;
    // Centred on both axes; a larger picture overhangs equally on both sides.
    const int width = thumbnail->GetWidth();
    const int height = thumbnail->GetHeight();
    // In a box 120 wide a picture of 80 starts 20 right of the left edge, and one of 140 starts 10
    // left of it.
    const int x = imageRect.left + (imageRect.Width() - width) / 2;
    const int y = imageRect.top + (imageRect.Height() - height) / 2;
    const COLORREF background = CUITheme::GetColor043();
    DrawDIBToDC(thumbnail, dc.GetSafeHdc(), CRect(x, y, x + width, y + height), 0, &background);
}

void CImageInfo::DrawThumbnailItem(CDC& dc, int scroll) const {
    DrawThumbnailInOrder(dc, scroll, CUITheme::GetThumbnailImageImage());
}

void CImageInfo::DrawListItem(CDC& dc, int scroll) const {
    DrawListInOrder(dc, scroll, CUITheme::GetThumbnailImageImage());
}

void CImageInfo::DrawDragImage(CDC* dc, BOOL single, int count) {
    // Without a device context nothing is drawn.
    if (dc)
        DrawDragImageOfKind(*dc, single, count, CUITheme::GetThumbnailImageImage(), 1);
}
