// CZipPathDlg: what the two zip dialogs share: the frameless dialog at a fixed size below its
// title band, every control placed one title height lower than the template puts it, OK and
// Cancel in the dark look, Enter acting on the focused OK or Cancel, and the refusal of a bad
// path. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "settings/CustomBaseDlg.h"

#include <utility>
#include <vector>

class CZipPathDlg : public CCustomBaseDlg {
public:
    CThemedButton& OkButton() { return m_btnOK; }
    CThemedButton& CancelButton() { return m_btnCancel; }

    BOOL PreTranslateMessage(MSG* msg) override;

    // The section and key of the refusal text that both dialogs use.
    static constexpr const wchar_t* kSection = L"CommonDialog";
    static constexpr const wchar_t* kInvalidPathKey = L"IDS_COMMON_DLG_INVALID_ZIP_FILEPATH";
    static constexpr const wchar_t* kFilterKey = L"IDS_COMMON_DLG_EXPORT_FILTER";

protected:
    CZipPathDlg(UINT templateId, CWnd* parent) : CCustomBaseDlg(templateId, parent) {}

    void DoDataExchange(CDataExchange* dx) override;
    void OnSize(UINT type, int cx, int cy) override;

    // The title, the button texts, the size (96-dpi units, scaled) centred on the parent, the
    // template places of the dialog's own controls (OK and Cancel are added), and the focus on
    // OK. Called by the dialogs' OnInitDialog after the base's.
    void SetUpFrame(const CString& title, int width, int height, std::vector<CWnd*> controls);
    // A label as both dialogs draw theirs.
    static void SetUpLabel(CRFStatic& label, const CString& text);
    // The product message box without a parent, with the language file's text or the default.
    static void RefusePath(LPCWSTR englishDefault);
    // "Zip Files (*.zip)|*.zip||".
    static CString ZipFilter();
    static CString Text(LPCWSTR key, LPCWSTR english);

private:
    CThemedButton m_btnOK;
    CThemedButton m_btnCancel;
    std::vector<std::pair<CWnd*, CRect>> m_templatePlaces;
};

// The folder part of a path typed on either system: the text before its last "/" or "\"; empty
// without one.
CString FolderOfTypedPath(const CString& path);
// The name after that separator (the whole text without one).
CString NameOfTypedPath(const CString& path);
// Whether the path names an existing folder.
bool IsExistingFolder(const CString& path);
