/*
 * Offers the categories in a drop-down and makes the page follow the choice. A pick by the user
 * and a call of ChooseCategory both end in NotifyChoice, which sends the entry's id to the parent
 * window. The page catches that message in WindowProc, has the derived class narrow its store and
 * then lays out and repaints the grid. The combo box position is used as the index into the entry
 * list, so the two must keep the same order and length.
 */
#include "library/LibraryCategoryBar.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/LibraryItems.h"
#include "library/LibraryItemsWnd.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "shell/MultiLanguage.h"

CLibraryCategoryBar::CLibraryCategoryBar(const LibraryCategoryBarIds& ids, Entries entries)
    : m_ids(ids), m_entries(std::move(entries)) {}

int CLibraryCategoryBar::OnCreate(LPCREATESTRUCT cs) {
    const CString label = GetMultiLanguage()->GetString(kLibraryTransitionSection,
                                                        L"IDS_LIBRARY_TRANSITION_TYPE", L"Type:");
    if (!m_label.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(), this, m_ids.label))
        LogError("library", "category bar: the label %u could not be made", m_ids.label);
    m_label.SetText(label);
    m_label.SetLeftAligned(TRUE);
    m_label.SetTextColors(CUITheme::GetColor089(), CUITheme::GetColor089());
    m_label.SetBkColor(CUITheme::GetColor040());
    m_label.SetFont(CUITheme::FontArial15);
    // A drop-down whose edit is read-only: the themed combo box's list look.
    if (!m_combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED |
                            CBS_HASSTRINGS,
                        CRect(), this, m_ids.combo)) {
        // The bar stays usable without its drop-down: creation goes on, and LayoutControls tests
        // each control's handle before moving it.
        LogError("library", "category bar: the combo box %u could not be made", m_ids.combo);
        return CWnd::OnCreate(cs);
    }
    m_combo.SetEditReadOnly();
    const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
    m_combo.SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
    const UINT itemHeight = static_cast<UINT>(CDpiScale::ScaleY(18));
    // Index -1 sets the height of the selection field; the list rows get theirs one by one as they
    // are inserted.
    m_combo.CComboBox::SetItemHeight(-1, itemHeight);
    int selection = -1;
    for (const auto& [id, text] : m_entries) {
        // Inserting at the current count appends, which keeps combo positions equal to entry
        // indexes.
        const int position = m_combo.InsertString(m_combo.GetCount(), text);
        if (position >= 0)
            m_combo.CComboBox::SetItemHeight(position, itemHeight);
        // The entry with id 0 is the initial choice; without one the box starts with no selection.
        // The parent is not notified here.
        if (id == 0)
            selection = position;
    }
    m_combo.SetCurSel(selection);
    return CWnd::OnCreate(cs);
}

void CLibraryCategoryBar::LayoutControls() {
    CRect client;
    GetClientRect(&client);
    const int height = CDpiScale::ScaleY(24);
    // Centres the controls: at 100 % a bar 40 high gives (40 - 24) / 2 = 8.
    const int top = (client.Height() - height) / 2;
    if (m_label.GetSafeHwnd())
        m_label.MoveWindow(CDpiScale::ScaleX(10), top, CDpiScale::ScaleX(35), height, TRUE);
    if (m_combo.GetSafeHwnd()) {
        const int left = CDpiScale::ScaleX(45);
        // A client 300 wide at 100 % leaves 300 - 10 - 45 = 245 for the box; below 55 the width
        // stops at 0 instead of turning negative.
        m_combo.MoveWindow(left, top, std::max(0, client.right - CDpiScale::ScaleX(10) - left),
                           height, TRUE);
    }
}

void CLibraryCategoryBar::OnSize(UINT type, int cx, int cy) {
    LayoutControls();
    CWnd::OnSize(type, cx, cy);
}

// OnPaint fills the whole client area, so erasing first would only add flicker.
BOOL CLibraryCategoryBar::OnEraseBkgnd(CDC*) {
    return TRUE;
}

void CLibraryCategoryBar::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, CUITheme::GetColor040());
    dc.FillSolidRect(client.left, client.bottom - 1, client.Width(), 1, CUITheme::GetColor027());
}

int CLibraryCategoryBar::GetSelectedCategory() const {
    const int selection = m_combo.GetCurSel();
    // No selection is reported as a negative position, which must not reach the index below.
    if (selection < 0 || selection >= static_cast<int>(m_entries.size()))
        return -1;
    return m_entries[static_cast<std::size_t>(selection)].first;
}

bool CLibraryCategoryBar::ChooseCategory(int id) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == id) {
            m_combo.SetCurSel(static_cast<int>(i));
            // Setting the selection from code raises no CBN_SELCHANGE, so the parent has to be
            // told explicitly.
            NotifyChoice();
            return true;
        }
    }
    return false;
}

void CLibraryCategoryBar::NotifyChoice() {
    const int id = GetSelectedCategory();
    // SendMessage waits for the answer, so the page has already updated its grid when this
    // returns. Without a selection nothing is sent.
    if (id >= 0 && GetParent())
        GetParent()->SendMessage(m_ids.message, static_cast<WPARAM>(id), 0);
}

BOOL CLibraryCategoryBar::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word holds the control's id and the high word its notification code; other commands
    // go on to the base class.
    if (LOWORD(wParam) == m_ids.combo && HIWORD(wParam) == CBN_SELCHANGE) {
        NotifyChoice();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

CLibraryCategoryPage::CLibraryCategoryPage(UINT itemsId, UINT barId, UINT message)
    : CLibraryGridPage(itemsId), m_barId(barId), m_message(message) {}

CLibraryCategoryPage::~CLibraryCategoryPage() {
    m_bar.reset();
}

// The bar is made before the base class makes the grid. A bar whose window could not be created is
// kept, so later code tests its handle as well as the pointer.
int CLibraryCategoryPage::OnCreate(LPCREATESTRUCT cs) {
    if (!m_bar) {
        m_bar = MakeCategoryBar();
        if (!m_bar->Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(), this,
                           m_barId))
            LogError("library", "library page: the category bar %u could not be made", m_barId);
    }
    return CLibraryGridPage::OnCreate(cs);
}

// The base class places the grid from this value and the bar is sized from it, so the two meet
// without a gap.
int CLibraryCategoryPage::GridTop() const {
    return m_headerHeight + CDpiScale::ScaleYByStep(40);
}

void CLibraryCategoryPage::LayoutChildren(const RECT& client) {
    if (m_bar && m_bar->GetSafeHwnd())
        m_bar->MoveWindow(client.left, m_headerHeight, client.right - client.left,
                          GridTop() - m_headerHeight, TRUE);
    CLibraryGridPage::LayoutChildren(client);
}

LRESULT CLibraryCategoryPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != m_message)
        return CLibraryGridPage::WindowProc(message, wParam, lParam);
    if (CLibraryItemsWnd* grid = GetGrid(); grid && grid->GetSafeHwnd()) {
        // The store must be narrowed first, because the new layout works from the items that
        // remain visible.
        ApplyCategory(static_cast<int>(wParam));
        grid->Relayout();
        grid->Invalidate(TRUE);
        grid->UpdateWindow();
    }
    // The message counts as handled even when there is no grid to update.
    return 1;
}
