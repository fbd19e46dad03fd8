/*
 * Edits the opacity, blend mode and three rotation angles of a clip's image property and keeps the
 * controls in step with it. Opacity and rotation edits share one path: take a snapshot, write the
 * live image, preview it, then commit the image against the snapshot, which the image then
 * replaces. The blend mode goes through a command of its own instead. Child windows report through
 * WindowProc, OnCommand and OnNotify, which work out the axis from the sender. While
 * m_valuesLoaded is 0, text that the page writes into the edits is not taken for typing.
 */
#include "property_panel/ImageValuesPage.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TimelineItems.h"
#include "editing/ImagePropertyCommands.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "settings/TipWindowText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

struct BlendName {
    const wchar_t* id;
    const wchar_t* english;
};
// The position of a name is its blend-mode id.
constexpr BlendName kBlendNames[CImageValuesPage::kBlendModeCount] = {
    {L"IDS_PROPERTY_IMAGE_NORMAL", L"Normal"},
    {L"IDS_PROPERTY_IMAGE_SCREEN", L"Screen"},
    {L"IDS_PROPERTY_IMAGE_MULTIPLY", L"Multiply"},
    {L"IDS_PROPERTY_IMAGE_DODGE", L"Dodge"},
    {L"IDS_PROPERTY_IMAGE_BURN", L"Burn"},
    {L"IDS_PROPERTY_IMAGE_OVERLAY", L"Overlay"},
    {L"IDS_PROPERTY_IMAGE_DIFFERENCE", L"Difference"},
    {L"IDS_PROPERTY_IMAGE_DARKEN", L"Darken"},
    {L"IDS_PROPERTY_IMAGE_LIGHTEN", L"Lighten"},
    {L"IDS_PROPERTY_IMAGE_HARD_LIGHT", L"Hard Light"},
    {L"IDS_PROPERTY_IMAGE_SOFT_LIGHT", L"Soft Light"},
    {L"IDS_PROPERTY_IMAGE_HUE", L"Hue"},
    {L"IDS_PROPERTY_IMAGE_SATURATION", L"Saturation"},
    {L"IDS_PROPERTY_IMAGE_COLOR", L"Color"},
    {L"IDS_PROPERTY_IMAGE_LUMINOSITY", L"Luminosity"},
    {L"IDS_PROPERTY_IMAGE_DISSOLVE", L"Dissolve"},
    {L"IDS_PROPERTY_IMAGE_EXCLUSION", L"Exclusion"},
    {L"IDS_PROPERTY_IMAGE_VIVID_LIGHT", L"Vivid Light"},
    {L"IDS_PROPERTY_IMAGE_PIN_LIGHT", L"Pin Light"},
    {L"IDS_PROPERTY_IMAGE_LINEAR_LIGHT", L"Linear Light"},
    {L"IDS_PROPERTY_IMAGE_HARD_MIX", L"Hard Mix"},
    {L"IDS_PROPERTY_IMAGE_SUBTRACT", L"Subtract"},
    {L"IDS_PROPERTY_IMAGE_DIVIDE", L"Divide"},
    {L"IDS_PROPERTY_IMAGE_DARKER_LIGHT", L"Darker Color"},
    {L"IDS_PROPERTY_IMAGE_LIGHTER_LIGHT", L"Lighter Color"},
};

struct AxisText {
    const wchar_t* id;
    const wchar_t* english;
};
// Indexed by axis, so the order must stay Z, Y, X like that of the axis constants the loops run
// through.
constexpr AxisText kAxisTexts[3] = {{L"IDS_PROPERTY_IMAGE_STATIC_ROTATION_Z", L"Z"},
                                    {L"IDS_PROPERTY_IMAGE_STATIC_ROTATION_Y", L"Y"},
                                    {L"IDS_PROPERTY_IMAGE_STATIC_ROTATION_X", L"X"}};

CThemeImage* AxisIcon(int axis) {
    switch (axis) {
    case CImageValuesPage::kAxisZ:
        return CUITheme::GetImagePropertyRotateZOrderImage();
    case CImageValuesPage::kAxisY:
        return CUITheme::GetImagePropertyRotateYOrderImage();
    default:
        return CUITheme::GetImagePropertyRotateXOrderImage();
    }
}

// Lets CommitRotationEdit reject text such as "1.2.3", which counts two points.
int DecimalPoints(const CString& text) {
    int points = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        points += text[i] == L'.' ? 1 : 0;
    return points;
}

} // namespace

// --- shared helpers ----------------------------------------------------------------------------

CString ImageText(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"PropertyImage", id, english);
}

// Rounds for display: 12.34 becomes "12.3". OnRotationTyped compares against this same text to
// recognise what the page wrote itself, so both must use one format.
CString FormatOneDecimal(float value) {
    CString text;
    text.Format(L"%.1f", double(value));
    return text;
}

// An infinite or NaN result becomes 0. The callers pass the number to std::clamp, which would let
// a NaN through into the image.
double ReadNumber(const CString& text) {
    const double value = CRFNumberEdit::ReadNumber(text);
    return std::isfinite(value) ? value : 0;
}

// Places the tip gap pixels to the left of the edit's left edge, level with its top. Does nothing
// without a tip window or a created edit.
void ShowEditTip(CWnd* edit, int gap, const CString& text) {
    CTipWindow* tip = GetMainFrameTipWindow();
    if (!tip || !edit || !edit->GetSafeHwnd())
        return;
    // A tip already on screen just gets the new text, with no new position, so typing on does not
    // show it afresh for each key.
    if (tip->IsWindowVisible()) {
        tip->SetTipText(L"", text, TRUE);
        return;
    }
    CRect rect;
    edit->GetWindowRect(&rect);
    ShowTipWindowText(tip, POINT{rect.left - gap, rect.top}, text, L"", 0, 0, 0);
}

void HideEditTip() {
    CTipWindow* tip = GetMainFrameTipWindow();
    if (tip && tip->IsWindowVisible())
        HideTipWindowText(tip);
}

void ShowRangeTip(CWnd* edit, float minimum, float maximum, bool show) {
    if (!edit || !edit->GetSafeHwnd())
        return;
    if (!show) {
        HideEditTip();
        return;
    }
    CString text;
    // The limits are passed as doubles because the format is a variadic one with %.1f; a
    // translated text has to keep two such places in the same order.
    text.Format(GetMultiLanguage()->GetString(L"OptionTiming", L"IDS_TIMING_TOOLTIP_FLOAT",
                                              L"Please enter a number between %.1f and %.1f"),
                double(minimum), double(maximum));
    ShowEditTip(edit, X(287), text);
}

// --- construction and layout -------------------------------------------------------------------

CImageValuesPage::CImageValuesPage(CPropertyWnd* pane, int type) : CPropertySubWnd(pane, type) {
    m_hasUndo = 1;
}

int CImageValuesPage::GroupGap() {
    return X(16);
}

// Fills the list in blend-mode order. ShowBlendMode selects by mode id and OnBlendChanged sends
// the selected position as the mode, so the rows must not be sorted or regrouped.
void CImageValuesPage::CreateBlendList(UINT id) {
    if (!m_blendList.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED |
                                CBS_HASSTRINGS,
                            CRect(0, 0, 0, 0), this, id)) {
        // The page goes on without the list; the methods that use it later test its window handle
        // first.
        LogError("property_panel", "page %d: the blend-mode list was refused", m_type);
        return;
    }
    m_blendList.SetEditReadOnly();
    const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
    m_blendList.SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
    // Position -1 means the selection field; the rows get their height as they are inserted.
    m_blendList.CComboBox::SetItemHeight(-1, static_cast<UINT>(Y(18)));
    for (const BlendName& name : kBlendNames) {
        const int position =
            m_blendList.InsertString(m_blendList.GetCount(), ImageText(name.id, name.english));
        // InsertString reports failure with a negative number, and -1 here would address the
        // selection field instead of a row.
        if (position >= 0)
            m_blendList.CComboBox::SetItemHeight(position, static_cast<UINT>(Y(18)));
    }
    m_blendList.SetCurSel(0);
}

// Creates the slider hidden and shows it once range, default and handler are set, so a
// half-prepared control is never seen. The range is 0 to 100.
void CImageValuesPage::CreateValueSlider(CKestraFancySlider& slider, UINT id, int defaultValue) {
    if (!slider.Create(AfxRegisterWndClass(0, nullptr, nullptr, nullptr), L"",
                       WS_CHILD | WS_TABSTOP, CRect(0, 0, 0, 0), this, id)) {
        LogError("property_panel", "page %d: the slider %u was refused", m_type, id);
        return;
    }
    slider.Setup(L"", 0.0f, 100.0f, float(defaultValue), 0);
    slider.Initialize(0);
    slider.notifyRelease = 1;
    // Set quietly, because the default is not a user's change and must not come back as an opacity
    // edit.
    SetSliderQuietly(slider, defaultValue);
    slider.SetEditMessageHandler(ProductMessageHandler{});
    slider.ShowWindow(SW_SHOW);
}

// Builds dial, label, edit and spin for each axis. A refused row is logged and skipped, and the
// other rows are still built.
void CImageValuesPage::CreateRotationRows(const std::array<RotationRowIds, 3>& ids) {
    for (int axis = kAxisZ; axis <= kAxisX; ++axis) {
        RotationRow& row = m_rows[size_t(axis)];
        const RotationRowIds& id = ids[size_t(axis)];
        // The chain stops at the first refused window and the spin comes last, so an existing spin
        // proves that the whole row exists. PlaceRotationRows relies on this.
        if (!row.dial.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this,
                             id.dial) ||
            !row.label.Create(kAxisTexts[axis].english, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW,
                              CRect(0, 0, 0, 0), this, id.label) ||
            !row.edit.Create(WS_CHILD | WS_VISIBLE | ES_RIGHT | ES_AUTOHSCROLL,
                             CRect(0, 0, X(50), Y(22)), this, id.edit) ||
            !row.spin.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, id.spin)) {
            LogError("property_panel", "page %d: the rotation row %d was refused", m_type, axis);
            continue;
        }
        row.dial.SetColors(CUITheme::GetColor093(), RGB(0xFF, 0xFF, 0xFF), RGB(0, 0, 0));
        row.label.SetText(ImageText(kAxisTexts[axis].id, kAxisTexts[axis].english));
        row.label.SetBkColor(CUITheme::GetColor086());
        row.label.SetTextColors(CUITheme::GetColor090(), RGB(0xFF, 0xFF, 0xFF));
        row.label.SetEndEllipsis(TRUE);
        row.label.SetLeftAligned(TRUE);
        row.edit.SetMode(CRFNumberEdit::kDecimal);
        row.edit.SetFont(CUITheme::FontArial14);
        row.edit.SetThousandsSeparator(1);
        row.edit.SetAllowNegative(1);
        row.edit.SetDoubleRange(-kRotationLimit, kRotationLimit, 1, 1);
        row.edit.SetDecimalPlaces(1);
        row.spin.SetBuddy(&row.edit);
        // Starts the row at 0.0 in both edit and dial, under the guard in ShowRotation so that no
        // edit of the image results.
        ShowRotation(axis, 0.0f, true);
    }
}

// Stacks the frames below the header, with a gap above each one. The heights come in unscaled. At
// 100% scale, with client.top 0, a header of 30 and heights 40 and 50, the groups span 46 to 86
// and 102 to 152.
std::vector<CRect> CImageValuesPage::StackGroups(const CRect& client,
                                                 std::initializer_list<int> heights) {
    std::vector<CRect> groups;
    int top = client.top + HeaderHeight();
    for (const int height : heights) {
        top += GroupGap();
        groups.emplace_back(client.left + X(20), top, client.right - X(20), top + X(height));
        top += X(height);
    }
    return groups;
}

void CImageValuesPage::PlaceBlendList(const CRect& group) {
    if (!m_blendList.GetSafeHwnd())
        return;
    const int x = group.left + X(10);
    m_blendList.MoveWindow(x, group.top + X(12), group.right - X(10) - x, Y(18), TRUE);
}

// Keeps the slider's own ideal height and takes just the width from the group. Its top lies 6
// units inside the frame at 100% scale, against 12 for the blend list.
void CImageValuesPage::PlaceSlider(CKestraFancySlider& slider, const CRect& group) {
    if (!slider.GetSafeHwnd())
        return;
    const int x = group.left + X(10);
    slider.MoveWindow(x, group.top + X(12) - X(6), group.right - X(10) - x,
                      slider.GetIdealSize().cy, TRUE);
}

// Lays each row out from left to right, every x derived from the one before. At 100% scale with
// group.left 0: icon 30 to 50, dial 56 to 78, label 84 to 94, edit 100 to 150, spin 150 to 170.
// Rows start 28 apart, at 12, 40 and 68 below the group's top.
void CImageValuesPage::PlaceRotationRows(const CRect& group) {
    const int height = Y(22);
    int y = group.top + X(12);
    for (RotationRow& row : m_rows) {
        const int x0 = group.left + 3 * X(10);
        // The icon is no window but a rectangle that DrawRotationIcons paints into, so it is set
        // even when the row's controls are missing.
        row.icon = CRect(x0, y, x0 + X(20), y + height);
        const int dial = row.icon.right + Y(6);
        const int label = dial + Y(22) + Y(6);
        const int edit = label + X(10) + Y(6);
        if (row.spin.GetSafeHwnd()) {
            row.dial.MoveWindow(dial, y, Y(22), height, TRUE);
            row.label.MoveWindow(label, y, X(10), height, TRUE);
            row.edit.MoveWindow(edit, y, X(50), height, TRUE);
            row.spin.MoveWindow(edit + X(50), y, X(20), height, TRUE);
        }
        y += height + X(12) / 2;
    }
}

// --- drawing -----------------------------------------------------------------------------------

BOOL CImageValuesPage::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor093());
    // TRUE reports the background as erased, which keeps Windows from erasing it again.
    return TRUE;
}

void CImageValuesPage::DrawGroup(CDC* dc, const CRect& group, const CString& title) const {
    CPen pen(PS_SOLID, CDpiScale::ScaleXByStep(1), RGB(49, 55, 62));
    CPen* previousPen = dc->SelectObject(&pen);
    // With a hollow brush Rectangle draws the outline alone and leaves the inside of the group
    // untouched.
    CGdiObject* previousBrush = dc->SelectStockObject(HOLLOW_BRUSH);
    CFont* previousFont = CUITheme::FontArial13 ? dc->SelectObject(CUITheme::FontArial13) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    dc->Rectangle(&group);
    // The caption breaks the frame's top line.
    const CSize extent = dc->GetTextExtent(title);
    // The caption is centred on the top line: with group.top 100 and text 14 high it runs from 93
    // to 107. Filling it with the page colour is what cuts the line.
    CRect caption(group.left + X(20), group.top - extent.cy / 2, group.left + X(20) + extent.cx,
                  group.top - extent.cy / 2 + extent.cy);
    caption.InflateRect(X(4), 0);
    dc->FillSolidRect(&caption, CUITheme::GetColor093());
    dc->DrawText(title, &caption,
                 DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_WORD_ELLIPSIS);
    if (previousFont)
        dc->SelectObject(previousFont);
    if (previousBrush)
        dc->SelectObject(previousBrush);
    // The old pen must be back in the DC before the local pen is destroyed, since a GDI object
    // can't be deleted while it is selected.
    dc->SelectObject(previousPen);
}

void CImageValuesPage::DrawRotationIcons(CDC* dc) const {
    const BLENDFUNCTION blend = *CUITheme::GetAlphaBlendFunction(255);
    for (int axis = kAxisZ; axis <= kAxisX; ++axis) {
        const StripImage image = StripImage::Of(AxisIcon(axis));
        const CRect& box = m_rows[size_t(axis)].icon;
        // A frame smaller than the box keeps its size and is centred: 16 wide in a box of 20
        // starts 2 pixels in. A larger one is limited to the box.
        const int w = std::min(image.FrameWidth(), box.Width());
        const int h = std::min(image.FrameHeight(), box.Height());
        const int x = box.left + (box.Width() - w) / 2;
        const int y = box.top + (box.Height() - h) / 2;
        image.DrawPart(*dc, CRect(x, y, x + w, y + h),
                       CRect(0, 0, image.FrameWidth(), image.FrameHeight()), blend);
    }
}

// --- showing values ----------------------------------------------------------------------------

void CImageValuesPage::ShowBlendMode(int mode, bool onlyWhenDiffering) {
    if (!m_blendList.GetSafeHwnd())
        return;
    // A refresh leaves an open list alone, or it would move the selection while the user is
    // choosing.
    if (onlyWhenDiffering && (m_blendList.GetCurSel() == mode || m_blendList.GetDroppedState()))
        return;
    m_blendList.SetCurSel(mode);
    m_blendList.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Moves the slider without a change notification, which would otherwise return as a user's edit.
// The former flag is put back rather than set to 1, so a slider that was already silent stays so.
void CImageValuesPage::SetSliderQuietly(CKestraFancySlider& slider, int value) {
    if (!slider.GetSafeHwnd())
        return;
    const int notify = slider.notifyChanges;
    slider.notifyChanges = 0;
    slider.SetPos(value, false);
    slider.notifyChanges = notify;
}

void CImageValuesPage::ShowOpacity(int opacity, bool onlyWhenDiffering) {
    if (!onlyWhenDiffering || m_opacitySlider.GetPos() != opacity)
        SetSliderQuietly(m_opacitySlider, opacity);
}

// Writes the angle as text with one decimal and, if withDial is set, turns the dial to the
// unrounded value.
void CImageValuesPage::ShowRotation(int axis, float degrees, bool withDial) {
    RotationRow& row = m_rows[size_t(axis)];
    if (!row.edit.GetSafeHwnd())
        return;
    // Writing the text can raise EN_CHANGE at once, and OnRotationTyped ignores it while the flag
    // is 0. Restoring the saved value lets this run inside ShowImageValues without lifting that
    // method's guard early.
    const int loaded = m_valuesLoaded;
    m_valuesLoaded = 0;
    row.edit.SetTextFormatted(FormatOneDecimal(degrees));
    if (withDial)
        row.dial.SetAngle(degrees);
    m_valuesLoaded = loaded;
}

void CImageValuesPage::ShowRotations(const CImageProperty& image, bool onlyWhenDiffering) {
    for (int axis = kAxisZ; axis <= kAxisX; ++axis) {
        // The cast is needed because Rotation returns a writable reference; the value is just read
        // here.
        const float degrees = Rotation(const_cast<CImageProperty&>(image), axis);
        // The comparison uses the dial, as the edit's text has been rounded to one decimal.
        if (!onlyWhenDiffering || m_rows[size_t(axis)].dial.GetAngle() != degrees)
            ShowRotation(axis, degrees, true);
    }
}

void CImageValuesPage::ShowImageValues(const CImageProperty& image, int blendMode,
                                       bool onlyWhenDiffering) {
    ShowOpacity(image.m_opacity, onlyWhenDiffering);
    ShowBlendMode(blendMode, onlyWhenDiffering);
    // The guard covers the rotation rows and ShowOwnEdits. It ends at 1 whatever it was before,
    // and from then on typed text counts as an edit.
    m_valuesLoaded = 0;
    ShowRotations(image, onlyWhenDiffering);
    ShowOwnEdits();
    m_valuesLoaded = 1;
}

// Looks at the dials and not at the image, so a typed angle outside the range, which the dial does
// not follow, goes unnoticed here.
bool CImageValuesPage::RotationsAtZero() const {
    for (const RotationRow& row : m_rows)
        if (row.dial.GetAngle() != 0.0f)
            return false;
    return true;
}

// Gives the one place to read or write an axis; any axis other than kAxisZ and kAxisY is taken as
// X.
float& CImageValuesPage::Rotation(CImageProperty& image, int axis) const {
    switch (axis) {
    case kAxisZ:
        return image.m_transform.zrotatevalue;
    case kAxisY:
        return image.m_transform.yrotatevalue;
    default:
        return image.m_transform.xrotatevalue;
    }
}

// --- the protocol ------------------------------------------------------------------------------

CPropertyController* CImageValuesPage::EditedController() const {
    const std::shared_ptr<CImageProperty> image = EditedImage();
    return image ? image->GetOwner() : nullptr;
}

CTElement* CImageValuesPage::EditedClip() const {
    const CPropertyController* controller = EditedController();
    return controller ? controller->GetOwner() : nullptr;
}

// Without a document or playhead the result is a default-constructed time.
CTimeStamp CImageValuesPage::PlayheadTime() {
    const CTDocument* document = GetCurrentDocument();
    const CTimelinePlayheadItem* playhead = document ? document->GetPlayhead() : nullptr;
    return playhead ? playhead->GetTime() : CTimeStamp();
}

// Keeps a snapshot that is already there. A drag with many previews is therefore still committed
// against the state before its first change. It must run before the image is written.
void CImageValuesPage::TakeSnapshot() {
    CPropertyController* controller = EditedController();
    if (controller && !controller->GetImageSnapshot())
        controller->SetImageSnapshot(EditedImage());
}

void CImageValuesPage::PreviewEdit() {
    CTDocument* document = GetCurrentDocument();
    CTElement* clip = EditedClip();
    if (document && clip)
        document->PreviewImagePropertyEdit(clip, PlayheadTime(), EditedImage(), this);
}

// Commits the live image against the snapshot. The three steps mark the axis that a spin click
// moved; the other edits pass zeros.
void CImageValuesPage::Commit(int zStep, int yStep, int xStep) {
    CTDocument* document = GetCurrentDocument();
    CPropertyController* controller = EditedController();
    CTElement* clip = EditedClip();
    // The controller needs no test of its own: EditedClip gets the clip from it, so a clip implies
    // a controller.
    if (!document || !clip)
        return;
    const std::shared_ptr<CImageProperty> image = EditedImage();
    document->CommitImagePropertyEdit(clip, PlayheadTime(), controller->GetImageSnapshot(), image,
                                      zStep, yStep, xStep);
    // The committed image becomes the starting point of the next edit.
    controller->SetImageSnapshot(image);
}

void CImageValuesPage::CommitEdit(int zStep, int yStep, int xStep) {
    PreviewEdit();
    Commit(zStep, yStep, xStep);
}

// --- rotation rows -----------------------------------------------------------------------------

int CImageValuesPage::AxisOf(HWND window) const {
    for (int axis = kAxisZ; axis <= kAxisX; ++axis) {
        const RotationRow& row = m_rows[size_t(axis)];
        // The test for a null window matters: controls that were never created have null handles
        // too and would match it.
        if (window && (row.dial.GetSafeHwnd() == window || row.edit.GetSafeHwnd() == window ||
                       row.spin.GetSafeHwnd() == window))
            return axis;
    }
    return -1;
}

// Returns -1 for an id that has no child window or whose window belongs to no rotation row.
int CImageValuesPage::AxisOf(UINT id) const {
    const CWnd* child = GetDlgItem(int(id));
    return child ? AxisOf(child->GetSafeHwnd()) : -1;
}

// Looks the clip up by id in its document, because EditedClip yields a plain pointer while the
// blend command takes a shared one.
std::shared_ptr<CTElement> CImageValuesPage::SharedClip() const {
    CTElement* clip = EditedClip();
    CTDocument* document = clip ? clip->GetDocument() : nullptr;
    return document ? document->FindChildById(clip->GetID()) : nullptr;
}

// Previews the angle at each change of the text but commits nothing; that waits for Enter or loss
// of focus.
void CImageValuesPage::OnRotationTyped(int axis) {
    const std::shared_ptr<CImageProperty> image = EditedImage();
    if (!image || !m_valuesLoaded)
        return;
    RotationRow& row = m_rows[size_t(axis)];
    const CString text = row.edit.GetPlainText();
    // The page's own text for the value (a change that may arrive after the page wrote it)
    // changes nothing; it would round the value to one decimal.
    if (text == FormatOneDecimal(Rotation(*image, axis)))
        return;
    TakeSnapshot();
    float value = 0;
    bool inRange = true;
    bool dialFollows = true;
    if (text.IsEmpty()) {
        // An emptied edit previews the last stored number and shows the range tip, so the clip
        // doesn't jump to 0 while the user retypes.
        value = float(ReadNumber(row.edit.GetEditedText()));
        inRange = false;
    } else {
        const double typed = ReadNumber(text);
        inRange = typed >= -kRotationLimit && typed <= kRotationLimit;
        // An out-of-range number leaves the dial where it is. It still goes into the image,
        // clamped or as typed depending on ClampsTypedRotation, until CommitRotationEdit clamps
        // it.
        dialFollows = inRange;
        value = inRange || !ClampsTypedRotation()
                    ? float(typed)
                    : float(std::clamp(typed, double(-kRotationLimit), double(kRotationLimit)));
    }
    Rotation(*image, axis) = value;
    PreviewEdit();
    if (dialFollows)
        row.dial.SetAngle(value);
    UpdateUndoButton();
    ShowFloatRangeTip(&row.edit, -kRotationLimit, kRotationLimit, !inRange);
}

// Tells whether a preview is still uncommitted on this axis. Without an image, controller or
// snapshot the answer is false.
bool CImageValuesPage::RotationDiffersFromSnapshot(int axis) const {
    const std::shared_ptr<CImageProperty> image = EditedImage();
    const CPropertyController* controller = EditedController();
    const std::shared_ptr<CImageProperty> snapshot =
        controller ? controller->GetImageSnapshot() : nullptr;
    return image && snapshot && Rotation(*image, axis) != Rotation(*snapshot, axis);
}

void CImageValuesPage::CommitRotationEdit(int axis) {
    const std::shared_ptr<CImageProperty> image = EditedImage();
    if (!image)
        return;
    RotationRow& row = m_rows[size_t(axis)];
    const CString confirmedText = row.edit.GetEditedText();
    const double confirmed = ReadNumber(confirmedText);
    CString typed = row.edit.GetPlainText();
    // Empty text or text with two points, such as "1.2.3", is dropped in favour of the last stored
    // text.
    const bool invalid = typed.IsEmpty() || DecimalPoints(typed) > 1;
    if (invalid)
        typed = confirmedText;
    const double value = ReadNumber(typed);
    // A previewed value the snapshot lacks is committed too, or it would stay in the clip
    // without an undo step.
    if (value == confirmed && !invalid && !RotationDiffersFromSnapshot(axis))
        return;
    TakeSnapshot();
    const float clamped = float(std::clamp(value, double(-kRotationLimit), double(kRotationLimit)));
    Rotation(*image, axis) = clamped;
    CommitEdit(0, 0, 0);
    // Rewrites the edit with the value really committed: 45 typed over 30.0 becomes "45.0", and a
    // number beyond the limit shows the limit.
    ShowRotation(axis, clamped, true);
    UpdateUndoButton();
}

void CImageValuesPage::OnRotationEnter(int axis) {
    CommitRotationEdit(axis);
    // Storing comes after the commit, which still needs the old text for its comparison.
    // Afterwards the new text is the one that later edits are compared with.
    m_rows[size_t(axis)].edit.StoreText();
}

void CImageValuesPage::OnRotationLeft(int axis) {
    RotationRow& row = m_rows[size_t(axis)];
    // Moving the focus through an untouched edit must not commit anything.
    if (!row.edit.IsEdited() && !RotationDiffersFromSnapshot(axis))
        return;
    OnRotationEnter(axis);
}

// Steps from the number shown in the edit, clamps it and commits at once, so each click is a
// commit of its own.
void CImageValuesPage::OnSpinStep(int axis, int delta) {
    const std::shared_ptr<CImageProperty> image = EditedImage();
    if (!image)
        return;
    RotationRow& row = m_rows[size_t(axis)];
    TakeSnapshot();
    double value = ReadNumber(row.edit.GetPlainText());
    // The sign is turned round: a negative delta raises the angle and a positive one lowers it.
    if (delta < 0)
        value += kSpinStep;
    else if (delta > 0)
        value -= kSpinStep;
    const float stepped = float(std::clamp(value, double(-kRotationLimit), double(kRotationLimit)));
    Rotation(*image, axis) = stepped;
    // Each comparison yields 1 for the stepped axis and 0 otherwise; a step on Y passes 0, 1, 0.
    CommitEdit(axis == kAxisZ, axis == kAxisY, axis == kAxisX);
    ShowRotation(axis, stepped, true);
    UpdateUndoButton();
}

// Previews while the dial is being turned and commits when it is released. Returns 0 if the window
// is no dial of this page or there is no image.
LRESULT CImageValuesPage::OnDial(HWND dial, bool released) {
    const int axis = AxisOf(dial);
    const std::shared_ptr<CImageProperty> image = EditedImage();
    if (axis < 0 || !image)
        return 0;
    RotationRow& row = m_rows[size_t(axis)];
    TakeSnapshot();
    const float angle = row.dial.GetAngle();
    // The dial is the source of the angle here, so just the text is updated.
    ShowRotation(axis, angle, false);
    if (released)
        row.edit.SetFocus();
    Rotation(*image, axis) = angle;
    if (released) {
        Commit(0, 0, 0);
        UpdateUndoButton();
    } else {
        PreviewEdit();
    }
    return 1;
}

// --- opacity and blend -------------------------------------------------------------------------

LRESULT CImageValuesPage::OnOpacity(HWND slider, bool released) {
    const std::shared_ptr<CImageProperty> image = EditedImage();
    if (slider != m_opacitySlider.GetSafeHwnd())
        return 0;
    if (!image || (released && !EditedClip()))
        return 1;
    TakeSnapshot();
    image->m_opacity = m_opacitySlider.GetPos();
    if (released)
        Commit(0, 0, 0);
    else
        PreviewEdit();
    UpdateUndoButton();
    return 1;
}

void CImageValuesPage::OnBlendChanged() {
    const std::shared_ptr<CTElement> shared = SharedClip();
    if (!shared)
        return;
    // The command receives both the old and the new mode, so no snapshot is taken. A shared clip
    // implies a controller, as SharedClip starts from EditedClip.
    IssueUpdateImageBlendModeCommand(shared, EditedController()->GetBlendMode(),
                                     m_blendList.GetCurSel(), this);
    UpdateUndoButton();
}

// --- messages ----------------------------------------------------------------------------------

BOOL CImageValuesPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The handle is tested before the control id is asked for, since creating the list may have
    // failed.
    if (m_blendList.GetSafeHwnd() && id == UINT(m_blendList.GetDlgCtrlID()) &&
        code == CBN_SELCHANGE) {
        OnBlendChanged();
        return TRUE;
    }
    // AxisOf also matches the dial and the spin of a row; IsEditOf narrows this to the edit, whose
    // codes are the ones handled below.
    if (const int axis = AxisOf(id); axis >= 0 && IsEditOf(axis, id)) {
        if (code == EN_CHANGE)
            OnRotationTyped(axis);
        else if (code == EN_KILLFOCUS)
            OnRotationLeft(axis);
        return TRUE;
    }
    if (OnOtherEditCommand(id, code))
        return TRUE;
    return CPropertySubWnd::OnCommand(wParam, lParam);
}

BOOL CImageValuesPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS) {
        // The common NMHDR is enough to find the sender. The pointer is read as NMUPDOWN only
        // after the code has shown that it is one.
        if (const int axis = AxisOf(header->hwndFrom); axis >= 0) {
            OnSpinStep(axis, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            if (result)
                *result = 0;
            return TRUE;
        }
    }
    return CPropertySubWnd::OnNotify(wParam, lParam, result);
}

LRESULT CImageValuesPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_FANCYSLIDER_CHANGED:
        return OnOpacity(reinterpret_cast<HWND>(wParam), false);
    case WM_FANCYSLIDER_RELEASED:
        return OnOpacity(reinterpret_cast<HWND>(wParam), true);
    case WM_RFANGLE_CHANGING:
        return OnDial(reinterpret_cast<HWND>(wParam), false);
    case WM_RFANGLE_CHANGED:
        return OnDial(reinterpret_cast<HWND>(wParam), true);
    case WM_RFNUMBEREDIT_ENTER: {
        // The control messages handled here carry the sender's window in wParam. An Enter from an
        // edit outside the rotation rows goes to OnOtherEditEnter, and 0 comes back if that does
        // not take it.
        const HWND edit = reinterpret_cast<HWND>(wParam);
        if (const int axis = AxisOf(edit); axis >= 0) {
            OnRotationEnter(axis);
            return 1;
        }
        return OnOtherEditEnter(edit) ? 1 : 0;
    }
    case WM_PROPERTY_REFRESH:
        OnRefresh();
        return 1;
    default:
        return CPropertySubWnd::WindowProc(message, wParam, lParam);
    }
}
