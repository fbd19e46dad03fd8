/*
 * Asks for the path of the project's zip package and whether the whole media bin goes in. The edit
 * box carries the path while the dialog is open: OnInitDialog fills it from the export folder and
 * the document name, OnBrowse replaces its text with the file picked, and OnOK reads it back.
 * CheckZipPath then corrects the extension and tests the folder, and m_zipPath is set only when
 * that succeeds.
 */
#include "app/ExportToZipDlg.h"

#include "controls/UITheme.h"
#include "platform/mfc/CommonDialogs.h"
#include "settings/AdvancedOptions.h"
#include "settings/GenericOptions.h"
#include "settings/OptionPage.h"
#include "settings/Options.h"

namespace {

constexpr wchar_t kInvalidPath[] = L"Invalid file path or zip file name.";

CString ExportFolder() {
    CString folder;
    WithOptionsGroup<CAdvancedOptions>(
        &COptions::GetAdvancedOptions,
        [&](CAdvancedOptions& advanced) { folder = advanced.exportFolder; });
    return folder;
}

// The extension of the last name, from its last dot; empty without one.
CString ExtensionOf(const CString& path) {
    const CString name = NameOfTypedPath(path);
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? CString() : name.Mid(dot);
}

bool FolderTakesPackage(const CString& path) {
    const CString folder = FolderOfTypedPath(path);
    // The length test refuses an empty folder and a one-character one, such as a lone separator,
    // before IsExistingFolder is asked.
    return folder.GetLength() > 1 && IsExistingFolder(folder);
}

} // namespace

CExportToZipDlg::CExportToZipDlg(CWnd* parent, const CString& documentName)
    : CZipPathDlg(IDD, parent), m_documentName(documentName) {}

void CExportToZipDlg::DoDataExchange(CDataExchange* dx) {
    CZipPathDlg::DoDataExchange(dx);
    DDX_Control(dx, kLabelId, m_label);
    DDX_Control(dx, kPathEditId, m_editPath);
    DDX_Control(dx, kIncludeAllId, m_chkIncludeAll);
    DDX_Control(dx, kBrowseId, m_btnBrowse);
}

BOOL CExportToZipDlg::OnInitDialog() {
    CZipPathDlg::OnInitDialog();
    SetUpLabel(m_label, Text(L"IDS_COMMON_DLG_EXPORT_ZIP_PATH",
                             L"Enter a file path for your zipped project:"));
    m_editPath.SetMode(CRFNumberEdit::kFreeText);
    m_editPath.SetFont(CUITheme::FontTahoma14);
    // The 1 stands if the options group does not run the lambda, so the box then starts checked.
    int include = 1;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        include = generic.exportIncludeMediaBin;
    });
    rf::options::page::SetUpCheckBox(m_chkIncludeAll,
                                     Text(L"IDS_COMMON_DLG_EXPORT_INCLUDE_ALL_IN_ZIP",
                                          L"Include all files from the Media Bin in zip."),
                                     CUITheme::FontArial14);
    m_chkIncludeAll.SetChecked(include != 0);
    rf::options::page::SetUpBrowseButton(m_btnBrowse);

    // Only the last extension goes: "Trip.v2.abc" gives the stem "Trip.v2", and the proposal ends
    // in "/Trip.v2.zip".
    const int dot = m_documentName.ReverseFind(L'.');
    const CString stem = dot < 0 ? m_documentName : m_documentName.Left(dot);
    m_editPath.SetWindowText(ExportFolder() + L"/" + stem + L".zip");
    // Size and position stay; SWP_FRAMECHANGED makes the window calculate its non-client area
    // again.
    m_editPath.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);

    SetUpFrame(Text(L"IDS_COMMON_DLG_EXPORT_ZIP_TITLE", L"Export Project as Zip"), 490, 180,
               {&m_label, &m_editPath, &m_chkIncludeAll, &m_btnBrowse});
    return FALSE;
}

bool CExportToZipDlg::CheckZipPath(const CString& typed, CString& accepted) {
    const CString extension = ExtensionOf(typed);
    CString path = typed;
    if (extension.IsEmpty()) {
        // An empty text or a trailing separator leaves no file name that ".zip" could be added to.
        if (typed.IsEmpty() || typed.Right(1) == L"\\" || typed.Right(1) == L"/")
            return false;
        path += L".zip";
    } else if (extension != L".zip") {
        // "C:\out\demo.rar" loses the 4 characters of its extension and becomes "C:\out\demo.zip".
        // The comparison above is case-sensitive, so "demo.ZIP" also comes through here and gets
        // the lower-case form.
        path = typed.Left(typed.GetLength() - extension.GetLength()) + L".zip";
    }
    if (!FolderTakesPackage(path))
        return false;
    accepted = path;
    return true;
}

void CExportToZipDlg::OnOK() {
    // The check box is stored before the path is tested, so the choice is kept even when the path
    // is refused.
    const int include = rf::options::page::CheckOf(m_chkIncludeAll);
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        generic.exportIncludeMediaBin = include;
    });
    CString typed;
    m_editPath.GetWindowText(typed);
    CString accepted;
    if (!CheckZipPath(typed, accepted)) {
        RefusePath(kInvalidPath);
        return;
    }
    m_zipPath = accepted;
    CZipPathDlg::OnOK();
}

void CExportToZipDlg::OnBrowse() {
    CString typed;
    m_editPath.GetWindowText(typed);
    CString folder = ExportFolder();
    if (IsExistingFolder(FolderOfTypedPath(typed)))
        folder = FolderOfTypedPath(typed);
    CString name = NameOfTypedPath(typed);
    if (!name.IsEmpty() && ExtensionOf(name).CompareNoCase(L".zip") != 0)
        name += L".zip";
    const CString filter = ZipFilter();
    CFileDialog dialog(FALSE, L"zip", name.GetString(), OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                       filter.GetString(), this, 0, TRUE);
    // The structure holds only a pointer into folder's buffer, so folder must stay alive and
    // unchanged until DoModal returns.
    dialog.m_ofn.lpstrInitialDir = folder.GetString();
    if (dialog.DoModal() != IDOK)
        return;
    CString chosen = dialog.GetPathName();
    if (ExtensionOf(chosen).IsEmpty())
        chosen += L".zip";
    // The picked path only replaces the text; it still has to pass CheckZipPath on OK.
    m_editPath.SetWindowText(chosen);
}

BOOL CExportToZipDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kBrowseId) {
        OnBrowse();
        return TRUE;
    }
    return CZipPathDlg::OnCommand(wParam, lParam);
}
