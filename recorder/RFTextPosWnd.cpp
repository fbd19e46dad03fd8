/*
 * Paints a preview of an overlay from values that the setters store. DrawItem lays down black and
 * the optional background, then takes one of three paths: a picture in a grid cell, a text in a
 * grid cell, or a centred picture blended at the opacity. GetImageRect and GetTextRect turn the
 * position into a rectangle, and both give an empty one for a position outside the grid. The
 * picture file is opened twice, once by SetImageFile for its size and again at each paint for its
 * pixels, so it must stay readable while the preview is in use.
 */
#include "recorder/RFTextPosWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cwchar>

namespace recorder {
namespace {

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

bool ValidPosition(int position) {
    return position >= 1 && position <= 9;
}

} // namespace

IMPLEMENT_DYNAMIC(CRFTextPosWnd, CWnd)

CRFTextPosWnd::CRFTextPosWnd() {
    LOGFONTW font{};
    // A positive height asks for the cell height, not the character height. It is scaled once,
    // here, and stays until SetFont replaces the font.
    font.lfHeight = Y(27);
    font.lfWeight = 400;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_STROKE_PRECIS;
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    std::wcsncpy(font.lfFaceName, L"Tahoma", LF_FACESIZE - 1);
    m_font.CreateFontIndirect(&font);
}

CRFTextPosWnd::~CRFTextPosWnd() = default;

void CRFTextPosWnd::PreSubclassWindow() {
    // The static types are values within one mask, not separate flags, so the old type has to be
    // cleared before owner-draw is set; otherwise the two would combine into another type.
    ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
    CStatic::PreSubclassWindow();
}

void CRFTextPosWnd::Repaint() {
    // Setters may run before the window exists; the values then wait for the first paint.
    if (m_hWnd)
        Invalidate(TRUE);
}

void CRFTextPosWnd::SetText(const CString& text) {
    m_text = text;
    Repaint();
}

void CRFTextPosWnd::SetFont(const LOGFONTW& font) {
    // The old font has to go first, because a CFont that still holds a handle cannot take a new
    // one.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&font);
    Repaint();
}

void CRFTextPosWnd::SetTextColor(COLORREF color) {
    m_textColor = color;
    Repaint();
}

void CRFTextPosWnd::SetBkColor(COLORREF color) {
    m_textBkColor = color;
    Repaint();
}

void CRFTextPosWnd::SetTransparent(BOOL transparent) {
    m_transparent = transparent;
    Repaint();
}

void CRFTextPosWnd::SetPosition(int position) {
    m_position = position;
    Repaint();
}

void CRFTextPosWnd::SetImageFile(const CString& path) {
    m_imagePath = path;
    // The old picture is dropped before the path is looked at, so an empty path or a failed load
    // ends with HasPicture() false. The path is kept even when the load fails.
    if (!m_picture.IsNull())
        m_picture.Destroy();
    if (!path.IsEmpty() && FAILED(m_picture.Load(path.GetString())))
        LogWarning("recorder", "overlay preview: cannot load \"%s\"", path.ToUtf8().c_str());
    Repaint();
}

void CRFTextPosWnd::SetSizePercent(int percent) {
    m_sizePercent = percent;
    Repaint();
}

void CRFTextPosWnd::SetOpacity(int percent) {
    m_opacity = percent;
    Repaint();
}

void CRFTextPosWnd::SetMode(int mode) {
    // Values other than kModePositioned draw the centred picture.
    m_mode = mode;
}

void CRFTextPosWnd::SetBackground(HBITMAP bitmap, CSize size) {
    m_background = bitmap;
    m_backgroundSize = size;
}

CRect CRFTextPosWnd::GetImageRect(const CRect& r) const {
    int a = X(30);
    int b = Y(25);
    // The square side comes from the width alone and is not limited by the height: 50 percent of a
    // 400 x 100 item gives a box of 200 x 200.
    if (m_sizePercent > 0) {
        a = r.Width() * m_sizePercent / 100;
        b = a;
    }
    // A small percent can round the box down to 0; the test keeps that out of the divisions below,
    // and DrawPicture skips the empty result.
    if (HasPicture() && a > 0 && b > 0) {
        const double w = m_picture.GetWidth(), h = m_picture.GetHeight();
        const double d = h / b, f = w / a;
        // The larger ratio is the side that fills the box, and dividing both sides by it keeps the
        // aspect. A 200 x 100 picture in a box of 50 has d = 2 and f = 4, so it becomes 50 x 25. A
        // small picture is enlarged the same way.
        if (d > f) {
            b = static_cast<int>(h / d);
            a = static_cast<int>(w / d);
        } else {
            b = static_cast<int>(h / f);
            a = static_cast<int>(w / f);
        }
    }
    if (!ValidPosition(m_position))
        return CRect();
    // Position 6 gives column 5 % 3 = 2 and row 5 / 3 = 1, the right end of the middle row.
    const int column = (m_position - 1) % 3, row = (m_position - 1) / 3;
    const int left = column == 0   ? r.left + X(2)
                     : column == 1 ? r.left + (r.right - r.left - a) / 2
                                   : r.right - X(2) - a;
    const int top = row == 0   ? r.top + Y(2)
                    : row == 1 ? r.top + (r.bottom - r.top - b) / 2
                               : r.bottom - Y(2) - b;
    return CRect(left, top, left + a, top + b);
}

CRect CRFTextPosWnd::GetTextRect(CDC* dc, const CRect& r) const {
    if (!ValidPosition(m_position) || !dc)
        return CRect();
    // The extent depends on the selected font, so m_font goes in before measuring. The old font
    // goes back at once, since SetFont could not delete one still selected in a DC.
    CFont* old = dc->SelectObject(const_cast<CFont*>(&m_font));
    const CSize extent = dc->GetTextExtent(m_text);
    dc->SelectObject(old);
    const int cx = extent.cx, cy = extent.cy;
    const int column = (m_position - 1) % 3, row = (m_position - 1) / 3;
    // A centred text wider than the item starts left of it: with a width of 300 and an extent of
    // 340, left is 150 - 170 = -20.
    const int left = column == 0   ? r.left + X(5)
                     : column == 1 ? r.left + (r.right - r.left) / 2 - cx / 2
                                   : r.right - cx - X(5);
    int top = 0, bottom = 0;
    if (row == 0) {
        top = r.top + Y(5);
        bottom = top + cy;
    } else if (row == 1) {
        top = r.top + (r.bottom - r.top) / 2 - cy / 2;
        bottom = top + cy;
    } else if (m_position == 7) {
        // The bottom-left cell sits Y(5) higher than its neighbours.
        top = r.top + r.bottom - cy - 2 * Y(5);
        bottom = r.bottom - Y(5);
    } else {
        top = r.top + r.bottom - cy - Y(5);
        bottom = top + cy;
    }
    return CRect(left, top, left + cx, bottom);
}

void CRFTextPosWnd::DrawText(CDC* dc, const CString& text, const CRect& rect, BOOL) {
    CRect target = rect;
    dc->SetBkMode(TRANSPARENT);
    CFont* old = dc->SelectObject(&m_font);
    dc->SetTextColor(m_textColor);
    dc->DrawText(text, &target, DT_WORDBREAK);
    dc->SelectObject(old);
}

void CRFTextPosWnd::DrawPicture(CDC& dc, const CRect& item) {
    auto image = Gdiplus::Image::FromFile(m_imagePath.GetString());
    if (!image || m_imagePath.IsEmpty())
        return;
    // The opacity is not applied on this path; only DrawCentredPicture uses it.
    const CRect target = GetImageRect(item);
    if (target.IsRectEmpty())
        return;
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.DrawImage(image.get(), target.left, target.top, target.Width(), target.Height());
}

void CRFTextPosWnd::DrawCentredPicture(CDC& dc, const CRect& item) {
    if (!HasPicture() || m_picture.GetWidth() < 1 || m_picture.GetHeight() < 1)
        return;
    const int w = m_picture.GetWidth(), h = m_picture.GetHeight();
    // The smaller ratio makes both sides fit, and only a scale below 1 is used, so a small picture
    // keeps its size. With 300 x 200 left after the margins, 600 x 300 is scaled by 0.5 to 300 x
    // 150. The lower limit of 1 keeps a very thin picture from rounding to nothing, which could
    // not be drawn.
    const double scale = std::min(double(item.Width() - CDpiScale::ScaleXByStep(2)) / w,
                                  double(item.Height() - CDpiScale::ScaleYByStep(2)) / h);
    int drawnW = w, drawnH = h;
    if (scale < 1) {
        drawnW = std::max(1, static_cast<int>(w * scale + 0.5));
        drawnH = std::max(1, static_cast<int>(h * scale + 0.5));
    }
    auto image = Gdiplus::Image::FromFile(m_imagePath.GetString());
    if (!image)
        return;
    CDC picture;
    picture.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(&dc, drawnW, drawnH)) {
        LogError("recorder", "overlay preview: no %dx%d bitmap", drawnW, drawnH);
        return;
    }
    CBitmap* old = picture.SelectObject(&bitmap);
    {
        // The inner scope ends the Graphics before AlphaBlend reads the bitmap, so its drawing is
        // complete by then.
        Gdiplus::Graphics graphics(picture.GetSafeHdc());
        graphics.DrawImage(image.get(), 0, 0, drawnW, drawnH);
    }
    // SetOpacity stores its value unchecked, so it is clamped here; 50 gives 50 * 255 / 100 = 127.
    m_blend.SourceConstantAlpha = static_cast<BYTE>(std::clamp(m_opacity, 0, 100) * 255 / 100);
    dc.AlphaBlend((item.Width() - drawnW) / 2, (item.Height() - drawnH) / 2, drawnW, drawnH,
                  &picture, 0, 0, drawnW, drawnH, m_blend);
    // A bitmap cannot be deleted while selected, and bitmap is destroyed before picture.
    picture.SelectObject(old);
}

void CRFTextPosWnd::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* screen = CDC::FromHandle(dis->hDC);
    CMemoryPaint paint(*screen, CRect(dis->rcItem));
    CDC& dc = paint.dc();
    const CRect r(dis->rcItem);
    const CRect item = paint.Rect();
    // Shows wherever the background does not reach, as that is copied at its own size without
    // stretching.
    dc.FillSolidRect(item, 0x000000);
    if (m_background) {
        CDC source;
        source.CreateCompatibleDC(&dc);
        CBitmap* old = source.SelectObject(CBitmap::FromHandle(m_background));
        dc.BitBlt(0, 0, m_backgroundSize.cx, m_backgroundSize.cy, &source, r.left, r.top, SRCCOPY);
        // Frees the borrowed bitmap for its owner, since a bitmap can be selected into only one DC
        // at a time.
        source.SelectObject(old);
    }
    // A text wins over a picture: the picture is drawn in its cell only while the text is empty.
    if (m_mode == kModePositioned && m_text.IsEmpty()) {
        DrawPicture(dc, item);
    } else if (m_mode == kModePositioned) {
        const CRect t = GetTextRect(&dc, item);
        // Without this test an invalid position would still paint a small box, because InflateRect
        // makes the empty rectangle visible.
        if (ValidPosition(m_position)) {
            if (!m_transparent) {
                CRect fill = t;
                fill.InflateRect(X(2), Y(1));
                dc.FillSolidRect(&fill, m_textBkColor);
            }
            DrawText(&dc, m_text, t, FALSE);
        }
    } else {
        DrawCentredPicture(dc, item);
    }
    paint.Flush();
}

} // namespace recorder
