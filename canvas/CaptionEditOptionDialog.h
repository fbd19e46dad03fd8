// CCaptionEditOptionDialog: the borderless style pop-up of the caption edit panel. "Text Style"
// switches bold, italic and underline of the selected characters; "Global Properties" picks
// what every caption shares (family, size, colours, opacity, alignment, position). It changes
// nothing itself: every choice goes to the panel as a message, and the panel writes the options
// and records the commands. Made once, hidden, by the panel; deletes itself when its window is
// gone. Main thread only.
#pragma once

#include "controls/KestraFancySlider.h"
#include "controls/OwnerDraw.h"
#include "controls/RFButton.h"
#include "controls/RFComboBox.h"
#include "platform/mfc/Dialog.h"
#include "settings/RFColorPickerButton.h"

#include <array>
#include <vector>

// What the pop-up sends its panel (all sent, never posted).
constexpr UINT WM_CAPTIONPOPUP_STYLE = WM_USER + 501;       // 1525 state, which (0 b, 1 i, 2 u)
constexpr UINT WM_CAPTIONPOPUP_FONT = WM_USER + 502;        // 1526 LPCWSTR family
constexpr UINT WM_CAPTIONPOPUP_TEXT_COLOR = WM_USER + 503;  // 1527 live
constexpr UINT WM_CAPTIONPOPUP_TEXT_COMMIT = WM_USER + 504; // 1528 colour at opening
constexpr UINT WM_CAPTIONPOPUP_BK_COLOR = WM_USER + 505;    // 1529 live
constexpr UINT WM_CAPTIONPOPUP_BK_COMMIT = WM_USER + 506;   // 1530 colour at opening
constexpr UINT WM_CAPTIONPOPUP_OPACITY = WM_USER + 507;     // 1531 value, 0 live / 1 committed
constexpr UINT WM_CAPTIONPOPUP_FONT_SIZE = WM_USER + 508;   // 1532 value, 0 live / 1 committed
constexpr UINT WM_CAPTIONPOPUP_ALIGNMENT = WM_USER + 509;   // 1533 0 normal ... 3 right
constexpr UINT WM_CAPTIONPOPUP_POSITION = WM_USER + 510;    // 1534 0 bottom, 1 middle, 2 top
constexpr UINT WM_CAPTIONPOPUP_EYEDROPPER = WM_USER + 511;  // 1535 forwarded picker state

// An image toggle button: the strip's second frame while on, a framed fill while hovered or
// pressed. A click released inside posts WM_COMMAND to the parent.
class CCaptionEditOptionDlgButton : public CRFButton {
public:
    void SetLook(const StripImage& strip, COLORREF normal, COLORREF hover, COLORREF pressed,
                 COLORREF onLook, COLORREF frame, const CString& name);
    // Repaints when the state changes.
    void SetOn(int on);
    int IsOn() const { return m_on; }
    int IsHovered() const { return m_hovered; }
    int IsPressed() const { return m_pressed; }
    const CString& GetName() const { return m_name; }
    // The strip frame the next paint shows.
    int CurrentImageFrame() const;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseHover(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    int m_on = 0;
    COLORREF m_normalColor = 0;
    COLORREF m_hoverColor = 0;
    COLORREF m_pressedColor = 0;
    COLORREF m_onLookColor = 0;
    COLORREF m_frameColor = 0;
    CString m_name;
    StripImage m_strip;
    int m_tracking = 0;
    int m_pressed = 0;
    int m_hovered = 0;
    int m_mouseDown = 0;
    BLENDFUNCTION m_blend = kControlBlend;
};

class CCaptionEditOptionDialog : public CDialogEx {
public:
    static constexpr UINT IDD = 361;
    static constexpr UINT kBoldId = 2113;
    static constexpr UINT kItalicId = 2114;
    static constexpr UINT kUnderlineId = 2115;
    static constexpr UINT kNormalAlignId = 2116;
    static constexpr UINT kLeftAlignId = 2117;
    static constexpr UINT kCenterAlignId = 2118;
    static constexpr UINT kRightAlignId = 2119;
    static constexpr UINT kOpacitySliderId = 2120;
    static constexpr UINT kFontListId = 2122;
    static constexpr UINT kTextColorId = 2123;
    static constexpr UINT kSizeSliderId = 2124;
    static constexpr UINT kBkColorId = 2125;
    static constexpr UINT kBottomId = 2126;
    static constexpr UINT kMiddleId = 2127;
    static constexpr UINT kTopId = 2128;

    // The values come from the caption option group at once; the window is made by Create.
    explicit CCaptionEditOptionDialog(CWnd* panel);
    ~CCaptionEditOptionDialog() override;

    // Modeless and hidden, from template 361.
    BOOL CreatePopup();
    // The style buttons from the states, every value reloaded from the caption option group,
    // then shown on top at the screen point.
    void ShowAt(int x, int y);
    // What the three style buttons show at the next ShowAt.
    void SetStyleStates(int bold, int italic, int underline);
    // Its size whenever it shows.
    static CSize PopupSize();

    COLORREF GetTextColor() const { return m_textColor; }
    COLORREF GetBkColor() const { return m_bkColor; }
    const CString& GetFontFamily() const { return m_fontFamily; }
    int GetFontSize() const { return m_fontSize; }
    int GetOpacity() const { return m_opacity; }

    CCaptionEditOptionDlgButton& StyleButton(int which) { return m_style[which]; }
    CCaptionEditOptionDlgButton& AlignButton(int value) { return m_align[value]; }
    CCaptionEditOptionDlgButton& PositionButton(int value) { return m_position[value]; }
    CRFComboBox& FontList() { return m_fontList; }
    CKestraFancySlider& SizeSlider() { return m_sizeSlider; }
    CKestraFancySlider& OpacitySlider() { return m_opacitySlider; }
    CRFColorPickerButton& TextColorPicker() { return m_textColorPicker; }
    CRFColorPickerButton& BkColorPicker() { return m_bkColorPicker; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    // The families the font list offers, in the collection's order; tests give others.
    virtual std::vector<CString> InstalledFamilies() const;

    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    void ReadOptions();
    void CreateControls();
    void FillFontList();
    void LoadControls();
    void Layout(int cx, int cy);
    void Paint(CDC& dc, const CRect& client);
    void OnStyleButton(int which);
    void OnAlignButton(int value);
    void OnPositionButton(int value);
    void OnFontSelected();
    LRESULT OnSliderChanged(HWND slider, bool committed);
    LRESULT OnColorChanged(COLORREF color, HWND picker);
    LRESULT OnColorCommitted(COLORREF opening, HWND picker);
    LRESULT Tell(UINT message, WPARAM wParam, LPARAM lParam);

    std::array<CCaptionEditOptionDlgButton, 3> m_style;
    std::array<CCaptionEditOptionDlgButton, 4> m_align;
    std::array<CCaptionEditOptionDlgButton, 3> m_position;
    CRFComboBox m_fontList;
    CKestraFancySlider m_sizeSlider;
    CKestraFancySlider m_opacitySlider;
    CRFColorPickerButton m_textColorPicker;
    CRFColorPickerButton m_bkColorPicker;
    int m_bold = 0;
    int m_italic = 0;
    int m_underline = 0;
    CString m_fontFamily;
    COLORREF m_textColor = 0;
    COLORREF m_bkColor = 0;
    int m_fontSize = 0;
    int m_opacity = 0;
    // Alignment and position as last loaded, for the buttons.
    int m_alignment = 0;
    int m_placement = 0;
    CWnd* m_panel = nullptr;
};
