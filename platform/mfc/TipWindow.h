// CTipWindow: the shared hint window of a frame. A title line and a body, shown at a screen point
// after a delay and hidden after a display time; topmost, never activated, kept inside the work
// area of the monitor under the point. Main thread only.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Wnd.h"

class CTipWindow : public CWnd {
public:
    using CWnd::Create;
    // Creates the window hidden; it belongs to parent (its owner) and goes with it.
    BOOL Create(CWnd* parent);

    void SetMargins(CSize margins) { m_margins = margins; }
    void SetLineSpace(int space) { m_lineSpace = space; }
    // Line breaks of the body start new lines; its carriage returns are dropped. With redraw a
    // visible tip takes the new size and repaints at once.
    void SetTipText(LPCWSTR title, LPCWSTR text, BOOL redraw = FALSE);
    const CString& GetTitle() const { return m_title; }
    const CString& GetText() const { return m_text; }

    // Shows the tip with its top-left corner at the point after delayMs (0: at once), hidden
    // again after durationMs (0: until HideTipWindow). style picks a look in the toolkit this
    // stands in for; ours has one look. FALSE, doing nothing, without a window, when title and
    // body are both empty or while a showing is pending.
    BOOL ShowTipWindow(POINT screenPoint, DWORD style = 0, UINT delayMs = 0,
                       UINT durationMs = 5000);
    // Stops both timers and hides the tip.
    void HideTipWindow();
    BOOL IsShowPending() const { return m_pending; }

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The window size that the texts need, margins included.
    CSize MeasureTip();
    void ShowNow();
    void Paint();

    CFont m_titleFont;
    CString m_title;
    CString m_text;
    CSize m_margins{4, 4};
    int m_lineSpace = 4;
    POINT m_point{};
    UINT m_durationMs = 0;
    bool m_pending = false;
};
