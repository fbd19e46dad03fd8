// CStatic: text, icon, bitmap and owner-drawn statics. An SS_ICON static draws the icon it was
// given (borrowed, never destroyed) at its own size; an SS_BITMAP static its bitmap (borrowed
// too), centred with SS_CENTERIMAGE. With SS_NOTIFY a click reaches the parent as
// STN_CLICKED; owner-drawn statics paint through DrawItem unless the parent draws them.
#pragma once

#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"

class CDC;

class CStatic : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    // STM_SETICON: returns the previous icon and repaints.
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
    // STM_SETIMAGE with IMAGE_BITMAP: returns the previous bitmap and repaints.
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint();

    void PaintBitmap(CDC& dc, const RECT& client) const;

    HICON m_icon = nullptr;
    HBITMAP m_bitmap = nullptr;
};
