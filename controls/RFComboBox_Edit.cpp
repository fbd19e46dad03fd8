/*
 * Messages pass through two stages: the first switch serves both edit modes, the second swallows
 * focus, press and selection messages when the edit is read-only, and the rest reaches CEdit.
 */
#include "controls/RFComboBox_Edit.h"

LRESULT CRFComboBox_Edit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE:
        if (!mouseInside) {
            mouseInside = 1;
            // A leave request is used up once WM_MOUSELEAVE arrives, so mouseInside both limits
            // the owner to one notice per entry and rearms tracking on the next.
            TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
            ::TrackMouseEvent(&tme);
            ::SendMessage(owner, WM_RFCOMBO_EDIT_ENTER, 0, 0);
        }
        break;
    case WM_MOUSELEAVE:
        mouseInside = 0;
        ::SendMessage(owner, WM_RFCOMBO_EDIT_LEAVE, 0, 0);
        break;
    case WM_ERASEBKGND:
        return 0;
    case WM_KILLFOCUS: {
        const LRESULT result = CEdit::WindowProc(message, wParam, lParam);
        // The cue becomes real window text, so showingCue is what tells it apart from typed input.
        if (GetWindowTextLength() == 0 && !cueText.IsEmpty()) {
            showingCue = 1;
            SetWindowText(cueText);
        }
        return result;
    }
    default:
        break;
    }
    if (IsReadOnly()) {
        switch (message) {
        case WM_SETFOCUS:
            if (HWND previous = reinterpret_cast<HWND>(wParam))
                ::SetFocus(previous);
            return 0;
        case WM_LBUTTONDOWN:
            ::SendMessage(owner, WM_LBUTTONDOWN, 0, 0);
            return 0;
        case WM_LBUTTONDBLCLK:
            return 0;
        case WM_SETCURSOR:
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
            return TRUE;
        case EM_SETSEL:
            return 1;
        default:
            break;
        }
    }
    return CEdit::WindowProc(message, wParam, lParam);
}
