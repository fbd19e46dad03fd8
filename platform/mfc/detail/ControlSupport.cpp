/*
 * Supplies what the standard controls share. One table of class names feeds both the class
 * registration and the lookup of a template's class name, so a name added there is known to both.
 * Commands, owner drawing and colour requests go to the parent as sent messages, so the parent's
 * handler has run by the time each call returns. A control that paints passes its DC through the
 * colour request and the font guard, and both change that DC's state. Case is folded one character
 * at a time with ToLowerInvariant.
 */
#include "platform/mfc/detail/ControlSupport.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/win/CaseMapping.h"

namespace rf::mfc::detail {

namespace {

constexpr const wchar_t* kControlClasses[] = {
    L"Button",   L"Edit",      L"ComboBox",          L"ComboLBox",         L"Static",
    L"ListBox",  L"ScrollBar", L"msctls_trackbar32", L"msctls_progress32", L"msctls_updown32",
    kDialogClass};

} // namespace

// The static's initialiser does the work, so later calls find it done and register nothing again.
void RegisterControlClasses() {
    static const bool done = [] {
        for (const wchar_t* name : kControlClasses) {
            WNDCLASS wc{};
            wc.style = CS_DBLCLKS;
            // Text fields show the text cursor, as the system's edit class does.
            wc.hCursor = LoadCursor(nullptr, std::wstring(name) == L"Edit" ? IDC_IBEAM : IDC_ARROW);
            // A class may name a system colour in place of a brush, as the colour's index plus
            // one. The one is added so that index 0 does not read as a null brush.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
            wc.lpszClassName = name;
            RegisterClass(&wc);
        }
        return true;
    }();
    (void)done;
}

std::wstring ControlClassName(const std::wstring& templateName) {
    for (const wchar_t* name : kControlClasses)
        if (EqualIgnoringCase(templateName, name))
            return name;
    return {};
}

std::vector<CWnd*> ChildWindows(CWnd* parent) {
    std::vector<CWnd*> out;
    if (!parent || !parent->GetSafeHwnd())
        return out;
    QWidget* widget = WndAccess::State(parent).widget;
    if (!widget)
        return out;
    // Qt's child list also holds objects that are no windows of ours, and top-level windows owned
    // by this one; both are skipped.
    for (QObject* child : widget->children()) {
        auto* w = dynamic_cast<WndWidget*>(child);
        if (w && !w->isWindow() && w->Window() && w->Window()->GetSafeHwnd())
            out.push_back(w->Window());
    }
    return out;
}

void NotifyParent(CWnd* control, WORD code) {
    CWnd* parent = control->GetParent();
    if (!parent)
        return;
    const HWND self = control->GetSafeHwnd();
    parent->SendMessage(WM_COMMAND, MakeCommandWParam(control->GetDlgCtrlID(), code),
                        reinterpret_cast<LPARAM>(self));
}

HBRUSH ControlColors(CWnd* control, CDC& dc, UINT message) {
    const auto hdc = reinterpret_cast<WPARAM>(dc.GetSafeHdc());
    const auto self = reinterpret_cast<LPARAM>(control->GetSafeHwnd());
    LRESULT brush = 0;
    if (CWnd* parent = control->GetParent())
        brush = parent->SendMessage(message, hdc, self);
    // With no parent, or a parent that returns 0, the base class's default answer is used. The
    // qualified call goes past any override in the control's own class.
    if (!brush && ::IsWindow(control->GetSafeHwnd()))
        brush = control->CWnd::DefWindowProc(message, hdc, self);
    return reinterpret_cast<HBRUSH>(brush);
}

ControlFont::ControlFont(CWnd* control, CDC& dc) : m_dc(dc) {
    if (CFont* font = control->GetFont())
        m_old = dc.SelectObject(font);
}

// The DC is held by reference, so it must outlive this guard. Nothing is restored when the control
// had no font.
ControlFont::~ControlFont() {
    if (m_old)
        m_dc.SelectObject(m_old);
}

BOOL SendDrawItem(CWnd* control, DRAWITEMSTRUCT& dis) {
    CWnd* parent = control->GetParent();
    if (!parent)
        return FALSE;
    return static_cast<BOOL>(parent->SendMessage(WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID),
                                                 reinterpret_cast<LPARAM>(&dis)));
}

int GetListItemText(HWND list, UINT lengthMessage, UINT textMessage, int index, CString& text) {
    const int n =
        static_cast<int>(::SendMessage(list, lengthMessage, static_cast<WPARAM>(index), 0));
    if (n < 0)
        return n;
    // The text message takes no buffer size, so the length is asked first. A length of 5 gives 6
    // characters, room for the terminator, and the resize below cuts it back to 5.
    std::wstring buffer(static_cast<std::size_t>(n) + 1, L'\0');
    ::SendMessage(list, textMessage, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<std::size_t>(n));
    text = CString(std::move(buffer));
    return n;
}

bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return ToLowerInvariant(x) < ToLowerInvariant(y); });
}

// Both ranges are given with their ends, so texts of different length are unequal and neither is
// read past its end.
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return ToLowerInvariant(x) == ToLowerInvariant(y);
    });
}

} // namespace rf::mfc::detail
