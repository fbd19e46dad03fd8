/*
 * Builds a small warning dialog in memory and runs it. The setters store texts and the check
 * state, DoModal turns them into a template, and OnInitDialog puts the state into the check box.
 * Both ways of closing read the box back into m_checked, where the caller finds it after DoModal
 * returns.
 */
#include "platform/mfc/TaskDialog.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/WinControls.h"

#include <algorithm>

using rf::mfc::DialogItemTemplate;

namespace {

constexpr int kWidth = 240;
constexpr int kTextLeft = 34;
// That is 240 - 34 - 7 = 199 dialog units, leaving a margin of 7 on the right.
constexpr int kTextWidth = kWidth - kTextLeft - 7;

// The warning colours of the usual task dialog icon.
constexpr COLORREF kWarningFill = RGB(0xF8, 0xC3, 0x00);
constexpr COLORREF kWarningEdge = RGB(0x9C, 0x6E, 0x00);
constexpr COLORREF kWarningMark = RGB(0x20, 0x20, 0x20);

DialogItemTemplate Item(int id, const wchar_t* className, DWORD style, int x, int y, int cx,
                        int cy) {
    DialogItemTemplate item;
    item.id = id;
    item.className = className;
    item.style = style | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

} // namespace

// Bases are constructed before members, so m_layout does not exist yet at this point; DoModal
// fills it before the base runs the dialog.
CTaskDialog::CTaskDialog(CWnd* parent) : CDialog(m_layout, parent) {}

INT_PTR CTaskDialog::DoModal() {
    // Starting from an empty template lets the same object be shown again with changed texts and
    // without doubled items.
    m_layout = {};
    m_layout.caption = m_title.str();
    m_layout.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    m_layout.fontName = L"DejaVu Sans";
    m_layout.pointSize = 9;
    m_layout.cx = kWidth;
    m_layout.cy = 106;
    DialogItemTemplate content =
        Item(kContentId, L"STATIC", SS_LEFT | SS_NOPREFIX, kTextLeft, kIconTop, kTextWidth, 40);
    content.text = m_content.str();
    DialogItemTemplate box = Item(kVerificationId, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP,
                                  kTextLeft, 54, kTextWidth, 12);
    box.text = m_verification.str();
    // The button runs from 183 to 233, which keeps the same right margin of 7 as the text.
    DialogItemTemplate ok =
        Item(IDOK, L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, kWidth - 57, 74, 50, 14);
    ok.text = L"OK";
    m_layout.items = {content, box, ok};
    return CDialog::DoModal();
}

BOOL CTaskDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The base call comes first; the box must exist before it can be checked.
    CheckDlgButton(kVerificationId, m_checked ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CTaskDialog::TakeCheckState() {
    // This has to run before EndDialog, while the check box can still be asked.
    m_checked = IsDlgButtonChecked(kVerificationId) == BST_CHECKED;
}

void CTaskDialog::OnOK() {
    TakeCheckState();
    EndDialog(IDOK);
}

void CTaskDialog::OnCancel() {
    TakeCheckState();
    EndDialog(IDCANCEL);
}

void CTaskDialog::OnPaint() {
    CPaintDC dc(this);
    CRect icon(kIconLeft, kIconTop, kIconLeft + kIconSize, kIconTop + kIconSize);
    // The icon's square is given in dialog units, so it is converted to pixels here and scales
    // with the dialog font.
    MapDialogRect(&icon);
    DrawWarningIcon(dc, icon);
}

void CTaskDialog::DrawWarningIcon(CDC& dc, const CRect& rect) {
    // Right and bottom lie just outside the rectangle, hence the -1: a square of 30 pixels at 0,0
    // gives the corners (15,0), (29,29) and (0,29).
    const POINT triangle[3] = {{rect.left + rect.Width() / 2, rect.top},
                               {rect.right - 1, rect.bottom - 1},
                               {rect.left, rect.bottom - 1}};
    CPen edge(PS_SOLID, 1, kWarningEdge);
    CBrush fill(kWarningFill);
    CPen* oldPen = dc.SelectObject(&edge);
    CBrush* oldBrush = dc.SelectObject(&fill);
    dc.Polygon(triangle, 3);
    // The exclamation mark: a bar and a dot on the triangle's axis.
    const int centre = rect.left + rect.Width() / 2;
    // For 30 pixels half is 2, so the bar is 5 wide and runs from 9 to 21, and the dot fills 22 to
    // 27. The minimum of 1 keeps the mark visible in a tiny icon.
    const int half = std::max(1, rect.Width() / 14);
    const int top = rect.top + rect.Height() * 3 / 10;
    const int barBottom = rect.top + rect.Height() * 7 / 10;
    dc.FillSolidRect(centre - half, top, 2 * half + 1, barBottom - top, kWarningMark);
    const int dotTop = rect.top + rect.Height() * 4 / 5 - half;
    dc.FillSolidRect(centre - half, dotTop, 2 * half + 1, 2 * half + 1, kWarningMark);
    // The old brush and pen go back before the local ones are destroyed at the end of the scope.
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}
