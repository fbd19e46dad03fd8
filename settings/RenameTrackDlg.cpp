/*
 * Shows a track's name in a text field and hands back the edited text. The name travels from the
 * constructor through m_strName into the field, and back only in OnOK, so cancelling leaves it
 * unchanged.
 */
#include "settings/RenameTrackDlg.h"

#include "controls/UITheme.h"
#include "shell/MultiLanguage.h"

CRenameTrackDlg::CRenameTrackDlg(const CString& name)
    : CCustomBaseDlg(IDD, nullptr), m_strName(name) {}

void CRenameTrackDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kNameEditId, m_editName);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

BOOL CRenameTrackDlg::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    const auto language = GetMultiLanguage();
    SetWindowText(language->GetString(L"CommonDialog", L"IDS_COMMON_DLG_RENAME_TRACK_TITLE",
                                      L"Rename Track"));
    m_editName.SetMode(CRFNumberEdit::kFreeText);
    m_editName.SetFont(CUITheme::FontArial14);
    SetUpOkCancel(m_btnOK, m_btnCancel);
    m_editName.SetWindowText(m_strName);
    m_editName.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    // Focus is placed by hand, so FALSE is returned; TRUE would let the dialog manager move it to
    // the first control.
    m_btnOK.SetFocus();
    return FALSE;
}

void CRenameTrackDlg::OnOK() {
    // Read before the base class ends the dialog, while the field still has its window.
    m_editName.GetWindowText(m_strName);
    CCustomBaseDlg::OnOK();
}

BOOL CRenameTrackDlg::PreTranslateMessage(MSG* msg) {
    return PressButtonOnEnter(msg, m_btnOK, m_btnCancel) ||
           CCustomBaseDlg::PreTranslateMessage(msg);
}
