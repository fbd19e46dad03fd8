// recorder::COptionPage: what the pages of the recorder's Options dialog share. A child dialog
// that paints nothing on erase and fills itself with the window background off-screen; button
// controls (check boxes) get the normal text colour on that background. The set-up helpers give
// group boxes, labels, check boxes and lists the recorder's palette. Main thread only.
#pragma once

#include "platform/mfc/Dialog.h"
#include "platform/mfc/GdiObject.h"
#include "platform/win/String.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/Options.h"

#include <vector>

class CRFComboBox;
class CRFGroupBox;
class CRFStatic;
class CThemedButton;

namespace recorder {

class COptionPage : public CDialogEx {
public:
    COptionPage(UINT templateId, CWnd* parent);
    ~COptionPage() override;

    // Escape goes on to the Options dialog, which cancels; the rest to the dialog handling.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    // Runs on every WM_SIZE after the default handling.
    virtual void LayoutControls() {}
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    CBrush m_backgroundBrush;
};

// Caption in the frame colour 0x1C100E and the title colour 0xDFD8CE.
void SetUpGroupBox(CRFGroupBox& box, const CString& caption);
// Text on the window background in the normal text colour, with the hover colour given.
void SetUpLabel(CRFStatic& label, const CString& text, COLORREF hoverColor);
// Text, the dark look and automatic checking.
void SetUpCheckBox(CThemedButton& box, const CString& text);
// Read-only edit part, the application's combo arrow, the field colour, the application's normal
// font and a selection field of 16 units.
void SetUpComboBox(CRFComboBox& box);
// Appends the entries, each 16 units high.
void FillComboBox(CRFComboBox& box, const std::vector<CString>& entries);
// The check state of a check box as 0 or 1.
int CheckOf(const CThemedButton& box);
// The selected entry's text; empty with no selection.
CString SelectedText(const CRFComboBox& box);

// Runs `use` on one group of the application's settings under the group's lock; nothing without
// an application or settings.
template <typename Group, typename Use>
void WithAppGroup(LockedHolderHandle (COptions::*request)(), Use&& use) {
    if (CKestraCaptureApp* app = GetKestraCaptureApp(); app && app->GetOptions())
        WithGroup<Group>(*app->GetOptions(), request, std::forward<Use>(use));
}

} // namespace recorder
