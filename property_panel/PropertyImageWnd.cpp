/*
 * Shows and edits a clip's blend mode, opacity, rotation, x and y position, and displays its size.
 * SetProperties and OnRefresh put the current image property in m_image and fill the controls from
 * it. Typing in a position box writes straight into m_image and previews the result; leaving the
 * box or pressing Enter commits it as an edit. The controller's image snapshot is the reference
 * that tells a previewed offset from a committed one. While the page itself writes to a box,
 * m_valuesLoaded is 0, so the resulting change notification is not taken for typing. The canvas
 * tool decides which of two size rows is visible.
 */
#include "property_panel/PropertyImageWnd.h"

#include "canvas/RFLayerViewTool.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/NotificationKinds.h"
#include "document/Observable.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "editing/ImagePropertyCommands.h"
#include "platform/mfc/DC.h"
#include "playback/RFEditablePreviewController.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

CString DimensionText(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"DimensionDlg", id, english);
}

// Leading digits with an optional sign, as atoi reads them, within the int range.
long ReadWhole(const CString& text) {
    // Text after the digits is ignored, so "12abc" gives 12, and text without digits gives 0. A
    // number too large for long comes back as the nearest long limit, which the callers' clamp to
    // kPositionLimit then brings into range.
    return std::wcstol(text.GetString(), nullptr, 10);
}

// The offset truncated to a whole number; a damaged value (NaN, beyond the int range) reads as
// the nearest int or 0, so the conversion stays defined.
long TruncateToWhole(float value) {
    // This test must come before the clamp, because NaN passes through std::clamp unchanged.
    // Infinities also end here and read as 0.
    if (!std::isfinite(value))
        return 0;
    // The cast drops the fraction toward zero: 12.7 gives 12 and -12.7 gives -12. The bound of
    // 2.0e9 is exact as a float and lies below the 32-bit maximum of 2147483647, which a float
    // would round up past the range.
    return static_cast<long>(std::clamp(value, -2.0e9f, 2.0e9f));
}

CString FormatWhole(long value) {
    CString text;
    text.Format(L"%d", static_cast<int>(value));
    return text;
}

// Unscaled group heights, in the order in which StackGroups receives them. GetContentHeight and
// LayoutControls both read this table, so a changed height reaches both; a further group must also
// be added to the list passed in LayoutControls.
constexpr int kGroupHeights[] = {45, 35, 100, 45, 42};

} // namespace

CPropertyImageWnd::CPropertyImageWnd(CPropertyWnd* pane) : CImageValuesPage(pane, kType) {}

// At a scale of 1 the groups add up to 45 + 35 + 100 + 45 + 42 = 267, on top of the header and six
// gaps. Heights go through the horizontal scale X, as do the row offsets in LayoutControls, so a
// change to Y in one place would need the same in the other.
int CPropertyImageWnd::GetContentHeight() {
    int height = HeaderHeight();
    for (const int group : kGroupHeights)
        height += X(group);
    return height + 6 * GroupGap();
}

// --- creation and layout -----------------------------------------------------------------------

int CPropertyImageWnd::OnCreate(LPCREATESTRUCT cs) {
    // The base page must exist first, since everything below is created as a child of this window;
    // -1 makes the creation fail.
    if (CImageValuesPage::OnCreate(cs) == -1)
        return -1;
    CreateBlendList(kBlendListId);
    CreateValueSlider(m_opacitySlider, kOpacitySliderId, 100);
    // The three rows share kAxisLabelId, so an axis label cannot be looked up by its id; the other
    // ids differ from row to row.
    CreateRotationRows({RotationRowIds{kDialZId, kAxisLabelId, kEditZId, kSpinZId},
                        RotationRowIds{kDialYId, kAxisLabelId, kEditYId, kSpinYId},
                        RotationRowIds{kDialXId, kAxisLabelId, kEditXId, kSpinXId}});
    // Index 0 is x and index 1 is y in these arrays, the same meaning that the "which" argument
    // has in the position methods.
    const UINT labelIds[2] = {kPositionXLabelId, kPositionYLabelId};
    const UINT editIds[2] = {kPositionXEditId, kPositionYEditId};
    const wchar_t* labelTexts[2] = {L"X:", L"Y:"};
    for (int i = 0; i < 2; ++i) {
        CRFStatic& label = m_positionLabels[size_t(i)];
        if (label.Create(labelTexts[i], WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(0, 0, 0, 0),
                         this, labelIds[i])) {
            label.SetText(labelTexts[i]);
            label.SetBkColor(CUITheme::GetColor093());
            label.SetTextColors(CUITheme::GetColor089(), RGB(0xFF, 0xFF, 0xFF));
        }
        CRFNumberEdit& edit = m_positionEdits[size_t(i)];
        if (edit.Create(WS_CHILD | WS_VISIBLE | ES_CENTER | ES_AUTOHSCROLL, CRect(0, 0, 0, 0), this,
                        editIds[i])) {
            edit.SetMode(CRFNumberEdit::kInteger);
            edit.SetFont(CUITheme::FontArial14);
            edit.SetAllowNegative(1);
            // The same limit bounds the clamps in the position methods and the numbers in the
            // range tip, so they must keep using one constant.
            edit.SetIntRange(-kPositionLimit, kPositionLimit, 1, 1);
            edit.SetWindowText(L"0");
        }
    }
    const CString names[2] = {DimensionText(L"IDS_DIMENSION_WIDTH", L"Width:"),
                              DimensionText(L"IDS_DIMENSION_HEIGHT", L"Height:")};
    const UINT firstIds[2] = {kMediaDimensionFirstId, kCropDimensionFirstId};
    // In each set, items 0 and 1 are the width and height captions and items 2 and 3 their values.
    // Each set takes four consecutive ids from its first id, so the two id ranges must not
    // overlap.
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < 4; ++i) {
            CRFStatic& item = m_dimensions[size_t(set)][size_t(i)];
            const CString text = i < 2 ? names[i] : CString(L"0");
            // Only the media set shows until the canvas names its tool.
            const DWORD shown = set == 0 ? WS_VISIBLE : 0;
            if (!item.Create(text, WS_CHILD | shown | SS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                             firstIds[set] + UINT(i)))
                continue;
            item.SetText(text);
            item.SetBkColor(CUITheme::GetColor093());
            item.SetTextColors(CUITheme::GetColor089(), RGB(0xFF, 0xFF, 0xFF));
            // Values align left and captions right, so that the texts meet at the small gap
            // between them.
            if (i >= 2)
                item.SetLeftAligned(TRUE);
            else
                item.SetRightAligned(TRUE);
        }
    // The controls were created with empty rectangles and get their places here.
    LayoutControls();
    return 0;
}

void CPropertyImageWnd::OnSize(UINT type, int cx, int cy) {
    CImageValuesPage::OnSize(type, cx, cy);
    LayoutControls();
}

// Runs from OnCreate and again on each resize. A resize can arrive before the children exist, so
// each row is moved only once its last created control has a window.
void CPropertyImageWnd::LayoutControls() {
    CRect client;
    GetClientRect(&client);
    const std::vector<CRect> stack =
        StackGroups(client, {kGroupHeights[0], kGroupHeights[1], kGroupHeights[2], kGroupHeights[3],
                             kGroupHeights[4]});
    for (size_t i = 0; i < stack.size(); ++i)
        m_groups[i] = stack[i];
    // This entry is a copy, so it has to be set after the loop has filled the size group.
    m_groups[5] = m_groups[kSizeGroup];
    PlaceBlendList(m_groups[kBlendGroup]);
    PlaceSlider(m_opacitySlider, m_groups[kOpacityGroup]);
    PlaceRotationRows(m_groups[kRotationGroup]);

    const CRect& position = m_groups[kPositionGroup];
    const int rowTop = position.top + X(12);
    const int rowHeight = Y(22);
    if (m_positionEdits[1].GetSafeHwnd()) {
        // The x pair is measured from the left edge and the y pair from the right, mirrored. At a
        // scale of 1 the x label starts 35 in and its edit at 35 + 12 + 3 = 50; the y edit starts
        // 95 before the right edge and its label 110 before it.
        const int xLabel = position.left + X(35);
        m_positionLabels[0].MoveWindow(xLabel, rowTop, X(12), rowHeight, TRUE);
        m_positionEdits[0].MoveWindow(xLabel + X(12) + X(3), rowTop, X(60), rowHeight, TRUE);
        const int yEdit = position.right - X(35) - X(60);
        m_positionEdits[1].MoveWindow(yEdit, rowTop, X(60), rowHeight, TRUE);
        m_positionLabels[1].MoveWindow(yEdit - X(3) - X(12), rowTop, X(12), rowHeight, TRUE);
    }
    const CRect& size = m_groups[kSizeGroup];
    const int sizeTop = size.top + X(12);
    const int sizeHeight = Y(18);
    // Both sets get the same rectangles, so ShowDimensionRows can swap them by visibility alone,
    // without a new layout.
    for (auto& set : m_dimensions) {
        if (!set[3].GetSafeHwnd())
            continue;
        const int widthLabel = size.left + X(31);
        set[0].MoveWindow(widthLabel, sizeTop, X(47), sizeHeight, TRUE);
        set[2].MoveWindow(widthLabel + X(47) + X(3), sizeTop, X(37), sizeHeight, TRUE);
        const int heightValue = size.right - X(35) - X(37);
        set[3].MoveWindow(heightValue, sizeTop, X(37), sizeHeight, TRUE);
        set[1].MoveWindow(heightValue - X(3) - X(47), sizeTop, X(47), sizeHeight, TRUE);
    }
}

// --- drawing -----------------------------------------------------------------------------------

CString CPropertyImageWnd::GetSizeGroupTitle() const {
    // A mode of 1 names the media size and 0 the crop area, matching the set of rows that
    // ShowDimensionRows makes visible.
    return m_dimensionMode
               ? ImageText(L"IDS_PROPERTY_IMAGE_GROUP_MEDIA_DIMENSION", L"Media Dimension")
               : ImageText(L"IDS_PROPERTY_IMAGE_GROUP_CROP_SIZE", L"Crop Area Size");
}

void CPropertyImageWnd::DrawHeader(CDC* dc) {
    CImageValuesPage::DrawHeader(dc);
    DrawGroups(dc);
    DrawRotationIcons(dc);
}

void CPropertyImageWnd::DrawGroups(CDC* dc) {
    DrawGroup(dc, m_groups[kBlendGroup],
              ImageText(L"IDS_PROPERTY_IMAGE_BLEND_MODE", L"Blend Mode"));
    DrawGroup(dc, m_groups[kOpacityGroup], ImageText(L"IDS_PROPERTY_IMAGE_OPACITY", L"Opacity"));
    DrawGroup(dc, m_groups[kRotationGroup],
              ImageText(L"IDS_PROPERTY_IMAGE_STATIC_ROTATION", L"Rotation"));
    DrawGroup(dc, m_groups[kPositionGroup],
              ImageText(L"IDS_PROPERTY_IMAGE_GROUP_POSITION", L"Position"));
    DrawGroup(dc, m_groups[kSizeGroup], GetSizeGroupTitle());
}

// --- the page contract -------------------------------------------------------------------------

bool CPropertyImageWnd::IsDefault() {
    // Compares what the controls show, not m_image: an offset of 0.4 is displayed as "0" and
    // counts as default here. A box without a window leaves the text empty, which differs from
    // "0", so the page then does not count as default.
    for (CRFNumberEdit& edit : m_positionEdits) {
        CString text;
        if (edit.GetSafeHwnd())
            edit.GetWindowText(text);
        if (text.CompareNoCase(L"0") != 0)
            return false;
    }
    return m_blendList.GetCurSel() == 0 && m_opacitySlider.GetPos() == 100 && RotationsAtZero();
}

// On failure m_image is left null, which the position methods and OnRefresh test before using it,
// so an earlier clip's property cannot be edited by mistake.
bool CPropertyImageWnd::SetProperties(const PropertyList& properties) {
    if (!CImageValuesPage::SetProperties(properties)) {
        m_image.reset();
        return false;
    }
    const auto image = std::dynamic_pointer_cast<CImageProperty>(properties.front());
    m_image = image;
    if (!image)
        return false;
    // The blend mode comes from the owning controller rather than the image property; without an
    // owner, mode 0 is shown.
    const CPropertyController* controller = image->GetOwner();
    ShowImageValues(*image, controller ? controller->GetBlendMode() : 0, false);
    ShowSizes();
    UpdateUndoButton();
    SetWindowText(image->GetName());
    Invalidate(TRUE);
    return true;
}

void CPropertyImageWnd::OnModelChanged(const CObserverNotificationData& data) {
    switch (data.kind) {
    case kNotifyCanvasToolChanged:
        UpdateDimensionMode();
        ShowDimensionRows();
        break;
    case kNotifyImagePropertyChanged:
    case kNotifyRefreshAtPlayhead:
        // Changes that carry this page as their origin are skipped, since the controls already
        // show them. Others are posted instead of handled at once, so the values are read after
        // the notification has returned.
        if (data.origin != static_cast<void*>(this) && GetSafeHwnd())
            PostMessage(WM_PROPERTY_REFRESH, 0, 0);
        break;
    default:
        break;
    }
}

void CPropertyImageWnd::OnRefresh() {
    // The message arrives later than the change that caused it, so the property may be gone or the
    // pane hidden by now; in both cases nothing is read.
    CWnd* parent = GetParent();
    if (!m_image || !parent || !parent->IsWindowVisible())
        return;
    CPropertyController* controller = m_image->GetOwner();
    // The property is fetched anew because the one at the playhead may be a different object from
    // the one shown so far.
    const std::shared_ptr<CImageProperty> current =
        controller ? controller->GetImagePropertyAtPlayhead() : nullptr;
    if (!current)
        return;
    // Painting may run a refresh posted meanwhile, which replaces m_image: the values shown are
    // held here.
    m_image = current;
    ShowImageValues(*current, controller->GetBlendMode(), true);
    ShowSizes();
    UpdateUndoButton();
}

void CPropertyImageWnd::ResetToDefaults() {
    const std::shared_ptr<CTElement> shared = SharedClip();
    if (!shared)
        return;
    // The snapshot is taken before the reset values overwrite m_image, because the command below
    // receives both the old values and the new ones.
    TakeSnapshot();
    CPropertyController* controller = EditedController();
    // The old blend mode is passed separately, read from the list, because it is not part of the
    // image property snapshot.
    const int oldBlendMode = m_blendList.GetCurSel();
    ApplyImagePropertyResetValues(*m_image, 0);
    IssueResetImagePropertyValueCommand(shared, PlayheadTime(), *controller->GetImageSnapshot(),
                                        oldBlendMode, *m_image);
    // The reset values become the new reference, so that later edits are compared with them and
    // not with the values before the reset.
    controller->SetImageSnapshot(m_image);
    UpdateUndoButton();
    Invalidate(TRUE);
}

// --- sizes -------------------------------------------------------------------------------------

void CPropertyImageWnd::ShowSizes() {
    // Both sets receive the fit size, hidden or not, so a change of tool needs no new reading. A
    // clip that is not a CTMedia shows a default CSize.
    const auto* media = dynamic_cast<const CTMedia*>(EditedClip());
    const CSize size = media ? media->GetFitSize() : CSize();
    for (auto& set : m_dimensions) {
        if (!set[3].GetSafeHwnd())
            continue;
        set[2].SetText(FormatWhole(size.cx));
        set[3].SetText(FormatWhole(size.cy));
        set[2].Invalidate(TRUE);
        set[3].Invalidate(TRUE);
    }
}

void CPropertyImageWnd::UpdateDimensionMode() {
    // Media size is the fallback: without a preview player, without a tool or with a tool other
    // than the crop tool, the mode stays 1.
    m_dimensionMode = 1;
    if (const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer())
        if (const CRFLayerViewTool* tool = player->GetTool();
            tool && tool->GetKind() == CRFLayerViewTool::kCropTool)
            m_dimensionMode = 0;
}

void CPropertyImageWnd::ShowDimensionRows() {
    if (!GetSafeHwnd())
        return;
    // Eight is two sets of four items. DeferWindowPos may return a different handle, which must
    // replace the old one, and null when it fails; after that the remaining items are skipped and
    // the batch must not be ended.
    HDWP batch = ::BeginDeferWindowPos(8);
    for (int set = 0; set < 2; ++set) {
        // Set 0 is visible in mode 1 and set 1 in mode 0: for set 1 in mode 0 both comparisons are
        // false, hence equal, and the result is true.
        const bool shown = (set == 0) == (m_dimensionMode == 1);
        for (CRFStatic& item : m_dimensions[size_t(set)])
            if (batch && item.GetSafeHwnd())
                batch = ::DeferWindowPos(batch, item.GetSafeHwnd(), nullptr, 0, 0, 0, 0,
                                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                                             (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
    if (batch)
        ::EndDeferWindowPos(batch);
    // The group is repainted with a margin above and below, because its title depends on the mode
    // as well.
    CRect group = m_groups[kSizeGroup];
    group.InflateRect(0, X(10));
    InvalidateRect(&group, TRUE);
}

// --- position edits ----------------------------------------------------------------------------

float& CPropertyImageWnd::Offset(int which) const {
    // Returns a reference into m_image, so assigning to it changes the property itself even though
    // the method is const. Callers must have checked that m_image is not null.
    return which == 0 ? m_image->m_transform.xoffset : m_image->m_transform.yoffset;
}

void CPropertyImageWnd::ShowPosition(int which) {
    CRFNumberEdit& edit = m_positionEdits[size_t(which)];
    if (!m_image || !edit.GetSafeHwnd())
        return;
    const CString text = FormatWhole(TruncateToWhole(Offset(which)));
    // Equal text is left alone, since setting it again would reset the caret. An offset moving
    // from 12.2 to 12.7 therefore does not touch the box.
    if (edit.GetPlainText().CompareNoCase(text) == 0)
        return;
    // SetWindowText sends EN_CHANGE before it returns, and OnPositionTyped ignores it while the
    // flag is 0. The earlier value is put back, not 1, so that a caller who had already cleared
    // the flag keeps it cleared.
    const int loaded = m_valuesLoaded;
    m_valuesLoaded = 0;
    edit.SetWindowText(text);
    m_valuesLoaded = loaded;
}

void CPropertyImageWnd::ShowPositionRangeTip(CWnd* edit, bool show) {
    if (!show) {
        HideEditTip();
        return;
    }
    CString text;
    // Translations must keep two %d placeholders, the lower limit first.
    text.Format(DimensionText(L"IDS_DIMENSION_TOOLTIP", L"Please enter a number between %d and %d"),
                -kPositionLimit, kPositionLimit);
    ShowEditTip(edit, X(257), text);
}

// Previews without committing. A number out of range is clamped for the preview while the box
// keeps what was typed, and the tip shows the permitted range.
void CPropertyImageWnd::OnPositionTyped(int which) {
    if (!m_image || !m_valuesLoaded)
        return;
    CRFNumberEdit& edit = m_positionEdits[size_t(which)];
    const CString text = edit.GetPlainText();
    // The page's own text for the offset changes nothing; it would drop the fraction.
    if (text == FormatWhole(TruncateToWhole(Offset(which))))
        return;
    long value = 0;
    bool inRange = true;
    if (text.IsEmpty()) {
        // With no usable text the preview falls back to the last confirmed value, and the tip
        // appears although that value may be within range.
        value = ReadWhole(edit.GetEditedText());
        inRange = false;
    } else {
        value = ReadWhole(text);
        inRange = value >= -kPositionLimit && value <= kPositionLimit;
        value = std::clamp<long>(value, -kPositionLimit, kPositionLimit);
    }
    // The snapshot has to come before the assignment, because afterwards m_image already holds the
    // new offset.
    TakeSnapshot();
    Offset(which) = float(value);
    PreviewEdit();
    ShowPositionRangeTip(&edit, !inRange);
}

// Typing changes m_image but not the committed values, so a difference here means a preview still
// waits to be committed. Without a property or a snapshot there is nothing to compare and the
// answer is false.
bool CPropertyImageWnd::OffsetDiffersFromSnapshot(int which) const {
    const CPropertyController* controller = EditedController();
    const std::shared_ptr<CImageProperty> snapshot =
        controller ? controller->GetImageSnapshot() : nullptr;
    if (!m_image || !snapshot)
        return false;
    const float committed =
        which == 0 ? snapshot->m_transform.xoffset : snapshot->m_transform.yoffset;
    return Offset(which) != committed;
}

void CPropertyImageWnd::OnPositionLeft(int which) {
    CRFNumberEdit& edit = m_positionEdits[size_t(which)];
    const CString text = edit.GetPlainText();
    const CString confirmed = edit.GetEditedText();
    // An emptied box gets its confirmed text back and no edit is committed.
    if (text.IsEmpty()) {
        const int loaded = m_valuesLoaded;
        m_valuesLoaded = 0;
        edit.SetWindowText(confirmed);
        m_valuesLoaded = loaded;
        return;
    }
    const long value = std::clamp<long>(ReadWhole(text), -kPositionLimit, kPositionLimit);
    const CString formatted = FormatWhole(value);
    // When the confirmed text already equals the clamped number, leaving the box adds no second
    // edit.
    if (edit.IsEdited() && confirmed.CompareNoCase(formatted) == 0)
        return;
    // The box gets the normalised number: "007" becomes "7", and a number beyond the limit becomes
    // the limit.
    const int loaded = m_valuesLoaded;
    m_valuesLoaded = 0;
    edit.SetWindowText(formatted);
    m_valuesLoaded = loaded;
    edit.StoreText();
    // Passing through an edit that changed nothing records nothing.
    if (!m_image || (Offset(which) == float(value) && !OffsetDiffersFromSnapshot(which)))
        return;
    TakeSnapshot();
    Offset(which) = float(value);
    CommitEdit(0, 0, 0);
    UpdateUndoButton();
}

// The Enter counterpart of OnPositionLeft. The text is stored at the end in either case, so the
// focus loss that follows compares against the text left by Enter.
void CPropertyImageWnd::CommitPositionEdit(int which) {
    CRFNumberEdit& edit = m_positionEdits[size_t(which)];
    if (m_image) {
        const long value =
            std::clamp<long>(ReadWhole(edit.GetPlainText()), -kPositionLimit, kPositionLimit);
        const long confirmed = ReadWhole(edit.GetEditedText());
        // A previewed offset the snapshot lacks is committed too.
        if (value != confirmed || OffsetDiffersFromSnapshot(which)) {
            const int loaded = m_valuesLoaded;
            m_valuesLoaded = 0;
            edit.SetWindowText(FormatWhole(value));
            m_valuesLoaded = loaded;
            TakeSnapshot();
            Offset(which) = float(value);
            CommitEdit(0, 0, 0);
            UpdateUndoButton();
        }
    }
    edit.StoreText();
}

bool CPropertyImageWnd::OnOtherEditEnter(HWND edit) {
    // A null handle must not match, because GetSafeHwnd also gives null for an edit that was not
    // created.
    for (int which = 0; which < 2; ++which)
        if (edit && m_positionEdits[size_t(which)].GetSafeHwnd() == edit) {
            CommitPositionEdit(which);
            return true;
        }
    return false;
}

bool CPropertyImageWnd::OnOtherEditCommand(UINT id, UINT code) {
    if (id != kPositionXEditId && id != kPositionYEditId)
        return false;
    const int which = id == kPositionXEditId ? 0 : 1;
    if (code == EN_CHANGE)
        OnPositionTyped(which);
    else if (code == EN_KILLFOCUS)
        OnPositionLeft(which);
    // Every notification from the two position boxes counts as handled, including codes that cause
    // no action; other ids are left to the caller.
    return true;
}
