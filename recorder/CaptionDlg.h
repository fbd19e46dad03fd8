// recorder::CCaptionDlg: the "Caption" page of the Options dialog. It edits the caption a
// recording draws (typed, or picked from the history of earlier captions), its font, colours,
// transparency and grid cell, and whether the recorder asks for the caption before each
// recording, with a live preview. A position and the prompt flag are written at the click; the
// rest at apply, which moves the caption to the front of the history. Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFGroupBox.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/OverlayPage.h"

namespace recorder {

// The caption field: the recorder's combo box with its edit part shown, for typing, in the field
// colours.
class CCaptionComboBox : public CRFComboBox {
public:
    CCaptionComboBox();

protected:
    void PreSubclassWindow() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;

private:
    CBrush m_fieldBrush;
};

// The history with every entry equal to text (compared case-sensitively) taken out and text put
// in front.
void MoveCaptionToFront(CStringArray& history, const CString& text);
// The editable caption field: the dark look, the application's font and a selection field of
// 16 units; its list is the history, entry 0 selected (an empty history selects nothing).
void SetUpCaptionBox(CCaptionComboBox& box);
void FillCaptionBox(CCaptionComboBox& box, const CStringArray& history);

class CCaptionDlg : public CTextOverlayPage {
public:
    static constexpr UINT IDD = 171;

    explicit CCaptionDlg(CWnd* parent = nullptr);
    ~CCaptionDlg() override;

    BOOL OnInitDialog() override;
    // The typed caption to the front of the history, the whole history, font, colours,
    // transparency and prompt flag into the annotation group, one value per lock.
    void ApplyToOptions();

    CCaptionComboBox& CaptionBox() { return m_captionBox; }
    CThemedButton& PromptBox() { return m_promptBox; }
    CRFTextPosWnd& Preview() { return m_preview; }
    const CStringArray& History() const { return m_history; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void LayoutControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CRFTextPosWnd& PositionPreview() override { return m_preview; }
    void StorePosition(int position) override;
    void OnEnter(HWND focus) override;

private:
    void InitTexts();
    void LoadFromOptions();
    void OnPromptClicked();

    CRFGroupBox m_captionGroup;
    CCaptionComboBox m_captionBox;
    CRFGroupBox m_positionGroup;
    CRFGroupBox m_textGroup;
    CRFTextPosWnd m_preview;
    CThemedButton m_promptBox;
    CStringArray m_history;
};

} // namespace recorder
