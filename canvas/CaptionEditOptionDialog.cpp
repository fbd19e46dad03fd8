/*
 * Runs a small pop-up of caption style controls on behalf of a panel window. ReadOptions copies
 * the caption settings into fields and LoadControls shows those fields in the controls. A user's
 * action travels back as a window message to one of the handlers, which updates the button or
 * field concerned and reports through Tell; nothing here writes to the settings. The bold, italic
 * and underline states come from SetStyleStates, so that has to be called before ShowAt. The
 * object deletes itself with its window.
 */
#include "canvas/CaptionEditOptionDialog.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/gdiplus/Font.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Log.h"
#include "settings/CaptionOptions.h"
#include "settings/ColorConversion.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

int SX(int value) {
    return CDpiScale::ScaleXByStep(value);
}
int SY(int value) {
    return CDpiScale::ScaleYByStep(value);
}

// Holds a getter instead of an image, so that the tables can be static while the theme image is
// fetched only when the button is made.
struct ButtonSpec {
    UINT id;
    const wchar_t* name;
    CThemeImage* (*image)();
};

// The index in this table is also the index in m_style and the number sent to the panel: 0 bold, 1
// italic, 2 underline.
const ButtonSpec kStyleButtons[] = {
    {CCaptionEditOptionDialog::kBoldId, L"Bold", &CUITheme::GetCaptionEditBoldImage},
    {CCaptionEditOptionDialog::kItalicId, L"Italic", &CUITheme::GetCaptionEditItalicImage},
    {CCaptionEditOptionDialog::kUnderlineId, L"Underline", &CUITheme::GetCaptionEditUnderlineImage},
};
// The order is fixed by the alignment presets: a button's index is the value stored and sent to
// the panel.
const ButtonSpec kAlignButtons[] = {
    {CCaptionEditOptionDialog::kNormalAlignId, L"Normal Align",
     &CUITheme::GetCaptionEditNormalAlignmentImage},
    {CCaptionEditOptionDialog::kLeftAlignId, L"Left Align",
     &CUITheme::GetCaptionEditLeftAlignmentImage},
    {CCaptionEditOptionDialog::kCenterAlignId, L"Center Align",
     &CUITheme::GetCaptionEditCenterAlignmentImage},
    {CCaptionEditOptionDialog::kRightAlignId, L"Right Align",
     &CUITheme::GetCaptionEditRightAlignmentImage},
};
// Here too the index is the position value, so reordering the rows would change what a click
// means.
const ButtonSpec kPositionButtons[] = {
    {CCaptionEditOptionDialog::kBottomId, L"Bottom", &CUITheme::GetCaptionEditBottomPositionImage},
    {CCaptionEditOptionDialog::kMiddleId, L"Middle", &CUITheme::GetCaptionEditMiddlePositionImage},
    {CCaptionEditOptionDialog::kTopId, L"Top", &CUITheme::GetCaptionEditTopPositionImage},
};

// The button of an alignment preset: 1 left, 2 centre, 3 right, anything else normal.
int AlignmentButton(int preset) {
    return preset >= 1 && preset <= 3 ? preset : 0;
}
// 1 middle, 2 top, anything else bottom.
int PositionButtonOf(int position) {
    return position == 1 || position == 2 ? position : 0;
}

bool SameFamily(const CString& a, const CString& b) {
    return a.CompareNoCase(b) == 0;
}

// The null test matters: a control that was never created has a null handle and would otherwise
// match a null argument.
bool IsWindowOf(const CWnd& window, HWND hwnd) {
    return hwnd && window.GetSafeHwnd() == hwnd;
}

// The focus on the slider itself, its value edit, or the track its drag focuses.
bool FocusInside(const CKestraFancySlider& slider) {
    if (slider.HasFocus())
        return true;
    const HWND focus = ::GetFocus();
    const HWND self = slider.GetSafeHwnd();
    // Climbs from the focused window through its parents, so focus in a child or grandchild of the
    // slider counts as well.
    for (HWND h = focus; h; h = ::GetParent(h))
        if (h == self)
            return true;
    return false;
}

} // namespace

// --- the toggle button -----------------------------------------------------------------------

void CCaptionEditOptionDlgButton::SetLook(const StripImage& strip, COLORREF normal, COLORREF hover,
                                          COLORREF pressed, COLORREF onLook, COLORREF frame,
                                          const CString& name) {
    m_strip = strip;
    m_normalColor = normal;
    m_hoverColor = hover;
    m_pressedColor = pressed;
    m_onLookColor = onLook;
    m_frameColor = frame;
    m_name = name;
}

// Any non-zero value becomes 1 before the comparison, so repeating a state causes no repaint. It
// can be called before the window exists and sends nothing to the parent.
void CCaptionEditOptionDlgButton::SetOn(int on) {
    on = on ? 1 : 0;
    if (on == m_on)
        return;
    m_on = on;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// Frame 1 is the on look; a strip with a single frame shows frame 0 in both states.
int CCaptionEditOptionDlgButton::CurrentImageFrame() const {
    return m_on && m_strip.stateCount > 1 ? 1 : 0;
}

// Draws into an off-screen copy that Flush brings to the screen, which avoids flicker. The on
// state shows only through the image frame; hovering or pressing adds a framed fill, with pressed
// taking priority.
void CCaptionEditOptionDlgButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    CMemoryPaint paint(*CDC::FromHandle(dis->hDC), CRect(dis->rcItem));
    CDC& dc = paint.dc();
    dc.FillSolidRect(paint.Rect(), m_normalColor);
    if (m_hovered || m_pressed) {
        CPen pen(PS_SOLID, 1, m_frameColor);
        CBrush brush(m_pressed ? m_pressedColor : m_hoverColor);
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(paint.Rect());
        // The old objects go back in before the local pen and brush are destroyed, because GDI
        // must not delete an object that is still selected.
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    m_strip.DrawFrame(dc, CurrentImageFrame(), (paint.Width() - m_strip.FrameWidth()) / 2,
                      (paint.Height() - m_strip.FrameHeight()) / 2, m_blend);
    paint.Flush();
}

// Windows sends hover and leave messages only after they are asked for, so moves have to arm the
// tracking. OnMouseLeave clears m_tracking so that the next entry can arm it again.
void CCaptionEditOptionDlgButton::OnMouseMove(UINT flags, CPoint point) {
    StartHoverTracking(m_hWnd, m_tracking);
    CButton::OnMouseMove(flags, point);
}

// The highlight waits for the hover message, which comes once the pointer has rested, not at the
// moment it enters.
void CCaptionEditOptionDlgButton::OnMouseHover(UINT, CPoint) {
    m_tracking = 1;
    m_hovered = 1;
    Invalidate(FALSE);
}

void CCaptionEditOptionDlgButton::OnMouseLeave() {
    m_tracking = 0;
    m_hovered = 0;
    Invalidate(FALSE);
}

// Capture makes the release arrive here even when the pointer has left the button. The m_mouseDown
// test keeps a second press from capturing again.
void CCaptionEditOptionDlgButton::OnLButtonDown(UINT flags, CPoint point) {
    if (!m_mouseDown) {
        SetCapture();
        m_mouseDown = 1;
        m_pressed = 1;
    }
    Invalidate(FALSE);
    CButton::OnLButtonDown(flags, point);
}

void CCaptionEditOptionDlgButton::OnLButtonUp(UINT flags, CPoint point) {
    // Read before EndButtonPress, which is handed the flag itself. A click is posted only for a
    // press that is released inside the client area, so dragging off the button cancels it.
    const int wasPressed = m_pressed;
    if (EndButtonPress(m_mouseDown, m_pressed) && wasPressed && IsInClientArea(*this, point))
        PostButtonClick(*this);
    m_pressed = 0;
    Invalidate(FALSE);
    CButton::OnLButtonUp(flags, point);
}

// --- the pop-up ------------------------------------------------------------------------------

CCaptionEditOptionDialog::CCaptionEditOptionDialog(CWnd* panel)
    : CDialogEx(IDD, panel), m_panel(panel) {
    // Fills the fields early, because OnCreate loads the controls from them before ShowAt has ever
    // run.
    ReadOptions();
}

CCaptionEditOptionDialog::~CCaptionEditOptionDialog() = default;

BOOL CCaptionEditOptionDialog::CreatePopup() {
    if (!Create(IDD, m_panel)) {
        LogError("canvas", "caption style pop-up: template %u could not be made", IDD);
        return FALSE;
    }
    return TRUE;
}

CSize CCaptionEditOptionDialog::PopupSize() {
    return CSize(SX(275), SY(313));
}

// Only stores the states; the buttons change at the next ShowAt.
void CCaptionEditOptionDialog::SetStyleStates(int bold, int italic, int underline) {
    m_bold = bold ? 1 : 0;
    m_italic = italic ? 1 : 0;
    m_underline = underline ? 1 : 0;
}

// Without settings, or without the caption group, the fields keep the values they had. The values
// are copied while the guard is in scope, so the controls can be filled later without it.
void CCaptionEditOptionDialog::ReadOptions() {
    COptions* options = GetOptions();
    if (!options) {
        LogWarning("canvas", "caption style pop-up: no settings to read");
        return;
    }
    LockedHolderGuard<CCaptionOptions> guard(options->GetCaptionOptions());
    const CCaptionOptions* captions = guard.LockOptionsGroup();
    if (!captions)
        return;
    m_fontFamily = captions->fontType;
    m_textColor = captions->textColor;
    m_fontSize = captions->fontSize;
    m_bkColor = captions->bkgColor;
    m_opacity = captions->opacity;
    m_alignment = captions->alignmentPreset;
    m_placement = captions->position;
}

void CCaptionEditOptionDialog::ShowAt(int x, int y) {
    const int states[] = {m_bold, m_italic, m_underline};
    for (int i = 0; i < 3; ++i) {
        m_style[i].SetOn(states[i]);
        if (m_style[i].GetSafeHwnd())
            m_style[i].Invalidate(FALSE);
    }
    // The settings are read again at each showing, and before LoadControls, which works from the
    // fields. Edits made elsewhere since the last showing therefore appear.
    ReadOptions();
    LoadControls();
    const CSize size = PopupSize();
    ::SetWindowPos(m_hWnd, HWND_TOP, x, y, size.cx, size.cy, SWP_SHOWWINDOW);
}

std::vector<CString> CCaptionEditOptionDialog::InstalledFamilies() const {
    return InstalledFontFamilies();
}

// The controls are made here with empty or provisional rectangles; Layout places them when a size
// message arrives.
int CCaptionEditOptionDialog::OnCreate(LPCREATESTRUCT cs) {
    if (CDialogEx::OnCreate(cs) == -1)
        return -1;
    ModifyStyle(WS_CAPTION, 0);
    ModifyStyleEx(WS_EX_DLGMODALFRAME, 0);
    CreateControls();
    LoadControls();
    return 0;
}

// Each control is skipped if it already has a window, so a second call would fill in only what is
// missing. A refused control is logged and the others are still made.
void CCaptionEditOptionDialog::CreateControls() {
    const COLORREF normal = CUITheme::GetColor048(), hover = CUITheme::GetColor049(),
                   pressed = CUITheme::GetColor050(), onLook = CUITheme::GetColor051(),
                   frame = CUITheme::GetColor052();
    const auto make = [&](CCaptionEditOptionDlgButton& button, const ButtonSpec& spec, int on) {
        if (button.GetSafeHwnd())
            return;
        if (!button.Create(spec.name, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_OWNERDRAW,
                           CRect(0, 0, 0, 0), this, spec.id)) {
            LogError("canvas", "caption style pop-up: button %u was refused", spec.id);
            return;
        }
        button.SetLook(StripImage::Of(spec.image()), normal, hover, pressed, onLook, frame,
                       spec.name);
        button.SetOn(on);
    };
    for (int i = 0; i < 3; ++i)
        make(m_style[i], kStyleButtons[i], 0);
    // The first button starts on, matching the fallback of AlignmentButton; LoadControls then sets
    // the real choice.
    for (int i = 0; i < 4; ++i)
        make(m_align[i], kAlignButtons[i], i == 0);
    for (int i = 0; i < 3; ++i)
        make(m_position[i], kPositionButtons[i], i == 0);

    if (!m_fontList.GetSafeHwnd()) {
        // CBS_HASSTRINGS makes the owner-drawn list keep its texts, which LoadControls and
        // OnFontSelected read back.
        if (m_fontList.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN |
                                  CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                              CRect(0, 0, 0, 0), this, kFontListId)) {
            // A CBS_DROPDOWN list has an edit field; making it read-only limits the choice to
            // listed families.
            m_fontList.SetEditReadOnly();
            const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
            m_fontList.SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
            // Index -1 sets the height of the closed field, not of a list row. The call is
            // qualified because the control's own one-argument SetItemHeight hides the base
            // version.
            m_fontList.CComboBox::SetItemHeight(-1, static_cast<UINT>(CDpiScale::ScaleY(16)));
            m_fontList.SetItemHeight(CDpiScale::ScaleY(20));
            FillFontList();
        } else {
            LogError("canvas", "caption style pop-up: the font list was refused");
        }
    }

    const StripImage arrow = StripImage::Of(CUITheme::GetLayerPropertyArrowDownImage());
    // The rows hold references, so one loop sets up the real member controls and not copies of
    // them.
    const struct {
        CRFColorPickerButton& picker;
        const wchar_t* text;
        UINT id;
        COLORREF color;
    } pickers[] = {
        {m_textColorPicker, L"Text Color", kTextColorId, m_textColor},
        {m_bkColorPicker, L"Background Color", kBkColorId, m_bkColor},
    };
    for (const auto& p : pickers) {
        if (p.picker.GetSafeHwnd())
            continue;
        if (!p.picker.Create(p.text, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, p.id)) {
            LogError("canvas", "caption style pop-up: colour button %u was refused", p.id);
            continue;
        }
        // The pickers work in HSV while the fields hold a COLORREF, hence the conversion here and
        // in LoadControls.
        p.picker.m_currentColor = RgbToHsv(p.color);
        p.picker.m_openingColor = p.picker.m_currentColor;
        p.picker.m_arrowBitmap = arrow.bitmap;
        p.picker.m_arrowStateCount = arrow.stateCount;
        p.picker.m_arrowHorizontal = arrow.horizontal;
        p.picker.m_arrowFrameSize = CSize(arrow.FrameWidth(), arrow.FrameHeight());
        p.picker.m_normalBackground = CUITheme::GetColor153();
        p.picker.m_hoverBackground = CUITheme::GetColor154();
    }

    const struct {
        CKestraFancySlider& slider;
        UINT id;
        // The ranges the user can reach: font size 8 to 254, opacity 0 to 100.
        float minimum, maximum;
    } sliders[] = {
        {m_sizeSlider, kSizeSliderId, 8.f, 254.f},
        {m_opacitySlider, kOpacitySliderId, 0.f, 100.f},
    };
    for (const auto& s : sliders) {
        if (s.slider.GetSafeHwnd())
            continue;
        // Created without WS_VISIBLE; the slider first appears when Layout moves it with
        // SWP_SHOWWINDOW.
        if (!s.slider.Create(AfxRegisterWndClass(0), L"", WS_CHILD | WS_TABSTOP,
                             CRect(0, 0, SX(180), SY(26)), this, s.id)) {
            LogError("canvas", "caption style pop-up: slider %u was refused", s.id);
            continue;
        }
        s.slider.Setup(L"", s.minimum, s.maximum, 64.f, 0);
        s.slider.Initialize(0);
        s.slider.SetWindowPos(nullptr, 0, 0, SX(180), SY(26),
                              SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
}

// Inserting at a running index keeps the order in which InstalledFamilies returns the names.
void CCaptionEditOptionDialog::FillFontList() {
    m_fontList.ResetContent();
    int index = 0;
    for (const CString& family : InstalledFamilies()) {
        m_fontList.InsertString(index, family);
        m_fontList.CComboBox::SetItemHeight(index, static_cast<UINT>(CDpiScale::ScaleY(20)));
        ++index;
    }
}

// Brings the controls into line with the fields without telling the panel. Controls that were
// never created are passed over.
void CCaptionEditOptionDialog::LoadControls() {
    if (m_fontList.GetSafeHwnd()) {
        int selected = -1;
        const int count = m_fontList.GetCount();
        // Stops at the first family that matches, ignoring case; selected stays -1 if none does.
        for (int i = 0; i < count && selected < 0; ++i) {
            CString text;
            m_fontList.GetLBText(i, text);
            if (SameFamily(text, m_fontFamily))
                selected = i;
        }
        if (selected >= 0) {
            m_fontList.SetCurSel(selected);
        } else if (count > 0) {
            // Only what the pop-up shows changes; the option group keeps its family.
            m_fontList.SetCurSel(0);
            m_fontList.GetLBText(0, m_fontFamily);
        }
    }
    const struct {
        CKestraFancySlider& slider;
        int value;
    } values[] = {{m_sizeSlider, m_fontSize}, {m_opacitySlider, m_opacity}};
    for (const auto& v : values) {
        if (!v.slider.GetSafeHwnd())
            continue;
        // Change notices are switched off around SetPos, or loading a value would reach the panel
        // like a user's change. The earlier setting is put back, not simply 1.
        const int notify = v.slider.notifyChanges;
        v.slider.notifyChanges = 0;
        v.slider.SetPos(v.value, false);
        v.slider.notifyChanges = notify;
    }
    const struct {
        CRFColorPickerButton& picker;
        COLORREF color;
    } colours[] = {{m_textColorPicker, m_textColor}, {m_bkColorPicker, m_bkColor}};
    for (const auto& c : colours) {
        c.picker.m_currentColor = RgbToHsv(c.color);
        if (c.picker.GetSafeHwnd())
            c.picker.Invalidate(FALSE);
    }
    // Exactly one button of the row ends up on: preset 2 lights the third, and an unknown preset
    // such as 7 lights the first.
    const int align = AlignmentButton(m_alignment);
    for (int i = 0; i < 4; ++i)
        m_align[i].SetOn(i == align);
    const int position = PositionButtonOf(m_placement);
    for (int i = 0; i < 3; ++i)
        m_position[i].SetOn(i == position);
}

void CCaptionEditOptionDialog::OnSize(UINT type, int cx, int cy) {
    CDialogEx::OnSize(type, cx, cy);
    Layout(cx, cy);
}

// The upper controls are measured from the top, the alignment and position rows from the bottom.
// Unscaled, with cx 275 and cy 313, the pickers start at x 220 and are 40 wide, the alignment row
// sits at y 235 and the position row at 277.
void CCaptionEditOptionDialog::Layout(int cx, int cy) {
    const auto place = [](CWnd& w, int x, int y, int width, int height) {
        if (w.GetSafeHwnd())
            w.SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    };
    const int button = SX(24), buttonHeight = SY(24);
    for (int i = 0; i < 3; ++i)
        place(m_style[i], SX(80) + i * button, SY(28), button, buttonHeight);
    const CRect fonts(SX(85), SY(89), SX(85) + SX(125), SY(89) + SY(20));
    place(m_fontList, fonts.left, fonts.top, fonts.Width(), fonts.Height());
    const int pickerX = fonts.right + SX(10);
    // Clamped, so that a very narrow window gives a width of zero and not a negative one.
    const int pickerWidth = std::max(0, cx - SX(15) - pickerX);
    place(m_textColorPicker, pickerX, SY(89), pickerWidth, SY(22));
    place(m_bkColorPicker, pickerX, SY(163), pickerWidth, SY(22));
    const int alignTop = cy - SY(54) - buttonHeight;
    for (int i = 0; i < 4; ++i)
        place(m_align[i], SX(85) + i * button, alignTop, button, buttonHeight);
    for (int i = 0; i < 3; ++i)
        place(m_position[i], SX(80) + i * button, cy - SY(12) - buttonHeight, button, buttonHeight);
    // The sliders keep their own size.
    const auto move = [](CKestraFancySlider& slider, int x, int y) {
        if (slider.GetSafeHwnd())
            slider.SetWindowPos(nullptr, x, y, 0, 0,
                                SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    };
    move(m_sizeSlider, SX(74), SY(123));
    // The slider's real height is used when it exists, 26 scaled units otherwise. Only the height
    // matters, so screen coordinates do no harm. In the unscaled example the slider lands at 235 -
    // 16 - 26 = 193.
    CRect opacity(0, 0, 0, SY(26));
    if (m_opacitySlider.GetSafeHwnd())
        m_opacitySlider.GetWindowRect(&opacity);
    move(m_opacitySlider, SX(76), alignTop - SY(16) - opacity.Height());
}

BOOL CCaptionEditOptionDialog::OnEraseBkgnd(CDC* dc) {
    if (!dc)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, CUITheme::GetColor091());
    return TRUE;
}

// CPaintDC has to be made even though drawing goes to a memory copy: it validates the update
// region, and without it WM_PAINT would keep coming.
void CCaptionEditOptionDialog::OnPaint() {
    CPaintDC paintDc(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(paintDc, client);
    Paint(paint.dc(), paint.Rect());
    paint.Flush();
}

// The bands, lines and labels use the same unscaled grid as Layout, so a row moved in one must be
// moved in the other. The font label, for example, spans 82 to 116 and the font list 89 to 109,
// both centred on 99.
void CCaptionEditOptionDialog::Paint(CDC& dc, const CRect& client) {
    const int width = client.Width();
    dc.FillSolidRect(&client, CUITheme::GetColor091());
    const COLORREF band = CUITheme::GetColor085();
    dc.FillSolidRect(0, 0, width, SY(24), band);
    // The height is the difference of two scaled edges, not SY(24), so rounding cannot leave a gap
    // before the next row.
    dc.FillSolidRect(0, SY(58), width, SY(82) - SY(58), band);
    for (int y : {SY(116), SY(155), SY(225), SY(268)})
        dc.FillSolidRect(0, y, width, 1, band);

    const auto language = GetMultiLanguage();
    const struct {
        const wchar_t* key;
        const wchar_t* english;
        CRect rect;
        UINT align;
    } labels[] = {
        {L"IDS_CAPTION_EDIT_TEXT_STYLE", L"Text Style", CRect(0, 0, width, SY(24)), DT_CENTER},
        {L"IDS_CAPTION_EDIT_STYLE", L"Style", CRect(SX(15), SY(24), SX(90), SY(58)), DT_LEFT},
        {L"IDS_CAPTION_EDIT_GLOBAL_PROPERTY", L"Global Properties", CRect(0, SY(58), width, SY(82)),
         DT_CENTER},
        {L"IDS_CAPTION_EDIT_FONT", L"Fonts:", CRect(SX(15), SY(82), SX(95), SY(116)), DT_LEFT},
        {L"IDS_CAPTION_EDIT_SIZE", L"Size:", CRect(SX(15), SY(117), SX(95), SY(155)), DT_LEFT},
        {L"IDS_CAPTION_EDIT_BACKGROUND_COLOR", L"Background Color:",
         CRect(SX(15), SY(161), SX(135), SY(185)), DT_LEFT},
        {L"IDS_CAPTION_EDIT_OPACITY", L"Opacity:", CRect(SX(15), SY(193), SX(90), SY(217)),
         DT_LEFT},
        {L"IDS_CAPTION_EDIT_ALIGN", L"Alignment:", CRect(SX(15), SY(223), SX(95), SY(265)),
         DT_LEFT},
        {L"IDS_CAPTION_EDIT_POSITION", L"Position:", CRect(SX(15), SY(266), SX(95), SY(308)),
         DT_LEFT},
    };
    CFont* oldFont = dc.SelectObject(CUITheme::FontTahoma15);
    dc.SetTextColor(CUITheme::GetColor092());
    dc.SetBkMode(TRANSPARENT);
    for (const auto& label : labels) {
        // A copy, because DrawText takes a writable rectangle and the table is const.
        CRect rect = label.rect;
        // Without a language object the English text from the table is drawn.
        const CString text = language
                                 ? language->GetString(L"CaptionEditDlg", label.key, label.english)
                                 : CString(label.english);
        dc.DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | label.align);
    }
    dc.SelectObject(oldFont);

    // Two lines on every side: the outer one blue on the left and top, grey on the right and
    // bottom.
    const COLORREF blue = CUITheme::GetColor080(), grey = CUITheme::GetColor002();
    const int height = client.Height();
    // The order decides the corners: the right and bottom lines come later and overwrite the ends
    // of the top and left ones, so the outer top-right and bottom-left pixels end up grey.
    dc.FillSolidRect(0, 0, width, 1, blue);
    dc.FillSolidRect(1, 1, width - 2, 1, grey);
    dc.FillSolidRect(0, 0, 1, height, blue);
    dc.FillSolidRect(1, 1, 1, height - 2, grey);
    dc.FillSolidRect(width - 1, 0, 1, height, grey);
    dc.FillSolidRect(width - 2, 1, 1, height - 2, blue);
    dc.FillSolidRect(0, height - 1, width, 1, grey);
    dc.FillSolidRect(1, height - 2, width - 2, 1, blue);
}

void CCaptionEditOptionDialog::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    CDialogEx::OnLButtonDown(flags, point);
}

// Returning TRUE stops the key from being dispatched at all, so a focused child control gets no
// key-down for Enter either.
BOOL CCaptionEditOptionDialog::PreTranslateMessage(MSG* msg) {
    // Enter never closes the pop-up.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return CDialogEx::PreTranslateMessage(msg);
}

// Notifications from the font list end here, and only a new selection has an effect. For clicks,
// the row whose id matches gives the index that the handler uses for its button array; unmatched
// commands go to the base class.
BOOL CCaptionEditOptionDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kFontListId) {
        if (code == CBN_SELCHANGE)
            OnFontSelected();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        for (int i = 0; i < 3; ++i)
            if (id == kStyleButtons[i].id) {
                OnStyleButton(i);
                return TRUE;
            }
        for (int i = 0; i < 4; ++i)
            if (id == kAlignButtons[i].id) {
                OnAlignButton(i);
                return TRUE;
            }
        for (int i = 0; i < 3; ++i)
            if (id == kPositionButtons[i].id) {
                OnPositionButton(i);
                return TRUE;
            }
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

// SendMessage returns only after the panel has handled the message, so data passed by pointer
// needs to live no longer than the call. Without a panel window the answer is 0.
LRESULT CCaptionEditOptionDialog::Tell(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_panel || !m_panel->GetSafeHwnd())
        return 0;
    return m_panel->SendMessage(message, wParam, lParam);
}

// The three styles toggle independently. The new state stays in the button: m_bold, m_italic and
// m_underline remain as SetStyleStates left them, and ShowAt applies those again.
void CCaptionEditOptionDialog::OnStyleButton(int which) {
    CCaptionEditOptionDlgButton& button = m_style[which];
    button.SetOn(!button.IsOn());
    button.Invalidate(FALSE);
    Tell(WM_CAPTIONPOPUP_STYLE, static_cast<WPARAM>(button.IsOn()), which);
}

// Works like a radio group: clicking the lit button does nothing, so one stays on. The field is
// updated before the panel is told, so a handler that looks back finds the new value.
void CCaptionEditOptionDialog::OnAlignButton(int value) {
    if (m_align[value].IsOn())
        return;
    for (auto& button : m_align)
        button.SetOn(0);
    m_align[value].SetOn(1);
    m_alignment = value;
    Tell(WM_CAPTIONPOPUP_ALIGNMENT, static_cast<WPARAM>(value), 0);
}

// The same one-of-three rule for the position: a click on the lit button sends no message.
void CCaptionEditOptionDialog::OnPositionButton(int value) {
    if (m_position[value].IsOn())
        return;
    for (auto& button : m_position)
        button.SetOn(0);
    m_position[value].SetOn(1);
    m_placement = value;
    Tell(WM_CAPTIONPOPUP_POSITION, static_cast<WPARAM>(value), 0);
}

void CCaptionEditOptionDialog::OnFontSelected() {
    const int selected = m_fontList.GetCurSel();
    // No selection gives a negative index, which must not reach GetLBText.
    if (selected < 0)
        return;
    CString text;
    m_fontList.GetLBText(selected, text);
    // Vertical-writing families carry an at sign before their name.
    const int at = text.Find(L'@');
    // Cuts everything up to and including the first at sign, so "@Name" is stored and sent as
    // "Name".
    if (at >= 0)
        text = text.Mid(at + 1);
    // Choosing the current family again, or its at-sign twin, sends nothing.
    if (SameFamily(text, m_fontFamily))
        return;
    m_fontFamily = text;
    // The panel receives a pointer into m_fontFamily's own buffer. It is good during the call, but
    // the next font change may invalidate it, so a handler that wants to keep the name must copy
    // it.
    Tell(WM_CAPTIONPOPUP_FONT, reinterpret_cast<WPARAM>(m_fontFamily.GetString()), 0);
}

// Both sliders report their position with lParam 1 for a finished change and 0 for one still in
// progress.
LRESULT CCaptionEditOptionDialog::OnSliderChanged(HWND slider, bool committed) {
    if (IsWindowOf(m_opacitySlider, slider))
        return Tell(WM_CAPTIONPOPUP_OPACITY, static_cast<WPARAM>(m_opacitySlider.GetPos()),
                    committed ? 1 : 0);
    if (IsWindowOf(m_sizeSlider, slider)) {
        // A finished size change is dropped when the focus is outside the slider; changes in
        // progress are passed on wherever the focus is.
        if (committed && !FocusInside(m_sizeSlider))
            return 0;
        return Tell(WM_CAPTIONPOPUP_FONT_SIZE, static_cast<WPARAM>(m_sizeSlider.GetPos()),
                    committed ? 1 : 0);
    }
    return 0;
}

// The message carries no colour, so the field is set first and holds the new value while the panel
// handles it. A repeated colour is not reported.
LRESULT CCaptionEditOptionDialog::OnColorChanged(COLORREF color, HWND picker) {
    if (IsWindowOf(m_textColorPicker, picker)) {
        if (color != m_textColor) {
            m_textColor = color;
            Tell(WM_CAPTIONPOPUP_TEXT_COLOR, 0, 0);
        }
    } else if (IsWindowOf(m_bkColorPicker, picker)) {
        if (color != m_bkColor) {
            m_bkColor = color;
            Tell(WM_CAPTIONPOPUP_BK_COLOR, 0, 0);
        }
    }
    return 0;
}

// Passes on the opening colour it is given, while the current one stays in the field kept by
// OnColorChanged. There is no comparison, so a commit is reported even if the colour did not
// change.
LRESULT CCaptionEditOptionDialog::OnColorCommitted(COLORREF opening, HWND picker) {
    if (IsWindowOf(m_textColorPicker, picker))
        Tell(WM_CAPTIONPOPUP_TEXT_COMMIT, opening, 0);
    else if (IsWindowOf(m_bkColorPicker, picker))
        Tell(WM_CAPTIONPOPUP_BK_COMMIT, opening, 0);
    return 0;
}

// Slider messages carry their window in wParam, whereas picker messages have the colour there and
// the window in lParam. The eyedropper message goes to the panel with its arguments unchanged.
LRESULT CCaptionEditOptionDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_FANCYSLIDER_CHANGED:
        return OnSliderChanged(reinterpret_cast<HWND>(wParam), false);
    case WM_FANCYSLIDER_RELEASED:
        return OnSliderChanged(reinterpret_cast<HWND>(wParam), true);
    case WM_COLORPICKER_COLOR_CHANGED:
        return OnColorChanged(static_cast<COLORREF>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_COLORPICKER_COLOR_COMMITTED:
        return OnColorCommitted(static_cast<COLORREF>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_COLORPICKER_EYEDROPPER:
        return Tell(WM_CAPTIONPOPUP_EYEDROPPER, wParam, lParam);
    default:
        return CDialogEx::WindowProc(message, wParam, lParam);
    }
}

// The object must come from new, and nobody may use or delete it once its window is gone. The
// delete stays last, since no member may be touched after it.
void CCaptionEditOptionDialog::PostNcDestroy() {
    CDialogEx::PostNcDestroy();
    delete this;
}
