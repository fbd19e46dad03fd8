// Message maps: the table by which a window class routes private messages (ON_MESSAGE), commands
// (ON_COMMAND, ON_COMMAND_RANGE, ON_CONTROL and its ON_BN_/ON_EN_/ON_CBN_ forms), update-UI
// requests (ON_UPDATE_COMMAND_UI) and notifications (ON_NOTIFY) to member functions. A control
// may take its own notifications back from its parent (ON_CONTROL_REFLECT, ON_NOTIFY_REFLECT;
// the control-colour query through the virtual CtlColor). The standard
// handlers (OnPaint, OnLButtonDown, ...) are virtual members of CWnd, so their map entries
// (ON_WM_PAINT() and the like) expand to nothing; they are kept so that window classes read as they
// would under MFC.
#pragma once

#include "platform/win/WinTypes.h"

#include <bit>

class CWnd;
class CCmdUI;
struct NMHDR;

using AFX_PMSG = void (CWnd::*)();
using AFX_PMSGL = LRESULT (CWnd::*)(WPARAM, LPARAM);
using AFX_PMSG_RANGE = void (CWnd::*)(UINT);
using AFX_PMSG_UPDATE = void (CWnd::*)(CCmdUI*);
using AFX_PMSG_NOTIFY = void (CWnd::*)(NMHDR*, LRESULT*);
using AFX_PMSG_EX = BOOL (CWnd::*)();

// The message number of a reflected entry: WM_REFLECT_BASE + WM_COMMAND or + WM_NOTIFY.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// The code of a command from a menu or an accelerator, and of an update-UI request.
constexpr UINT CN_COMMAND = 0;
constexpr UINT CN_UPDATE_COMMAND_UI = 0xFFFFFFFF;

// How a command entry's handler is called.
enum class AfxSig : unsigned char {
    Message,   // ON_MESSAGE: pfn
    Command,   // void (): pfnCmd
    Range,     // void (UINT id): pfnCmd
    Update,    // void (CCmdUI*): pfnCmd
    Notify,    // void (NMHDR*, LRESULT*): pfnCmd
    CommandEx, // BOOL (): pfnCmd; FALSE lets the parent have the notification too
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // 0 ends the table
    AFX_PMSGL pfn;
    // Command entries only (WM_COMMAND or WM_NOTIFY with pfn null).
    UINT nCode = 0;
    UINT nID = 0;
    UINT nLastID = 0;
    AfxSig nSig = AfxSig::Message;
    AFX_PMSG pfnCmd = nullptr; // the handler, cast back by nSig
};

namespace rf::mfc::detail {
// The handler of a command entry, stored as one pointer type and called back as its own.
template <class Fn>
constexpr AFX_PMSG StoreHandler(Fn fn) {
    static_assert(sizeof(Fn) == sizeof(AFX_PMSG));
    return std::bit_cast<AFX_PMSG>(fn);
}
template <class Fn>
constexpr Fn LoadHandler(AFX_PMSG fn) {
    return std::bit_cast<Fn>(fn);
}
} // namespace rf::mfc::detail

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
        using ThisClass [[maybe_unused]] = theClass;                                               \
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

// ON_COMMAND(id, handler): void handler(), for menus, accelerators and BN_CLICKED.
#define ON_COMMAND(id, memberFxn)                                                                  \
    {WM_COMMAND,                                                                                   \
     nullptr,                                                                                      \
     CN_COMMAND,                                                                                   \
     static_cast<UINT>(id),                                                                        \
     static_cast<UINT>(id),                                                                        \
     AfxSig::Command,                                                                              \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG>(&ThisClass::memberFxn))},

// ON_COMMAND_RANGE(first, last, handler): void handler(UINT id).
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                    \
    {WM_COMMAND,                                                                                   \
     nullptr,                                                                                      \
     CN_COMMAND,                                                                                   \
     static_cast<UINT>(id),                                                                        \
     static_cast<UINT>(idLast),                                                                    \
     AfxSig::Range,                                                                                \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG_RANGE>(&ThisClass::memberFxn))},

// ON_UPDATE_COMMAND_UI(id, handler): void handler(CCmdUI*).
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                        \
    {WM_COMMAND,                                                                                   \
     nullptr,                                                                                      \
     CN_UPDATE_COMMAND_UI,                                                                         \
     static_cast<UINT>(id),                                                                        \
     static_cast<UINT>(id),                                                                        \
     AfxSig::Update,                                                                               \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG_UPDATE>(&ThisClass::memberFxn))},

#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                          \
    {WM_COMMAND,                                                                                   \
     nullptr,                                                                                      \
     CN_UPDATE_COMMAND_UI,                                                                         \
     static_cast<UINT>(id),                                                                        \
     static_cast<UINT>(idLast),                                                                    \
     AfxSig::Update,                                                                               \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG_UPDATE>(&ThisClass::memberFxn))},

// ON_CONTROL(code, id, handler): void handler(), for a control's WM_COMMAND notification.
#define ON_CONTROL(code, id, memberFxn)                                                            \
    {WM_COMMAND,                                                                                   \
     nullptr,                                                                                      \
     static_cast<UINT>(code),                                                                      \
     static_cast<UINT>(id),                                                                        \
     static_cast<UINT>(id),                                                                        \
     AfxSig::Command,                                                                              \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG>(&ThisClass::memberFxn))},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)

// ON_NOTIFY(code, id, handler): void handler(NMHDR*, LRESULT* result), for WM_NOTIFY.
#define ON_NOTIFY(code, id, memberFxn)                                                             \
    {WM_NOTIFY,                                                                                    \
     nullptr,                                                                                      \
     static_cast<UINT>(code),                                                                      \
     static_cast<UINT>(id),                                                                        \
     static_cast<UINT>(id),                                                                        \
     AfxSig::Notify,                                                                               \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG_NOTIFY>(&ThisClass::memberFxn))},

#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)

// ON_CONTROL_REFLECT(code, handler): void handler(), in the control's own map: the control
// handles its notification and the parent does not see it.
#define ON_CONTROL_REFLECT(code, memberFxn)                                                        \
    {WM_REFLECT_BASE + WM_COMMAND,                                                                 \
     nullptr,                                                                                      \
     static_cast<UINT>(code),                                                                      \
     0,                                                                                            \
     0xFFFFFFFF,                                                                                   \
     AfxSig::Command,                                                                              \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG>(&ThisClass::memberFxn))},

// ON_CONTROL_REFLECT_EX(code, handler): BOOL handler(); FALSE passes it on to the parent.
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                     \
    {WM_REFLECT_BASE + WM_COMMAND,                                                                 \
     nullptr,                                                                                      \
     static_cast<UINT>(code),                                                                      \
     0,                                                                                            \
     0xFFFFFFFF,                                                                                   \
     AfxSig::CommandEx,                                                                            \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG_EX>(&ThisClass::memberFxn))},

// ON_NOTIFY_REFLECT(code, handler): void handler(NMHDR*, LRESULT* result).
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                         \
    {WM_REFLECT_BASE + WM_NOTIFY,                                                                  \
     nullptr,                                                                                      \
     static_cast<UINT>(code),                                                                      \
     0,                                                                                            \
     0xFFFFFFFF,                                                                                   \
     AfxSig::Notify,                                                                               \
     rf::mfc::detail::StoreHandler(static_cast<AFX_PMSG_NOTIFY>(&ThisClass::memberFxn))},

// The reflected control-colour query reaches the control's virtual CtlColor.
#define ON_WM_CTLCOLOR_REFLECT()

// A window that corrects the rectangle the user drags (WM_MOVING, WM_SIZING,
// WM_WINDOWPOSCHANGING) names these in its map: the layer then runs its own move and size loop
// for it instead of the window system's. The messages themselves reach the virtual handlers.
#define ON_WM_MOVING() {WM_MOVING, nullptr},
#define ON_WM_SIZING() {WM_SIZING, nullptr},
#define ON_WM_WINDOWPOSCHANGING() {WM_WINDOWPOSCHANGING, nullptr},

// Standard messages reach the virtual handlers of CWnd without a table entry.
#define ON_WM_CREATE()
#define ON_WM_DESTROY()
#define ON_WM_NCDESTROY()
#define ON_WM_PAINT()
#define ON_WM_ERASEBKGND()
#define ON_WM_SIZE()
#define ON_WM_MOVE()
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
#define ON_WM_CTLCOLOR()
#define ON_WM_INITMENUPOPUP()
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
