// What the standard controls share: their window classes and the notifications to the parent.
#pragma once

#include "platform/mfc/WinControls.h"
#include "platform/win/String.h"

#include <algorithm>
#include <string>
#include <vector>

class CDC;
class CFont;
class CWnd;

namespace rf::mfc::detail {

// Registers "Button", "Edit", "ComboBox", "ComboLBox", "Static" and the dialog class "#32770"
// once. Window classes are found by their exact name, so templates are mapped through here.
void RegisterControlClasses();
// The registered spelling of a template's class name ("BUTTON" -> "Button"); empty if unknown.
std::wstring ControlClassName(const std::wstring& templateName);
inline constexpr const wchar_t* kDialogClass = L"#32770";

// The child windows of a window in creation order, which is the Tab order of a dialog.
std::vector<CWnd*> ChildWindows(CWnd* parent);

// WM_COMMAND to the control's parent with the control's id and the code.
void NotifyParent(CWnd* control, WORD code);
// Owner drawing: WM_DRAWITEM to the parent; TRUE when the parent drew it.
BOOL SendDrawItem(CWnd* control, DRAWITEMSTRUCT& dis);

// Asks the control's parent for its colours (WM_CTLCOLOREDIT and the like, with the DC and the
// control): the DC keeps the text and background colours it set, and the brush to fill with is
// returned; a parent that answers nothing leaves the system's.
HBRUSH ControlColors(CWnd* control, CDC& dc, UINT message);

// Selects the control's WM_GETFONT font into the DC for its life, when it has one.
class ControlFont {
public:
    ControlFont(CWnd* control, CDC& dc);
    ~ControlFont();
    ControlFont(const ControlFont&) = delete;
    ControlFont& operator=(const ControlFont&) = delete;

private:
    CDC& m_dc;
    CFont* m_old = nullptr;
};

// An item's text through a list's length and text messages (LB_GETTEXTLEN/LB_GETTEXT,
// CB_GETLBTEXTLEN/CB_GETLBTEXT); returns the length, or the list's error for a bad index.
int GetListItemText(HWND list, UINT lengthMessage, UINT textMessage, int index, CString& text);

// Item texts compare without regard to case, the same on every machine (not by the process
// locale).
bool LessIgnoringCase(const std::wstring& a, const std::wstring& b);
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b);

// Where a list's string insertion puts an item whose text is `text`: at `index` when it is 0 or
// more (-1 when beyond the end), else at the end, or for a sorted list after the items that sort
// before or with it.
template <class Item>
int InsertionPoint(const std::vector<Item>& items, int index, bool sorted,
                   const std::wstring& text) {
    if (index >= 0)
        return index > static_cast<int>(items.size()) ? -1 : index;
    if (!sorted)
        return static_cast<int>(items.size());
    const auto at = std::upper_bound(
        items.begin(), items.end(), text,
        [](const std::wstring& t, const Item& item) { return LessIgnoringCase(t, item.text); });
    return static_cast<int>(at - items.begin());
}

} // namespace rf::mfc::detail
