/*
 * Lays out and draws one caption character along two separate paths. The editor path measures
 * through ICaptionTextMeasurer, fills m_layoutBox and m_fits, and draws with Direct2D; the list
 * path measures and draws with GDI+ and uses m_listBox. In both, the caller passes a pen from
 * character to character, and each layout call advances it, so characters must be laid out in text
 * order and before they are drawn. The list drawing also reads m_fits, so its warning colour
 * depends on the editor layout having run.
 */
#include "document/CharacterInfo.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CaptionTextMeasurer.h"
#include "document/ProjectFile.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/DWrite.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Log.h"
#include "settings/CaptionOptions.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

namespace {

// The caption box limits for a display area of width x height at the scale.
struct CaptionLimits {
    float right;
    float bottom;
};

// Both limits are divided by the scale because the measured font is too, which keeps them in the
// same units. A 1920 x 1080 canvas gives right 1536 and bottom 824 at scale 1, and 768 and 412 at
// scale 2. The limits are left unset when it returns false.
bool LimitsOf(const ICaptionTextMeasurer& measurer, float scale, CaptionLimits& limits) {
    const SIZE canvas = measurer.GetCanvasSize();
    if (canvas.cx < 1 || canvas.cy < 1 || !IsUsableCaptionScale(scale))
        return false;
    limits.right = static_cast<float>(canvas.cx * 0.8 / scale);
    limits.bottom = static_cast<float>(canvas.cy * 0.8 - 40.0) / scale;
    return true;
}

// Direct2D wants channels from 0 to 1, so each byte is divided by 255; alpha is fixed at opaque
// because a COLORREF carries none.
D2D1_COLOR_F ColorOf(COLORREF color) {
    return D2D1::ColorF(GetRValue(color) / 255.f, GetGValue(color) / 255.f,
                        GetBValue(color) / 255.f, 1.f);
}

} // namespace

// The list colour and the DPI-scaled sizes are taken once, here. A later theme or DPI change
// reaches an existing character through the setters, while the dimmed and warning colours are
// looked up at each draw.
CCharacterInfo::CCharacterInfo(CTextBase* parent)
    : CTextBase(parent), m_fontFamily(SharedFace(CString())), m_fontSize(CDpiScale::ScaleX(14)),
      m_listFace(SharedFace(L"Tahoma")), m_listColor(CUITheme::GetColor098()),
      m_listHeight(CDpiScale::ScaleX(14)) {}

std::shared_ptr<const CString> CCharacterInfo::SharedFace(const CString& face) {
    // The two names every character starts with are looked up once.
    static const std::shared_ptr<const CString> none = std::make_shared<const CString>();
    static const std::shared_ptr<const CString> tahoma = std::make_shared<const CString>(L"Tahoma");
    if (face.IsEmpty())
        return none;
    if (face == *tahoma)
        return tahoma;
    static std::mutex lock;
    // The map is never destroyed, so it stays usable while other static objects are torn down. Its
    // entries are not removed either, so each distinct name is stored once for the life of the
    // process.
    static auto* names = new std::unordered_map<std::wstring, std::shared_ptr<const CString>>;
    std::lock_guard<std::mutex> hold(lock);
    // Indexing inserts a null pointer for a new name, so the null test below means the name is
    // seen for the first time.
    std::shared_ptr<const CString>& shared = (*names)[face.str()];
    if (!shared)
        shared = std::make_shared<const CString>(face);
    // The returned copy is made while the lock is still held, since the reference points into the
    // shared map.
    return shared;
}

void CCharacterInfo::Assign(const CTextBase& source) {
    if (const auto* character = dynamic_cast<const CCharacterInfo*>(&source))
        CopyFormat(*character);
}

// Sharing the family pointer is enough because the string behind it is const. Text and style
// change here but both boxes and m_fits stay, so a layout has to follow before they describe the
// new content.
void CCharacterInfo::CopyFormat(const CCharacterInfo& source) {
    m_bold = source.m_bold;
    m_italic = source.m_italic;
    m_underline = source.m_underline;
    m_extraStyle = source.m_extraStyle;
    m_fontFamily = source.m_fontFamily;
    m_fontSize = source.m_fontSize;
    m_textColor = source.m_textColor;
    m_text = source.GetText();
}

void CCharacterInfo::LayoutWrapped(const ICaptionTextMeasurer& measurer, const RECT& box,
                                   float& penX, float& penY, float& lineBottom) {
    CaptionLimits limits{};
    CCaptionCharMetrics metrics;
    if (!LimitsOf(measurer, m_scale, limits) ||
        !measurer.Measure(m_text, m_bold, m_italic, m_scale,
                          static_cast<float>(box.right - box.left),
                          static_cast<float>(box.bottom - box.top), metrics))
        return;
    // DirectWrite leaves trailing whitespace out of width, so a lone space would measure 0 and the
    // words around it would touch.
    const float w = m_text == L" " ? metrics.widthIncludingTrailingWhitespace : metrics.width;
    const float h = metrics.height;
    D2D1_RECT_F placed{penX, penY, penX + w, penY + h};
    // At limit 1536, a pen at 1530 and a character 20 wide reach 1550, so the character moves to
    // box.left, one character height lower. It is not tested against the limit again, so one wider
    // than the whole line stays there.
    if (limits.right < penX + w) {
        const float left = static_cast<float>(box.left);
        // The plain width is used on the new line, so a space that wraps takes no room and the
        // next character starts at the left edge.
        placed = {left, penY + h, left + metrics.width, penY + 2 * h};
    }
    // Tested on the final position, so a character pushed down by the wrap can stop fitting.
    m_fits = placed.bottom <= limits.bottom ? 1 : 0;
    m_layoutBox = placed;
    penX = placed.right;
    penY = placed.top;
    lineBottom = placed.bottom;
}

void CCharacterInfo::LayoutStacked(const ICaptionTextMeasurer& measurer, const RECT& box,
                                   float& penX, float& penY, float& lineBottom) {
    CaptionLimits limits{};
    CCaptionCharMetrics metrics;
    // The limits serve here just as a check that canvas and scale are usable; their values are not
    // applied.
    if (!LimitsOf(measurer, m_scale, limits) ||
        !measurer.Measure(m_text, m_bold, m_italic, m_scale,
                          static_cast<float>(box.right - box.left),
                          static_cast<float>(box.bottom - box.top), metrics))
        return;
    const float w = m_text == L" " ? metrics.widthIncludingTrailingWhitespace : metrics.width;
    m_layoutBox = {penX, penY, penX + w, penY + metrics.height};
    m_fits = 0;
    // penX is left alone, so successive characters form a column.
    penY = m_layoutBox.bottom;
    lineBottom = m_layoutBox.bottom;
}

void CCharacterInfo::DrawDirect2D(ID2D1DeviceContext* context, IDWriteFactory* factory, int offset,
                                  const RECT& clip) {
    const float scroll = static_cast<float>(offset);
    // Tested before any DirectWrite object is created, so characters scrolled out of view cost
    // almost nothing. A box that just touches the clip edge is still drawn.
    if (static_cast<float>(clip.top) > m_layoutBox.bottom - scroll ||
        m_layoutBox.top - scroll > static_cast<float>(clip.bottom))
        return;
    if (!context || !factory)
        return;
    const CCaptionAttributes attributes = CurrentCaptionAttributes();
    ComPtr<IDWriteTextFormat> format =
        CreateCaptionTextFormat(factory, attributes, m_bold, m_italic, m_scale);
    if (!format)
        return;
    ComPtr<IDWriteTextLayout> layout;
    HRESULT hr = factory->CreateTextLayout(
        m_text.GetString(), static_cast<UINT32>(m_text.GetLength()), format.Get(),
        m_layoutBox.right - m_layoutBox.left, m_layoutBox.bottom - m_layoutBox.top, &layout);
    // The range covers the one character this node holds.
    if (SUCCEEDED(hr) && m_underline)
        hr = layout->SetUnderline(TRUE, DWRITE_TEXT_RANGE{0, 1});
    ComPtr<ID2D1SolidColorBrush> brush;
    // The colour comes from the caption-wide attributes; the character's own m_textColor plays no
    // part in drawing.
    if (SUCCEEDED(hr))
        hr = context->CreateSolidColorBrush(
            ColorOf(m_fits ? attributes.textColor : CUITheme::GetColor104()), &brush);
    if (FAILED(hr)) {
        LogError("canvas", "caption character drawing: 0x%08x", static_cast<unsigned>(hr));
        return;
    }
    context->DrawTextLayout(D2D1::Point2F(m_layoutBox.left, m_layoutBox.top - scroll), layout.Get(),
                            brush.Get());
}

void CCharacterInfo::FillListFont(LOGFONTW& font) const {
    font = LOGFONTW{};
    // lfFaceName holds LF_FACESIZE (32) characters including the terminator, so a longer name is
    // cut to 31.
    const int length = std::min(m_listFace->GetLength(), LF_FACESIZE - 1);
    std::copy_n(m_listFace->GetString(), length, font.lfFaceName);
    font.lfFaceName[length] = 0;
    font.lfHeight = m_listHeight;
    font.lfWeight = 400;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_STROKE_PRECIS;
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    font.lfQuality = PROOF_QUALITY;
}

void CCharacterInfo::DrawGdiPlus(CDC& dc, int offset) {
    LOGFONTW logFont;
    FillListFont(logFont);
    COLORREF color = m_listColor;
    // Dimming wins over the warning colour when a character is both dimmed and not fitting.
    if (m_dimmed)
        color = CUITheme::GetColor102();
    else if (!m_fits)
        color = CUITheme::GetColor105();
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    const Gdiplus::Font font(dc.GetSafeHdc(), &logFont);
    if (font.GetLastStatus() != Gdiplus::Ok) {
        LogError("canvas", "caption list font %ls: status %d", m_listFace->GetString(),
                 static_cast<int>(font.GetLastStatus()));
        return;
    }
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    // The box was measured tightly, so clipping is turned off to keep glyph parts that reach past
    // it visible.
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip);
    const Gdiplus::SolidBrush brush(
        Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color)));
    const Gdiplus::RectF rect(static_cast<Gdiplus::REAL>(m_listBox.left),
                              static_cast<Gdiplus::REAL>(m_listBox.top - offset),
                              static_cast<Gdiplus::REAL>(m_listBox.right - m_listBox.left),
                              static_cast<Gdiplus::REAL>(m_listBox.bottom - m_listBox.top));
    // A length of -1 makes GDI+ read up to the terminating null.
    graphics.DrawString(m_text.GetString(), -1, &font, rect, &format, &brush);
}

void CCharacterInfo::MeasureGdiPlus(HDC dc, int& penX, int& penY, const RECT& box) {
    LOGFONTW logFont;
    FillListFont(logFont);
    Gdiplus::Graphics graphics(dc);
    const Gdiplus::Font font(dc, &logFont);
    if (font.GetLastStatus() != Gdiplus::Ok) {
        LogError("canvas", "caption list font %ls: status %d", m_listFace->GetString(),
                 static_cast<int>(font.GetLastStatus()));
        return;
    }
    // The generic typographic format is shared by GDI+, so a clone is changed instead. It omits
    // the extra side padding of the default format, which would otherwise add up between single
    // characters.
    std::unique_ptr<Gdiplus::StringFormat> format =
        Gdiplus::StringFormat::GenericTypographic()->Clone();
    // Without this flag a lone space would measure as zero width.
    format->SetFormatFlags(format->GetFormatFlags() |
                           Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    Gdiplus::RectF bounds;
    // The empty layout rectangle sets no size limit, so the text is measured unwrapped.
    const Gdiplus::Status status = graphics.MeasureString(
        m_text.GetString(), m_text.GetLength(), &font, Gdiplus::RectF(), format.get(), &bounds);
    if (status != Gdiplus::Ok) {
        LogError("canvas", "caption list measurement: status %d", static_cast<int>(status));
        return;
    }
    // Rounding up keeps the integer box from being narrower than the measured text.
    const int w = static_cast<int>(std::ceil(bounds.Width));
    const int h = static_cast<int>(std::ceil(bounds.Height));
    // The pen is relative to the box. With box.left 10, box.right 110, penX 95 and w 12, the right
    // edge would be 117, so the character goes to x 10 on the next line and penX comes back as 12.
    RECT placed{box.left + penX, box.top + penY, box.left + penX + w, box.top + penY + h};
    if (box.right < placed.right)
        placed = {box.left, box.top + penY + h, box.left + w, box.top + penY + 2 * h};
    m_listBox = placed;
    penY = placed.top - box.top;
    penX = placed.right - box.left;
}
