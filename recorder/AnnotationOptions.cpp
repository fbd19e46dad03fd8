/*
 * Keeps the time stamp, caption and watermark settings and moves them between memory and the
 * registry. Most numbers go through the single table from Numbers, which both Load and Save use,
 * while font sizes, texts and paths are handled by name. Each font is held twice, as separate
 * fields and as a LOGFONTW: Load builds the LOGFONTW from the fields, and SetTimeStampFont and
 * SetCaptionFont derive the fields from a LOGFONTW. Only the fields are saved, so they decide what
 * the next Load builds.
 */
#include "recorder/AnnotationOptions.h"

#include "controls/DpiScale.h"
#include "platform/win/ShellPath.h"

#include <algorithm>
#include <cwchar>

namespace recorder {

namespace {

// The index is the caption line's place in the list. Save stops after these three names, so
// further lines live only in memory.
constexpr LPCWSTR kCaptionLineNames[] = {
    L"ScreenCaptureCaptionFirst", L"ScreenCaptureCaptionSecond", L"ScreenCaptureCaptionThird"};

int WeightOfStyle(int style) {
    switch (style) {
    case 0:
        return 300;
    case 2:
        return 700;
    case 3:
        return 900;
    default:
        return 400;
    }
}

// The inverse of WeightOfStyle for its four weights; other weights become style 1. A font set with
// weight 600 keeps it in its LOGFONTW, but is saved as style 1 and comes back from Load as 400.
int StyleOfWeight(LONG weight) {
    switch (weight) {
    case 300:
        return 0;
    case 700:
        return 2;
    case 900:
        return 3;
    default:
        return 1;
    }
}

} // namespace

CAnnotationOptions::CAnnotationOptions(const CString& registryKey, const CString& themeFolder)
    : COptionsTemplate(registryKey), m_themeFolder(themeFolder) {
    // m_themeFolder must be set by now, as Load may fall back to the watermark in that folder.
    Load();
}

CString CAnnotationOptions::GetDefaultWatermarkPath() const {
    return m_themeFolder + kDemoWatermarkName;
}

LOGFONTW CAnnotationOptions::BuildFont(const CString& name, int style, int size, int italic,
                                       int underline, int strikeout) {
    LOGFONTW font{};
    // A negative lfHeight asks GDI for a character height rather than a cell height, so size 24
    // becomes -24.
    font.lfHeight = -size;
    font.lfWeight = WeightOfStyle(style);
    font.lfItalic = static_cast<BYTE>(italic);
    font.lfUnderline = static_cast<BYTE>(underline);
    font.lfStrikeOut = static_cast<BYTE>(strikeout);
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_STROKE_PRECIS;
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    // The struct starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the face name
    // keeps its terminating null even when cut.
    const size_t length = std::min<size_t>(static_cast<size_t>(name.GetLength()), LF_FACESIZE - 1);
    std::wmemcpy(font.lfFaceName, name.GetString(), length);
    return font;
}

// Undoes BuildFont: height -24 gives size 24. A positive height of 20 is kept as size -20, which
// BuildFont turns back into 20.
void CAnnotationOptions::DeriveFontFields(const LOGFONTW& font, const FontFields& fields) {
    *fields.name = CString(font.lfFaceName);
    *fields.italic = font.lfItalic;
    *fields.style = StyleOfWeight(font.lfWeight);
    *fields.size = -font.lfHeight;
    *fields.strikeout = font.lfStrikeOut;
    *fields.underline = font.lfUnderline;
}

void CAnnotationOptions::SetTimeStampFont(const LOGFONTW& font) {
    m_timeStampFont = font;
    // The pointers must follow the order of FontFields: name, italic, style, size, strikeout,
    // underline. Five of them are int pointers, so the compiler would not notice a swap.
    DeriveFontFields(font,
                     {&m_timeStampFontName, &m_timeStampFontItalic, &m_timeStampFontStyle,
                      &m_timeStampFontSize, &m_timeStampFontStrikeout, &m_timeStampFontUnderline});
}

void CAnnotationOptions::SetCaptionFont(const LOGFONTW& font) {
    m_captionFont = font;
    DeriveFontFields(font, {&m_captionFontName, &m_captionFontItalic, &m_captionFontStyle,
                            &m_captionFontSize, &m_captionFontStrikeout, &m_captionFontUnderline});
}

void CAnnotationOptions::GetCaptionLines(CStringArray& lines) const {
    lines = m_captionLines;
}

void CAnnotationOptions::SetCaptionLines(const CStringArray& lines) {
    m_captionLines = lines;
}

CString CAnnotationOptions::GetCaptionFirst() const {
    return m_captionLines.empty() ? CString() : m_captionLines.front();
}

// A number added here is both loaded and saved under the same name. The defaults repeat the member
// initialisers in the header, so the two should be changed together. The table is static, which
// keeps the returned span valid after the call.
std::span<const IntValue<CAnnotationOptions>> CAnnotationOptions::Numbers() {
    // The three on/off switches are never written: every run starts with what the registry
    // holds for them, normally nothing (off). The font sizes have a scaled default of their own.
    static constexpr IntValue<CAnnotationOptions> kNumbers[] = {
        {L"ScreenCaptureTimeStampAdd", &CAnnotationOptions::m_timeStampAdd, 0, false},
        {L"ScreenCaptureTimeStampPosition", &CAnnotationOptions::m_timeStampPosition, 5},
        {L"ScreenCaptureTimeStampFontItalic", &CAnnotationOptions::m_timeStampFontItalic, 0},
        {L"ScreenCaptureTimeStampFontStyle", &CAnnotationOptions::m_timeStampFontStyle, 1},
        {L"ScreenCaptureTimeStampFontStrikeout", &CAnnotationOptions::m_timeStampFontStrikeout, 0},
        {L"ScreenCaptureTimeStampFontUnderline", &CAnnotationOptions::m_timeStampFontUnderline, 0},
        {L"ScreenCaptureTimeStampFontColor", &CAnnotationOptions::m_timeStampFontColor, 0xFFFFFF},
        {L"ScreenCaptureTimeStampBkColor", &CAnnotationOptions::m_timeStampBkColor, 0},
        {L"ScreenCaptureTimeStampBkTransparent", &CAnnotationOptions::m_timeStampBkTransparent, 0},
        {L"ScreenCaptureCaptionAdd", &CAnnotationOptions::m_captionAdd, 0, false},
        {L"ScreenCaptureCaptionPosition", &CAnnotationOptions::m_captionPosition, 5},
        {L"ScreenCaptureCaptionFontItalic", &CAnnotationOptions::m_captionFontItalic, 0},
        {L"ScreenCaptureCaptionFontStyle", &CAnnotationOptions::m_captionFontStyle, 1},
        {L"ScreenCaptureCaptionFontStrikeout", &CAnnotationOptions::m_captionFontStrikeout, 0},
        {L"ScreenCaptureCaptionFontUnderline", &CAnnotationOptions::m_captionFontUnderline, 0},
        {L"ScreenCaptureCaptionFontColor", &CAnnotationOptions::m_captionFontColor, 0xFFFFFF},
        {L"ScreenCaptureCaptionBkColor", &CAnnotationOptions::m_captionBkColor, 0},
        {L"ScreenCaptureCaptionBkTransparent", &CAnnotationOptions::m_captionBkTransparent, 0},
        {L"ScreenCaptureCaptionPrompt", &CAnnotationOptions::m_captionPrompt, 0},
        {L"ScreenCaptureWatermarkAdd", &CAnnotationOptions::m_watermarkAdd, 0, false},
        {L"ScreenCaptureWatermarkPosition", &CAnnotationOptions::m_watermarkPosition, 5},
        {L"ScreenCaptureWatermarkOpacity", &CAnnotationOptions::m_watermarkOpacity, 100},
    };
    return kNumbers;
}

void CAnnotationOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    // This scaled size applies only while no size is stored. Save writes the size in use, so from
    // then on it no longer follows the display scale.
    const int defaultSize = CDpiScale::ScaleY(24);
    LoadInts(*this, key, Numbers());
    m_timeStampFontSize = rf::options::ReadInt(key, L"ScreenCaptureTimeStampFontSize", defaultSize);
    m_captionFontSize = rf::options::ReadInt(key, L"ScreenCaptureCaptionFontSize", defaultSize);
    m_timeStampFontName = ReadText(key, L"ScreenCaptureTimeStampFontName", kDefaultFontName);
    m_captionFontName = ReadText(key, L"ScreenCaptureCaptionFontName", kDefaultFontName);

    // The fonts are built only after all their fields have been read. The setters for single
    // fields do not rebuild them.
    m_timeStampFont =
        BuildFont(m_timeStampFontName, m_timeStampFontStyle, m_timeStampFontSize,
                  m_timeStampFontItalic, m_timeStampFontUnderline, m_timeStampFontStrikeout);
    m_captionFont = BuildFont(m_captionFontName, m_captionFontStyle, m_captionFontSize,
                              m_captionFontItalic, m_captionFontUnderline, m_captionFontStrikeout);

    // Clearing first keeps a second Load from appending to the old lines. The first line is added
    // even when blank, but a blank second or third is skipped and later lines move up: "A", "",
    // "C" loads as A, C, and the next Save stores C as the second line and deletes the third.
    m_captionLines.clear();
    m_captionLines.push_back(ReadText(key, kCaptionLineNames[0], kDefaultCaption));
    for (LPCWSTR name : {kCaptionLineNames[1], kCaptionLineNames[2]})
        if (CString line = ReadText(key, name); !line.IsEmpty())
            m_captionLines.push_back(line);

    m_watermarkPath = ReadText(key, L"ScreenCaptureWatermarkPath");
    // A stored picture that has since been removed is replaced by the theme's own, and the next
    // Save writes that path in its place.
    if (m_watermarkPath.IsEmpty() || !PathFileExistsW(m_watermarkPath))
        m_watermarkPath = GetDefaultWatermarkPath();
}

void CAnnotationOptions::Save() {
    CFallbackRegKey key = OpenKey();
    SaveInts(*this, key, Numbers());
    rf::options::WriteInt(key, L"ScreenCaptureTimeStampFontSize", m_timeStampFontSize);
    rf::options::WriteInt(key, L"ScreenCaptureCaptionFontSize", m_captionFontSize);
    rf::options::WriteString(key, L"ScreenCaptureTimeStampFontName", m_timeStampFontName);
    rf::options::WriteString(key, L"ScreenCaptureCaptionFontName", m_captionFontName);
    rf::options::WriteString(key, L"ScreenCaptureWatermarkPath", m_watermarkPath);
    // With one line in the list, the first value is written and the other two are deleted. The
    // first value is never deleted, so an empty list leaves it as it was.
    for (size_t line = 0; line < std::size(kCaptionLineNames); ++line) {
        if (line < m_captionLines.size())
            rf::options::WriteString(key, kCaptionLineNames[line], m_captionLines[line]);
        else if (line > 0 && key.GetWriteKey())
            RegDeleteValueW(key.GetWriteKey(), kCaptionLineNames[line]);
    }
}

} // namespace recorder
