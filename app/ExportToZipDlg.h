// CExportToZipDlg: asks where the project's zip package goes and whether it holds the whole
// media bin. The initial path is "ExportFolder" with the project's name as a ".zip"; OK accepts
// only a ".zip" path in an existing folder (fixing or adding the extension), stores the check box
// as "ExportIncludeMediaBin" and keeps the path for GetZipPath. Main thread only.
#pragma once

#include "app/ZipPathDlg.h"
#include "controls/RFNumberEdit.h"

class CExportToZipDlg : public CZipPathDlg {
public:
    static constexpr UINT IDD = 10026;
    static constexpr UINT kPathEditId = 10028;
    static constexpr UINT kIncludeAllId = 10029;
    static constexpr UINT kLabelId = 10030;
    static constexpr UINT kBrowseId = 10031;

    // documentName: the project's file name, its extension replaced by ".zip" for the proposal.
    CExportToZipDlg(CWnd* parent, const CString& documentName);

    // The accepted path after IDOK.
    CString GetZipPath() const { return m_zipPath; }

    // The OK rule on a typed path: true with the path to use (".zip" put in place of another
    // extension, or appended), false to refuse it.
    static bool CheckZipPath(const CString& typed, CString& accepted);

    CRFNumberEdit& PathEdit() { return m_editPath; }
    CThemedButton& IncludeAllCheck() { return m_chkIncludeAll; }
    CThemedButton& BrowseButton() { return m_btnBrowse; }
    CRFStatic& Label() { return m_label; }

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnBrowse();

    CString m_documentName;
    CString m_zipPath;
    CRFStatic m_label;
    CRFNumberEdit m_editPath;
    CThemedButton m_chkIncludeAll;
    CThemedButton m_btnBrowse;
};
