// CRenameTrackDlg: the small frameless dialog in which the user types a new name for a track.
// DoModal returns IDOK or IDCANCEL; after IDOK GetName holds the typed name, otherwise the name
// the dialog was given. Main thread only.
#pragma once

#include "controls/RFNumberEdit.h"
#include "controls/ThemedButton.h"
#include "settings/CustomBaseDlg.h"

class CRenameTrackDlg : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 10039;
    static constexpr UINT kNameEditId = 10040;

    explicit CRenameTrackDlg(const CString& name);

    // The name; an empty one is returned as it is.
    CString GetName() const { return m_strName; }
    CRFNumberEdit& NameEdit() { return m_editName; }
    CThemedButton& OkButton() { return m_btnOK; }
    CThemedButton& CancelButton() { return m_btnCancel; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

private:
    CString m_strName;
    CRFNumberEdit m_editName;
    CThemedButton m_btnOK;
    CThemedButton m_btnCancel;
};
