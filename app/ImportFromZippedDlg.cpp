/*
 * Runs the dialog that collects a zip file and a target folder for a project import. OnInitDialog
 * dresses the controls, and the two browse handlers write their choice into the edits, where the
 * user can still change it. OnOK reads the edits back, so typed and browsed paths pass the same
 * CheckPaths test. Only after that test are the option and the two result members set and the
 * dialog closed.
 */
#include "app/ImportFromZippedDlg.h"

#include "controls/UITheme.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/win/FileSystem.h"
#include "settings/AdvancedOptions.h"
#include "settings/GenericOptions.h"
#include "settings/OptionPage.h"
#include "settings/Options.h"

namespace {

constexpr wchar_t kInvalidPath[] = L"Invalid Zip file path.";

// Copies the folder out inside the callback, so the options group is not used after it returns.
// The result stays empty if the callback does not run.
CString OpenFolder() {
    CString folder;
    WithOptionsGroup<CAdvancedOptions>(
        &COptions::GetAdvancedOptions,
        [&](CAdvancedOptions& advanced) { folder = advanced.openFolder; });
    return folder;
}

} // namespace

CImportFromZippedDlg::CImportFromZippedDlg(CWnd* parent) : CZipPathDlg(IDD, parent) {}

void CImportFromZippedDlg::DoDataExchange(CDataExchange* dx) {
    CZipPathDlg::DoDataExchange(dx);
    DDX_Control(dx, kZipLabelId, m_zipLabel);
    DDX_Control(dx, kTargetLabelId, m_targetLabel);
    DDX_Control(dx, kZipEditId, m_editZip);
    DDX_Control(dx, kTargetEditId, m_editTarget);
    DDX_Control(dx, kBrowseZipId, m_btnBrowseZip);
    DDX_Control(dx, kBrowseFolderId, m_btnBrowseFolder);
    DDX_Control(dx, kOpenAfterId, m_chkOpenAfter);
}

BOOL CImportFromZippedDlg::OnInitDialog() {
    CZipPathDlg::OnInitDialog();
    SetUpLabel(m_zipLabel,
               Text(L"IDS_COMMON_DLG_IMPORT_ZIPPED_FILE_PATH", L"Zipped project file to import:"));
    SetUpLabel(m_targetLabel,
               Text(L"IDS_COMMON_DLG_IMPORT_ZIPPED_FILE_TO", L"Import into project directory:"));
    for (CRFStatic* label : {&m_zipLabel, &m_targetLabel})
        label->SetTextColors(CUITheme::GetColor089(), RGB(0xFF, 0xFF, 0xFF));
    for (CRFNumberEdit* edit : {&m_editZip, &m_editTarget}) {
        edit->SetMode(CRFNumberEdit::kFreeText);
        edit->SetFont(CUITheme::FontArial14);
        // Moves and resizes nothing: SWP_FRAMECHANGED alone makes the edit work out its frame
        // again.
        edit->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
    }
    rf::options::page::SetUpBrowseButton(m_btnBrowseZip);
    rf::options::page::SetUpBrowseButton(m_btnBrowseFolder);
    rf::options::page::SetUpCheckBox(
        m_chkOpenAfter,
        Text(L"IDS_COMMON_DLG_IMPORT_OPEN_PROJECT_AFTER_IMPORT", L"Open project after import."),
        CUITheme::FontArial14);
    // The box starts checked each time; the stored option is written in OnOK but not read here.
    m_chkOpenAfter.SetChecked(TRUE);
    SetUpFrame(Text(L"IDS_COMMON_DLG_IMPORT_ZIPPED_TITLE", L"Import Zipped Project File"), 490, 240,
               {&m_zipLabel, &m_targetLabel, &m_editZip, &m_editTarget, &m_btnBrowseZip,
                &m_btnBrowseFolder, &m_chkOpenAfter});
    // FALSE tells the dialog manager not to set the default focus itself.
    return FALSE;
}

bool CImportFromZippedDlg::CheckPaths(const CString& zipPath, const CString& targetFolder) {
    // The last dot decides: "a.tar.ZIP" passes, while "zip" without a dot and "a.zip.bak" fail. A
    // folder named "a.zip" passes here and is turned down by the attribute test below.
    const int dot = zipPath.ReverseFind(L'.');
    if (dot < 0 || zipPath.Mid(dot + 1).CompareNoCase(L"zip") != 0)
        return false;
    const DWORD attributes = GetFileAttributesW(zipPath.GetString());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return IsExistingFolder(targetFolder);
}

void CImportFromZippedDlg::OnOK() {
    CString zipPath;
    CString target;
    m_editZip.GetWindowText(zipPath);
    m_editTarget.GetWindowText(target);
    // A refused path returns before anything is stored, so the options and the result members keep
    // their earlier values.
    if (!CheckPaths(zipPath, target)) {
        RefusePath(kInvalidPath);
        return;
    }
    // The check box is read while its window still exists, before the base OnOK ends the dialog.
    const int open = rf::options::page::CheckOf(m_chkOpenAfter);
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        generic.openProjectAfterImport = open;
    });
    m_zipPath = zipPath;
    m_targetFolder = target;
    CZipPathDlg::OnOK();
}

void CImportFromZippedDlg::OnBrowseZip() {
    const CString filter = ZipFilter();
    const CString folder = OpenFolder();
    CFileDialog dialog(TRUE, L"zip", nullptr,
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, filter.GetString(),
                       this, 0, TRUE);
    // m_ofn keeps a bare pointer, so the folder string has to outlive DoModal; that is why it is a
    // named local and not a temporary.
    dialog.m_ofn.lpstrInitialDir = folder.GetString();
    if (dialog.DoModal() == IDOK)
        m_editZip.SetWindowText(dialog.GetPathName());
}

void CImportFromZippedDlg::OnBrowseFolder() {
    // With no folder stored, the picker is started at "/".
    const CString start = OpenFolder() + L"/";
    CFolderPickerDialog dialog(start.GetString(), 0, this);
    if (dialog.DoModal() == IDOK)
        m_editTarget.SetWindowText(dialog.GetFolderPath());
}

BOOL CImportFromZippedDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kBrowseZipId) {
        OnBrowseZip();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kBrowseFolderId) {
        OnBrowseFolder();
        return TRUE;
    }
    return CZipPathDlg::OnCommand(wParam, lParam);
}
