// CWnd: an MFC window over a widget of the window system. The window owns its widget; the handle
// (HWND) is an entry of a process-wide table, so a handle kept past DestroyWindow stays harmless.
// Window messages arrive through WindowProc, which calls the On... handlers; every handler's
// default passes the message to DefWindowProc, as MFC's Default() does.
// Main thread only, except where a member says otherwise.
#pragma once

#include "platform/mfc/MessageMap.h"
#include "platform/mfc/RuntimeClass.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>

class CDC;
class CFont;
class CMenu;
class CRgn;

namespace rf::mfc::detail {
struct WndState;
class WndAccess;
} // namespace rf::mfc::detail

class CWnd {
public:
    CWnd();
    // Destroys the window if it still exists.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // The run-time class: the frame tells edit fields from other windows by it.
    static const CRuntimeClass classCWnd;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &classCWnd; }
    BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }
    // The window object of a handle of this program; nullptr for a destroyed or unknown handle.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd) { return FromHandle(hwnd); }

    // --- creating and destroying ---------------------------------------------------------------
    // Create always adds WS_CHILD, as MFC does. className nullptr means the default window class
    // (double clicks on, arrow cursor, no background). FALSE when OnCreate answers -1.
    virtual BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* context = nullptr);
    // Top-level windows take screen coordinates; a pop-up's parent is its owner.
    virtual BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                          const RECT& rect, CWnd* parent, UINT id, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    // WM_DESTROY to the window and then its children, WM_NCDESTROY to the children and then the
    // window; afterwards the handle is invalid everywhere.
    virtual BOOL DestroyWindow();
    // Attaches a window of this program that has no window object of its own yet.
    // The window moves over from the object that held it, which is left without a window; then
    // PreSubclassWindow runs. FALSE for a destroyed handle or when this object has a window.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);

    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow();
    // Called after WM_NCDESTROY; a window that deletes itself does so here.
    virtual void PostNcDestroy();
    // TRUE swallows the message before it is dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Asks PreTranslateMessage of the message's window and then of each parent, up to and
    // including stop (or the top-level window); TRUE as soon as one swallows it.
    static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);

    // --- messages ---------------------------------------------------------------------------
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The message-map and handler dispatch; FALSE when nothing handled the message.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Passes the message being handled to DefWindowProc.
    LRESULT Default();
    const MSG* GetCurrentMessage() const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    // Runs a nested message loop until EndModalLoop; returns its code.
    int RunModalLoop(DWORD flags = 0);
    void EndModalLoop(int result);
    BOOL ContinueModal() const;
    // Caret of the focus window, drawn over the window's content.
    void CreateSolidCaret(int width, int height);
    void ShowCaret();
    void HideCaret();
    static void SetCaretPos(POINT point);

    static const AFX_MSGMAP* GetThisMessageMap();

    // --- commands ----------------------------------------------------------------------------
    // Looks for this window's command entry of the id and code (CN_COMMAND, CN_UPDATE_COMMAND_UI
    // with extra the CCmdUI, a control's notification code, or MAKELONG(code, WM_NOTIFY) with
    // extra the AFX_NOTIFY) and calls it; TRUE when one was found. With handlerInfo non-null it
    // only tells whether there is one.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo);
    // Runs the update-UI handlers for every child control by its id: this window's own, then the
    // target's route; with disableIfNoHandler, push buttons nobody answers for are disabled.
    void UpdateDialogControls(CWnd* target, BOOL disableIfNoHandler);

    // --- relations ------------------------------------------------------------------------------
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    CWnd* GetTopLevelParent() const;
    CWnd* GetDlgItem(int id) const;
    // The dialog-item calls of platform/mfc/DialogItems.h on this window's children.
    void SetDlgItemText(int id, LPCWSTR text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int first, int last, int check);
    void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const;
    // GetSystemMenu of platform/mfc/Menu.h.
    CMenu* GetSystemMenu(BOOL revert) const;
    // The menu bar of Menu.h's SetMenu.
    BOOL SetMenu(CMenu* menu);
    CMenu* GetMenu() const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    CWnd* SetParent(CWnd* parent);

    // --- state, geometry and text
    // -----------------------------------------------------------------
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsZoomed() const;
    BOOL IsIconic() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void CenterWindow(CWnd* alternateOwner = nullptr);
    void SetWindowText(LPCWSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowText(LPWSTR buffer, int maxCount) const;
    int GetWindowTextLength() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    // Window opacity of WS_EX_LAYERED windows (LWA_ALPHA).
    BOOL SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags);
    // WM_SETFONT and WM_GETFONT: the font the window draws its text with; the caller keeps it
    // alive. GetFont is null while the window has none (the DC's default font serves).
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;

    // --- painting ---------------------------------------------------------------------------
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void ValidateRect(LPCRECT rect);
    void UpdateWindow();
    BOOL LockWindowUpdate();
    void UnlockWindowUpdate();
    BOOL RedrawWindow(LPCRECT rect = nullptr, void* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL GetUpdateRect(LPRECT rect, BOOL erase = FALSE);
    int GetUpdateRgn(CRgn* region, BOOL erase = FALSE);
    // The returned DC belongs to the window until ReleaseDC.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* dc);

    // --- input ---------------------------------------------------------------------------------
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, void* timerProc = nullptr);
    BOOL KillTimer(UINT_PTR id);

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // --- handlers: each default is Default()
    // ------------------------------------------------------
    virtual BOOL OnNcCreate(LPCREATESTRUCT cs);
    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnDestroy();
    virtual void OnNcDestroy();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    // The rectangle (screen coordinates) the user is dragging the window to, to be corrected in
    // place; side is 0 for a move, else the WMSZ_ edge.
    virtual void OnMoving(UINT side, LPRECT rect);
    virtual void OnSizing(UINT side, LPRECT rect);
    // Every change of place or size (SetWindowPos, MoveWindow, a drag): the position may be
    // corrected in place.
    virtual void OnWindowPosChanging(WINDOWPOS* pos);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnClose();
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnEnable(BOOL enable);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnRButtonDblClk(UINT flags, CPoint point);
    virtual void OnMButtonDown(UINT flags, CPoint point);
    virtual void OnMButtonUp(UINT flags, CPoint point);
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint);
    virtual void OnMouseHover(UINT flags, CPoint point);
    virtual void OnMouseLeave();
    virtual void OnKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual void OnKeyUp(UINT key, UINT repeatCount, UINT flags);
    virtual void OnChar(UINT ch, UINT repeatCount, UINT flags);
    virtual void OnSysKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual void OnSysKeyUp(UINT key, UINT repeatCount, UINT flags);
    virtual void OnSetFocus(CWnd* oldWnd);
    virtual void OnKillFocus(CWnd* newWnd);
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual void OnContextMenu(CWnd* wnd, CPoint screenPoint);
    virtual void OnCaptureChanged(CWnd* wnd);
    virtual void OnCancelMode();
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    virtual void OnNcPaint();
    virtual LRESULT OnNcHitTest(CPoint screenPoint);
    virtual BOOL OnNcActivate(BOOL active);
    virtual void OnNcMouseMove(UINT hitTest, CPoint screenPoint);
    virtual void OnNcLButtonDown(UINT hitTest, CPoint screenPoint);
    virtual void OnNcLButtonUp(UINT hitTest, CPoint screenPoint);
    virtual void OnNcLButtonDblClk(UINT hitTest, CPoint screenPoint);
    virtual void OnNcRButtonDown(UINT hitTest, CPoint screenPoint);
    virtual void OnNcRButtonUp(UINT hitTest, CPoint screenPoint);
    virtual void OnNcMouseHover(UINT hitTest, CPoint screenPoint);
    virtual void OnNcMouseLeave();
    // WM_COMMAND. A control's notification goes first to the control's own ON_CONTROL_REFLECT
    // entries. A command from a menu or an accelerator that its update-UI handler disables is
    // dropped; one that this window does not handle goes on to the parent of a child window, so
    // a pane's commands fall back to its frame. TRUE when handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY through the ON_NOTIFY entries; TRUE when handled, with *result the answer. The
    // control's own ON_NOTIFY_REFLECT entry comes first and keeps the notification.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Runs the update-UI handlers for every command item of the pop-up and its sub-menus.
    virtual void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    // WM_CTLCOLOREDIT/LISTBOX/BTN/STATIC from a child about to paint: set the DC's colours and
    // return the background brush. The default gives the system's colours and brush.
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    // The control-colour query reflected to the control that asked (the parent's default
    // OnCtlColor asks it first). A brush answers it; null leaves it to the parent's default.
    virtual HBRUSH CtlColor(CDC* dc, UINT ctlColor);

private:
    friend class rf::mfc::detail::WndAccess;
    BOOL CreateWindowInternal(CREATESTRUCT& cs, CWnd* parent);
    LRESULT DispatchStandard(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

    std::unique_ptr<rf::mfc::detail::WndState> m_state;
};
