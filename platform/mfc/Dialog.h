// CDialog and CDialogEx: windows built from the dialog templates of the program's resources,
// modal (DoModal runs a nested message loop until EndDialog) or modeless (Create). The dialog
// handles the dialog keys of its controls: Tab and Shift+Tab move along the Tab order, Enter
// presses the focused push button or else the default button, Escape cancels.
#pragma once

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/String.h"

#include <memory>
#include <vector>

class CDialog;

namespace rf::mfc {
struct DialogTemplate;
}

// DoDataExchange's direction and dialog.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate; // TRUE: controls to members
    // Set by a failed validation; UpdateData then answers FALSE.
    bool m_failed = false;
};

void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);

class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // IDOK, IDCANCEL or the code given to EndDialog; -1 when the template is missing or the
    // window cannot be created.
    virtual INT_PTR DoModal();
    using CWnd::Create;
    // Modeless: the dialog stays until DestroyWindow. FALSE for a missing template.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // WM_COMMAND; TRUE when handled. IDOK and IDCANCEL reach OnOK and OnCancel.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    virtual void DoDataExchange(CDataExchange* dx);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The default push button's id (DM_GETDEFID), IDOK when there is none.
    DWORD GetDefID() const;
    void SetDefID(UINT id);
    void NextDlgCtrl();
    void PrevDlgCtrl();
    void GotoDlgCtrl(CWnd* control);
    // Dialog units to pixels, in the template's font.
    void MapDialogRect(LPRECT rect) const;
    // TRUE when the message was a dialog key of this dialog and has been handled.
    BOOL IsDialogMessage(MSG* msg);
    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDHelp = 0;

protected:
    // Built from a template held in memory rather than from the resources; it must outlive the
    // dialog's creation.
    CDialog(const rf::mfc::DialogTemplate& dialogTemplate, CWnd* parent);

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

private:
    BOOL CreateFromTemplate(CWnd* parent);
    std::vector<CWnd*> TabStops() const;
    void MoveFocus(int step);
    CWnd* DefaultButton() const;

    const rf::mfc::DialogTemplate* m_template = nullptr;
    std::vector<std::unique_ptr<CWnd>> m_controls;
    int m_nModalResult = -1;
    bool m_modal = false;
    bool m_ended = false;
    UINT m_defId = 0;
    HWND m_lastFocus = nullptr;
    // The template's font (DS_SETFONT), given to the dialog and its controls.
    std::unique_ptr<CFont> m_font;
};

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;
    void SetBackgroundColor(COLORREF color, BOOL repaint = TRUE);

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    COLORREF m_background = 0;
    bool m_hasBackground = false;
};
