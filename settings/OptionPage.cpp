/*
 * Gives the controls of a page their themed look and reads a check box back as a number. The
 * functions keep no state: each works on the objects its caller passes in, and those that need
 * colours or fonts ask CUITheme during the call. PaintBackground and ButtonColors serve painting,
 * while the SetUp functions prepare controls.
 */
#include "settings/OptionPage.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "controls/RFStatic.h"
#include "controls/SpinButton.h"
#include "controls/ThemedButton.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinControls.h"

namespace rf::options::page {

void PaintBackground(CWnd& page, CDC& paintDc) {
    CRect client;
    page.GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&paintDc);
    CBitmap bitmap;
    // Made to match the paint DC, because a new memory DC holds a monochrome bitmap and one made
    // to match that would lose the colours.
    bitmap.CreateCompatibleBitmap(&paintDc, client.Width(), client.Height());
    CBitmap* previous = memory.SelectObject(&bitmap);
    memory.FillSolidRect(&client, CUITheme::GetColor054());
    paintDc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI cannot delete a bitmap that is still
    // selected, so the previous one goes back first.
    memory.SelectObject(previous);
}

// The returned handle still belongs to the caller's brush, which must outlive the painting done
// with it.
HBRUSH ButtonColors(CDC* dc, UINT ctlColor, const CBrush& brush) {
    if (ctlColor != CTLCOLOR_BTN || !dc)
        return nullptr;
    dc->SetBkColor(CUITheme::GetColor086());
    dc->SetTextColor(CUITheme::GetColor089());
    return static_cast<HBRUSH>(brush);
}

void SetUpGroupBox(CRFGroupBox& box, const CString& caption) {
    box.SetCaption(caption, CUITheme::GetColor087(), CUITheme::GetColor088());
}

void SetUpLabel(CRFStatic& label, const CString& text, bool alignRight, bool keepFont) {
    label.SetText(text);
    label.SetBkColor(CUITheme::GetColor086());
    label.SetTextColors(CUITheme::GetColor089(), RGB(255, 255, 255));
    // The two flags are set as opposites, so a label set up again with the other alignment does
    // not keep both.
    label.SetLeftAligned(alignRight ? FALSE : TRUE);
    label.SetRightAligned(alignRight ? TRUE : FALSE);
    if (!keepFont)
        label.SetFont(CUITheme::FontArial14);
}

void SetUpCheckBox(CThemedButton& box, const CString& text, CFont* font) {
    box.SetWindowText(text);
    box.SetTheme(CThemedButton::kDarkTheme);
    box.SetFont(font);
    box.SetButtonStyle(BS_AUTOCHECKBOX, TRUE);
}

void SetUpBrowseButton(CThemedButton& button) {
    button.SetWindowText(L"...");
    button.SetTheme(CThemedButton::kDarkTheme);
    button.SetChecked(FALSE);
}

void SetUpComboBox(CRFComboBox& box) {
    box.SetEditReadOnly();
    const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
    box.SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
    box.SetFont(CUITheme::FontArial14);
    box.SetItemHeight(CDpiScale::ScaleY(22));
}

void SetUpSpin(CSpinButton& spin, CWnd& page, UINT id, int lower, int upper, CWnd& buddy) {
    // A second call keeps the existing window and only sets the range and buddy again. A new one
    // starts with an empty rectangle.
    if (!spin.GetSafeHwnd())
        spin.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &page, id);
    spin.SetRange32(lower, upper);
    spin.SetBuddy(&buddy);
}

int CheckOf(const CThemedButton& box) {
    return box.IsChecked() ? 1 : 0;
}

} // namespace rf::options::page
