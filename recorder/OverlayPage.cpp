/*
 * Drives the nine position buttons, the text style controls and the pages that join them to a
 * preview. A click goes to the text style block first where a page has one, then to the position
 * block, then to the base page. The two blocks differ in when they write: a position goes into the
 * option group on the click, while style edits stay in the block until Store is called. The
 * controls are attached by Subclass, which the pages run from DoDataExchange.
 */
#include "recorder/OverlayPage.h"

#include "controls/DpiScale.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/FontDialog.h"
#include "platform/mfc/WinUser.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/KestraCaptureApp.h"

namespace recorder {

// --- position block -----------------------------------------------------------------------------

void CPositionBlock::Subclass(CDataExchange* dx) {
    // Takes nine consecutive control ids in grid order, so the dialog template must number its
    // buttons that way.
    for (size_t i = 0; i < m_buttons.size(); ++i)
        DDX_Control(dx, static_cast<int>(m_firstId + i), m_buttons[i]);
}

void CPositionBlock::InitImages() {
    SkinImage picture;
    if (CKestraCaptureApp* app = GetKestraCaptureApp())
        picture = app->GetPositionButtonImage();
    // Without an application the picture stays default-constructed and is still handed to the
    // buttons.
    for (CRoundButton& button : m_buttons)
        button.SetImage(TRUE, picture.bitmap, picture.Extent(), picture.states, picture.sideBySide,
                        kRecorderBackgroundColor, CString(), 0);
}

void CPositionBlock::Select(int position, CRFTextPosWnd& preview) {
    // A value such as 0 or 12 becomes 5, so the preview gets only 1 to 9 and exactly one button is
    // told to be checked.
    if (position < 1 || position > 9)
        position = 5;
    for (int n = 1; n <= 9; ++n)
        Button(n).SetCheck(n == position);
    preview.SetPosition(position);
}

int CPositionBlock::PositionOf(UINT id) const {
    // With a first id of 1000, id 1005 gives 6 and id 1009 gives 0. Zero can stand for a foreign
    // id because positions start at 1, and OnCommand relies on that in its test.
    return id >= m_firstId && id < m_firstId + 9 ? static_cast<int>(id - m_firstId) + 1 : 0;
}

void CPositionBlock::Place(const std::array<int, 3>& columns, const std::array<int, 3>& rows,
                           CSize size) {
    // n - 1 splits into column and row: button 6 gives 5 % 3 = 2 and 5 / 3 = 1, the right column
    // of the middle row.
    for (int n = 1; n <= 9; ++n)
        Button(n).MoveWindow(columns[static_cast<size_t>((n - 1) % 3)],
                             rows[static_cast<size_t>((n - 1) / 3)], size.cx, size.cy, TRUE);
}

// --- text style block ---------------------------------------------------------------------------

using A = CAnnotationOptions;
// The entries must follow the field order of TextStyleValues. The text colour and background
// colour members have the same types, so the compiler does not notice if the two pairs are
// swapped.
const TextStyleValues kTimeStampStyle{&A::GetTimeStampFont,          &A::SetTimeStampFont,
                                      &A::GetTimeStampFontColor,     &A::SetTimeStampFontColor,
                                      &A::GetTimeStampBkColor,       &A::SetTimeStampBkColor,
                                      &A::GetTimeStampBkTransparent, &A::SetTimeStampBkTransparent};
const TextStyleValues kCaptionStyle{&A::GetCaptionFont,          &A::SetCaptionFont,
                                    &A::GetCaptionFontColor,     &A::SetCaptionFontColor,
                                    &A::GetCaptionBkColor,       &A::SetCaptionBkColor,
                                    &A::GetCaptionBkTransparent, &A::SetCaptionBkTransparent};

void CTextStyleBlock::Subclass(CDataExchange* dx) {
    DDX_Control(dx, static_cast<int>(m_fontId), m_fontButton);
    DDX_Control(dx, static_cast<int>(m_backgroundId), m_backgroundButton);
    DDX_Control(dx, static_cast<int>(m_transparentId), m_transparentBox);
}

void CTextStyleBlock::InitTexts(const CString& font, const CString& background,
                                const CString& transparent) {
    m_fontButton.SetWindowText(font);
    m_fontButton.SetTheme(CThemedButton::kDarkTheme);
    m_backgroundButton.SetWindowText(background);
    m_backgroundButton.SetTheme(CThemedButton::kDarkTheme);
    SetUpCheckBox(m_transparentBox, transparent);
}

void CTextStyleBlock::Load(const TextStyleValues& values) {
    // These start at 0, so when the group cannot be reached both colours become black and the box
    // is cleared, while the font keeps its former value.
    int textColor = 0;
    int backgroundColor = 0;
    int transparent = 0;
    WithAnnotation([&](A& g) { m_font = (g.*values.getFont)(); });
    WithAnnotation([&](A& g) { textColor = (g.*values.getTextColor)(); });
    WithAnnotation([&](A& g) { backgroundColor = (g.*values.getBackgroundColor)(); });
    WithAnnotation([&](A& g) { transparent = (g.*values.getTransparent)(); });
    // The group keeps colours as int; Store casts them back the same way.
    m_textColor = static_cast<COLORREF>(textColor);
    m_backgroundColor = static_cast<COLORREF>(backgroundColor);
    m_transparentBox.SetChecked(transparent != 0);
}

// The lock is let go between the values, so another user of the group can get in after, say, the
// new font and before the new colours.
void CTextStyleBlock::Store(const TextStyleValues& values) const {
    WithAnnotation([&](A& g) { (g.*values.setFont)(m_font); });
    WithAnnotation([&](A& g) { (g.*values.setTextColor)(static_cast<int>(m_textColor)); });
    WithAnnotation(
        [&](A& g) { (g.*values.setBackgroundColor)(static_cast<int>(m_backgroundColor)); });
    WithAnnotation([&](A& g) { (g.*values.setTransparent)(Transparent()); });
}

void CTextStyleBlock::ShowIn(CRFTextPosWnd& preview) const {
    preview.SetBkColor(m_backgroundColor);
    preview.SetTextColor(m_textColor);
    preview.SetFont(m_font);
    preview.SetTransparent(Transparent());
}

// Changes only the block and the preview, never the option group. For the check box the new state
// is already in the control, so it is just passed on to the preview.
bool CTextStyleBlock::OnClicked(UINT id, CWnd* owner, CRFTextPosWnd& preview) {
    if (id == m_fontId)
        ChooseFont(owner, preview);
    else if (id == m_backgroundId)
        ChooseBackground(owner, preview);
    else if (id == m_transparentId)
        preview.SetTransparent(Transparent());
    else
        return false;
    return true;
}

bool CTextStyleBlock::OnEnter(HWND focus, CWnd* owner, CRFTextPosWnd& preview) {
    // Has to come first: a control without a window also has a null handle and would match a null
    // focus.
    if (!focus)
        return false;
    if (focus == m_transparentBox.GetSafeHwnd()) {
        // Enter is not a real click, so the box is toggled by hand. This must precede OnClicked,
        // which reads the new state back from the box.
        m_transparentBox.SetChecked(!m_transparentBox.IsChecked());
        return OnClicked(m_transparentId, owner, preview);
    }
    if (focus == m_fontButton.GetSafeHwnd())
        return OnClicked(m_fontId, owner, preview);
    if (focus == m_backgroundButton.GetSafeHwnd())
        return OnClicked(m_backgroundId, owner, preview);
    return false;
}

void CTextStyleBlock::ChooseFont(CWnd* owner, CRFTextPosWnd& preview) {
    CFontDialog dialog(&m_font, CF_SCREENFONTS | CF_EFFECTS | CF_NOSCRIPTSEL, nullptr, owner);
    // CF_EFFECTS gives the dialog its colour choice; the starting colour has to be in place before
    // DoModal.
    dialog.m_cf.rgbColors = m_textColor;
    if (dialog.DoModal() != IDOK)
        return;
    // Reached only on OK, so a cancel leaves the font, the colour and the preview as they were.
    dialog.GetCurrentFont(&m_font);
    m_textColor = dialog.GetColor();
    preview.SetFont(m_font);
    preview.SetTextColor(m_textColor);
}

void CTextStyleBlock::ChooseBackground(CWnd* owner, CRFTextPosWnd& preview) {
    CColorDialog dialog(0, 0, owner);
    if (dialog.DoModal() != IDOK)
        return;
    m_backgroundColor = dialog.GetColor();
    preview.SetBkColor(m_backgroundColor);
}

// --- overlay pages ------------------------------------------------------------------------------

COverlayPage::COverlayPage(UINT templateId, UINT firstPositionId, CWnd* parent)
    : COptionPage(templateId, parent), m_positions(firstPositionId) {}

void COverlayPage::DoDataExchange(CDataExchange* dx) {
    COptionPage::DoDataExchange(dx);
    m_positions.Subclass(dx);
}

void COverlayPage::SelectPosition(int position) {
    m_positions.Select(position, PositionPreview());
}

BOOL COverlayPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        // PositionOf gives 0 for other ids, which then fall through to the base page.
        if (const int position = m_positions.PositionOf(LOWORD(wParam))) {
            StorePosition(position);
            SelectPosition(position);
            return TRUE;
        }
    }
    return COptionPage::OnCommand(wParam, lParam);
}

BOOL COverlayPage::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Taken before the dialog handling can turn Enter into a press of the default button. The
        // focus tells the page which control the key was meant for.
        OnEnter(::GetFocus());
        return TRUE;
    }
    return COptionPage::PreTranslateMessage(msg);
}

CTextOverlayPage::CTextOverlayPage(UINT templateId, UINT firstPositionId, UINT fontId,
                                   UINT backgroundId, UINT transparentId, CWnd* parent)
    : COverlayPage(templateId, firstPositionId, parent),
      m_style(fontId, backgroundId, transparentId) {}

void CTextOverlayPage::DoDataExchange(CDataExchange* dx) {
    COverlayPage::DoDataExchange(dx);
    m_style.Subclass(dx);
}

BOOL CTextOverlayPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A false result means the id is none of the block's three, and the position buttons get their
    // turn.
    if (HIWORD(wParam) == BN_CLICKED && m_style.OnClicked(LOWORD(wParam), this, PositionPreview()))
        return TRUE;
    return COverlayPage::OnCommand(wParam, lParam);
}

void CTextOverlayPage::OnEnter(HWND focus) {
    // The result can be dropped, since PreTranslateMessage consumes Enter in either case.
    m_style.OnEnter(focus, this, PositionPreview());
}

} // namespace recorder
