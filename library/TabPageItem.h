// CTabPageItem: one tab of the library's vertical strip: the page it stands for (owned), its
// title, tooltip texts, icon and accent colour, its state flags and its rectangles in the window
// that shows it (the strip or the strip's overflow pop-up), and its drawing. Main thread only.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>

class CDC;
class CFont;
class CThemeImage;
class CTabPageItemBaseWnd;

// A tab's height at 96 DPI.
inline constexpr int kTabPageItemHeight = 42;
// The height of the strip's "More" item at 96 DPI.
inline constexpr int kTabPageMoreHeight = 26;

class CTabPageItem {
public:
    explicit CTabPageItem(int id);
    // Deletes the page window.
    virtual ~CTabPageItem();
    CTabPageItem(const CTabPageItem&) = delete;
    CTabPageItem& operator=(const CTabPageItem&) = delete;

    // An empty rectangle empties all three rectangles; otherwise the icon is centred in a
    // square the tab's height tall at the left and the text follows it.
    void SetRect(const CRect& r);
    // The accent colour of the item's page id (slot 35 for an id of no page).
    COLORREF GetAccentColor() const;
    static COLORREF AccentColorOf(int id);
    void PaintBackground(CDC& dc) const;
    void PaintContent(CDC& dc) const;

    int m_index = -1;
    int m_id;
    // The tab page's window; messages about the item go there.
    HWND m_owner = nullptr;
    std::unique_ptr<CTabPageItemBaseWnd> m_page;
    int m_visible = 0;
    int m_selected = 0;
    int m_hover = 0;
    int m_pressed = 0;
    int m_current = 0;
    CString m_title;
    CString m_tipTitle;
    CString m_tipBody;
    // The theme's; not owned.
    CThemeImage* m_icon = nullptr;
    CRect m_rect;
    CRect m_iconRect;
    CRect m_textRect;
    // The theme's; not owned.
    CFont* m_font;
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
};
