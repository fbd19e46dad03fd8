/*
 * Builds dialogs from templates, runs them modally or modelessly, and gives them the system's
 * keyboard behaviour. CreateFromTemplate makes the window, its font and its controls and then
 * sends WM_INITDIALOG; DoModal wraps this in disabling the owner, a modal loop and the teardown,
 * while Create leaves the dialog open. OK and Cancel arrive as WM_COMMAND, whether from a button,
 * a key or the close box, and reach EndDialog, which records the result and ends the loop.
 * PreTranslateMessage sees keys before the controls do and turns Tab, Enter and Escape into focus
 * moves and commands. The data exchange functions copy values between controls and members, in the
 * direction held by the CDataExchange.
 */
#include "platform/mfc/Dialog.h"

#include "platform/mfc/Button.h"
#include "platform/mfc/ComboBox.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Edit.h"
#include "platform/mfc/ListBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/RangeControls.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/Static.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/detail/ControlSupport.h"

#include <QTimer>
#include <algorithm>
#include <cwchar>

using namespace rf::mfc;
using namespace rf::mfc::detail;

namespace {

// The dialog base units of the 8-point dialog font at 96 dpi.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

std::unique_ptr<CWnd> MakeControl(const std::wstring& className) {
    if (className == L"Button")
        return std::make_unique<CButton>();
    if (className == L"Edit")
        return std::make_unique<CEdit>();
    if (className == L"ComboBox")
        return std::make_unique<CComboBox>();
    if (className == L"ScrollBar")
        return std::make_unique<CScrollBar>();
    if (className == L"Static")
        return std::make_unique<CStatic>();
    if (className == L"ListBox")
        return std::make_unique<CListBox>();
    if (className == L"msctls_trackbar32")
        return std::make_unique<CSliderCtrl>();
    if (className == L"msctls_progress32")
        return std::make_unique<CProgressCtrl>();
    if (className == L"msctls_updown32")
        return std::make_unique<CSpinButtonCtrl>();
    // A class not listed still gets a window of that class, wrapped in a plain CWnd.
    return std::make_unique<CWnd>();
}

bool IsPushButton(CWnd* wnd) {
    const LRESULT code = wnd->SendMessage(WM_GETDLGCODE);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Climbs the parent chain; a window counts as its own descendant. The climb stops at a window
// without WS_CHILD, because GetParent gives the owner of a popup, and a popup owned by the dialog
// is not part of it.
bool IsDescendant(HWND child, HWND ancestor) {
    for (HWND h = child; h; h = ::GetParent(h)) {
        if (h == ancestor)
            return true;
        CWnd* w = CWnd::FromHandle(h);
        if (!w || !(w->GetStyle() & WS_CHILD))
            return false;
    }
    return false;
}

} // namespace

// --- data exchange -----------------------------------------------------------------------------

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // The exchange runs on every UpdateData, so a control that is already attached is left as it
    // is.
    if (!control.GetSafeHwnd())
        control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate)
        control->GetWindowText(value);
    else
        control->SetWindowText(value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate) {
        CString text;
        control->GetWindowText(text);
        // The whole text must be a number: "12" is taken, while "12a" stops at the "a" and fails.
        // The empty text needs its own test, since there the parse also ends at the terminator. On
        // failure the value keeps its old content.
        wchar_t* end = nullptr;
        const long v = std::wcstol(text.str().c_str(), &end, 10);
        if (text.str().empty() || (end && *end != L'\0'))
            dx->m_failed = true;
        else
            value = static_cast<int>(v);
    } else {
        control->SetWindowText(std::to_wstring(value).c_str());
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(control->SendMessage(BM_GETCHECK));
    else
        control->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}

// As the combo box messages define it, an index of -1 means no selection, in both directions.
void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    CWnd* control = dx->m_pDlgWnd->GetDlgItem(id);
    if (!control)
        return;
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(control->SendMessage(CB_GETCURSEL));
    else
        control->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
}

// Both bounds are allowed values. A failure just sets the flag and the exchange runs on, so later
// fields are still stored; UpdateData reports the failure at the end.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
    if (dx->m_bSaveAndValidate && (value < minimum || value > maximum))
        dx->m_failed = true;
}

// --- the dialog --------------------------------------------------------------------------------

CDialog::CDialog() = default;
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
// Keeps a pointer to the template, not a copy, so the template must outlive each creation of the
// dialog.
CDialog::CDialog(const DialogTemplate& dialogTemplate, CWnd* parent)
    : m_pParentWnd(parent), m_template(&dialogTemplate) {}

CDialog::~CDialog() {
    // The controls go before the dialog's own window, while their parent still exists.
    for (auto& control : m_controls)
        if (control->GetSafeHwnd())
            control->DestroyWindow();
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
// At 96 dpi x = 50 becomes 50 * 6 / 4 = 75, and y = 14 becomes 14 * 13 / 8 = 22.75, which MulDiv
// rounds to 23. The edges are mapped one by one, so rectangles that touch in the template still
// touch in pixels.
void CDialog::MapDialogRect(LPRECT rect) const {
    // The template's font grows with the screen's DPI, and its base units with it.
    const int dpi = GetScreenDpi() > 0 ? GetScreenDpi() : 96;
    rect->left = MulDiv(rect->left, kBaseUnitX * dpi, 4 * 96);
    rect->right = MulDiv(rect->right, kBaseUnitX * dpi, 4 * 96);
    rect->top = MulDiv(rect->top, kBaseUnitY * dpi, 8 * 96);
    rect->bottom = MulDiv(rect->bottom, kBaseUnitY * dpi, 8 * 96);
}

// The window comes first, then its size, position and font, then the controls, and WM_INITDIALOG
// last, when the handler can reach them. The dialog is left hidden; showing it is up to DoModal or
// Create.
BOOL CDialog::CreateFromTemplate(CWnd* parent) {
    const DialogTemplate* t =
        m_template ? m_template : ProgramResources().FindDialog(m_nIDTemplate);
    if (!t)
        return FALSE;
    RegisterControlClasses();
    // Leftovers of an earlier run are dropped, so that the same object can be created again.
    m_controls.clear();
    m_ended = false;
    RECT rc{t->x, t->y, t->x + t->cx, t->y + t->cy};
    MapDialogRect(&rc);
    const DWORD style = t->style & ~WS_VISIBLE;
    HWND parentHwnd = parent ? parent->GetSafeHwnd() : nullptr;
    if (!CreateEx(t->exStyle, kDialogClass, t->caption.c_str(), style, rc.left, rc.top,
                  rc.right - rc.left, rc.bottom - rc.top, parentHwnd, nullptr))
        return FALSE;
    // WS_CAPTION consists of two style bits, so both are compared; a plain border has one of them
    // and is not a caption.
    if (!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION) {
        // As on Windows, the template gives the client area: the caption and frame come on top.
        CRect window, client;
        GetWindowRect(&window);
        GetClientRect(&client);
        // A 300 x 200 window with a 294 x 171 client area lacks 6 and 29 pixels; growing it to 306
        // x 229 makes the client area 300 x 200.
        const int extraX = window.Width() - client.Width();
        const int extraY = window.Height() - client.Height();
        if (extraX > 0 || extraY > 0)
            SetWindowPos(nullptr, 0, 0, window.Width() + extraX, window.Height() + extraY,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Runs after the resize, so that the final size is what gets centred. A template at position
    // 0, 0 is centred even without DS_CENTER.
    if (!(style & WS_CHILD) && (t->style & DS_CENTER || (rc.left == 0 && rc.top == 0)))
        CenterWindow(parent);
    if (t->style & DS_SETFONT) {
        auto font = std::make_unique<CFont>();
        // CreatePointFont takes tenths of a point, so 8 points are passed as 80. The font is a
        // member because the dialog and its controls go on using it after this function.
        if (font->CreatePointFont(t->pointSize * 10, t->fontName.c_str()))
            m_font = std::move(font);
    }
    if (m_font)
        SetFont(m_font.get(), FALSE);
    for (const DialogItemTemplate& item : t->items) {
        const std::wstring className = ControlClassName(item.className);
        if (className.empty())
            continue;
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(&r);
        std::unique_ptr<CWnd> control = MakeControl(className);
        if (control->CreateEx(item.exStyle, className.c_str(), item.text.c_str(),
                              item.style | WS_CHILD, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)))) {
            if (m_font)
                control->SetFont(m_font.get(), FALSE);
            // A control whose window could not be created is dropped here, and the dialog opens
            // without it.
            m_controls.push_back(std::move(control));
        }
    }
    const std::vector<CWnd*> stops = TabStops();
    const HWND first = stops.empty() ? nullptr : stops.front()->GetSafeHwnd();
    // A nonzero answer asks for the focus to go to the first tab stop; zero means that the handler
    // has placed the focus itself. The handler may also have destroyed that control, hence
    // IsWindow.
    if (SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0) && first && IsWindow(first))
        GotoDlgCtrl(CWnd::FromHandle(first));
    // The initialisation handler may have destroyed the dialog, in which case creation counts as
    // failed.
    return m_hWnd != nullptr;
}

INT_PTR CDialog::DoModal() {
    CWnd* owner = m_pParentWnd ? m_pParentWnd->GetTopLevelParent() : AfxGetMainWnd();
    if (owner == this)
        owner = nullptr;
    // Set before creation, because OnInitDialog may already call EndDialog, which must then take
    // the modal path. In that case m_ended is set and the dialog is neither shown nor run.
    m_modal = true;
    m_nModalResult = -1;
    const HWND focusBefore = ::GetFocus();
    if (!CreateFromTemplate(owner)) {
        m_modal = false;
        return -1;
    }
    // An owner that was already disabled, for instance by another modal dialog, must not be
    // enabled by this one.
    const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled)
        owner->EnableWindow(FALSE);
    if (!m_ended) {
        // Showing activates the dialog; the focus stays where initialisation put it.
        const HWND focus = ::GetFocus();
        // Activation sends WM_SETFOCUS to the dialog, which passes the focus on to m_lastFocus;
        // recording it first keeps the choice made in OnInitDialog.
        if (focus && focus != m_hWnd && IsDescendant(focus, m_hWnd))
            m_lastFocus = focus;
        ShowWindow(SW_SHOW);
        if (auto answer = TakeDialogAnswer()) {
            const HWND self = m_hWnd;
            // Queued so that the answer runs inside the modal loop below. The window may be gone
            // by then, so the handle is kept and tested.
            QTimer::singleShot(0, [answer, self] {
                if (IsWindow(self))
                    answer(self);
            });
        }
        // A loop that EndModalLoop ended without EndDialog returns EndModalLoop's code.
        const int loopResult = RunModalLoop();
        if (!m_ended)
            m_nModalResult = loopResult;
    }
    // The owner is enabled before the dialog is hidden, so that it can take the activation; a
    // disabled window would be passed over for another one.
    if (ownerWasEnabled && owner->GetSafeHwnd())
        owner->EnableWindow(TRUE);
    m_modal = false;
    if (m_hWnd) {
        ShowWindow(SW_HIDE);
        // The control windows go first, then the dialog's own; the control objects are released
        // after that.
        for (auto& control : m_controls)
            if (control->GetSafeHwnd())
                control->DestroyWindow();
        DestroyWindow();
    }
    m_controls.clear();
    // The focus died with the dialog: it goes back where it was, or to the owner, as the
    // owner's activation gives it back; otherwise no key reached the program until a click.
    if (!::GetFocus()) {
        if (focusBefore && IsWindow(focusBefore))
            ::SetFocus(focusBefore);
        else if (owner && owner->GetSafeHwnd())
            owner->SetFocus();
    }
    return m_nModalResult;
}

// The modeless form: it returns at once and leaves the owner enabled.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    m_modal = false;
    if (!CreateFromTemplate(parent))
        return FALSE;
    // CreateFromTemplate removed WS_VISIBLE from the window's style, so the template is asked
    // again. Without that style the caller has to show the dialog.
    const DialogTemplate* t = ProgramResources().FindDialog(templateId);
    if (t && (t->style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return TRUE;
}

// Does not destroy the window. For a modal dialog DoModal does that once its loop has ended; a
// modeless one is just hidden and its owner must destroy it. m_ended tells DoModal to keep this
// result instead of the loop's code.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_ended = true;
    if (m_modal)
        EndModalLoop(result);
    else
        ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    // TRUE lets CreateFromTemplate put the focus on the first tab stop; an override that sets the
    // focus itself returns FALSE.
    return TRUE;
}

void CDialog::OnOK() {
    // Input that fails the exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

// TRUE copies from the controls to the members, FALSE the other way. Each call starts with a fresh
// exchange, so an earlier failure does not carry over.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_failed;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    return CWnd::OnCommand(wParam, lParam);
}

// IDOK and IDCANCEL come after the derived classes' own entries, as a base class's map would.
BOOL CDialog::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (CWnd::OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    if (static_cast<UINT>(code) != CN_COMMAND || (id != IDOK && id != IDCANCEL))
        return FALSE;
    // With handlerInfo set the caller asks whether the command has a handler, so nothing is run
    // and the answer is still TRUE.
    if (!handlerInfo) {
        if (id == IDOK)
            OnOK();
        else
            OnCancel();
    }
    return TRUE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_INITDIALOG: {
        const BOOL r = OnInitDialog();
        // This value travels back through SendMessage to CreateFromTemplate, which decides on the
        // initial focus by it.
        if (result)
            *result = r;
        return TRUE;
    }
    case WM_CLOSE:
        // The close box is the Cancel button, as for the system's dialogs.
        SendMessage(WM_COMMAND, MakeCommandWParam(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    case WM_SETFOCUS: {
        // The dialog passes the focus on to its control that had it last, else the first stop.
        CWnd::OnWndMsg(message, wParam, lParam, result);
        // The remembered handle may belong to a control that has since been destroyed or moved to
        // another parent, so both are checked.
        HWND next =
            IsWindow(m_lastFocus) && IsDescendant(m_lastFocus, m_hWnd) ? m_lastFocus : nullptr;
        if (!next) {
            const std::vector<CWnd*> stops = TabStops();
            next = stops.empty() ? nullptr : stops.front()->GetSafeHwnd();
        }
        if (next)
            ::SetFocus(next);
        return TRUE;
    }
    case DM_GETDEFID:
    case DM_SETDEFID:
        // As on Windows the class's own handler of these numbers comes first: dialogs use
        // WM_USER + 1 and + 2 as private messages.
        if (CWnd::OnWndMsg(message, wParam, lParam, result))
            return TRUE;
        if (message == DM_SETDEFID) {
            m_defId = static_cast<UINT>(wParam);
            return TRUE;
        }
        // The id goes in the low word and the DC_HASDEFID mark in the high word.
        if (result)
            *result = MAKELONG(static_cast<WORD>(GetDefID()), DC_HASDEFID);
        return TRUE;
    default:
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
}

// An id set explicitly wins over the button styles; otherwise the first child that reports itself
// as the default button is taken. The result may be null.
CWnd* CDialog::DefaultButton() const {
    if (m_defId)
        return GetDlgItem(static_cast<int>(m_defId));
    for (CWnd* child : ChildWindows(const_cast<CDialog*>(this)))
        if (child->SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON)
            return child;
    return nullptr;
}

// Falls back to IDOK, so that Enter has a command even in a dialog without a default button.
DWORD CDialog::GetDefID() const {
    if (m_defId)
        return m_defId;
    CWnd* button = DefaultButton();
    return button ? static_cast<DWORD>(button->GetDlgCtrlID()) : static_cast<DWORD>(IDOK);
}

// An id of 0 returns to the search by button style.
void CDialog::SetDefID(UINT id) {
    m_defId = id;
}

std::vector<CWnd*> CDialog::TabStops() const {
    std::vector<CWnd*> out;
    for (CWnd* child : ChildWindows(const_cast<CDialog*>(this)))
        // The styles count, not what shows: a dialog being built is not on screen yet.
        if ((child->GetStyle() & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) ==
            (WS_TABSTOP | WS_VISIBLE))
            out.push_back(child);
    return out;
}

// Steps through the tab stops and wraps at both ends. With three stops, going on from 2 gives 3 %
// 3 = 0, and going back from 0 gives (-1 % 3 + 3) % 3 = 2; adding n is needed because % keeps the
// sign. If no stop has the focus, a forward step takes the first and a backward step the last.
void CDialog::MoveFocus(int step) {
    const std::vector<CWnd*> stops = TabStops();
    if (stops.empty())
        return;
    const HWND focus = ::GetFocus();
    int at = -1;
    // The focus may lie in a window inside a stop, such as the edit field of a combo box; the stop
    // around it then counts as the current one.
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i]->GetSafeHwnd() == focus || IsDescendant(focus, stops[i]->GetSafeHwnd()))
            at = static_cast<int>(i);
    const int n = static_cast<int>(stops.size());
    const int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    GotoDlgCtrl(stops[static_cast<std::size_t>(next)]);
}

void CDialog::NextDlgCtrl() {
    MoveFocus(1);
}
void CDialog::PrevDlgCtrl() {
    MoveFocus(-1);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control)
        return;
    // Recorded first, so that a focus change passing through the dialog's WM_SETFOCUS leads to
    // this control.
    m_lastFocus = control->GetSafeHwnd();
    control->SetFocus();
    // A control that supports selection gets its whole text selected, so that typing replaces it.
    if (control->SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL)
        control->SendMessage(EM_SETSEL, 0, -1);
}

// TRUE means that the message is used up and must not be dispatched. Just Tab, Enter and Escape,
// sent to the dialog or something inside it, are considered, and the target control may claim them
// first.
BOOL CDialog::IsDialogMessage(MSG* msg) {
    if (!msg || !m_hWnd || !(msg->hwnd == m_hWnd || IsDescendant(msg->hwnd, m_hWnd)))
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)
        return FALSE;
    const UINT key = static_cast<UINT>(msg->wParam);
    const bool isChar = msg->message == WM_CHAR;
    const UINT vk = isChar ? (key == L'\t'   ? VK_TAB
                              : key == L'\r' ? VK_RETURN
                              : key == 0x1B  ? VK_ESCAPE
                                             : 0)
                           : key;
    if (vk != VK_TAB && vk != VK_RETURN && vk != VK_ESCAPE)
        return FALSE;
    // The message itself goes along, so that a control can decide key by key, as a multi-line edit
    // does to keep Enter for itself.
    const LRESULT code =
        ::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (code & DLGC_WANTALLKEYS)
        return FALSE;
    if (vk == VK_TAB && (code & DLGC_WANTTAB))
        return FALSE;
    // The key's character follows its key-down; it is part of the key already handled.
    if (isChar)
        return TRUE;
    if (vk == VK_TAB) {
        MoveFocus((GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1);
        return TRUE;
    }
    if (vk == VK_ESCAPE) {
        SendMessage(WM_COMMAND, MakeCommandWParam(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    CWnd* focus = CWnd::FromHandle(msg->hwnd);
    // A push button with the focus takes Enter before the default button does.
    CWnd* target = focus && focus != this && IsPushButton(focus) ? focus : DefaultButton();
    // Enter on a disabled button does nothing, but it is still used up.
    if (target && !target->IsWindowEnabled())
        return TRUE;
    // Without a button the command still goes out, with the default id and no control handle.
    const int id = target ? target->GetDlgCtrlID() : static_cast<int>(GetDefID());
    SendMessage(WM_COMMAND, MakeCommandWParam(id, BN_CLICKED),
                reinterpret_cast<LPARAM>(target ? target->GetSafeHwnd() : nullptr));
    return TRUE;
}

// Remembers the control that last received a message, so that the focus can return to it when the
// dialog gets it back. Messages to the dialog itself leave the memory alone.
BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg && msg->hwnd != m_hWnd && IsDescendant(msg->hwnd, m_hWnd))
        m_lastFocus = msg->hwnd;
    return IsDialogMessage(msg);
}

// --- CDialogEx ----------------------------------------------------------------------------------

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL repaint) {
    m_background = color;
    m_hasBackground = true;
    // Before the window exists the colour is merely stored; the first erase uses it.
    if (repaint && m_hWnd)
        Invalidate();
}

BOOL CDialogEx::OnEraseBkgnd(CDC* dc) {
    // A separate flag is needed because every colour, black (0) included, is a valid choice.
    if (!m_hasBackground)
        return CDialog::OnEraseBkgnd(dc);
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, m_background);
    return TRUE;
}
