// CTabPageItemBaseWnd: the base of the ten library pages that the library's tab page shows one at
// a time in its page container. A page is a plain child window of the container; what it lists
// and does belongs to the page. Main thread only.
#pragma once

#include "platform/mfc/Wnd.h"

class CTabPageItemBaseWnd : public CWnd {
public:
    CTabPageItemBaseWnd() = default;
    ~CTabPageItemBaseWnd() override = default;

    // Re-reads the page's content; the base has none.
    virtual void Refresh() {}
    // Forgets what the page lists, before the project it came from goes.
    virtual void Reset() {}

protected:
    // A page without content of its own shows the library's background.
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
};
