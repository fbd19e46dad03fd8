// recorder::CMyMessageBox: the recorder's one message box. A fixed-size frameless box with a
// title from the language file, a text that wraps over several lines, a warning or error icon
// and one or two buttons of a button set. The caller configures it, runs DoModal once and gets
// IDOK/IDCANCEL (sets 1 and 2) or IDYES/IDNO (set 3); the close button gives IDCANCEL. The
// icons are borrowed from the application. Main thread only.
#pragma once

#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "recorder/CustomBaseDlg.h"

namespace recorder {

class CMyMessageBox : public CCustomBaseDlg {
public:
    static constexpr UINT IDD = 139;
    static constexpr UINT kTextId = 1056;

    enum ButtonSet : int {
        kOkCancel = 1, // "OK", "Cancel"
        kOk = 2,       // "OK" alone
        kYesNo = 3,    // "Yes", "No"
    };
    // 0 shows the error image, any other value the warning image.
    enum IconKind : int { kErrorIcon = 0, kWarningIcon = 1 };

    explicit CMyMessageBox(CWnd* parent = nullptr);
    ~CMyMessageBox() override;

    void SetErrorImage(HBITMAP bitmap, CSize size);
    void SetWarningImage(HBITMAP bitmap, CSize size);
    // The application's close, error and warning images.
    void UseApplicationImages();
    // "\r\n\r\n" separates paragraphs.
    void SetText(const CString& text) { m_text = text; }
    void SetButtonsAndIcon(int buttonSet, int iconKind);
    // Pixels; the box always has this size, whatever its template says.
    void SetSize(int width, int height);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    int ButtonSetShown() const { return m_buttonSet; }
    int IconKindShown() const { return m_iconKind; }
    const CRect& IconRect() const { return m_iconRect; }
    CThemedButton& FirstButton() { return m_firstButton; }
    CThemedButton& SecondButton() { return m_secondButton; }
    CRFStatic& TextControl() { return m_textControl; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void InitTexts();
    void LayoutControls();
    void OnOkButton();
    void OnCancelButton();

    CRFStatic m_textControl;
    CThemedButton m_firstButton;
    CThemedButton m_secondButton;
    // A caller that sets no icon kind gets the warning icon.
    int m_iconKind = kWarningIcon;
    CRect m_iconRect{0, 0, 0, 0};
    HBITMAP m_warningBitmap = nullptr; // borrowed
    CSize m_warningSize{0, 0};
    HBITMAP m_errorBitmap = nullptr; // borrowed
    CSize m_errorSize{0, 0};
    CString m_text;
    int m_buttonSet = kOkCancel;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    CFont m_textFont;
};

} // namespace recorder
