/*
 * Copies theme pictures into memory DCs that each own their bitmap. Initialize builds whatever is
 * still null: MakeScrollFrames cuts a strip into frames through MakeFrameDC, and MakePattern
 * repeats a tile over a larger bitmap. The skin record only points at arrays and sizes the manager
 * owns, so it must not be used after DeleteInstance.
 */
#include "controls/GlobalMemoryDCManager.h"

#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"

namespace {

// A memory DC that owns the bitmap selected into it for its whole life.
class CBitmapMemoryDC : public CDC {
public:
    bool Create(CDC* reference, int width, int height) {
        if (!CreateCompatibleDC(reference) ||
            !m_bitmap.CreateCompatibleBitmap(reference, width, height))
            return false;
        // The DC's original bitmap is kept so that the destructor can select it back; GDI does not
        // delete a bitmap that is still selected into a DC.
        m_previous = SelectObject(static_cast<HGDIOBJ>(m_bitmap.m_hObject));
        return true;
    }
    // The body runs before m_bitmap is destroyed, so the bitmap is already out of the DC when its
    // own destructor deletes it.
    ~CBitmapMemoryDC() override {
        if (m_previous && GetSafeHdc())
            SelectObject(m_previous);
        DeleteDC();
    }

private:
    CBitmap m_bitmap;
    HGDIOBJ m_previous = nullptr;
};

// Rounds up: 3840 over 100 gives 39. A divisor of 0, as from a missing tile, gives 0 and so no
// rows.
int CeilDiv(int value, int divisor) {
    return divisor > 0 ? (value + divisor - 1) / divisor : 0;
}

CGlobalMemoryDCManager* g_instance = nullptr;

} // namespace

CGlobalMemoryDCManager::~CGlobalMemoryDCManager() {
    for (CDC** frames : {m_horizontalFrames, m_verticalFrames}) {
        if (!frames)
            continue;
        // CDC's destructor is virtual, so deleting through the base pointer also frees the bitmap
        // each frame owns.
        for (int i = 0; i < kFrameCount; ++i)
            delete frames[i];
        delete[] frames;
    }
    delete m_lockedTrackPattern;
    delete m_freezeFramePattern;
}

CGlobalMemoryDCManager* CGlobalMemoryDCManager::GetInstance() {
    if (!g_instance)
        g_instance = new CGlobalMemoryDCManager();
    return g_instance;
}

void CGlobalMemoryDCManager::DeleteInstance() {
    delete g_instance;
    g_instance = nullptr;
}

// A horizontal strip of 68 by 17 with four states gives frames of 17 by 17. A state count of 0 or
// less is taken as one frame.
CSize CGlobalMemoryDCManager::FrameSizeOf(const CThemeImage& image) {
    const CSize size = image.GetSize();
    const int count = image.GetStateCount() > 0 ? image.GetStateCount() : 1;
    if (image.IsHorizontal())
        return CSize(size.cx / count, size.cy);
    return CSize(size.cx, size.cy / count);
}

// Each part is truncated before the sum: 96 DPI gives 5 x 30 + 55 = 205, and 144 DPI gives 7 x 30
// + 82 = 292.
int CGlobalMemoryDCManager::PatternHeight() {
    return CDpiScale::ScaleYByStep(5) * 30 + CDpiScale::ScaleXByStep(55);
}

CDC* CGlobalMemoryDCManager::MakeFrameDC(CDC* reference, CSize& size, const CRect& rect,
                                         CDC* source) {
    // The size is set before the bitmap is tried, so the caller gets it even when the copy fails.
    size = CSize(rect.Width(), rect.Height());
    auto* dc = new CBitmapMemoryDC();
    // A failed bitmap still leaves a usable (empty) source, so the skin keeps its four entries.
    if (dc->Create(reference, size.cx, size.cy))
        dc->BitBlt(0, 0, size.cx, size.cy, source, rect.left, rect.top, SRCCOPY);
    return dc;
}

// The rows flag sets the direction the frames are cut in, while FrameSizeOf divides by the image's
// own orientation; the two have to agree. With rows and frames of 17 by 17, frame 2 is the
// rectangle from (0, 34) to (17, 51). The caller owns the array and its DCs.
CDC** CGlobalMemoryDCManager::MakeScrollFrames(CDC* reference, CThemeImage* image, bool rows,
                                               CSize* sizes) {
    CDC strip;
    strip.CreateCompatibleDC(reference);
    HGDIOBJ previous = nullptr;
    if (image && image->GetBitmap())
        previous = strip.SelectObject(static_cast<HGDIOBJ>(image->GetBitmap()));
    const CSize frame = image ? FrameSizeOf(*image) : CSize(0, 0);
    CDC** frames = new CDC*[kFrameCount];
    for (int i = 0; i < kFrameCount; ++i) {
        const CRect rect = rows ? CRect(0, i * frame.cy, frame.cx, (i + 1) * frame.cy)
                                : CRect(i * frame.cx, 0, (i + 1) * frame.cx, frame.cy);
        frames[i] = MakeFrameDC(reference, sizes[i], rect, &strip);
    }
    // The theme's bitmap is only borrowed, and a bitmap can be selected into one DC at a time, so
    // it is let go here.
    if (previous)
        strip.SelectObject(previous);
    return frames;
}

CDC* CGlobalMemoryDCManager::MakePattern(CDC* reference, CThemeImage* tile, int columnsWanted,
                                         bool fill) {
    const CSize tileSize = tile ? tile->GetSize() : CSize(0, 0);
    const int height = PatternHeight();
    const int columns = columnsWanted;
    // The last row may run past the bitmap and is clipped: a height of 205 with tiles of 50 takes
    // 5 rows, the last showing 5 pixels.
    const int rows = CeilDiv(height, tileSize.cy);
    auto* dc = new CBitmapMemoryDC();
    if (!dc->Create(reference, tileSize.cx * columns, height))
        return dc;
    if (fill)
        dc->FillSolidRect(0, 0, tileSize.cx * columns, height, CUITheme::GetColor062());
    if (!tile || !tile->GetBitmap())
        return dc;
    CDC source;
    source.CreateCompatibleDC(reference);
    HGDIOBJ previous = source.SelectObject(static_cast<HGDIOBJ>(tile->GetBitmap()));
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            dc->AlphaBlend(i * tileSize.cx, j * tileSize.cy, tileSize.cx, tileSize.cy, &source, 0,
                           0, tileSize.cx, tileSize.cy, *CUITheme::GetAlphaBlendFunction(255));
    source.SelectObject(previous);
    return dc;
}

// Existing parts are kept as they are, so a changed theme or DPI shows up only after
// DeleteInstance and a new Initialize.
void CGlobalMemoryDCManager::Initialize(CDC* reference) {
    if (!m_horizontalFrames)
        m_horizontalFrames = MakeScrollFrames(reference, CUITheme::GetHorizontalScrollImage(), true,
                                              &m_frameSizes[0]);
    if (!m_verticalFrames)
        m_verticalFrames = MakeScrollFrames(reference, CUITheme::GetVerticalScrollImage(), false,
                                            &m_frameSizes[kFrameCount]);
    m_skin = {m_horizontalFrames, m_verticalFrames, &m_frameSizes[0], &m_frameSizes[kFrameCount]};
    if (!m_lockedTrackPattern) {
        CThemeImage* tile = CUITheme::GetTrackLockEffectImage();
        m_lockedTrackPattern =
            MakePattern(reference, tile, CeilDiv(kPatternMinWidth, tile->GetSize().cx), true);
    }
    if (!m_freezeFramePattern)
        m_freezeFramePattern =
            MakePattern(reference, CUITheme::GetFreezeFrameEffectImage(), 1, false);
}
