/*
 * Shows a fixed table of audio effects as tiles and lets the user drag one out. BuildItems makes
 * the tiles, LayoutItems gives them their rectangles on each resize, and painting goes through an
 * off-screen buffer. The highlight flag on the tiles is the shared state: HitTest sets it from the
 * pointer, and the drag, the tip and the drawing read it back. Mouse messages move the window
 * between idle, pressed and dragging through two flags. The page window around it only creates,
 * places and repaints this child.
 */
#include "library/AudioEffectLibraryWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/DragKinds.h"
#include "document/LibraryItemStore.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "settings/OleDataSourceEx.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

constexpr DWORD kHoverTimeMs = 200;

// The picture is held as a getter, not a pointer, so the theme is asked for it when BuildItems
// runs and not when the table is set up.
struct AudioEffectRow {
    std::int32_t effectId;
    const wchar_t* stringId;
    const wchar_t* english;
    CThemeImage* (*image)();
};

// The order counts: a drag carries the tile's position in this table, so moving a row changes what
// a drop receives.
constexpr AudioEffectRow kAudioEffects[] = {
    {CAudioEffectItem::kFadeIn, L"IDS_LIBRARY_AUDIO_EFFECT_FADE_IN", L"Fade In",
     &CUITheme::GetAudioEffectFadeInImage},
    {CAudioEffectItem::kFadeOut, L"IDS_LIBRARY_AUDIO_EFFECT_FADE_OUT", L"Fade Out",
     &CUITheme::GetAudioEffectFadeOutImage},
};

void DrawStrip(CDC* dc, int left, int top, int right) {
    dc->FillSolidRect(left, top, right - left, CDpiScale::ScaleYByStep(2), CUITheme::GetColor124());
}

} // namespace

// The constant alpha of 255 leaves the blending to the picture's own alpha channel, which
// AlphaBlend expects to be premultiplied into the colours.
CAudioEffectItem::CAudioEffectItem(HBITMAP bitmap, SIZE imageSize, std::int32_t effectId,
                                   CString caption)
    : m_bitmap(bitmap), m_effectId(effectId), m_caption(std::move(caption)),
      m_captionFont(CUITheme::FontTahoma15), m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA},
      m_imageSize(imageSize) {}

// Stretches the whole picture into the rectangle. Without a bitmap or with an empty size it draws
// nothing, so a tile whose theme picture is missing still shows its caption.
void CAudioEffectItem::BlendPicture(CDC* dc, const RECT& into) const {
    if (!m_bitmap || m_imageSize.cx <= 0 || m_imageSize.cy <= 0)
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc))
        return;
    const HGDIOBJ old = memory.SelectObject(m_bitmap);
    dc->AlphaBlend(into.left, into.top, into.right - into.left, into.bottom - into.top, &memory, 0,
                   0, m_imageSize.cx, m_imageSize.cy, m_blend);
    // The bitmap has to leave the memory DC before that DC goes, because the theme keeps using it.
    memory.SelectObject(old);
}

void CAudioEffectItem::Draw(CDC* dc) const {
    dc->FillSolidRect(&m_itemRect, CUITheme::GetColor067());
    BlendPicture(dc, m_thumbnailRect);
    DrawStrip(dc, m_thumbnailRect.left, m_thumbnailRect.bottom, m_thumbnailRect.right);
    DrawLibraryCaption(dc, m_caption, m_captionRect, m_captionFont);
    if (m_highlighted)
        DrawLibraryFrame(dc, m_itemRect, CDpiScale::ScaleXByStep(2));
}

// Takes the thumbnail height from the last layout, so SetRects must have run before. The picture
// spans the full width here, and the caption starts below the strip, two stepped units under the
// thumbnail.
void CAudioEffectItem::RenderDragImage(CDC* dc, int width, int height) const {
    dc->FillSolidRect(0, 0, width, height, CUITheme::GetColor067());
    const int t = m_thumbnailRect.Height();
    BlendPicture(dc, CRect(0, 0, width, t));
    DrawStrip(dc, 0, t, width);
    DrawLibraryCaption(dc, m_caption, CRect(0, t + CDpiScale::ScaleYByStep(2), width, height));
    DrawLibraryFrame(dc, CRect(0, 0, width, height), 1);
}

void CAudioEffectItem::DrawDragImage(CDC* dc, BOOL, int) {
    RenderDragImage(dc, m_itemRect.Width(), m_itemRect.Height());
}

CAudioEffectLibrarySubWnd::CAudioEffectLibrarySubWnd() = default;

CAudioEffectLibrarySubWnd::~CAudioEffectLibrarySubWnd() {
    while (!m_items.empty())
        m_items.erase(m_items.begin());
}

void CAudioEffectLibrarySubWnd::BuildItems() {
    // Destroys the present tiles, so this must not run while the drag manager still points at one
    // of them.
    m_items.clear();
    for (const AudioEffectRow& row : kAudioEffects) {
        const CThemeImage* image = row.image();
        const HBITMAP bitmap = image ? image->GetBitmap() : nullptr;
        const SIZE size = image ? SIZE{image->GetSize().cx, image->GetSize().cy} : SIZE{0, 0};
        m_items.push_back(std::make_unique<CAudioEffectItem>(
            bitmap, size, row.effectId,
            GetMultiLanguage()->GetString(L"LibraryAudioEffect", row.stringId, row.english)));
    }
}

void CAudioEffectLibrarySubWnd::LayoutItems(const CRect& client) {
    if (m_items.empty())
        return;
    const LibraryGridMetrics m = LibraryGridMetrics::Current();
    // A client narrower than one cell still shows its items, one under the other.
    m_columns = std::max(1, client.Width() / m.cellWidth);
    const int count = static_cast<int>(m_items.size());
    // Rounds up: two items in three columns give (2 + 3 - 1) / 3 = 1 row, and in one column 2 / 1
    // = 2 rows.
    m_rows = (count + m_columns - 1) / m_columns;
    for (int i = 0; i < count; ++i) {
        CRect item, thumbnail, caption;
        LayoutLibraryCell(client, m_columns, i, 0, item, thumbnail, caption);
        m_items[static_cast<size_t>(i)]->SetRects(item, thumbnail, caption);
    }
}

// Clears every highlight before setting one, so at most one tile is marked afterwards. It does not
// repaint; the callers that want the change visible invalidate the window themselves.
bool CAudioEffectLibrarySubWnd::HitTest(POINT point) {
    for (const auto& item : m_items)
        item->SetHighlighted(0);
    for (const auto& item : m_items) {
        if (item->GetItemRect().PtInRect(point)) {
            item->SetHighlighted(1);
            return true;
        }
    }
    return false;
}

int CAudioEffectLibrarySubWnd::HighlightedPosition() const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->IsHighlighted())
            return static_cast<int>(i);
    return -1;
}

void CAudioEffectLibrarySubWnd::StartDrag() {
    const int position = HighlightedPosition();
    if (position < 0)
        return;
    // The data source is owned by the if statement and so outlives the drag call; when none could
    // be made, no drag starts.
    if (const std::unique_ptr<COleDataSourceEx> source =
            CreateLibraryDataSource(kDragKindAudioEffect, position))
        RunLibraryItemDrag(*source, kDragKindAudioEffect, -1);
}

int CAudioEffectLibrarySubWnd::OnCreate(LPCREATESTRUCT cs) {
    // The tiles have to exist before the first size message, as LayoutItems does nothing on an
    // empty list.
    BuildItems();
    return CWnd::OnCreate(cs);
}

void CAudioEffectLibrarySubWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CRect client;
    GetClientRect(&client);
    // An empty client, such as the one the window is created with, keeps the previous rectangles.
    if (!client.IsRectEmpty())
        LayoutItems(client);
    UpdateWindow();
}

// Claims the background as erased; OnPaint fills it in the buffer, which avoids a flash between
// erasing and drawing.
BOOL CAudioEffectLibrarySubWnd::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CAudioEffectLibrarySubWnd::OnPaint() {
    CPaintDC target(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(target, client);
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), CUITheme::GetColor040());
    for (const auto& item : m_items)
        item->Draw(&dc);
    paint.Flush();
}

BOOL CAudioEffectLibrarySubWnd::OnSetCursor(CWnd*, UINT hitTest, UINT) {
    if (hitTest == HTCLIENT) {
        POINT point{};
        ::GetCursorPos(&point);
        // The cursor position comes in screen coordinates, while the tile rectangles are in client
        // ones.
        ScreenToClient(&point);
        const bool over = HitTest(point);
        ::SetCursor(::LoadCursor(nullptr, over ? IDC_SIZEALL : IDC_ARROW));
    }
    // HitTest may have moved the highlight, so the window is marked for repainting.
    Invalidate(FALSE);
    return FALSE;
}

void CAudioEffectLibrarySubWnd::HideTip() {
    if (CTipWindow* tip = GetMainFrameTipWindow())
        HideTipWindowText(tip);
}

// Ignores moves during a drag, starts a drag when the button is down over a tile, and otherwise
// tracks hovering. There is no minimum distance: the first move with the button down over a tile
// is enough, and the tile under the pointer at that move is the one dragged.
void CAudioEffectLibrarySubWnd::OnMouseMove(UINT flags, CPoint point) {
    if (m_dragging)
        return;
    if (m_buttonDown) {
        if (HitTest(point)) {
            // Set before StartDrag so that moves arriving while the drag runs return at once
            // instead of starting a second one.
            m_dragging = true;
            const int position = HighlightedPosition();
            CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
            manager->m_rcItem = m_items[static_cast<size_t>(position)]->GetItemRect();
            // The manager gets a plain pointer to the tile, which stays owned by m_items and must
            // live as long as the drag draws it.
            manager->m_pRender = m_items[static_cast<size_t>(position)].get();
            // The press belongs to the drag now: the drag loop ends it.
            ::ReleaseCapture();
            StartDrag();
            for (const auto& item : m_items)
                item->SetHighlighted(0);
            // Capture was given up above, so OnLButtonUp may not see the release; the pressed
            // state is cleared here instead.
            m_buttonDown = false;
            m_dragging = false;
            Invalidate(TRUE);
            UpdateWindow();
        }
        CWnd::OnMouseMove(flags, point);
        return;
    }
    // Windows drops a hover request once it has fired, so each idle move asks again.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, GetSafeHwnd(),
                          kHoverTimeMs};
    ::TrackMouseEvent(&track);
    if (HitTest(point)) {
        Invalidate(TRUE);
        UpdateWindow();
        return;
    }
    HideTip();
    // Forgetting the tile lets its tip appear again when the pointer comes back to it.
    m_hoveredIndex = -1;
}

void CAudioEffectLibrarySubWnd::OnMouseHover(UINT, CPoint point) {
    if (!HitTest(point))
        return;
    const int position = HighlightedPosition();
    // A repeated hover over the same tile does not show the tip anew.
    if (position == m_hoveredIndex)
        return;
    m_hoveredIndex = position;
    const CAudioEffectItem& item = *m_items[static_cast<size_t>(position)];
    POINT anchor{item.GetItemRect().right, item.GetItemRect().bottom};
    ClientToScreen(&anchor);
    if (CTipWindow* tip = GetMainFrameTipWindow())
        ShowTipWindowText(tip, anchor, item.GetCaption(), L"", 500, 5000, 0);
}

void CAudioEffectLibrarySubWnd::OnMouseLeave() {
    HideTip();
    m_hoveredIndex = -1;
    Invalidate(FALSE);
}

void CAudioEffectLibrarySubWnd::OnLButtonDown(UINT, CPoint) {
    SetFocus();
    // Capture brings the release to this window even when it happens outside; without it
    // m_buttonDown could stay set.
    SetCapture();
    m_buttonDown = true;
}

void CAudioEffectLibrarySubWnd::OnLButtonUp(UINT, CPoint) {
    ::ReleaseCapture();
    m_buttonDown = false;
}

CAudioEffectLibraryWnd::CAudioEffectLibraryWnd() = default;

CAudioEffectLibraryWnd::~CAudioEffectLibraryWnd() {
    m_itemsWnd.reset();
}

int CAudioEffectLibraryWnd::OnCreate(LPCREATESTRUCT cs) {
    if (!m_itemsWnd) {
        m_itemsWnd = std::make_unique<CAudioEffectLibrarySubWnd>();
        // On failure the object stays without a window handle, which LayoutChildren and Refresh
        // test for before touching it.
        if (!m_itemsWnd->Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(),
                                this, kAudioEffectItemsWndId))
            LogError("library", "audio effects page: the items window could not be made");
    }
    return CTabPageItemBaseWnd::OnCreate(cs);
}

void CAudioEffectLibraryWnd::LayoutChildren(const RECT& client) {
    if (!m_itemsWnd || !m_itemsWnd->GetSafeHwnd())
        return;
    // A header taller than the client gives height 0: bottom 50 and header 60 would otherwise make
    // -10.
    m_itemsWnd->MoveWindow(client.left, m_headerHeight, client.right - client.left,
                           std::max(0, static_cast<int>(client.bottom) - m_headerHeight), TRUE);
}

void CAudioEffectLibraryWnd::Refresh() {
    if (!m_itemsWnd || !m_itemsWnd->GetSafeHwnd())
        return;
    m_itemsWnd->Invalidate(TRUE);
    // Paints now instead of waiting for the next paint message in the queue.
    m_itemsWnd->UpdateWindow();
}
