/*
 * Builds the filter pages whose value is picked from a drop-down list. Three free functions create
 * the list, append an item and select one; the pages fill their lists through CreateList of their
 * base class. The photo effect page takes its names from the effect table, while the count pages
 * turn a fixed set of numbers into texts and put a label to the left. List order matters
 * throughout, because a page may store the chosen position instead of the chosen value.
 */
#include "property_panel/PropertyAdjustmentLayerListPages.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "effects/PhotoEffectResourceSource.h"
#include "platform/mfc/Resources.h"
#include "platform/win/Log.h"

#include <iterator>

// --- the list ----------------------------------------------------------------------------------

std::shared_ptr<CRFComboBox> CreateFilterList(CWnd* page, const CRect& rect) {
    auto list = std::make_shared<CRFComboBox>();
    // CBS_HASSTRINGS makes the owner-drawn control keep the item texts itself. Without it, Windows
    // would store just the pointer passed to InsertString, which here belongs to a caller's
    // string.
    if (!list->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED |
                          CBS_HASSTRINGS,
                      rect, page, kFilterListId)) {
        LogError("property_panel", "a filter page's list was refused");
        return nullptr;
    }
    // CBS_DROPDOWN comes with an edit field, so it is made read-only to keep the choice to the
    // listed items. This has to wait until the control has been created.
    list->SetEditReadOnly();
    const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
    list->SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
    // Index -1 addresses the selection field, not an item; items get their height as they are
    // added.
    list->CComboBox::SetItemHeight(-1, static_cast<UINT>(CDpiScale::ScaleY(20)));
    return list;
}

// Inserting at the current count appends the item and, unlike AddString, never sorts. A sorted
// list would break the link between position and stored index.
void AddFilterListItem(CRFComboBox& list, const CString& text) {
    const int position = list.InsertString(list.GetCount(), text);
    // A negative result is an error code, not a position, so no height is set for it.
    if (position >= 0)
        list.CComboBox::SetItemHeight(position, static_cast<UINT>(CDpiScale::ScaleY(20)));
}

bool SelectFilterListItem(CRFComboBox& list, int position) {
    // The Win32 control also answers CB_ERR when -1 is passed to clear the selection, so false
    // does not always mean that nothing changed.
    const bool selected = list.SetCurSel(position) != CB_ERR;
    list.InvalidateRect(nullptr, TRUE);
    list.UpdateWindow();
    return selected;
}

// --- photo effect ------------------------------------------------------------------------------

namespace {

using PhotoEffect = CAdjustmentLayerPhotoEffectSettings;
using TVWall = CAdjustmentLayerTVWallSettings;
using VerticalDivide = CAdjustmentLayerVerticalDivideSettings;

// The slider column's left edge and the top of the first row, shared with the slider pages.
int ColumnLeft() {
    // Centres the column: at 96 dpi (320 - 260) / 2 = 30 pixels on either side.
    return (CPropertyAdjustmentLayerSettings::PageWidth() -
            CPropertyAdjustmentLayerSettings::SliderWidth()) /
           2;
}
int FirstRowTop() {
    return CPropertySubWnd::HeaderHeight() + CDpiScale::ScaleY(10);
}

// Collects one name for each table entry, so that a name's place in the result equals its table
// index. The first entry without an effect id ends the walk.
std::vector<CString> PhotoEffectNames() {
    const CPhotoEffectResourceSource table;
    std::vector<CString> names;
    for (int i = 0;; ++i) {
        const CPhotoEffectResourceSource::Entry entry = table.GetEntry(i);
        if (!entry.effectId)
            break;
        wchar_t text[256] = {};
        // The result is 0 when there is no text to show. Names longer than 255 characters are cut
        // to fit the buffer.
        if (LoadString(nullptr, UINT(entry.nameStringId), text, int(std::size(text))) > 0) {
            names.emplace_back(text);
            continue;
        }
        // Named by its id text, so that every later look keeps its table position.
        LogWarning("property_panel", "photo look %ls: string %d is missing", entry.effectId,
                   entry.nameStringId);
        names.emplace_back(entry.effectId);
    }
    return names;
}

} // namespace

// The binding stores the list position in EffectIndex, with position 0 as the default.
CPropertyAdjustmentLayerPhotoEffectSettingsWnd::CPropertyAdjustmentLayerPhotoEffectSettingsWnd(
    CPropertyWnd* pane)
    : CListSettingsPage(pane, kType, {&PhotoEffect::EffectIndex, 0, false}) {}

void CPropertyAdjustmentLayerPhotoEffectSettingsWnd::CreateControls() {
    if (GetList())
        return;
    const int top = FirstRowTop();
    CreateList(CRect(ColumnLeft(), top, ColumnLeft() + SliderWidth(), top + CDpiScale::ScaleY(20)),
               PhotoEffectNames());
    if (CRFComboBox* list = GetList()) {
        list->SetCurSel(0);
        list->ShowWindow(SW_SHOW);
    }
}

// --- counts ------------------------------------------------------------------------------------

template <class Settings>
void CCountListSettingsPage<Settings>::CreateControls() {
    const int left = ColumnLeft();
    const int top = FirstRowTop();
    // The label and the list are tested separately, so a further call creates whichever is absent
    // and leaves the other in place.
    if (!m_label.GetSafeHwnd()) {
        if (m_label.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                           m_layout.labelId)) {
            m_label.SetText(CPropertyAdjustmentLayerSettings::PageText(m_layout.labelTextId,
                                                                       m_layout.labelEnglish));
            m_label.SetBkColor(CUITheme::GetColor086());
            m_label.SetTextColors(CUITheme::GetColor089(), RGB(0xFF, 0xFF, 0xFF));
            m_label.SetLeftAligned(TRUE);
            m_label.SetFont(CUITheme::FontArial14);
        } else {
            LogError("property_panel", "page %d: the list's label was refused", this->GetType());
        }
    }
    // The label was created with an empty rectangle and gets its place here, outside the creation
    // branch, so a repeated call positions it again.
    if (m_label.GetSafeHwnd())
        m_label.MoveWindow(left, top, CDpiScale::ScaleX(m_layout.labelWidth),
                           CDpiScale::ScaleY(24));

    if (this->GetList())
        return;
    const int right = CPropertyAdjustmentLayerSettings::PageWidth() - left;
    std::vector<CString> texts;
    // The texts follow the order of m_counts, so both vectors passed to CreateList agree position
    // by position.
    for (const int count : m_counts) {
        CString text;
        text.Format(L"%d", count);
        texts.push_back(text);
    }
    // The list is aligned to the column's right edge. At 96 dpi the TV wall label spans 30 to 165
    // and its list 180 to 290.
    this->CreateList(CRect(right - CDpiScale::ScaleX(m_layout.listWidth), top, right,
                           top + CDpiScale::ScaleY(20)),
                     texts, m_counts);
    if (CRFComboBox* list = this->GetList()) {
        list->SetCurSel(2);
        list->ShowWindow(SW_SHOW);
    }
}

// CreateControls of the template is defined here and not in the header, so use with another
// settings class from another source file needs its own instantiation here.
template class CCountListSettingsPage<TVWall>;
template class CCountListSettingsPage<VerticalDivide>;

// The record holds the position: choosing 6 stores 3, and the default 2 means 4 screens. Inserting
// a count before others would change what stored records mean.
CPropertyAdjustmentLayerTVWallSettingsWnd::CPropertyAdjustmentLayerTVWallSettingsWnd(
    CPropertyWnd* pane)
    : CCountListSettingsPage(
          pane, kType, {&TVWall::Number, 2, false},
          {kLabelId, L"IDS_PROPERTY_TV_WALL_NUMBER", L"Number of TVs:", 135, 110},
          {1, 2, 4, 6, 8, 9}) {}

// With true as the last binding value the record holds the count itself: choosing 7 stores 7, not
// its position 3.
CPropertyAdjustmentLayerVerticalDivideSettingsWnd::
    CPropertyAdjustmentLayerVerticalDivideSettingsWnd(CPropertyWnd* pane)
    : CCountListSettingsPage(
          pane, kType, {&VerticalDivide::Number, 3, true},
          {kLabelId, L"IDS_PROPERTY_VERTICAL_DIVIDE_NUMBER", L"Divisions:", 100, 130},
          {1, 3, 5, 7, 9}) {}
