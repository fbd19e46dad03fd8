/*
 * Alpha-blends theme images onto a device context, either one state frame of a strip or the whole
 * image repeated across an area. Both painters check the sizes first and then hold the bitmap in a
 * SelectedImage, whose memory DC is the blend source until the function returns. ThemeFrameSize
 * supplies the geometry from which BlendThemeFrame finds its source rectangle.
 */
#include "document/ThemePainting.h"

#include "controls/UITheme.h"
#include "platform/mfc/DC.h"

#include <algorithm>

namespace {

// The image's bitmap selected into a memory DC for as long as the object lives.
class SelectedImage {
public:
    SelectedImage(CDC& reference, HBITMAP bitmap) {
        if (!bitmap || !m_dc.CreateCompatibleDC(&reference))
            return;
        m_previous = m_dc.SelectObject(CBitmap::FromHandle(bitmap));
        m_ready = true;
    }
    // Runs before m_dc itself is destroyed, so the theme's bitmap is out of the DC by then.
    ~SelectedImage() {
        if (m_ready)
            m_dc.SelectObject(m_previous);
    }
    SelectedImage(const SelectedImage&) = delete;
    SelectedImage& operator=(const SelectedImage&) = delete;

    bool IsReady() const { return m_ready; }
    CDC& DC() { return m_dc; }

private:
    CDC m_dc;
    CBitmap* m_previous = nullptr;
    bool m_ready = false;
};

} // namespace

CSize ThemeFrameSize(const CThemeImage& image) {
    const CSize strip = image.GetSize();
    // At least 1, so the division holds for an image without states. A horizontal strip of 96 x 24
    // with 4 states gives frames of 24 x 24.
    const int count = std::max(1, image.GetStateCount());
    return image.IsHorizontal() ? CSize(strip.cx / count, strip.cy)
                                : CSize(strip.cx, strip.cy / count);
}

void BlendThemeFrame(CDC& dc, const CThemeImage& image, int frame, int x, int y, BYTE alpha) {
    const CSize size = ThemeFrameSize(image);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    SelectedImage source(dc, image.GetBitmap());
    if (!source.IsReady())
        return;
    // A strip with fewer frames than the caller expects would be read past its end.
    const int k = std::clamp(frame, 0, std::max(1, image.GetStateCount()) - 1);
    const int sx = image.IsHorizontal() ? k * size.cx : 0;
    const int sy = image.IsHorizontal() ? 0 : k * size.cy;
    dc.AlphaBlend(x, y, size.cx, size.cy, &source.DC(), sx, sy, size.cx, size.cy,
                  *CUITheme::GetAlphaBlendFunction(alpha));
}

void TileThemeImage(CDC& dc, const CThemeImage& image, const RECT& area, int phaseX, BYTE alpha) {
    const CSize tile = image.GetSize();
    if (tile.cx <= 0 || tile.cy <= 0 || area.right <= area.left || area.bottom <= area.top)
        return;
    SelectedImage source(dc, image.GetBitmap());
    if (!source.IsReady())
        return;
    // The remainder of a negative number is negative in C++, so the width is added once more:
    // phaseX -5 with a tile 32 wide gives 27.
    const int phase = ((phaseX % tile.cx) + tile.cx) % tile.cx;
    // Each tile is cut to the area, so nothing is drawn outside it.
    for (int x = area.left - phase; x < area.right; x += tile.cx) {
        const int left = std::max<int>(x, area.left);
        const int right = std::min<int>(x + tile.cx, area.right);
        for (int y = area.top; y < area.bottom; y += tile.cy) {
            const int bottom = std::min<int>(y + tile.cy, area.bottom);
            dc.AlphaBlend(left, y, right - left, bottom - y, &source.DC(), left - x, 0,
                          right - left, bottom - y, *CUITheme::GetAlphaBlendFunction(alpha));
        }
    }
}
