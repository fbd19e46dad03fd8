#include "settings/RenameTrackDlg.h"

#include "controls/UITheme.h"
#include "settings/MultiLanguage.h"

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
    m_btnOK.SetWindowText(language->GetString(L"Common", L"IDS_APP_OK", L"OK"));
    m_btnCancel.SetWindowText(language->GetString(L"Common", L"IDS_APP_CANCEL", L"Cancel"));
    for (CThemedButton* button : {&m_btnOK, &m_btnCancel}) {
        button->SetTheme(CThemedButton::kDarkTheme);
        button->SetChecked(FALSE);
        button->Invalidate();
    }
    m_editName.SetWindowText(m_strName);
    m_editName.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    m_btnOK.SetFocus();
    return FALSE;
}

void CRenameTrackDlg::OnOK() {
    m_editName.GetWindowText(m_strName);
    CCustomBaseDlg::OnOK();
}

BOOL CRenameTrackDlg::PreTranslateMessage(MSG* msg) {
    return PressButtonOnEnter(msg, m_btnOK, m_btnCancel) ||
           CCustomBaseDlg::PreTranslateMessage(msg);
}
