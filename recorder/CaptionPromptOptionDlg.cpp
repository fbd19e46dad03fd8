/*
 * Edits the look and place of the caption from within the recording prompt and shows the result on
 * a text handed over beforehand. SetCaptionText must come before DoModal, since LoadFromOptions
 * copies the text to the preview during initialisation. Clicks are offered first to the position
 * block, then to the style block and last to the two buttons. The style block holds its values
 * until OnOkClicked stores them, whereas a cell goes to the options in OnCommand.
 */
#include "recorder/CaptionPromptOptionDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/LangText.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"CaptionPromptOptionDlg";

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

CString Text(const wchar_t* key, const wchar_t* english) {
    return LoadLangIniString(kSection, key, english);
}

} // namespace

CCaptionPromptOptionDlg::CCaptionPromptOptionDlg(CWnd* parent) : CCustomBaseDlg(IDD, parent) {
    // Made once for the life of the dialog, because OnCtlColor hands this same brush out for each
    // request.
    m_backgroundBrush.CreateSolidBrush(kRecorderBackgroundColor);
}

CCaptionPromptOptionDlg::~CCaptionPromptOptionDlg() = default;

void CCaptionPromptOptionDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, 1267, m_positionGroup);
    // The position and style blocks attach their own controls within the same exchange, so they
    // too are ready once the base OnInitDialog returns.
    m_positions.Subclass(dx);
    DDX_Control(dx, 1277, m_textGroup);
    m_style.Subclass(dx);
    DDX_Control(dx, 1280, m_preview);
    DDX_Control(dx, kOkId, m_okButton);
    DDX_Control(dx, kCancelId, m_cancelButton);
}

BOOL CCaptionPromptOptionDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(Text(L"IDS_STATIC_CAPTION_PROMPT_OPTION_TITLE", L"Caption Options"));
    InitTexts();
    LoadFromOptions();
    // The size is set after the controls have their texts and values; the WM_SIZE it sends runs
    // LayoutControls, and CenterWindow then works with the final size.
    MoveWindow(0, 0, X(438), Y(404), TRUE);
    CenterWindow();
    return TRUE;
}

void CCaptionPromptOptionDlg::InitTexts() {
    SetUpGroupBox(m_positionGroup,
                  Text(L"IDS_STATIC_CAPTION_PROMPT_OPTION_POSITION_GROUP", L"Position"));
    SetUpGroupBox(m_textGroup, Text(L"IDS_STATIC_CAPTION_PROMPT_OPTION_TEXT_GROUP", L"Text"));
    m_positions.InitImages();
    m_style.InitTexts(
        Text(L"IDS_STATIC_CAPTION_PROMPT_OPTION_TEXT_FONT", L"Font"),
        Text(L"IDS_STATIC_CAPTION_PROMPT_OPTION_TEXT_BACKGROUND", L"Background Color"),
        Text(L"IDS_STATIC_CAPTION_PROMPT_OPTION_TEXT_TRANSPARENT", L"Transparent background"));
    m_okButton.SetWindowText(Text(L"IDS_STATIC_CAPTION_PROMPT_OPTION_OK", L"OK"));
    m_okButton.SetTheme(CThemedButton::kDarkTheme);
    m_cancelButton.SetWindowText(Text(L"IDS_STATIC_CAPTION_PROMPT_OPTION_CANCEL", L"Cancel"));
    m_cancelButton.SetTheme(CThemedButton::kDarkTheme);
}

void CCaptionPromptOptionDlg::LoadFromOptions() {
    // The middle cell serves as the fallback if the callback does not run.
    int position = 5;
    WithAnnotation([&](CAnnotationOptions& g) { position = g.GetCaptionPosition(); });
    SelectPosition(position);
    // Loading has to precede ShowIn, which passes the style held by the block to the preview.
    m_style.Load(kCaptionStyle);
    m_preview.SetText(m_captionText);
    m_style.ShowIn(m_preview);
}

// The position is not written here, because OnCommand stored it at the click. Cancel skips this
// method, so the style values in the options stay as they were.
void CCaptionPromptOptionDlg::OnOkClicked() {
    m_style.Store(kCaptionStyle);
    EndDialog(IDOK);
}

BOOL CCaptionPromptOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        const UINT id = LOWORD(wParam);
        // A result of 0 means that the id belongs to no cell, and the click is passed on. For a
        // cell, the number goes both to the options and, through SelectPosition, to the block and
        // the preview.
        if (const int position = m_positions.PositionOf(id)) {
            WithAnnotation([&](CAnnotationOptions& g) { g.SetCaptionPosition(position); });
            SelectPosition(position);
            return TRUE;
        }
        // A true result means that the style block has used the click; it gets the preview so that
        // a change can be shown at once.
        if (m_style.OnClicked(id, this, m_preview))
            return TRUE;
        if (id == kOkId) {
            OnOkClicked();
            return TRUE;
        }
        if (id == kCancelId) {
            EndDialog(IDCANCEL);
            return TRUE;
        }
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

// Enter is taken before the dialog manager sees it. Only the font and background buttons get it
// passed on to the style block; on the transparency box or a grid cell it does not toggle anything
// but stores the style and closes the dialog. The null tests keep a missing focus from matching a
// control without a window.
BOOL CCaptionPromptOptionDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND focus = ::GetFocus();
        if (focus && focus == m_cancelButton.GetSafeHwnd())
            EndDialog(IDCANCEL);
        else if (focus && (focus == m_style.FontButton().GetSafeHwnd() ||
                           focus == m_style.BackgroundButton().GetSafeHwnd()))
            m_style.OnEnter(focus, this, m_preview);
        else
            // Off the push buttons Enter stores what the dialog shows, as OK does.
            OnOkClicked();
        return TRUE;
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

void CCaptionPromptOptionDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(this, &dc);
}

// The text background and the brush share one colour, so no differently shaded box appears behind
// a button's text. The brush must outlive this call, because Windows paints with it after the
// return.
HBRUSH CCaptionPromptOptionDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_BTN && dc) {
        dc->SetTextColor(kRecorderTextColor);
        dc->SetBkColor(kRecorderBackgroundColor);
        return static_cast<HBRUSH>(m_backgroundBrush);
    }
    return CCustomBaseDlg::OnCtlColor(dc, wnd, ctlColor);
}

void CCaptionPromptOptionDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void CCaptionPromptOptionDlg::LayoutControls() {
    // The size can change before the controls are attached, for instance while the dialog is being
    // created, so the layout waits for their windows.
    if (!m_positionGroup.GetSafeHwnd() || !m_positions.Exists() || !m_style.Exists() ||
        !m_preview.GetSafeHwnd() || !m_okButton.GetSafeHwnd() || !m_cancelButton.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const int L = r.left;
    const int T = r.top;
    const int W = r.right - r.left;
    m_positionGroup.MoveWindow(L + X(20), T + Y(34), X(136), Y(136), TRUE);
    // The three columns start at 49, 76 and 103, a step of 27 for cells of 24. The last ends at
    // 127, which leaves 29 units on either side within the group that spans 20 to 156.
    m_positions.Place({L + X(49), L + X(76), L + X(103)}, {T + Y(67), T + Y(94), T + Y(121)},
                      CSize(X(24), Y(24)));
    m_textGroup.MoveWindow(L + X(180), T + Y(34), W - X(200), Y(136), TRUE);
    m_style.FontButton().MoveWindow(L + X(222), T + Y(67), W - X(270), Y(24), TRUE);
    m_style.BackgroundButton().MoveWindow(L + X(222), T + Y(94), W - X(270), Y(24), TRUE);
    m_style.TransparentBox().MoveWindow(L + X(222), T + Y(121), W - X(270), Y(24), TRUE);
    m_preview.MoveWindow(L + X(20), T + Y(187), W - X(40), Y(159), TRUE);
    m_okButton.MoveWindow(L + X(263), T + Y(360), X(76), Y(22), TRUE);
    // Cancel takes up the width that remains: with a client 438 units wide at scale 1 it is 73
    // wide from 345 and ends at 418, in line with the text group and the preview.
    m_cancelButton.MoveWindow(L + X(345), T + Y(360), W - X(365), Y(22), TRUE);
}

} // namespace recorder
