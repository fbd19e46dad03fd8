/*
 * Builds the two rows, fills them from the preset library and the movement menu, and turns a
 * choice into a call on the current document. The style box works by index into m_styleList, and
 * the movement button by command id through m_movementList. What is currently set comes from
 * ShownRecord(), which the derived page supplies, and is compared with the choice so that an
 * unchanged one does nothing. The choice handlers change only the document; SelectStyle and
 * ShowMovement are what bring the controls in line with a record.
 */
#include "property_panel/BehaviorPhasePage.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/BehaviorItem.h"
#include "document/BehaviorPresetManager.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "property_panel/PageLabel.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

CString BehaviorText(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"PropertyBehavior", id, english);
}

CBehaviorPhasePage::CBehaviorPhasePage(int phase, const RowIds& ids) : m_phase(phase), m_ids(ids) {}

// This body runs before the members are destroyed, and m_movementMenu, declared after the button,
// goes first. Without the Detach the button would be left holding a destroyed handle.
CBehaviorPhasePage::~CBehaviorPhasePage() {
    m_movementButton.m_menu.Detach();
}

int CBehaviorPhasePage::X(int value) {
    return CDpiScale::ScaleX(value);
}

int CBehaviorPhasePage::Y(int value) {
    return CDpiScale::ScaleY(value);
}

void CBehaviorPhasePage::CreateLabel(CRFStatic& label, UINT id, const wchar_t* textId,
                                     const wchar_t* english) {
    // The rectangle is empty, so the label takes up no room until PlaceStyleAndMovementRows moves
    // it.
    CreatePageLabel(label, this, id, CRect(0, 0, 0, 0), BehaviorText(textId, english), true);
}

void CBehaviorPhasePage::CreateStyleRow() {
    CreateLabel(m_styleLabel, m_ids.styleLabel, L"IDS_PROPERTY_BEHAVIOR_STYLE", L"Style:");
    if (!m_styleBox.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED |
                               CBS_HASSTRINGS,
                           CRect(0, 0, 0, Y(kRowHeight)), this, m_ids.styleBox)) {
        LogError("property_panel", "behaviour phase %d: the style box was refused", m_phase);
        return;
    }
    // CBS_DROPDOWN gives the box an edit field; a choice is read by its index, so typed text would
    // have no meaning here.
    m_styleBox.SetEditReadOnly();
    const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
    m_styleBox.SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
    // Index -1 stands for the selection field, not for a row of the list.
    m_styleBox.CComboBox::SetItemHeight(-1, UINT(Y(18)));
    // The order of this list is the order of the box: OnStyleChosen and SelectStyle use one index
    // for both. Sorting or filtering just one of them would apply the wrong preset.
    m_styleList.clear();
    m_styleList.push_back(
        {kNoneStyleId, BehaviorText(L"IDS_PROPERTY_BEHAVIOR_MOVEMENT_NONE", L"(None)")});
    for (const auto& item : CBehaviorPresetManager::Instance().GetList(m_phase))
        if (const auto* preset = dynamic_cast<const CBehaviorItem*>(item.get()))
            m_styleList.push_back({preset->GetData()->id, preset->GetData()->GetDisplayName()});
    for (const BehaviorStyleItem& style : m_styleList) {
        const int position = m_styleBox.InsertString(m_styleBox.GetCount(), style.text);
        // A failed insert returns a negative value, and -1 would address the selection field
        // instead of a row.
        if (position >= 0)
            m_styleBox.CComboBox::SetItemHeight(position, UINT(Y(18)));
    }
}

void CBehaviorPhasePage::CreateMovementRow() {
    CreateLabel(m_movementLabel, m_ids.movementLabel, L"IDS_PROPERTY_BEHAVIOR_MOVEMENT",
                L"Movement:");
    // The menu and its list do not depend on the button's window, so they are there even when the
    // window is refused.
    BuildMovementMenu();
    if (!m_movementButton.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                                 CRect(0, 0, 0, Y(kRowHeight)), this, m_ids.movementButton)) {
        LogError("property_panel", "behaviour phase %d: the movement button was refused", m_phase);
        return;
    }
    m_movementButton.m_nFirstCommand = kFirstMovementCommand;
    m_movementButton.m_nLastCommand = kLastMovementCommand;
}

void CBehaviorPhasePage::BuildMovementMenu() {
    // The button never holds a handle the page has destroyed.
    m_movementButton.m_menu.Detach();
    // The result may be ignored: when the resource is missing the handle is null, the button stays
    // without a menu, and the empty list matches no command.
    LoadMovementMenu(m_movementMenu, m_movementList);
    if (m_movementMenu.GetSafeHmenu())
        m_movementButton.m_menu.Attach(m_movementMenu.GetSafeHmenu());
}

void CBehaviorPhasePage::SelectStyle(int presetId) {
    int selected = 0;
    for (size_t i = 0; i < m_styleList.size(); ++i)
        if (m_styleList[i].presetId == presetId)
            selected = int(i);
    if (!m_styleBox.GetSafeHwnd())
        return;
    // SetCurSel sends no CBN_SELCHANGE, so showing a record does not come back through
    // OnStyleChosen as a new choice.
    m_styleBox.SetCurSel(selected);
    m_styleBox.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CBehaviorPhasePage::ShowMovement(int easingId) {
    // The text is stored even without a window; only the repaint needs one.
    m_movementButton.m_strText = FindMovementText(m_movementList, easingId);
    if (m_movementButton.GetSafeHwnd()) {
        m_movementButton.Invalidate();
        m_movementButton.UpdateWindow();
    }
}

void CBehaviorPhasePage::ShowControls(std::initializer_list<CWnd*> controls, bool shown) {
    for (CWnd* control : controls)
        if (control->GetSafeHwnd())
            control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

void CBehaviorPhasePage::ShowMovementRow(bool shown) {
    ShowControls({&m_movementLabel, &m_movementButton}, shown);
}

// With unscaled values the style row starts at 10 and the movement row at 10 + 22 + 10 = 42, and
// 74 is returned for whatever the derived page puts below.
int CBehaviorPhasePage::PlaceStyleAndMovementRows(int styleLabelWidth, int styleBoxGap) {
    CRect client;
    GetClientRect(&client);
    const int left = X(kMargin);
    const int right = client.right - X(kMargin);
    const int height = Y(kRowHeight);
    int y = Y(kRowGap);
    const auto place = [&](CWnd& label, CWnd& control, int labelWidth, int gap) {
        if (label.GetSafeHwnd())
            label.MoveWindow(left, y, labelWidth, height, TRUE);
        const int x = left + labelWidth + gap;
        // The control takes what is left up to the right margin; in a client area too narrow for
        // the label the width would turn negative, so it stops at 0.
        if (control.GetSafeHwnd())
            control.MoveWindow(x, y, std::max(0, right - x), height, TRUE);
        // y is captured by reference, so each call moves the next row down, even when this row's
        // controls have no window.
        y += height + Y(kRowGap);
    };
    place(m_styleLabel, m_styleBox, styleLabelWidth, styleBoxGap);
    place(m_movementLabel, m_movementButton, X(80), X(8));
    return y;
}

void CBehaviorPhasePage::OnStyleChosen() {
    const int selected = m_styleBox.GetCurSel();
    // GetCurSel gives -1 when nothing is selected.
    if (selected < 0 || size_t(selected) >= m_styleList.size())
        return;
    const CBehaviorData* record = ShownRecord();
    // Without a record the change starts from "(None)" and linear easing: choosing preset 7 then
    // passes old id 0, new id 7 and easing 1 twice. With a record its easing is kept, so a new
    // style does not reset the movement.
    const int oldId = record ? record->id : kNoneStyleId;
    const int easing = record ? record->easingId : kLinearEasing;
    const int newId = m_styleList[size_t(selected)].presetId;
    if (newId == oldId)
        return;
    if (CTDocument* document = GetCurrentDocument())
        document->ApplyBehaviorData(m_phase, oldId, newId, easing, easing);
}

// The counterpart of OnStyleChosen: the preset id is passed as both old and new, and only the
// easing differs.
void CBehaviorPhasePage::OnMovementChosen(int command) {
    const MovementItem* item = FindMovementItem(m_movementList, command);
    const CBehaviorData* record = ShownRecord();
    // The button shows only with a record; a command without one has nothing to change.
    if (!item || !record || item->easingId == record->easingId)
        return;
    if (CTDocument* document = GetCurrentDocument())
        document->ApplyBehaviorData(m_phase, record->id, record->id, record->easingId,
                                    item->easingId);
}

BOOL CBehaviorPhasePage::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor093());
    // TRUE tells Windows that the background is already erased.
    return TRUE;
}

void CBehaviorPhasePage::OnPaint() {
    // CPaintDC also validates the update region; without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, CUITheme::GetColor040());
}

BOOL CBehaviorPhasePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word holds the control's id and the high word its notification; every other command
    // goes on to the base class.
    if (LOWORD(wParam) == m_ids.styleBox && HIWORD(wParam) == CBN_SELCHANGE) {
        OnStyleChosen();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT CBehaviorPhasePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SUBMENU_COMMAND) {
        // wParam is taken as the chosen menu command; one that the list lacks is dropped in
        // OnMovementChosen, and the message still counts as handled.
        OnMovementChosen(int(wParam));
        return 1;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
