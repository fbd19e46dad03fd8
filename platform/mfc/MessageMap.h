// Message maps: the table by which a window class routes private messages (ON_MESSAGE) to member
// functions. The standard handlers (OnPaint, OnLButtonDown, ...) are virtual members of CWnd, so
// their map entries (ON_WM_PAINT() and the like) expand to nothing; they are kept so that window
// classes read as they would under MFC.
#pragma once

#include "platform/win/WinTypes.h"

class CWnd;

using AFX_PMSG = void (CWnd::*)();
using AFX_PMSGL = LRESULT (CWnd::*)(WPARAM, LPARAM);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // 0 ends the table
    AFX_PMSGL pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                                                      \
public:                                                                                            \
    static const AFX_MSGMAP* GetThisMessageMap();                                                  \
                                                                                                   \
protected:                                                                                         \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                            \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                              \
        using ThisClass = theClass;                                                                \
        using TheBaseClass = baseClass;                                                            \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                                          \
    { 0, nullptr }                                                                                 \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]};          \
    return &messageMap;                                                                            \
    }

// ON_MESSAGE(message, handler): LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                             \
    {static_cast<UINT>(message), static_cast<AFX_PMSGL>(&ThisClass::memberFxn)},

// Standard messages reach the virtual handlers of CWnd without a table entry.
#define ON_WM_CREATE()
#define ON_WM_DESTROY()
#define ON_WM_NCDESTROY()
#define ON_WM_PAINT()
#define ON_WM_ERASEBKGND()
#define ON_WM_SIZE()
#define ON_WM_MOVE()
#define ON_WM_MOVING()
#define ON_WM_TIMER()
#define ON_WM_CLOSE()
#define ON_WM_SHOWWINDOW()
#define ON_WM_ENABLE()
#define ON_WM_MOUSEMOVE()
#define ON_WM_LBUTTONDOWN()
#define ON_WM_LBUTTONUP()
#define ON_WM_LBUTTONDBLCLK()
#define ON_WM_RBUTTONDOWN()
#define ON_WM_RBUTTONUP()
#define ON_WM_RBUTTONDBLCLK()
#define ON_WM_MBUTTONDOWN()
#define ON_WM_MBUTTONUP()
#define ON_WM_MOUSEWHEEL()
#define ON_WM_MOUSEHOVER()
#define ON_WM_MOUSELEAVE()
#define ON_WM_KEYDOWN()
#define ON_WM_KEYUP()
#define ON_WM_CHAR()
#define ON_WM_SYSKEYDOWN()
#define ON_WM_SYSKEYUP()
#define ON_WM_SETFOCUS()
#define ON_WM_KILLFOCUS()
#define ON_WM_SETCURSOR()
#define ON_WM_CONTEXTMENU()
#define ON_WM_CAPTURECHANGED()
#define ON_WM_CANCELMODE()
#define ON_WM_GETMINMAXINFO()
#define ON_WM_NCCREATE()
#define ON_WM_NCCALCSIZE()
#define ON_WM_NCPAINT()
#define ON_WM_NCHITTEST()
#define ON_WM_NCACTIVATE()
#define ON_WM_NCMOUSEMOVE()
#define ON_WM_NCLBUTTONDOWN()
#define ON_WM_NCLBUTTONUP()
#define ON_WM_NCLBUTTONDBLCLK()
#define ON_WM_NCRBUTTONDOWN()
#define ON_WM_NCRBUTTONUP()
#define ON_WM_NCMOUSEHOVER()
#define ON_WM_NCMOUSELEAVE()
