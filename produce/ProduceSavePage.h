// CProduceSavePage: the produce wizard's page for the output file's name and folder. The wizard
// gives it the format's extension each time the welcome page is left, takes the full path from
// it and asks it to check the choice on Next: an empty name is refused, a missing folder may be
// made, and an existing file is replaced only when the user agrees and it can be replaced (the
// render writes a temporary file and renames it over the target once it is complete, so the old
// file stays until then). The folder is remembered in the generic options' "OutputFolder" when
// the page goes, whatever the wizard's outcome. Main thread only.
#pragma once

#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"

class CProduceSavePage : public CDialog {
public:
    static constexpr UINT IDD = 32849;
    static constexpr UINT kGroupId = 32850;
    static constexpr UINT kNameLabelId = 32852;
    static constexpr UINT kNameEditId = 32853;
    static constexpr UINT kFolderLabelId = 32854;
    static constexpr UINT kFolderEditId = 32855;
    static constexpr UINT kBrowseId = 32856;

    explicit CProduceSavePage(CWnd* parent = nullptr);
    ~CProduceSavePage() override;

    // The extension with its leading dot; an empty name becomes "Untitled", shown selected in
    // the focused name field.
    void SetExtension(const CString& extension);
    // The folder, one separator, the name and the extension.
    CString GetFullPath() const;
    // The wizard's Next on this page: false keeps the wizard here (a box has said why).
    bool Validate();
    void OnBrowse();

    const CString& GetFolder() const { return m_folder; }
    const CString& GetFileName() const { return m_fileName; }
    const CString& GetExtension() const { return m_extension; }

    CRFNumberEdit& NameEdit() { return m_editName; }
    CRFNumberEdit& FolderEdit() { return m_editFolder; }
    CThemedButton& BrowseButton() { return m_btnBrowse; }

    // Enter and Escape go to the wizard.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

private:
    void InitControls();
    void LayoutControls();
    void TakeFields();
    bool AskToCreateFolder(const CString& folder);
    bool AskToOverwrite(const CString& path);

    CString m_folder;
    CString m_fileName;
    CString m_extension;
    CBrush m_backgroundBrush;

    CRFGroupBox m_grpFolder;
    CRFStatic m_lblName;
    CRFNumberEdit m_editName;
    CRFStatic m_lblFolder;
    CRFNumberEdit m_editFolder;
    CThemedButton m_btnBrowse;
};

// The overwrite question's text with the path in place of its first "%s"; every other
// character, another "%s" or "%" included, is taken as it stands.
CString FormatOverwriteQuestion(const CString& pattern, const CString& path);
// True when the path names a regular file in a folder that may be written, so that a finished
// render can be renamed over it.
bool CanReplaceOutputFile(const CString& path);
