// CImportFromZippedDlg: asks for a zipped project and the folder to unpack it into, and whether
// to open the project afterwards. OK accepts an existing ".zip" file (any letter case) and an
// existing folder, and stores the check box as "OpenProjectAfterImport". Main thread only.
#pragma once

#include "app/ZipPathDlg.h"
#include "controls/RFNumberEdit.h"

class CImportFromZippedDlg : public CZipPathDlg {
public:
    static constexpr UINT IDD = 10027;
    static constexpr UINT kTargetEditId = 10032;
    static constexpr UINT kBrowseZipId = 10033;
    static constexpr UINT kBrowseFolderId = 10034;
    static constexpr UINT kOpenAfterId = 10035;
    static constexpr UINT kZipLabelId = 10036;
    static constexpr UINT kTargetLabelId = 10037;
    static constexpr UINT kZipEditId = 10038;

    explicit CImportFromZippedDlg(CWnd* parent);

    // After IDOK: the package and the folder as typed.
    CString GetZipPath() const { return m_zipPath; }
    CString GetTargetFolder() const { return m_targetFolder; }

    // The OK rule: a name with ".zip" after its last dot (any case) of an existing file, and an
    // existing folder.
    static bool CheckPaths(const CString& zipPath, const CString& targetFolder);

    CRFNumberEdit& ZipEdit() { return m_editZip; }
    CRFNumberEdit& TargetEdit() { return m_editTarget; }
    CThemedButton& OpenAfterCheck() { return m_chkOpenAfter; }
    CThemedButton& BrowseZipButton() { return m_btnBrowseZip; }
    CThemedButton& BrowseFolderButton() { return m_btnBrowseFolder; }

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnBrowseZip();
    void OnBrowseFolder();

    CString m_zipPath;
    CString m_targetFolder;
    CRFStatic m_zipLabel;
    CRFStatic m_targetLabel;
    CRFNumberEdit m_editZip;
    CRFNumberEdit m_editTarget;
    CThemedButton m_btnBrowseZip;
    CThemedButton m_btnBrowseFolder;
    CThemedButton m_chkOpenAfter;
};
