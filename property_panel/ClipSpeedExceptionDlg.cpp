/*
 * Puts two mutually exclusive options to the user and keeps the pick in m_nChoice. A click on an
 * option reaches OnOptionClicked through OnCommand, which resets both check marks and the choice
 * together, so they can't drift apart. OnInitDialog prepares texts, theme, size and focus before
 * the dialog appears, while OnCtlColor and OnPaint give the body and the frame their look.
 */
#include "property_panel/ClipSpeedExceptionDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "shell/MultiLanguage.h"

namespace {

CString DialogText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"CommonDialog", key, english);
}

} // namespace

CClipSpeedExceptionDlg::CClipSpeedExceptionDlg(CWnd* parent) : CCustomBaseDlg(IDD, parent) {}

void CClipSpeedExceptionDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kDescriptionId, m_stcDescription);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kPushBackId, m_btnPushBack);
    DDX_Control(dx, kNewTrackId, m_btnNewTrack);
}

BOOL CClipSpeedExceptionDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(DialogText(L"IDS_COMMON_DLG_CLIP_SPEED_TITLE", L"Clip Speed Option"));

    m_stcDescription.SetText(
        DialogText(L"IDS_COMMON_DLG_CLIP_SPEED_DESCRIPTION",
                   L"There is not enough room on the Timeline. Which option do you prefer?"));
    m_stcDescription.SetBkColor(CUITheme::GetColor086());
    m_stcDescription.SetTextColors(RGB(0xFF, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF));
    m_stcDescription.SetEndEllipsis(TRUE);

    m_btnPushBack.SetWindowText(
        DialogText(L"IDS_COMMON_DLG_CLIP_SPEED_PUSH_BACK", L"Push back the right side elements."));
    m_btnNewTrack.SetWindowText(DialogText(L"IDS_COMMON_DLG_CLIP_SPEED_ADD_NEW_TRACK",
                                           L"Move the current element to a new track."));
    // The options in the dialogs' dark look too, so that they read on the dark body.
    for (CThemedButton* option : {&m_btnPushBack, &m_btnNewTrack})
        option->SetTheme(CThemedButton::kDarkTheme);
    // These marks must agree with the initial value of m_nChoice: OK pressed without a click on an
    // option yields kPushBack.
    m_btnPushBack.SetChecked(TRUE);
    m_btnNewTrack.SetChecked(FALSE);

    SetUpOkCancel(m_btnOK, m_btnCancel);

    // SWP_NOMOVE makes the two zeros meaningless. The size is set before CenterWindow, which would
    // otherwise centre the template's size.
    SetWindowPos(nullptr, 0, 0, CDpiScale::ScaleX(500), CDpiScale::ScaleY(170),
                 SWP_NOZORDER | SWP_NOMOVE);
    CenterWindow();
    // The template's description reaches the right edge of the resized dialog and would cover
    // its border: it keeps its left margin on the right too.
    CRect client;
    GetClientRect(&client);
    CRect description;
    m_stcDescription.GetWindowRect(&description);
    // GetWindowRect gives screen coordinates, but MoveWindow places a child in its parent's client
    // coordinates.
    ScreenToClient(&description);
    // With a client width of 500 and a left margin of 20, a description that ends beyond 480 is
    // cut to 460 wide.
    if (description.right > client.right - description.left)
        m_stcDescription.MoveWindow(description.left, description.top,
                                    client.right - 2 * description.left, description.Height(),
                                    TRUE);
    m_btnOK.SetFocus();
    // FALSE tells Windows that the focus is already set; TRUE would let it move the focus off OK
    // to its own default.
    return FALSE;
}

void CClipSpeedExceptionDlg::OnOptionClicked(UINT id) {
    const bool pushBack = id == kPushBackId;
    m_btnPushBack.SetChecked(pushBack ? TRUE : FALSE);
    m_btnNewTrack.SetChecked(pushBack ? FALSE : TRUE);
    // The choice is read back from the button, so it follows the mark that is really shown.
    m_nChoice = m_btnPushBack.IsChecked() ? kPushBack : kNewTrack;
}

BOOL CClipSpeedExceptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if ((id == kPushBackId || id == kNewTrackId) && HIWORD(wParam) == BN_CLICKED) {
        OnOptionClicked(id);
        return TRUE;
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

BOOL CClipSpeedExceptionDlg::PreTranslateMessage(MSG* msg) {
    return PressButtonOnEnter(msg, m_btnOK, m_btnCancel) ||
           CCustomBaseDlg::PreTranslateMessage(msg);
}

HBRUSH CClipSpeedExceptionDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetBkColor(CUITheme::GetColor086());
        dc->SetTextColor(CUITheme::GetColor089());
        return BodyBrush();
    }
    return CCustomBaseDlg::OnCtlColor(dc, wnd, ctlColor);
}

void CClipSpeedExceptionDlg::OnPaint() {
    // CPaintDC also validates the update region; without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    PaintFrame(&dc);
}
