// What the overlay pages of the Options dialog (time stamp, caption, watermark, webcam) and the
// caption's own dialogs share: the block of nine position buttons that stand for the cells of
// the 3 x 3 grid, the text style block ("Font", "Background Color", "Transparent background"
// with the working font and colours), and the page that writes a clicked position at once and
// keeps Enter for itself. Main thread only.
#pragma once

#include "controls/RoundButton.h"
#include "controls/ThemedButton.h"
#include "platform/mfc/WinGdi.h"
#include "recorder/OptionPage.h"
#include "recorder/RFTextPosWnd.h"

#include <array>

class CDataExchange;

namespace recorder {

class CAnnotationOptions;

// Runs `use` on the annotation group under its lock, one value per call.
template <typename Use>
void WithAnnotation(Use&& use) {
    WithAppGroup<CAnnotationOptions>(&COptions::GetAnnotationOptions, std::forward<Use>(use));
}

// Nine position buttons; button n (1 to 9, row by row from the top left) has id first + n - 1.
class CPositionBlock {
public:
    explicit CPositionBlock(UINT firstId) : m_firstId(firstId) {}

    void Subclass(CDataExchange* dx);
    // The application's position picture (four frames side by side) on the window background,
    // without text.
    void InitImages();
    // Checks button n, unchecks the other eight and moves the preview to n; any other number
    // shows as the centre, 5.
    void Select(int position, CRFTextPosWnd& preview);
    // 1 to 9 for one of the block's ids, else 0.
    int PositionOf(UINT id) const;
    // Columns and rows as absolute client coordinates, each button size x size.
    void Place(const std::array<int, 3>& columns, const std::array<int, 3>& rows, CSize size);
    bool Exists() const { return m_buttons[0].GetSafeHwnd() != nullptr; }

    CRoundButton& Button(int position) { return m_buttons[static_cast<size_t>(position - 1)]; }

private:
    UINT m_firstId;
    std::array<CRoundButton, 9> m_buttons;
};

// Where one text overlay (time stamp or caption) keeps its style in the annotation group.
struct TextStyleValues {
    LOGFONTW (CAnnotationOptions::*getFont)() const;
    void (CAnnotationOptions::*setFont)(const LOGFONTW&);
    int (CAnnotationOptions::*getTextColor)() const;
    void (CAnnotationOptions::*setTextColor)(int);
    int (CAnnotationOptions::*getBackgroundColor)() const;
    void (CAnnotationOptions::*setBackgroundColor)(int);
    int (CAnnotationOptions::*getTransparent)() const;
    void (CAnnotationOptions::*setTransparent)(int);
};
extern const TextStyleValues kTimeStampStyle;
extern const TextStyleValues kCaptionStyle;

// The text overlay's font, text colour, background colour and transparency, edited through the
// font and colour choosers and a check box, and shown in a preview.
class CTextStyleBlock {
public:
    CTextStyleBlock(UINT fontId, UINT backgroundId, UINT transparentId)
        : m_fontId(fontId), m_backgroundId(backgroundId), m_transparentId(transparentId) {}

    void Subclass(CDataExchange* dx);
    // Texts and the dark look; the check box checks itself.
    void InitTexts(const CString& font, const CString& background, const CString& transparent);
    // The working values and the box from the annotation group, one value per lock; the preview
    // is not touched.
    void Load(const TextStyleValues& values);
    // Font, text colour, background colour and transparency into the group, one value per lock.
    void Store(const TextStyleValues& values) const;
    // Background colour, text colour, font and transparency into the preview.
    void ShowIn(CRFTextPosWnd& preview) const;

    // A click of one of the block's buttons, handled; false for another id.
    bool OnClicked(UINT id, CWnd* owner, CRFTextPosWnd& preview);
    // Enter on one of the block's controls acts as its click (the check box toggles first);
    // false when the focus is elsewhere.
    bool OnEnter(HWND focus, CWnd* owner, CRFTextPosWnd& preview);

    // The font dialog on the working font and text colour; on OK both change and the preview
    // follows.
    void ChooseFont(CWnd* owner, CRFTextPosWnd& preview);
    // The colour dialog, with no colour chosen beforehand; on OK the background changes.
    void ChooseBackground(CWnd* owner, CRFTextPosWnd& preview);

    const LOGFONTW& Font() const { return m_font; }
    COLORREF TextColor() const { return m_textColor; }
    COLORREF BackgroundColor() const { return m_backgroundColor; }
    int Transparent() const { return CheckOf(m_transparentBox); }

    CThemedButton& FontButton() { return m_fontButton; }
    CThemedButton& BackgroundButton() { return m_backgroundButton; }
    CThemedButton& TransparentBox() { return m_transparentBox; }
    bool Exists() const { return m_fontButton.GetSafeHwnd() != nullptr; }

private:
    UINT m_fontId;
    UINT m_backgroundId;
    UINT m_transparentId;
    CThemedButton m_fontButton;
    CThemedButton m_backgroundButton;
    CThemedButton m_transparentBox;
    LOGFONTW m_font{};
    COLORREF m_textColor = 0xFFFFFF;
    COLORREF m_backgroundColor = 0;
};

// A page of the Options dialog with a position block: a click on position n writes n into the
// page's option value at once (a later Cancel keeps it), then the buttons and the preview show
// it. Enter never reaches the dialog manager; Escape goes on to the Options dialog.
class COverlayPage : public COptionPage {
public:
    COverlayPage(UINT templateId, UINT firstPositionId, CWnd* parent);

    // Shows a position on the buttons and the preview without writing it.
    void SelectPosition(int position);
    BOOL PreTranslateMessage(MSG* msg) override;

    CPositionBlock& PositionBlock() { return m_positions; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The preview that shows the position.
    virtual CRFTextPosWnd& PositionPreview() = 0;
    // Writes the position into the option group, under its lock.
    virtual void StorePosition(int position) = 0;
    // Enter with the focus on the control given; what it does is the page's (consumed either way).
    virtual void OnEnter(HWND focus) { (void)focus; }

    CPositionBlock m_positions;
};

// A page whose text overlay has the text style block (the time stamp and the caption).
class CTextOverlayPage : public COverlayPage {
public:
    CTextOverlayPage(UINT templateId, UINT firstPositionId, UINT fontId, UINT backgroundId,
                     UINT transparentId, CWnd* parent);

    CTextStyleBlock& TextStyle() { return m_style; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnEnter(HWND focus) override;

    CTextStyleBlock m_style;
};

} // namespace recorder
