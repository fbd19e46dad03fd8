// A window that writes down every message it receives, for checking Windows' order.
#pragma once

#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"

#include <vector>

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingWnd : public CWnd {
public:
    std::vector<Received> log;

    // The messages of the log that are in the set, in order.
    std::vector<UINT> Only(std::initializer_list<UINT> wanted) const {
        std::vector<UINT> out;
        for (const Received& r : log)
            for (UINT w : wanted)
                if (r.message == w)
                    out.push_back(r.message);
        return out;
    }
    int Count(UINT message) const {
        int n = 0;
        for (const Received& r : log)
            n += r.message == message;
        return n;
    }
    // The WM_COMMAND notification codes that the control with the id sent, in order.
    std::vector<WORD> Notifications(int id) const {
        std::vector<WORD> codes;
        for (const Received& r : log)
            if (r.message == WM_COMMAND && LOWORD(r.wParam) == id)
                codes.push_back(HIWORD(r.wParam));
        return codes;
    }
    const Received* Last(UINT message) const {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->message == message)
                return &*it;
        return nullptr;
    }

    // A top-level pop-up of a class with the given style, shown, at a screen rectangle.
    BOOL CreatePopup(const RECT& rc, UINT classStyle = CS_DBLCLKS,
                     DWORD style = WS_POPUP | WS_VISIBLE) {
        return CreateEx(0, AfxRegisterWndClass(classStyle), L"test", style, rc, nullptr, 0);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        log.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
