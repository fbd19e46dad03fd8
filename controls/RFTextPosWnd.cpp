/*
 * Previews a picture placed on a frame. SetImageFile loads the file twice: m_image supplies the
 * size and bit depth, and m_drawImage is what GDI+ paints. DrawItem fills an off-screen buffer
 * and, depending on m_opacityMode, either scales the picture into the rectangle from
 * GetPreviewRect or has DrawOpacityPreview render it into a bitmap and blend that at m_opacity.
 */
#include "controls/RFTextPosWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/win/Log.h"

#include <algorithm>

namespace rf::canvas {

namespace {

// The text after the last ".", compared without regard to letter case.
bool HasBmpExtension(const CString& path) {
    const int dot = path.ReverseFind(L'.');
    return dot >= 0 && path.Mid(dot + 1).CompareNoCase(L"bmp") == 0;
}

} // namespace

// Defined here, like the destructor, because destroying the unique_ptr needs the complete
// Gdiplus::Image, which the header only declares.
CRFTextPosWnd::CRFTextPosWnd() = default;

CRFTextPosWnd::~CRFTextPosWnd() = default;

void CRFTextPosWnd::PreSubclassWindow() {
    CStatic::PreSubclassWindow();
    ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
}

void CRFTextPosWnd::SetImageFile(const CString& path) {
    m_imagePath = path;
    // Both copies and the blend flag are reset before loading, so an empty path just clears the
    // picture, without a warning.
    if (!m_image.IsNull())
        m_image.Destroy();
    m_drawImage.reset();
    m_alphaBlend = 0;
    if (!path.IsEmpty() && FAILED(m_image.Load(path.GetString())))
        LogWarning("canvas", "position preview: cannot load \"%s\"", path.ToUtf8().c_str());
    if (!m_image.IsNull()) {
        if (m_image.GetBPP() == 32) {
            // A 32-bit bitmap file's fourth byte is seldom meant as alpha.
            m_alphaBlend = HasBmpExtension(path) ? 0 : 1;
            CUITheme::PremultiplyAlpha(m_image);
        }
        m_drawImage = Gdiplus::Image::FromFile(path.GetString());
    }
    if (m_hWnd != nullptr)
        Invalidate(TRUE);
}

void CRFTextPosWnd::GetPreviewRect(const CRect& cell, CRect& out) const {
    int width = CDpiScale::ScaleX(30);
    int height = CDpiScale::ScaleY(25);
    if (!m_image.IsNull() && m_image.GetWidth() > 0 && m_image.GetHeight() > 0) {
        const float rx = float(m_image.GetWidth()) / float(width);
        const float ry = float(m_image.GetHeight()) / float(height);
        // The larger ratio decides, so that both sides fit. In a box of 30 x 25 a 300 x 100
        // picture has the ratios 10 and 4 and becomes 30 x 10; a 15 x 5 one is enlarged to the
        // same size.
        const float scale = std::max(rx, ry);
        width = int(float(m_image.GetWidth()) / scale);
        height = int(float(m_image.GetHeight()) / scale);
    }
    out = cell;
    if (m_position < kPosTopLeft || m_position > kPosBottomRight)
        return;
    const int mx = CDpiScale::ScaleX(2);
    const int my = CDpiScale::ScaleY(2);
    // The remainder is the column and the quotient below is the row: 5 means right column, middle
    // row. In a cell from 0 to 100, with margin 2 and width 30, that gives left 68 and right 98.
    switch (m_position % 3) {
    case 0:
        out.left = cell.left + mx;
        break;
    case 1:
        out.left = cell.left + (cell.Width() - width) / 2;
        break;
    default:
        out.left = cell.right - mx - width;
        break;
    }
    switch (m_position / 3) {
    case 0:
        out.top = cell.top + my;
        break;
    case 1:
        out.top = cell.top + (cell.Height() - height) / 2;
        break;
    default:
        out.top = cell.bottom - my - height;
        break;
    }
    out.right = out.left + width;
    out.bottom = out.top + height;
}

void CRFTextPosWnd::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* screen = CDC::FromHandle(dis->hDC);
    CMemoryPaint paint(*screen, CRect(dis->rcItem));
    CDC& dc = paint.dc();
    const CRect item = paint.Rect();
    dc.FillSolidRect(item, m_backgroundColor);
    if (m_opacityMode == 0)
        DrawPositionPreview(dc, item);
    else
        DrawOpacityPreview(dc, item);
    paint.Flush();
}

void CRFTextPosWnd::DrawPositionPreview(CDC& dc, const CRect& item) {
    if (!m_drawImage)
        return;
    CRect target;
    GetPreviewRect(item, target);
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.DrawImage(m_drawImage.get(), target.left, target.top, target.Width(), target.Height());
}

void CRFTextPosWnd::DrawOpacityPreview(CDC& dc, const CRect& item) {
    if (m_image.IsNull() || !m_drawImage || m_image.GetWidth() < 1 || m_image.GetHeight() < 1)
        return;
    const int imageWidth = m_image.GetWidth();
    const int imageHeight = m_image.GetHeight();
    const int availableWidth = item.Width() - CDpiScale::ScaleXByStep(2);
    const int availableHeight = item.Height() - CDpiScale::ScaleYByStep(2);
    const float m = std::min(float(availableWidth) / float(imageWidth),
                             float(availableHeight) / float(imageHeight));
    int width = imageWidth;
    int height = imageHeight;
    // The picture is only ever shrunk. 400 x 200 in an available 198 x 148 gives m = 0.495 and a
    // size of 198 x 99; the minimum of 1 keeps a 400 x 1 picture from rounding to height 0.
    if (m < 1.0f) {
        width = std::max(1, int(float(imageWidth) * m + 0.5f));
        height = std::max(1, int(float(imageHeight) * m + 0.5f));
    }

    CDC picture;
    picture.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    // Made compatible with dc, not with picture: a new memory DC holds a monochrome bitmap and
    // would yield another one.
    if (!bitmap.CreateCompatibleBitmap(&dc, width, height)) {
        LogError("canvas", "opacity preview: no %dx%d bitmap", width, height);
        return;
    }
    CBitmap* const old = picture.SelectObject(&bitmap);
    {
        Gdiplus::Graphics graphics(picture.GetSafeHdc());
        graphics.DrawImage(m_drawImage.get(), 0, 0, width, height);
    }
    // 50 percent gives 127; the clamp keeps the result within a byte.
    m_blend.SourceConstantAlpha = BYTE(std::clamp(m_opacity, 0, 100) * 255 / 100);
    BLENDFUNCTION blend = m_blend;
    if (!m_alphaBlend)
        blend.AlphaFormat = 0;
    dc.AlphaBlend((item.Width() - width) / 2, (item.Height() - height) / 2, width, height, &picture,
                  0, 0, width, height, blend);
    // The bitmap has to leave the DC before its destructor deletes it.
    picture.SelectObject(old);
}

} // namespace rf::canvas
