/*
 * Gives option pages a common base and a common look. The base class paints the recorder's
 * background and calls the layout on each size message, while the free functions style labels,
 * group boxes, check boxes and combo boxes and read back what the user chose.
 */
#include "recorder/OptionPage.h"

#include "controls/DpiScale.h"
#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFStatic.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/MemoryCanvas.h"
#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"
#include "recorder/KestraCaptureApp.h"

namespace recorder {

COptionPage::COptionPage(UINT templateId, CWnd* parent) : CDialogEx(templateId, parent) {
    m_backgroundBrush.CreateSolidBrush(kRecorderBackgroundColor);
}

COptionPage::~COptionPage() = default;

BOOL COptionPage::PreTranslateMessage(MSG* msg) {
    // Keeps the page, a dialog itself, from cancelling on its own. After FALSE, MFC offers the key
    // to the parent window.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return FALSE;
    return CDialogEx::PreTranslateMessage(msg);
}

void COptionPage::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    LayoutControls();
}

void COptionPage::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The background is filled off screen and reaches the window in a single copy, which avoids
    // flicker.
    CMemoryCanvas canvas(dc, client.Width(), client.Height());
    canvas.DC().FillSolidRect(&client, kRecorderBackgroundColor);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &canvas.DC(), 0, 0, SRCCOPY);
}

HBRUSH COptionPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_BTN && dc) {
        dc->SetTextColor(kRecorderTextColor);
        dc->SetBkColor(kRecorderBackgroundColor);
        // The system uses the brush after this returns and does not delete it, so it is a member
        // that lives as long as the page.
        return static_cast<HBRUSH>(m_backgroundBrush);
    }
    return CDialogEx::OnCtlColor(dc, wnd, ctlColor);
}

void SetUpGroupBox(CRFGroupBox& box, const CString& caption) {
    box.SetCaption(caption, kRecorderFrameColor, kRecorderGroupTitleColor);
}

void SetUpLabel(CRFStatic& label, const CString& text, COLORREF hoverColor) {
    label.EnableStyleFlag(TRUE);
    label.SetText(text);
    label.SetBkColor(kRecorderBackgroundColor);
    label.SetTextColors(kRecorderTextColor, hoverColor);
}

void SetUpCheckBox(CThemedButton& box, const CString& text) {
    box.SetWindowText(text);
    box.SetTheme(CThemedButton::kDarkTheme);
    // An auto check box switches its own mark on a click, so CheckOf can read the state without a
    // click handler.
    box.SetButtonStyle(BS_AUTOCHECKBOX, TRUE);
}

void SetUpComboBox(CRFComboBox& box) {
    box.SetEditReadOnly();
    // Without the application object the box keeps the arrow and font it has.
    if (CKestraCaptureApp* app = GetKestraCaptureApp()) {
        const SkinImage arrow = app->GetComboArrowImage();
        box.SetArrowImage(arrow.bitmap, arrow.Extent(), arrow.states, arrow.sideBySide);
        box.SetFont(&app->GetNormalFont());
    }
    box.SetBkColor(kRecorderFieldColor);
    box.SetItemHeight(CDpiScale::ScaleY(16));
}

void FillComboBox(CRFComboBox& box, const std::vector<CString>& entries) {
    for (const CString& entry : entries) {
        // Inserting at the end keeps the given order even in a box with the sort style, where
        // AddString would sort. Entries already present stay.
        const int index = box.InsertString(box.GetCount(), entry.GetString());
        box.CComboBox::SetItemHeight(index, CDpiScale::ScaleY(16));
    }
}

int CheckOf(const CThemedButton& box) {
    return box.IsChecked() ? 1 : 0;
}

CString SelectedText(const CRFComboBox& box) {
    CString text;
    // GetCurSel gives -1 when nothing is selected, and the text then stays empty.
    if (const int selected = box.GetCurSel(); selected >= 0)
        box.GetLBText(selected, text);
    return text;
}

} // namespace recorder
