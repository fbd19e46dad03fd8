/*
 * Makes one brush in the constructor, creates the popup window on demand in Create, and fills the
 * whole client area with that brush at each paint.
 */
#include "controls/SliderTrackingWnd.h"

#include "controls/SimpleWindowClass.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"

namespace {
constexpr LPCWSTR kClassName = L"SliderTrackingWnd";
} // namespace

CSliderTrackingWnd::CSliderTrackingWnd() {
    m_brush.CreateSolidBrush(kColor);
}

CSliderTrackingWnd::~CSliderTrackingWnd() {
    // The window goes first, while m_brush and the CWnd base are still alive, so it cannot outlast
    // the object that paints it.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CSliderTrackingWnd::Create(const RECT& screenRect, CWnd* owner) {
    RegisterSimpleWindowClass(kClassName);
    CWnd* parent = owner ? owner : AfxGetMainWnd();
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP | 0x100, screenRect,
                  parent, 0)) {
        LogError("controls", "create tracking bar: the window was refused");
        return FALSE;
    }
    ShowWindow(SW_SHOWNOACTIVATE);
    return TRUE;
}

void CSliderTrackingWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillRect(&client, &m_brush);
}
