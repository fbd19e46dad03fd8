// CAudioEffectLibraryWnd: the "Audio Effects" page of the library: the header and, below it,
// the two audio fades (CAudioEffectLibrarySubWnd) as tiles with the theme's pictures, dragged
// onto clips as [5, 1, position]. No store, no preview clips, no scrolling. Main thread only.
#pragma once

#include "library/TabPageItemBaseWnd.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"
#include "settings/DragDropWnd.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDC;
class CFont;

inline constexpr UINT kAudioEffectItemsWndId = 3007;

// One audio effect tile, owned by the items window.
class CAudioEffectItem : public IDragDropRender {
public:
    enum : std::int32_t { kFadeIn = 0, kFadeOut = 1 };

    // bitmap is the theme's (not owned), of the given size.
    CAudioEffectItem(HBITMAP bitmap, SIZE imageSize, std::int32_t effectId, CString caption);

    // The cell, the picture, the strip, the caption and, while highlighted, the yellow frame.
    void Draw(CDC* dc) const;
    // The drag picture at the cell's size: the cell colour, the picture over the thumbnail's
    // height, the strip, the caption and a one-pixel frame.
    void RenderDragImage(CDC* dc, int width, int height) const;
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

    void SetRects(const CRect& item, const CRect& thumbnail, const CRect& caption) {
        m_itemRect = item;
        m_thumbnailRect = thumbnail;
        m_captionRect = caption;
    }
    const CRect& GetItemRect() const { return m_itemRect; }
    const CRect& GetThumbnailRect() const { return m_thumbnailRect; }
    const CRect& GetCaptionRect() const { return m_captionRect; }
    int IsHighlighted() const { return m_highlighted; }
    void SetHighlighted(int highlighted) { m_highlighted = highlighted; }
    std::int32_t GetEffectId() const { return m_effectId; }
    const CString& GetCaption() const { return m_caption; }

private:
    // The picture, alpha-blended whole into the rectangle.
    void BlendPicture(CDC* dc, const RECT& into) const;

    CRect m_itemRect;
    CRect m_thumbnailRect;
    CRect m_captionRect;
    int m_highlighted = 0;
    HBITMAP m_bitmap; // the theme's
    std::int32_t m_effectId;
    CString m_caption;
    CFont* m_captionFont; // the theme's
    BLENDFUNCTION m_blend;
    SIZE m_imageSize;
};

class CAudioEffectLibrarySubWnd : public CWnd {
public:
    CAudioEffectLibrarySubWnd();
    ~CAudioEffectLibrarySubWnd() override;

    // Makes the two items of the table, with the theme's pictures and the localised names.
    void BuildItems();
    // Columns over the full width (at least one), a third of the free width as margins, no
    // scroll offset; items below the bottom stay out of reach.
    void LayoutItems(const CRect& client);
    // Moves the highlight to the first item under the point; false, none highlighted, when no
    // item is there.
    bool HitTest(POINT point);
    // The drag of the first highlighted item as [5, 1, its position].
    void StartDrag();

    const std::vector<std::unique_ptr<CAudioEffectItem>>& GetItems() const { return m_items; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetHoveredIndex() const { return m_hoveredIndex; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    // Position of the first highlighted item, -1 when none is.
    int HighlightedPosition() const;
    void HideTip();

    std::vector<std::unique_ptr<CAudioEffectItem>> m_items;
    int m_columns = 0;
    int m_rows = 0;
    bool m_buttonDown = false;
    bool m_dragging = false;
    int m_hoveredIndex = -1;
};

class CAudioEffectLibraryWnd : public CTabPageItemBaseWnd {
public:
    CAudioEffectLibraryWnd();
    ~CAudioEffectLibraryWnd() override;

    void Refresh() override;
    // The items window from the header down, full width.
    void LayoutChildren(const RECT& client) override;

    CAudioEffectLibrarySubWnd* GetItemsWnd() const { return m_itemsWnd.get(); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;

private:
    std::unique_ptr<CAudioEffectLibrarySubWnd> m_itemsWnd;
};
