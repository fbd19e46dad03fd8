// CCustomMsgBox: the program's message box. The caller fills in the members, runs it modally
// and gets the code of the button that closed it (IDOK to IDNO; Escape and the close button
// always give IDCANCEL). The do-not-show-again box is only reported: the caller keeps the
// answer. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "settings/CustomBaseDlg.h"

#include <array>

class CCustomMsgBox : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 316;
    static constexpr UINT kTextId = 317;
    static constexpr UINT kShowAgainId = 318;
    static constexpr UINT kIconPlaceholderId = 319;

    // Button sets; any other value shows OK where the template puts it.
    enum ButtonSet : int {
        kOK = 0,
        kOKCancel = 1,
        kYesNo = 2,
        kYesNoCancel = 3,
        kAbortRetryIgnore = 4,
        kRetryCancel = 5,
    };

    explicit CCustomMsgBox(CWnd* parent = nullptr);
    ~CCustomMsgBox() override;

    CString m_strText;    // "\n" starts a new line
    CString m_strCaption; // the title
    int m_nButtonSet = kOK;
    HBITMAP m_hIconBitmap = nullptr; // premultiplied 32-bit theme picture, not owned; null: none
    int m_bDontShowAgain = 0;        // the check box after the user's last click on it
    int m_bShowAgainOption = 0;      // 1 shows the check box
    int m_nSizeClass = 0;            // 0, 1 or 2: taller boxes for longer texts

    // The size the box takes for a size class, in pixels.
    static CSize SizeOfClass(int sizeClass);
    const CRect& IconRect() const { return m_rcIcon; }
    // The button of a result code (IDOK ... IDNO), or null.
    CThemedButton* ButtonOf(int code);
    CThemedButton& ShowAgainBox() { return m_chkShowAgain; }
    CRFStatic& TextControl() { return m_text; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    struct ButtonEntry {
        int code;
        LPCWSTR key;
        LPCWSTR english;
    };
    // In binding order: OK, Cancel, Yes, No, Retry, Abort, Ignore.
    static const std::array<ButtonEntry, 7> kButtons;
    // The codes of a button set, left to right; empty for a set this box does not know.
    static std::vector<int> CodesOf(int buttonSet);
    void Layout(int cx, int cy);

    CRFStatic m_text;
    std::array<CRect, 3> m_slots{};
    std::array<CThemedButton, 7> m_buttons; // kButtons' order
    CThemedButton m_chkShowAgain;
    CRect m_rcIcon{0, 0, 0, 0};
    HBRUSH m_hCheckBrush = nullptr;
};
