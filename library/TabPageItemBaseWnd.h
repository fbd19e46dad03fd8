// CTabPageItemBaseWnd: the base of the ten library pages that the library's tab page shows one at
// a time in its page container: a title header band above a body, the hooks the library pane
// and the main frame call, and double-buffered painting of background and header. The title is
// the window text. Main thread only.
#pragma once

#include "platform/mfc/Wnd.h"

class CDC;
class CFont;

class CTabPageItemBaseWnd : public CWnd {
public:
    CTabPageItemBaseWnd();
    ~CTabPageItemBaseWnd() override = default;

    // Redraws the page's items at once (invalidate with erase, then update).
    virtual void Refresh() = 0;
    // Re-reads the page's content after the document was replaced; the base has none.
    virtual void ReloadContent() {}
    // The caption page's question whether an item of its list is selected; 0 in the base.
    virtual int NotifySelection() { return 0; }
    // Forgets what the page lists, before the project it came from goes.
    virtual void ClearContent() {}
    // The application closes: the audio recorder page ends its recording.
    virtual void OnAppClosing() {}
    // Places the page's child windows in the client rectangle.
    virtual void LayoutChildren(const RECT& client);
    // The client in colour 39.
    virtual void DrawBackground(CDC* dc);
    // The header band with the centred title, the body below it and the line between them.
    virtual void DrawHeader(CDC* dc);

    int GetHeaderHeight() const { return m_headerHeight; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    // Background, then header, into a memory bitmap copied once to the screen.
    void OnPaint() override;
    // Invalidates with erase and updates at once: the Refresh of the pages whose content is
    // the page itself.
    void RedrawNow();

    CFont* m_titleFont; // the theme's; not owned
    const int m_headerHeight;
};
