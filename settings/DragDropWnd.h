// The drag feedback: a half-transparent picture of the dragged item that follows the cursor
// above every window and never takes the focus, painted by the item itself. Main thread only.
#pragma once

#include "platform/mfc/Wnd.h"

#include <memory>

class CDC;

// Everything that can be dragged paints its drag picture through this.
class IDragDropRender {
public:
    virtual ~IDragDropRender() = default;
    // Paints at the DC's origin; single is 0 for a list-view media drag, else 1; count is the
    // payload's count.
    virtual void DrawDragImage(CDC* dc, BOOL single, int count) = 0;
};

class CDragDropWnd : public CWnd {
public:
    using CWnd::Create;
    // FALSE without a render object or when the window cannot be made. The window is a
    // topmost tool pop-up of owner (the main window without one), shown without activation.
    BOOL Create(const RECT& rect, CWnd* owner, IDragDropRender* render, int kind, int count);

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

private:
    IDragDropRender* m_pRender = nullptr; // not owned
    int m_nKind = 0;
    int m_nCount = 0;
};

// The one feedback window of the running drag and what the timeline's drop indicators read.
class CDragDropWndManager {
public:
    // Made on first use.
    static CDragDropWndManager* GetInstance();
    // Frees the instance (the main frame, at its end); the next GetInstance makes a new one.
    static void DestroyInstance();

    // TRUE at once when a window object exists (one per drag); otherwise makes the window at
    // m_rcItem with m_pRender and returns whether that worked.
    BOOL ShowDragWindow(CWnd* owner, int kind, int count);
    // Centres the window on the screen point: topmost, shown, never activated.
    void MoveDragWindow(POINT screen);
    // Hides the window, destroys it if it was made and deletes the object.
    void DestroyDragWindow();

    CRect m_rcItem;                           // the dragged item's rectangle as its pane drew it
    std::unique_ptr<CDragDropWnd> m_pDragWnd; // null when there is none
    IDragDropRender* m_pRender = nullptr;     // not owned
    int m_bDragging = 0;
    int m_nKind = 0;
    int m_nItemId = -1;
};
