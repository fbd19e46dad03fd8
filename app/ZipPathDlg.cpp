/*
 * Lays out and runs the parts common to the zip dialogs. SetUpFrame records where each control
 * sits, then resizes the window; OnSize places the controls from that record, one title height
 * lower. The free functions split typed paths and test folders.
 */
#include "app/ZipPathDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/TextHelpers.h"
#include "platform/win/FileSystem.h"
#include "shell/MultiLanguage.h"
#include "shell/PathHelpers.h"

CString FolderOfTypedPath(const CString& path) {
    CString folder, name;
    SplitPathAtSeparator(path, folder, name);
    return folder;
}

CString NameOfTypedPath(const CString& path) {
    return GetFileNamePart(path);
}

bool IsExistingFolder(const CString& path) {
    if (path.IsEmpty())
        return false;
    // The failure value has all bits set, so the directory bit alone would accept a missing path;
    // hence the separate comparison.
    const DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CZipPathDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
}

CString CZipPathDlg::Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

void CZipPathDlg::SetUpFrame(const CString& title, int width, int height,
                             std::vector<CWnd*> controls) {
    SetWindowText(title);
    SetUpOkCancel(m_btnOK, m_btnCancel);
    controls.push_back(&m_btnOK);
    controls.push_back(&m_btnCancel);
    // The places must be recorded before MoveWindow below, whose size message makes OnSize move
    // the controls.
    m_templatePlaces.clear();
    for (CWnd* control : controls) {
        CRect place;
        control->GetWindowRect(&place);
        // GetWindowRect answers in screen coordinates, but a child window is moved in its parent's
        // client coordinates.
        ScreenToClient(&place);
        m_templatePlaces.emplace_back(control, place);
    }
    MoveWindow(0, 0, CDpiScale::ScaleX(width), CDpiScale::ScaleY(height), TRUE);
    CenterWindow(GetParent());
    m_btnOK.SetFocus();
}

void CZipPathDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    const int below = CDpiScale::ScaleYByStep(kTitleHeight);
    // Each move starts from the recorded place, so repeated sizing does not add up: with a top of
    // 20 and a shift of 30, the control lands at 50 every time. Before SetUpFrame the list is
    // empty and nothing moves.
    for (const auto& [control, place] : m_templatePlaces)
        control->MoveWindow(place.left, place.top + below, place.Width(), place.Height(), TRUE);
}

void CZipPathDlg::SetUpLabel(CRFStatic& label, const CString& text) {
    label.SetBkColor(CUITheme::GetColor086());
    label.SetTextColors(RGB(0xFF, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF));
    label.SetEndEllipsis(TRUE);
    label.SetLeftAligned(TRUE);
    label.SetText(text);
}

void CZipPathDlg::RefusePath(LPCWSTR englishDefault) {
    ShowProductMessageBox(nullptr, Text(kInvalidPathKey, englishDefault));
}

CString CZipPathDlg::ZipFilter() {
    // Only the label is translated; the pattern stays fixed, and the closing "||" ends the filter
    // list.
    return Text(kFilterKey, L"Zip Files") + L" (*.zip)|*.zip||";
}

BOOL CZipPathDlg::PreTranslateMessage(MSG* msg) {
    // The base class sees the message only when the Enter handling has not consumed it.
    return PressButtonOnEnter(msg, m_btnOK, m_btnCancel) ||
           CCustomBaseDlg::PreTranslateMessage(msg);
}
