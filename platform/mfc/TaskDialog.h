// CTaskDialog: the small question window of the toolkit this stands in for: a title, a warning
// icon, one text, a verification check box and an OK button. Main thread only. In tests the
// dialog is answered through AnswerNextDialog (ModalAnswers.h).
#pragma once

#include "platform/mfc/Dialog.h"
#include "platform/mfc/Resources.h"

class CTaskDialog : public CDialog {
public:
    static constexpr int kContentId = 1102;
    static constexpr int kVerificationId = 1103;
    // The icon's square, in dialog units from the top left.
    static constexpr int kIconLeft = 7;
    static constexpr int kIconTop = 7;
    static constexpr int kIconSize = 20;

    explicit CTaskDialog(CWnd* parent = nullptr);

    void SetWindowTitle(const CString& title) { m_title = title; }
    // Shown as given: never a format.
    void SetContent(const CString& text) { m_content = text; }
    void SetVerificationText(const CString& text) { m_verification = text; }
    void SetVerifyCheckState(BOOL checked) { m_checked = checked; }

    // IDOK, or IDCANCEL when closed otherwise; the box's state is read either way.
    INT_PTR DoModal() override;
    // The verification box as the dialog ended.
    BOOL IsVerificationChecked() const { return m_checked; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnPaint() override;

private:
    void TakeCheckState();
    // The warning triangle with its mark, inside rect.
    static void DrawWarningIcon(CDC& dc, const CRect& rect);

    rf::mfc::DialogTemplate m_layout;
    CString m_title;
    CString m_content;
    CString m_verification;
    BOOL m_checked = FALSE;
};
