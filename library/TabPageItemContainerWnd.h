// CTabPageItemContainerWnd: the library's page area, right of the tab strip. It holds the tab
// item whose page it shows and lays that page over its whole client area. Main thread only.
#pragma once

#include "platform/mfc/Wnd.h"

class CTabPageItem;

// The container's window class and control id.
inline constexpr const wchar_t* kTabPageContainerClass = L"KestraRFTabPageContainer";
inline constexpr UINT kTabPageContainerId = 2048;

class CTabPageItemContainerWnd : public CWnd {
public:
    CTabPageItemContainerWnd() = default;
    ~CTabPageItemContainerWnd() override = default;

    // When there is a current item whose page has a window, moves that page over the whole
    // client area and shows it; otherwise nothing.
    void ShowCurrentPage();

    // Not owned; null until a page is first shown.
    CTabPageItem* m_currentItem = nullptr;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    // The client in colour 38, double-buffered.
    void OnPaint() override;
};
