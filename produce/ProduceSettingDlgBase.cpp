/*
 * Turns a record of profile choices into combo box rows and turns the picked rows back into stored
 * produce options. The link between the two is the row index: FillList adds rows in the order of
 * the value list, and StoreChoice uses the selected index to find the raw value again. Subclasses
 * supply the set-up, fill and layout steps that OnInitDialog calls in that order. The custom size
 * lives in two members that UpdateData and the focus handler move to and from the edits, while
 * m_bWritingEdits mutes the change handler during the dialog's own writes.
 */
#include "produce/ProduceSettingDlgBase.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "produce/DimensionTooltip.h"
#include "produce/DlgProduceDimensionWarning.h"
#include "settings/OptionPage.h"
#include "settings/OptionPageText.h"
#include "settings/Options.h"
#include "settings/ProduceOptions.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cmath>

namespace page = rf::options::page;

CString ProduceDetailedText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"ProduceDetailedDlg", key, english);
}

CProduceSettingDlgBase::CProduceSettingDlgBase(UINT templateId, CWnd* parent)
    : CCustomBaseDlg(templateId, parent) {}

// The tip window is fetched from the main frame rather than created here, so a tip still showing
// when the dialog goes has to be hidden explicitly. OnCancel clears the flag; this covers the
// other ways of closing.
CProduceSettingDlgBase::~CProduceSettingDlgBase() {
    if (m_bTipShown)
        HideFieldRangeTip(m_tipWindow);
}

void CProduceSettingDlgBase::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kFormatGroupId, m_grpFormat);
    DDX_Control(dx, kFormatLabelId, m_lblFormat);
    DDX_Control(dx, kFormatNameId, m_stcFormatName);
    DDX_Control(dx, kVideoGroupId, m_grpVideo);
    DDX_Control(dx, kVideoCodecLabelId, m_lblVideoCodec);
    DDX_Control(dx, kVideoCodecListId, m_cbVideoCodec);
    DDX_Control(dx, kSizeLabelId, m_lblSize);
    DDX_Control(dx, kSizeListId, m_cbSize);
    DDX_Control(dx, kCustomWidthId, m_editWidth);
    DDX_Control(dx, kCustomXId, m_stcX);
    DDX_Control(dx, kCustomHeightId, m_editHeight);
    DDX_Control(dx, kFrameRateLabelId, m_lblFrameRate);
    DDX_Control(dx, kFrameRateListId, m_cbFrameRate);
    DDX_Control(dx, kOkId, m_btnOK);
    DDX_Control(dx, kCancelId, m_btnCancel);
    // Both numbers travel in one exchange, so an UpdateData made for one edit also rereads or
    // rewrites the other.
    DDX_Text(dx, kCustomWidthId, m_nCustomWidth);
    DDX_Text(dx, kCustomHeightId, m_nCustomHeight);
}

BOOL CProduceSettingDlgBase::OnInitDialog() {
    // The base writes the edits before the custom size is known.
    m_bWritingEdits = 1;
    CCustomBaseDlg::OnInitDialog();
    m_bWritingEdits = 0;
    m_tipWindow = GetMainFrameTipWindow();
    SetWindowText(ProduceDetailedText(L"IDS_DETAILED_SETTINGS_TITLE", L"Detailed Settings"));
    // Without a canvas setting the two members keep their values, which are 0 in a new dialog.
    if (const auto canvas = GetCanvasScaleSetting()) {
        m_nCustomWidth = canvas->width;
        m_nCustomHeight = canvas->height;
    }
    // Labels and lists are set up before the window is resized, because a size change reaches
    // OnSize and through it the subclass's LayoutControls.
    InitControls();
    FillLists();
    SetWindowPos(nullptr, 0, 0, CDpiScale::ScaleX(522), CDpiScale::ScaleY(430),
                 SWP_NOZORDER | SWP_NOMOVE);
    CenterWindow();
    // Writing the edits raises EN_CHANGE, which would otherwise make OnWidthChange read
    // half-written fields and show the range tip on opening.
    m_bWritingEdits = 1;
    UpdateData(FALSE);
    m_bWritingEdits = 0;
    // Position and size stay as they are; SWP_FRAMECHANGED makes Windows recalculate the edits'
    // non-client area.
    for (CRFNumberEdit* edit : {&m_editWidth, &m_editHeight})
        edit->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    LayoutControls();
    return TRUE;
}

void CProduceSettingDlgBase::SetUpLabel(CRFStatic& label, const CString& text) {
    page::SetUpLabel(label, text);
    // Set after the shared label set-up so that these colours stand whatever that set-up chooses.
    label.SetTextColors(CUITheme::GetColor089(), CUITheme::GetColor089());
}

void CProduceSettingDlgBase::InitCommonControls(std::initializer_list<CString> leftLabels,
                                                std::initializer_list<CString> rightLabels) {
    page::SetUpGroupBox(m_grpFormat, ProduceDetailedText(L"IDS_GROUP_FORMAT", L"Format"));
    page::SetUpGroupBox(m_grpVideo, ProduceDetailedText(L"IDS_GROUP_VIDEO", L"Video Parameters"));
    SetUpLabel(m_lblFormat, ProduceDetailedText(L"IDS_STATIC_FORMAT", L"Format:"));
    SetUpLabel(m_stcFormatName, CString());
    SetUpLabel(m_lblVideoCodec, ProduceDetailedText(L"IDS_STATIC_VIDEO_CODEC", L"Codec:"));
    SetUpLabel(m_lblSize, ProduceDetailedText(L"IDS_STATIC_SIZE", L"Size:"));
    SetUpLabel(m_lblFrameRate, ProduceDetailedText(L"IDS_STATIC_FRAMERATE", L"Frame rate:"));
    // The widths are pixels of the translated strings. PlaceRow gives a label exactly its column's
    // width, so the longest label of each column has to be among the texts passed in.
    m_nLeftLabelWidth = WidestText(*this, leftLabels);
    m_nRightLabelWidth = WidestText(*this, rightLabels);
    for (CRFComboBox* box : {&m_cbVideoCodec, &m_cbSize, &m_cbFrameRate})
        page::SetUpComboBox(*box);
    for (CRFNumberEdit* edit : {&m_editWidth, &m_editHeight}) {
        edit->SetMode(CRFNumberEdit::kInteger);
        edit->SetFont(CUITheme::FontArial14);
        // These are the same bounds that OnWidthChange tests against, so the edit and the tip
        // agree on what is in range.
        edit->SetIntRange(kMinOutputDimension, kMaxOutputDimension, 1, 1);
    }
    SetUpLabel(m_stcX, L"x");
    m_stcX.SetLeftAligned(FALSE);
    m_stcX.SetCentered(TRUE);
    m_btnOK.SetWindowText(ProduceDetailedText(L"IDS_OK", L"OK"));
    m_btnCancel.SetWindowText(ProduceDetailedText(L"IDS_CANCEL", L"Cancel"));
    for (CThemedButton* button : {&m_btnOK, &m_btnCancel}) {
        button->SetTheme(CThemedButton::kDarkTheme);
        button->SetChecked(FALSE);
        button->SetFont(CUITheme::FontArial14);
    }
}

// Returns the pixel width of the longest text, so extents of 40, 55 and 48 give 55. An empty list
// or a missing device context gives 0.
int CProduceSettingDlgBase::WidestText(CWnd& window, std::initializer_list<CString> texts) {
    int widest = 0;
    CDC* dc = window.GetDC();
    if (!dc)
        return 0;
    // A fresh window DC carries the system's default font, so the label font is selected before
    // measuring. The previous font goes back in before the DC is released.
    CFont* old = dc->SelectObject(CUITheme::FontArial14);
    for (const CString& text : texts)
        widest = std::max(widest, static_cast<int>(dc->GetTextExtent(text).cx));
    if (old)
        dc->SelectObject(old);
    window.ReleaseDC(dc);
    return widest;
}

void CProduceSettingDlgBase::FillList(CRFComboBox& box, const CProfileParamList& list,
                                      const std::function<CString(const CString&)>& text) {
    box.ResetContent();
    // Only the displayed text passes through the callback; the raw value stays in the list. The
    // rows must keep this order, since StoreChoice looks the value up by row.
    for (const CString& value : list.values)
        box.AddString(text(value));
    box.SetItemHeight(CDpiScale::ScaleY(kRowHeight));
    box.SetCurSel(list.defaultIndex);
}

// With three sizes and defaultIndex 1, row 1 is selected and the edits are hidden. With
// defaultIndex -1 the box has four rows, row 3 is selected and the edits appear. A single size
// gets no custom row, so an index out of range falls back to row 0.
void CProduceSettingDlgBase::FillSizeList(const std::function<CString(const CString&)>& text) {
    const CProfileParamList& sizes = m_params.frameSizes;
    const int count = static_cast<int>(sizes.values.size());
    FillList(m_cbSize, sizes, text);
    const bool withCustom = count >= 2;
    if (withCustom)
        m_cbSize.AddString(ProduceDetailedText(L"IDS_VIDEO_SIZE_CUSTOM", L"Custom"));
    const bool listed = sizes.defaultIndex >= 0 && sizes.defaultIndex < count;
    if (listed || !withCustom) {
        m_cbSize.SetCurSel(listed ? sizes.defaultIndex : 0);
        ShowCustomEdits(false);
    } else {
        m_cbSize.SetCurSel(m_cbSize.GetCount() - 1);
        ShowCustomEdits(true);
    }
}

// Comparing the selection with the last row is not enough: an unfilled box has count 0 and
// selection -1, which also equals count - 1. Requiring exactly one row more than the listed sizes
// rules that out. Three sizes, four rows and selection 3 give true.
bool CProduceSettingDlgBase::IsCustomSelected() const {
    const int listed = static_cast<int>(m_params.frameSizes.values.size());
    const int count = m_cbSize.GetCount();
    return listed >= 2 && count == listed + 1 && m_cbSize.GetCurSel() == count - 1;
}

void CProduceSettingDlgBase::ShowCustomEdits(bool show) {
    // The casts give the braced list one element type; the edits and the label are different
    // classes.
    for (CWnd* control : {static_cast<CWnd*>(&m_editWidth), static_cast<CWnd*>(&m_stcX),
                          static_cast<CWnd*>(&m_editHeight)})
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// IsWindowVisible also looks at the parents, so this is false while the dialog itself is hidden,
// even after ShowCustomEdits(true).
bool CProduceSettingDlgBase::AreCustomEditsShown() const {
    return m_editWidth.IsWindowVisible() && m_stcX.IsWindowVisible() &&
           m_editHeight.IsWindowVisible();
}

// Returning TRUE drops the character before the edit sees it. Delete and the arrow keys arrive as
// WM_KEYDOWN without a WM_CHAR, so they are not affected.
BOOL CProduceSettingDlgBase::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_CHAR) {
        const HWND focus = ::GetFocus();
        if (focus && (focus == m_editWidth.GetSafeHwnd() || focus == m_editHeight.GetSafeHwnd())) {
            const wchar_t ch = static_cast<wchar_t>(msg->wParam);
            if (!(ch >= L'0' && ch <= L'9') && ch != L'\b')
                return TRUE;
        }
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

BOOL CProduceSettingDlgBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const bool sizeEdit = id == kCustomWidthId || id == kCustomHeightId;
    if (id == kSizeListId && code == CBN_SELCHANGE) {
        OnSizeChange();
        return TRUE;
    }
    if (sizeEdit && code == EN_CHANGE) {
        OnWidthChange(id);
        return TRUE;
    }
    if (sizeEdit && code == EN_KILLFOCUS) {
        OnWidthKillFocus(id);
        return TRUE;
    }
    // The buttons carry their own ids instead of IDOK and IDCANCEL, so their clicks are passed to
    // the virtual handlers by hand.
    if (id == kOkId && code == BN_CLICKED) {
        OnOK();
        return TRUE;
    }
    if (id == kCancelId && code == BN_CLICKED) {
        OnCancel();
        return TRUE;
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

void CProduceSettingDlgBase::OnCancel() {
    HideFieldRangeTip(m_tipWindow);
    // Cleared so that the destructor does not hide the tip a second time.
    m_bTipShown = 0;
    CCustomBaseDlg::OnCancel();
}

void CProduceSettingDlgBase::OnSizeChange() {
    // A box with a single row has no custom entry, and without this check its only real size would
    // be taken for one.
    if (m_cbSize.GetCount() < 2)
        return;
    ShowCustomEdits(m_cbSize.GetCurSel() == m_cbSize.GetCount() - 1);
}

// Any id other than the height's gives the width edit; OnCommand passes in just those two.
CRFNumberEdit& CProduceSettingDlgBase::SizeEdit(UINT id) {
    return id == kCustomHeightId ? m_editHeight : m_editWidth;
}

// Runs on each edit change and only shows or hides the tip. The text is left alone while the user
// types, since a number such as 1280 passes through 1 and 12 on the way; OnWidthKillFocus does the
// correcting.
void CProduceSettingDlgBase::OnWidthChange(UINT id) {
    if (m_bWritingEdits)
        return;
    CRFNumberEdit& edit = SizeEdit(id);
    CString text;
    edit.GetWindowText(text);
    bool outside = true;
    // An empty field counts as outside the range and is not read, so the member keeps its last
    // number.
    if (!text.IsEmpty()) {
        UpdateData(TRUE);
        const int value = id == kCustomHeightId ? m_nCustomHeight : m_nCustomWidth;
        outside = value < kMinOutputDimension || value > kMaxOutputDimension;
    }
    if (outside) {
        if (!m_tipWindow)
            LogWarning("produce", "detailed settings: no tip window for the size range");
        ShowDimensionTooltip(m_tipWindow, edit);
        m_bTipShown = 1;
    } else {
        HideFieldRangeTip(m_tipWindow);
        m_bTipShown = 0;
    }
}

void CProduceSettingDlgBase::OnWidthKillFocus(UINT id) {
    CString text;
    SizeEdit(id).GetWindowText(text);
    // Read straight from the text instead of through UpdateData, then limited: a value of 30
    // becomes 52 and 5000 becomes 4096.
    const int value = ClampOutputDimension(LeadingOptionInteger(text));
    (id == kCustomHeightId ? m_nCustomHeight : m_nCustomWidth) = value;
    // SetWindowText raises EN_CHANGE as well, and the flag keeps OnWidthChange from reacting
    // between the two writes.
    m_bWritingEdits = 1;
    m_editWidth.SetWindowText(FormatOptionInteger(m_nCustomWidth));
    m_editHeight.SetWindowText(FormatOptionInteger(m_nCustomHeight));
    m_bWritingEdits = 0;
    HideFieldRangeTip(m_tipWindow);
    m_bTipShown = 0;
}

CString CProduceSettingDlgBase::ChosenFrameSize() {
    if (IsCustomSelected()) {
        // Clamped again because OK can be reached without an edit losing the focus. The result
        // goes back into the members, so the getters report the size in use: 30 by 720 gives
        // "52x720".
        m_nCustomWidth = ClampOutputDimension(m_nCustomWidth);
        m_nCustomHeight = ClampOutputDimension(m_nCustomHeight);
        CString size;
        size.Format(L"%dx%d", m_nCustomWidth, m_nCustomHeight);
        return size;
    }
    const int selected = m_cbSize.GetCurSel();
    if (selected >= 0 && selected < static_cast<int>(m_params.frameSizes.values.size()))
        return m_params.frameSizes.values[static_cast<size_t>(selected)];
    // Without a selection the stored size stays.
    CString stored;
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CProduceOptions> guard(options->GetProduceOptions());
        if (const CProduceOptions* produce = guard.LockOptionsGroup())
            stored = produce->outputVideoFrameSize;
    }
    return stored;
}

// The comparison ignores case, so "1280X720" matches "1280x720" and nothing is asked. Without
// options the stored text is empty, and a non-empty size brings up the warning. The guard's scope
// ends before DoModal, so it is not held while the user decides.
bool CProduceSettingDlgBase::ConfirmFrameSize(const CString& frameSize) {
    CString stored;
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CProduceOptions> guard(options->GetProduceOptions());
        if (const CProduceOptions* produce = guard.LockOptionsGroup())
            stored = produce->outputVideoFrameSize;
    }
    if (frameSize.CompareNoCase(stored) == 0)
        return true;
    CDlgProduceDimensionWarning warning(this);
    return warning.DoModal() == IDOK;
}

// The member pointer lets one routine write whichever text option the caller names. Missing
// options are logged; a group that cannot be locked leaves the option unchanged.
void CProduceSettingDlgBase::StoreOption(CString CProduceOptions::*option, const CString& value) {
    COptions* options = GetOptions();
    if (!options) {
        LogWarning("produce", "detailed settings: no settings to store the choice in");
        return;
    }
    LockedHolderGuard<CProduceOptions> guard(options->GetProduceOptions());
    if (CProduceOptions* produce = guard.LockOptionsGroup())
        produce->*option = value;
}

// The box must have been filled from this same list. Picking row 1 of "h264" and "vp8" sets both
// indexes to 1 and stores "vp8", not the text on display.
void CProduceSettingDlgBase::StoreChoice(const CRFComboBox& box, CProfileParamList& list,
                                         CString CProduceOptions::*option) {
    const int selected = box.GetCurSel();
    if (selected < 0 || selected >= static_cast<int>(list.values.size()))
        return;
    list.current = selected;
    list.defaultIndex = selected;
    StoreOption(option, list.values[static_cast<size_t>(selected)]);
}

void CProduceSettingDlgBase::StoreFrameSize(const CString& frameSize) {
    if (!IsCustomSelected()) {
        StoreChoice(m_cbSize, m_params.frameSizes, &CProduceOptions::outputVideoFrameSize);
        return;
    }
    // An index of -1 matches no listed size, which is what makes FillSizeList select the custom
    // row when it is given this record again.
    m_params.frameSizes.current = -1;
    m_params.frameSizes.defaultIndex = -1;
    StoreOption(&CProduceOptions::outputVideoFrameSize, frameSize);
}

// The order matters. The edits are read first so the custom size is current, and the confirmation
// comes before StoreFrameSize, because it compares against the stored option that StoreFrameSize
// overwrites.
bool CProduceSettingDlgBase::StoreCodecAndConfirmedSize() {
    UpdateData(TRUE);
    const CString frameSize = ChosenFrameSize();
    if (!ConfirmFrameSize(frameSize))
        return false;
    StoreChoice(m_cbVideoCodec, m_params.videoCodecs, &CProduceOptions::outputVideoCodec);
    StoreFrameSize(frameSize);
    return true;
}

void CProduceSettingDlgBase::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    // WM_SIZE can arrive before the controls are attached. Cancel is the last one DoDataExchange
    // attaches, so its handle means the others are ready too.
    if (m_btnCancel.GetSafeHwnd())
        LayoutControls();
}

void CProduceSettingDlgBase::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(&dc);
}

// The room left beside the margins and labels is split into five units: two for each list and one
// between the columns. For an unscaled client width of 522 with labels of 70 and 80, the room is
// 266 and the unit 53. The columns then start at 48, 123, 282 and 367, and the right list ends at
// 473, close to the 48 margin on the other side.
CProduceSettingDlgBase::Grid CProduceSettingDlgBase::ComputeGrid() const {
    CRect client;
    GetClientRect(&client);
    Grid grid;
    const double room =
        client.Width() - 2 * CDpiScale::ScaleX(53) - m_nLeftLabelWidth - m_nRightLabelWidth;
    grid.unit = static_cast<int>(std::lround(room / 5));
    grid.leftLabel = CDpiScale::ScaleX(48);
    grid.leftList = grid.leftLabel + m_nLeftLabelWidth + CDpiScale::ScaleX(5);
    grid.rightLabel = grid.leftList + 3 * grid.unit;
    grid.rightList = grid.rightLabel + m_nRightLabelWidth + CDpiScale::ScaleX(5);
    return grid;
}

// A null control leaves its cell empty. The grid is already in scaled pixels, while y is an
// unscaled design value.
void CProduceSettingDlgBase::PlaceRow(const Grid& grid, int y, CWnd* leftLabel, CWnd* leftControl,
                                      CWnd* rightLabel, CWnd* rightControl) const {
    const int top = CDpiScale::ScaleY(y);
    const int height = CDpiScale::ScaleY(kRowHeight);
    if (leftLabel)
        leftLabel->MoveWindow(grid.leftLabel, top, m_nLeftLabelWidth, height, TRUE);
    if (leftControl)
        leftControl->MoveWindow(grid.leftList, top, 2 * grid.unit, height, TRUE);
    if (rightLabel)
        rightLabel->MoveWindow(grid.rightLabel, top, m_nRightLabelWidth, height, TRUE);
    if (rightControl)
        rightControl->MoveWindow(grid.rightList, top, 2 * grid.unit, height, TRUE);
}

void CProduceSettingDlgBase::PlaceCustomSizeRow(const Grid& grid, int rowY) {
    const int top = CDpiScale::ScaleY(rowY + kRowHeight + 8);
    const int height = CDpiScale::ScaleY(19);
    const int width = 2 * grid.unit;
    // Each edit takes two fifths of the list's width and the "x" gets the rest, including the
    // rounding. A unit of 53 gives a width of 106, edits of 42 and 22 for the "x". Placing the
    // height edit from the right edge keeps it flush with the list above.
    const int part = static_cast<int>(std::lround(width * 2 / 5.0));
    const int right = grid.rightList + width;
    m_editWidth.MoveWindow(grid.rightList, top, part, height, TRUE);
    m_stcX.MoveWindow(grid.rightList + part, top, right - part - (grid.rightList + part), height,
                      TRUE);
    m_editHeight.MoveWindow(right - part, top, part, height, TRUE);
}

void CProduceSettingDlgBase::PlaceGroup(CRFGroupBox& group, int y, int height) {
    CRect client;
    GetClientRect(&client);
    const int side = CDpiScale::ScaleX(24);
    group.MoveWindow(side, CDpiScale::ScaleY(y), client.Width() - 2 * side,
                     CDpiScale::ScaleY(height), TRUE);
}

// Fixed positions for the 522 by 430 size set in OnInitDialog. Cancel runs from 434 to 498, which
// leaves the same margin of 24 that PlaceGroup uses.
void CProduceSettingDlgBase::PlaceOkCancel() {
    const auto X = [](int n) { return CDpiScale::ScaleX(n); };
    const auto Y = [](int n) { return CDpiScale::ScaleY(n); };
    m_btnOK.MoveWindow(X(355), Y(390), X(64), Y(20), TRUE);
    m_btnCancel.MoveWindow(X(355 + 64 + 15), Y(390), X(64), Y(20), TRUE);
}
