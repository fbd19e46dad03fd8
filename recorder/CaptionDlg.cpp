/*
 * Runs the options page for the caption and supplies the caption field and history helpers that
 * the recording prompt uses too. OnInitDialog puts the stored history, cell, style and prompt flag
 * into the controls and the preview. From then on OnCommand keeps the preview at the text typed or
 * picked, and OnEnter gives the prompt box a keyboard path. Cell and prompt clicks go to the
 * options at once, while text and style wait for ApplyToOptions, which has to be called from
 * outside the page.
 */
#include "recorder/CaptionDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/WinUser.h"
#include "recorder/LangText.h"

#include <algorithm>

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"CaptionOptionDlg";
constexpr UINT kCaptionBoxId = 1035;
constexpr UINT kPromptId = 1138;

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

// Ties the lookup to this page's language section, so a caller passes just the key and the English
// wording.
CString Text(const wchar_t* key, const wchar_t* english) {
    return LoadLangIniString(kSection, key, english);
}

} // namespace

CCaptionComboBox::CCaptionComboBox() {
    m_fieldBrush.CreateSolidBrush(kRecorderFieldColor);
}

// DDX_Control gets here when it attaches the control. The edit part is a separate child window,
// found through GetComboBoxInfo, which fails unless cbSize is set first. The base class goes first
// so that the edit part ends up shown whatever the base did to it.
void CCaptionComboBox::PreSubclassWindow() {
    CRFComboBox::PreSubclassWindow();
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (GetComboBoxInfo(&info) && info.hwndItem)
        ::ShowWindow(info.hwndItem, SW_SHOW);
}

// The edit part asks its combo box for colours before it paints. The DC colours apply to the cells
// behind the characters and the brush to the rest of the field, so both carry kRecorderFieldColor;
// otherwise the text would stand in a box of another shade. The brush is a member because Windows
// still paints with it after this returns.
HBRUSH CCaptionComboBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_EDIT && dc) {
        dc->SetTextColor(0xFFFFFF);
        dc->SetBkColor(kRecorderFieldColor);
        return static_cast<HBRUSH>(m_fieldBrush);
    }
    return CRFComboBox::OnCtlColor(dc, wnd, ctlColor);
}

// With the history {A, B, C}, text B gives {B, A, C} and a new text D gives {D, A, B, C}; an empty
// text is entered too. The text must not refer to an element of the history, as the erase would
// move or destroy it before the insert; the callers pass a local copy.
void MoveCaptionToFront(CStringArray& history, const CString& text) {
    std::erase(history, text);
    history.insert(history.begin(), text);
}

// Without an application object the arrow image and font stay as they are, while the colour and
// height are still set.
void SetUpCaptionBox(CCaptionComboBox& box) {
    if (CKestraCaptureApp* app = GetKestraCaptureApp()) {
        const SkinImage arrow = app->GetComboArrowImage();
        box.SetArrowImage(arrow.bitmap, arrow.Extent(), arrow.states, arrow.sideBySide);
        box.SetFont(&app->GetNormalFont());
    }
    box.SetBkColor(kRecorderFieldColor);
    box.SetItemHeight(CDpiScale::ScaleY(16));
}

// Selecting entry 0 also puts its text into the edit part, which CCaptionDlg reads back for its
// preview.
void FillCaptionBox(CCaptionComboBox& box, const CStringArray& history) {
    FillComboBox(box, history);
    if (!history.empty())
        box.SetCurSel(0);
}

CCaptionDlg::CCaptionDlg(CWnd* parent) : CTextOverlayPage(IDD, 1215, 1209, 1225, 1226, parent) {}

CCaptionDlg::~CCaptionDlg() = default;

void CCaptionDlg::DoDataExchange(CDataExchange* dx) {
    CTextOverlayPage::DoDataExchange(dx);
    DDX_Control(dx, 1032, m_captionGroup);
    DDX_Control(dx, kCaptionBoxId, m_captionBox);
    DDX_Control(dx, 1214, m_positionGroup);
    DDX_Control(dx, 1224, m_textGroup);
    DDX_Control(dx, 1227, m_preview);
    DDX_Control(dx, kPromptId, m_promptBox);
}

BOOL CCaptionDlg::OnInitDialog() {
    // The base call comes first because MFC attaches the controls during it, through
    // DoDataExchange; the steps below need their windows.
    CTextOverlayPage::OnInitDialog();
    InitTexts();
    LoadFromOptions();
    return TRUE;
}

void CCaptionDlg::InitTexts() {
    SetUpGroupBox(m_captionGroup, Text(L"IDS_STATIC_CAPTION_OPTION_CAPTION_GROUP", L"Caption"));
    SetUpGroupBox(m_positionGroup, Text(L"IDS_STATIC_CAPTION_OPTION_POSITION_GROUP", L"Position"));
    SetUpGroupBox(m_textGroup, Text(L"IDS_STATIC_CAPTION_OPTION_TEXT_GROUP", L"Text"));
    SetUpCaptionBox(m_captionBox);
    m_positions.InitImages();
    m_style.InitTexts(
        Text(L"IDS_STATIC_CAPTION_OPTION_TEXT_FONT", L"Font"),
        Text(L"IDS_STATIC_CAPTION_OPTION_TEXT_BACKGROUND", L"Background Color"),
        Text(L"IDS_STATIC_CAPTION_OPTION_TEXT_TRANSPARENT", L"Transparent background"));
    SetUpCheckBox(m_promptBox,
                  Text(L"IDS_STATIC_CAPTION_OPTION_TEXT_PROMPT", L"Prompt before recording"));
}

void CCaptionDlg::LoadFromOptions() {
    WithAnnotation([&](CAnnotationOptions& g) { g.GetCaptionLines(m_history); });
    FillCaptionBox(m_captionBox, m_history);
    // 5 is the middle of the grid and stays in force if the callback does not run.
    int position = 5;
    WithAnnotation([&](CAnnotationOptions& g) { position = g.GetCaptionPosition(); });
    SelectPosition(position);
    m_style.Load(kCaptionStyle);

    // SetCurSel sends no CBN_SELCHANGE, so the text that FillCaptionBox selected has to be carried
    // to the preview here.
    CString text;
    m_captionBox.GetWindowText(text);
    m_preview.SetText(text);
    m_style.ShowIn(m_preview);
    // Cells run from 1 to 9: a stored 0 or 12 is previewed at 5, while 1 and 9 pass unchanged. The
    // stored value is left as it is.
    m_preview.SetPosition(position < 1 || position > 9 ? 5 : position);
    int prompt = 0;
    WithAnnotation([&](CAnnotationOptions& g) { prompt = g.GetCaptionPrompt(); });
    m_promptBox.SetChecked(prompt != 0);
}

BOOL CCaptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // CBN_EDITCHANGE comes after the edit part has changed, so the window text is already the new
    // one.
    if (id == kCaptionBoxId && code == CBN_EDITCHANGE) {
        CString text;
        m_captionBox.GetWindowText(text);
        m_preview.SetText(text);
        return TRUE;
    }
    // At CBN_SELCHANGE the edit part still holds the previous text, so the picked caption is taken
    // from m_history by its index. GetCurSel gives -1 when nothing is selected, and the range test
    // drops that.
    if (id == kCaptionBoxId && code == CBN_SELCHANGE) {
        const int selected = m_captionBox.GetCurSel();
        if (selected >= 0 && static_cast<size_t>(selected) < m_history.size())
            m_preview.SetText(m_history[static_cast<size_t>(selected)]);
        return TRUE;
    }
    if (id == kPromptId && code == BN_CLICKED) {
        OnPromptClicked();
        return TRUE;
    }
    return CTextOverlayPage::OnCommand(wParam, lParam);
}

// Stores the state the box shows and does not flip it, so the box must have changed before the
// call.
void CCaptionDlg::OnPromptClicked() {
    const int prompt = CheckOf(m_promptBox);
    WithAnnotation([&](CAnnotationOptions& g) { g.SetCaptionPrompt(prompt); });
}

// Enter makes no click on the prompt box, so the box is flipped here before its state is stored.
// The null test keeps a missing focus from matching a box without a window, whose handle is null
// as well.
void CCaptionDlg::OnEnter(HWND focus) {
    if (focus && focus == m_promptBox.GetSafeHwnd()) {
        m_promptBox.SetChecked(!m_promptBox.IsChecked());
        OnPromptClicked();
        return;
    }
    CTextOverlayPage::OnEnter(focus);
}

void CCaptionDlg::StorePosition(int position) {
    WithAnnotation([&](CAnnotationOptions& g) { g.SetCaptionPosition(position); });
}

// The grid cell is absent here because StorePosition has already written it.
void CCaptionDlg::ApplyToOptions() {
    CString text;
    m_captionBox.GetWindowText(text);
    MoveCaptionToFront(m_history, text);
    WithAnnotation([&](CAnnotationOptions& g) { g.SetCaptionLines(m_history); });
    m_style.Store(kCaptionStyle);
    WithAnnotation([&](CAnnotationOptions& g) { g.SetCaptionPrompt(CheckOf(m_promptBox)); });
}

void CCaptionDlg::LayoutControls() {
    // A WM_SIZE can arrive before the controls are attached, so nothing is moved until their
    // windows exist.
    if (!m_captionGroup.GetSafeHwnd() || !m_preview.GetSafeHwnd() || !m_positions.Exists() ||
        !m_style.Exists() || !m_promptBox.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const int L = r.left;
    const int T = r.top;
    const int W = r.right - r.left;
    m_captionGroup.MoveWindow(L + X(5), T + Y(5), W - X(10), Y(371), TRUE);
    m_captionBox.MoveWindow(L + X(21), T + Y(5) + Y(33), W - X(42), Y(22), TRUE);
    m_positionGroup.MoveWindow(L + X(21), T + Y(74), X(120), Y(110), TRUE);
    // The cells are 24 units wide at a step of 27, which leaves gaps of 3.
    m_positions.Place({L + X(41), L + X(68), L + X(95)}, {T + Y(100), T + Y(127), T + Y(154)},
                      CSize(X(24), Y(24)));
    // The width follows the client: at scale 1 and 400 units the text group is 226 wide from 153
    // and ends at 379, in line with the preview, which is 358 wide from 21.
    m_textGroup.MoveWindow(L + X(153), T + Y(74), W - X(174), Y(110), TRUE);
    m_style.FontButton().MoveWindow(L + X(163), T + Y(98), W - X(194), Y(22), TRUE);
    m_style.BackgroundButton().MoveWindow(L + X(163), T + Y(123), W - X(194), Y(24), TRUE);
    m_style.TransparentBox().MoveWindow(L + X(163), T + Y(150), W - X(194), Y(20), TRUE);
    m_preview.MoveWindow(L + X(21), T + Y(201), W - X(42), Y(130), TRUE);
    m_promptBox.MoveWindow(L + X(21), T + Y(343), X(158), Y(15), TRUE);
}

} // namespace recorder
