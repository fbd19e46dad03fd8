// control_gallery [dpi]: every owner-drawn control of the dark theme in its states, on one
// window, with the text tooltip, the warning balloon and the colour read-out beside it. The
// DPI (96 unless given: 120, 144, 192, ...) scales everything as a screen of that DPI would.
// Escape closes it.
#include "controls/AMSNumericEdit.h"
#include "controls/CheckButton.h"
#include "controls/ColorPickerTooltipDlg.h"
#include "controls/CustomTooltipWnd.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/KestraFancySlider.h"
#include "controls/PopupMouseHook.h"
#include "controls/RFAngleControl.h"
#include "controls/RFButton.h"
#include "controls/RFCheckButton.h"
#include "controls/RFComboBox.h"
#include "controls/RFDialog.h"
#include "controls/RFGroupBox.h"
#include "controls/RFNumberEdit.h"
#include "controls/RFProgress.h"
#include "controls/RFRoundProgress.h"
#include "controls/RFScrollControl.h"
#include "controls/RFSlider.h"
#include "controls/RFStatic.h"
#include "controls/RFTimerStatic.h"
#include "controls/RFVolumeSlider.h"
#include "controls/RoundButton.h"
#include "controls/SliderTrackingWnd.h"
#include "controls/SpinButton.h"
#include "controls/ThemedButton.h"
#include "controls/ToolTipDlg.h"
#include "controls/UITheme.h"
#include "imaging/DIBFactory.h"
#include "controls/WebApp.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Lays out rows of owner-drawn controls on one window and puts each into a chosen state, partly
// with setters and partly with the messages a mouse would cause. Positions are written for 96 DPI
// and pass through these scaling helpers, so the DPI is set before anything is created. Build
// makes the rows one below the other, and the window owns their controls in m_controls. Once the
// window is shown, ShowPopups places the tips, balloon, dialog, web view and splitter from its
// screen position. The order of some steps matters, because a change of focus closes an open value
// edit.
int X(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int Y(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// Unpacks a theme picture into its bitmap, frame size, number of states and direction, the pieces
// that the SetImage calls below take one by one.
StripImage Art(CThemeImage* image) {
    return StripImage::Of(image);
}

// A 16 x 16 icon of one colour with a lighter square inside, for the items of a combo box.
HICON SwatchIcon(COLORREF color) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 16;
    // A negative height makes the bitmap top-down, so row y starts at y * 16 with no flipping.
    info.bmiHeader.biHeight = -16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    auto* pixels = static_cast<DWORD*>(bits);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Columns and rows 4 to 11, a square of 8 x 8 in the middle.
            const bool inner = x >= 4 && x < 12 && y >= 4 && y < 12;
            const COLORREF c = inner ? RGB(255, 255, 255) : color;
            // A COLORREF keeps red in its lowest byte, while the bitmap wants blue there, so the
            // channels are put together anew: RGB(0x2F, 0x73, 0xBD) becomes 0xFF2F73BD. The top
            // byte makes the pixel opaque.
            pixels[y * 16 + x] =
                0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    ICONINFO icon{};
    icon.hbmColor = bitmap;
    // The icon gets its own copy of the bitmap, so the bitmap can be deleted straight after,
    // whether or not the call succeeded.
    HICON result = CreateIconIndirect(&icon);
    ::DeleteObject(bitmap);
    return result;
}

// A page of ours for the web view, written beside the other temporary files; its path or empty.
std::string WriteGalleryPage() {
    const std::string path = "/tmp/rf-gallery-page.html";
    // Opening for writing empties the file, so each run replaces the page of the last. On failure
    // the empty path tells ShowPopups to leave the web view without a page.
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return {};
    std::fputs("<html><head><title>Sign in</title><style>body{font-family:sans-serif;"
               "background:#1e2329;color:#dcdcdc;margin:16px}a{color:#368ad3}"
               "button{background:#368ad3;color:white;border:0;padding:6px 14px}</style></head>"
               "<body><h3>Sign in to upload</h3><p>Allow Reelforge to upload videos to your "
               "channel.</p><p><button>Allow</button> <a href='https://example.org/'>Terms"
               "</a></p></body></html>",
               f);
    std::fclose(f);
    return path;
}

// The main window and the owner of its controls. It must exist before Build is called, since every
// control is created as its child.
class CGalleryWnd : public CWnd {
public:
    void Build();

protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, CUITheme::GetColor021());
    }
    // Also what see-through children (group boxes, check boxes) show under them.
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, CUITheme::GetColor021());
        return TRUE;
    }
    void OnKeyDown(UINT key, UINT, UINT) override {
        if (key == VK_ESCAPE)
            DestroyWindow();
    }
    void OnNcDestroy() override {
        CWnd::OnNcDestroy();
        // Closing the window, by Escape or otherwise, ends the message loop.
        PostQuitMessage(0);
    }

private:
    template <class T>
    T& Keep() {
        // Each control lives on the heap, so the returned reference stays good when the vector
        // grows and moves its pointers.
        auto owned = std::make_unique<T>();
        T& ref = *owned;
        m_controls.push_back(std::move(owned));
        return ref;
    }
    CRFStatic& Label(const wchar_t* text, int x, int y, int w);
    // Every control gets an id of its own, counted up from 1000.
    UINT NextId() { return m_nextId++; }
    void Buttons(int top);
    void Texts(int top);
    void Combos(int top);
    void Sliders(int top);
    void Toolkit(int top);
    void NumberFields(int top);
    void ScrollBars(int top);
    void FancySliders(int top);

    // Holds controls of many classes through their common base and frees them with the window.
    std::vector<std::unique_ptr<CWnd>> m_controls;
    UINT m_nextId = 1000;

public:
    // The combo box shown with its list open.
    CRFComboBox* m_dropped = nullptr;
};

CRFStatic& CGalleryWnd::Label(const wchar_t* text, int x, int y, int w) {
    CRFStatic& s = Keep<CRFStatic>();
    // Created without text; the text is set last, after font, colours and alignment.
    s.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(x, y, x + w, y + Y(18)), this,
             NextId());
    s.SetBkColor(CUITheme::GetColor021());
    s.SetTextColors(CUITheme::GetColor116(), RGB(255, 255, 255));
    s.SetLeftAligned(TRUE);
    s.SetFont(CUITheme::FontTahoma13);
    s.SetText(text);
    return s;
}

void CGalleryWnd::Buttons(int top) {
    Label(L"Image buttons: round (normal, hover, checked, disabled look), tool, check, mode", X(12),
          top, X(700));
    const int y = top + Y(22);
    const COLORREF bg = CUITheme::GetColor048();
    const StripImage play = Art(CUITheme::GetPlayerPlayImage());
    // Four buttons 40 wide at steps of 44, from x 12 to 184, which leaves the texted button free
    // to start at 190.
    for (int i = 0; i < 4; ++i) {
        CRoundButton& b = Keep<CRoundButton>();
        // The first argument is true only for the third button, the one that is checked below.
        b.SetImage(i == 2, play.bitmap, play.size, play.stateCount, play.horizontal, bg, L"", 0);
        b.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                 CRect(X(12) + i * X(44), y, X(12) + i * X(44) + X(40), y + Y(36)), this, NextId());
        // The hover look comes from the message itself, so the real pointer can stay where it is.
        if (i == 1)
            b.SendMessage(WM_MOUSEHOVER, 0, 0);
        if (i == 2)
            b.SetCheck(TRUE);
        // Changes the look alone; the window is not disabled through EnableWindow.
        if (i == 3)
            b.SetEnabledLook(FALSE);
    }
    CRoundButton& texted = Keep<CRoundButton>();
    const StripImage record = Art(CUITheme::GetAudioRecorderRecordImage());
    // Has to come before Create, because the frame size used for the button's rectangle comes from
    // this picture.
    texted.SetImage(FALSE, record.bitmap, record.size, record.stateCount, record.horizontal, bg,
                    L"Record", 0);
    texted.SetTextFont(700, 12);
    // Its text lies over the frame-sized area at the top left, so the button is frame-sized.
    texted.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                  CRect(X(190), y + Y(6), X(190) + texted.GetFrameWidth(),
                        y + Y(6) + texted.GetFrameHeight()),
                  this, NextId());

    const StripImage undo = Art(CUITheme::GetTrackUndoImage());
    // The same picture in three states: normal, hovered and with the disabled look.
    for (int i = 0; i < 3; ++i) {
        CRFButton& b = Keep<CRFButton>();
        b.SetImage(undo.bitmap, undo.size, undo.stateCount, undo.horizontal, bg,
                   CUITheme::GetColor052(), CUITheme::GetColor050(), CUITheme::GetColor049(),
                   CUITheme::GetColor024(), L"Undo");
        const int x = X(290) + i * X(40);
        b.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(x, y, x + X(36), y + Y(36)), this,
                 NextId());
        if (i == 1)
            b.SendMessage(WM_MOUSEHOVER, 0, 0);
        if (i == 2)
            b.SetEnabledLook(FALSE);
    }
    const StripImage lock = Art(CUITheme::GetCanvasOptionLockImage());
    // Unchecked, then checked; 100 wide at steps of 104, so they do not touch.
    for (int i = 0; i < 2; ++i) {
        CCheckButton& c = Keep<CCheckButton>();
        c.SetImage(lock.bitmap, lock.size, lock.stateCount, lock.horizontal,
                   CUITheme::GetColor024(), L"Lock ratio", 1);
        c.SetColors(bg, bg, CUITheme::GetColor052(), CUITheme::GetColor050(), RGB(255, 255, 255));
        c.SetTextFont(400, 13);
        c.SetTextGap(X(4));
        c.SetCheck(i == 1);
        const int x = X(420) + i * X(104);
        c.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(x, y, x + X(100), y + Y(28)),
                 this, NextId());
    }
    const StripImage split = Art(CUITheme::GetTrackSplitImage());
    for (int i = 0; i < 2; ++i) {
        CRFCheckButton& m = Keep<CRFCheckButton>();
        m.SetImage(split.bitmap, split.size, split.stateCount, split.horizontal, bg, L"Mode");
        m.SetCheck(i == 1);
        const int x = X(636) + i * X(40);
        m.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(x, y, x + X(36), y + Y(36)), this,
                 NextId());
    }
}

void CGalleryWnd::Texts(int top) {
    Label(L"Texts: centred, right, end ellipsis, path ellipsis, multi-line, link with focus", X(12),
          top, X(700));
    int y = top + Y(22);
    // The kind, 0 to 3, picks exactly one of the four layout flags set in the loop; the other
    // three setters get false.
    struct Row {
        const wchar_t* text;
        int kind;
    } rows[] = {
        {L"Centred label", 0},
        {L"Right-aligned label", 1},
        {L"A label far too long for its box is cut with an ellipsis at its end", 2},
        {L"/home/user/Videos/Projects/Holiday 2026/Final cut/holiday.rfpjx", 3},
    };
    for (int i = 0; i < 4; ++i) {
        CRFStatic& s = Keep<CRFStatic>();
        // Fills a grid of two columns: the label with i = 3 goes to column 1, row 1, at x 262 and
        // 26 below the first row.
        const int x = X(12) + (i % 2) * X(250);
        const int yy = y + (i / 2) * Y(26);
        s.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(x, yy, x + X(230), yy + Y(22)),
                 this, NextId());
        s.SetBkColor(CUITheme::GetColor003());
        s.SetTextColors(CUITheme::GetColor081(), RGB(255, 255, 255));
        s.SetFont(CUITheme::FontTahoma14);
        s.SetCentered(rows[i].kind == 0);
        s.SetRightAligned(rows[i].kind == 1);
        s.SetEndEllipsis(rows[i].kind == 2);
        s.SetPathEllipsis(rows[i].kind == 3);
        s.SetText(rows[i].text);
    }
    CRFStatic& multi = Keep<CRFStatic>();
    // None of the layout flags used above is set on this one, and its box is 48 high to hold
    // several lines.
    multi.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW,
                 CRect(X(512), y, X(512) + X(200), y + Y(48)), this, NextId());
    multi.SetBkColor(CUITheme::GetColor003());
    multi.SetTextColors(CUITheme::GetColor081(), 0);
    multi.SetFont(CUITheme::FontTahoma13);
    multi.SetText(L"A multi-line label wraps its words over the lines of its box.");

    CRFStatic& link = Keep<CRFStatic>();
    // A static control reports clicks to its parent only with SS_NOTIFY, which a link needs.
    link.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY,
                CRect(X(720), y, X(720) + X(120), y + Y(22)), this, NextId());
    link.SetBkColor(CUITheme::GetColor021());
    link.SetTextColors(RGB(0x36, 0x8A, 0xD3), 0);
    link.SetFont(CUITheme::FontTahoma14);
    link.SetCentered(TRUE);
    link.SetHandCursor(TRUE);
    link.SetText(L"A link");
    link.SetFocus();

    // Clears both neighbours above: the second label row ends at 26 + 22 = 48, and so does the
    // multi-line box.
    y += Y(56);
    for (int i = 0; i < 2; ++i) {
        CRFGroupBox& g = Keep<CRFGroupBox>();
        const int x = X(12) + i * X(250);
        g.Create(L"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(x, y, x + X(230), y + Y(60)), this,
                 NextId());
        g.SetCaption(i ? L"Disabled group" : L"Group", CUITheme::GetColor024(),
                     CUITheme::GetColor116());
        // Only the second group is disabled, and really so, through its window.
        if (i)
            g.EnableWindow(FALSE);
    }
    CRFTimerStatic& timer = Keep<CRFTimerStatic>();
    timer.Create(L"", WS_CHILD | WS_VISIBLE, CRect(X(512), y + Y(16), X(512) + X(160), y + Y(44)),
                 this, NextId());
    timer.SetBkColor(CUITheme::GetColor003());
    timer.SetTextColor(CUITheme::GetColor081());
    timer.SetFont(CUITheme::FontTahoma18);
    timer.SetText(L"00:01:23.15");
}

void CGalleryWnd::Combos(int top) {
    Label(L"Combo boxes: cue, selection, icons, disabled look, editable, dropped list", X(12), top,
          X(700));
    const int y = top + Y(22);
    const StripImage arrow = Art(CUITheme::GetComboBoxArrowImage());
    for (int i = 0; i < 5; ++i) {
        CRFComboBox& box = Keep<CRFComboBox>();
        const int x = X(12) + i * X(150);
        // All five are created as editable drop-downs; the loop then makes the edit part of all
        // but the last read-only.
        box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED |
                       CBS_HASSTRINGS,
                   CRect(x, y, x + X(140), y + Y(24)), this, NextId());
        box.SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
        // The owners give the items their height; the box only keeps the value.
        box.SetItemHeight(Y(22));
        // This call reaches the base class and so the list itself. For a box whose items all have
        // one height, index 0 stands for every item.
        box.CComboBox::SetItemHeight(0, static_cast<UINT>(Y(22)));
        for (const wchar_t* item : {L"1920 x 1080 (HD)", L"1280 x 720", L"3840 x 2160 (4K)"})
            box.AddString(item);
        if (i != 4)
            box.SetEditReadOnly();
        // Stays visible in the first and the last box, the two without a selection.
        box.SetCueText(L"Choose a size");
        if (i == 1 || i == 3)
            box.SetCurSel(0);
        // Icons are set by item index, so the strings have to be in the list first.
        if (i == 2) {
            box.SetHasIcons(TRUE);
            box.SetItemIcon(0, SwatchIcon(RGB(0x2F, 0x73, 0xBD)));
            box.SetItemIcon(1, SwatchIcon(RGB(0x3C, 0x9A, 0x3C)));
            box.SetItemIcon(2, SwatchIcon(RGB(0xC8, 0x50, 0x28)));
            box.SetCurSel(2);
        }
        // Only remembered here; ShowPopups opens the list once the window is on the screen. The
        // pointer stays good as long as m_controls owns the box.
        if (i == 2)
            m_dropped = &box;
        if (i == 3)
            box.SetDisabledLook(TRUE);
    }
}

void CGalleryWnd::Sliders(int top) {
    Label(L"Sliders: zoom, position bar, progress, volume, round progress (0, 60, 100 %), empty",
          X(12), top, X(700));
    const int y = top + Y(22);
    const COLORREF bg = CUITheme::GetColor026();
    // One recipe for all the slider classes here, which is possible because the progress and
    // volume bars are passed as a CRFSlider. The pictures come in the order filled part, empty
    // part, thumb.
    auto skin = [&](CRFSlider& s, CThemeImage* filled, CThemeImage* empty, CThemeImage* thumb,
                    BOOL horizontal, const CRect& rc, int max, int pos) {
        const StripImage f = Art(filled), e = Art(empty), t = Art(thumb);
        s.SetSkin(bg, f.bitmap, e.bitmap, t.bitmap, t.size, f.size, horizontal);
        s.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, rc, this, NextId());
        s.SetRange(0, max);
        // One pixel wider and back again: a move to the same rectangle would cause no resize,
        // while this makes the control handle one after its skin and range are set.
        s.MoveWindow(rc.left, rc.top, rc.Width() + 1, rc.Height());
        s.MoveWindow(&rc);
        // Last, because a position only has a meaning within the range set above.
        s.SetPosition(pos);
    };
    skin(Keep<CRFSlider>(), CUITheme::GetTrackSliderChannelLeftImage(),
         CUITheme::GetTrackSliderChannelRightImage(), CUITheme::GetTrackSliderButtonImage(), TRUE,
         CRect(X(12), y, X(12) + X(110), y + X(24)), 49, 25);
    skin(Keep<CRFProgress>(), CUITheme::GetPlayerSliderLeftImage(),
         CUITheme::GetPlayerSliderRightImage(), CUITheme::GetPlayerSliderHeadImage(), TRUE,
         CRect(X(140), y, X(140) + X(330), y + X(30)), 1000, 300);
    // The one upright bar: FALSE for horizontal, and a box 20 wide and 106 high.
    skin(Keep<CRFVolumeSlider>(), CUITheme::GetPlayerVolumeSliderTopImage(),
         CUITheme::GetPlayerVolumeSliderBottomImage(), CUITheme::GetPlayerVolumeSliderHeadImage(),
         FALSE, CRect(X(490), y, X(490) + X(20), y + Y(106)), 100, 30);
    // The empty case: the range runs from 0 to 0, so the bar has no length to divide.
    skin(Keep<CRFSlider>(), CUITheme::GetWatermarkSliderOpacityLeftImage(),
         CUITheme::GetWatermarkSliderOpacityRightImage(),
         CUITheme::GetWatermarkSliderOpacityHeadImage(), TRUE,
         CRect(X(140), y + Y(40), X(140) + X(110), y + Y(56)), 0, 0);
    // Three bars 22 apart, one at each end of the range and one between.
    for (int i = 0; i < 3; ++i) {
        CRFRoundProgress& p = Keep<CRFRoundProgress>();
        const int yy = y + Y(40) + i * Y(22);
        p.Create(WS_CHILD | WS_VISIBLE, CRect(X(530), yy, X(530) + X(200), yy + Y(14)), this,
                 NextId());
        p.SetRange32(0, 100);
        p.SetPos(i == 0 ? 0 : i == 1 ? 60 : 100);
    }
}

void CGalleryWnd::Toolkit(int top) {
    Label(L"Dialog buttons: push, disabled; check boxes", X(12), top, X(700));
    const int y = top + Y(22);
    const wchar_t* texts[] = {L"OK", L"Cancel", L"Reset"};
    for (int i = 0; i < 3; ++i) {
        CThemedButton& b = Keep<CThemedButton>();
        const int x = X(12) + i * X(90);
        b.Create(texts[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(x, y, x + X(80), y + Y(26)),
                 this, NextId());
        b.SetFont(CUITheme::FontArial14);
        b.SetTheme(CThemedButton::kDarkTheme);
        // Disabled as a window, so the button also takes no input, unlike the rows above that only
        // change their look.
        if (i == 2)
            b.EnableWindow(FALSE);
    }
    for (int i = 0; i < 2; ++i) {
        CThemedButton& c = Keep<CThemedButton>();
        const int x = X(300) + i * X(230);
        // The second text is the longer one, so only that box may wrap it within its 200 by 30
        // pixels.
        c.Create(i ? L"Auto-save the project every few minutes" : L"Use hardware encoding",
                 WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | (i ? BS_MULTILINE : 0),
                 CRect(x, y, x + X(200), y + Y(30)), this, NextId());
        c.SetFont(CUITheme::FontArial13);
        c.SetTheme(CThemedButton::kDarkTheme);
        c.SetChecked(i == 0);
    }
}

void CGalleryWnd::NumberFields(int top) {
    Label(L"Number fields: integer, decimal (active), free text, disabled; masked integer and "
          L"decimal, disabled",
          X(12), top, X(800));
    const int y = top + Y(22);
    // One row for each field; the mode also decides about the thousands separator, which only the
    // decimal fields get.
    const struct {
        int mode;
        const wchar_t* text;
        bool active, disabled;
    } fields[] = {
        {CRFNumberEdit::kInteger, L"-9999", false, false},
        {CRFNumberEdit::kDecimal, L"20000.0", true, false},
        {CRFNumberEdit::kFreeText, L"Title text", false, false},
        {CRFNumberEdit::kDecimal, L"1500.5", false, true},
    };
    for (size_t i = 0; i < std::size(fields); ++i) {
        CRFNumberEdit& e = Keep<CRFNumberEdit>();
        const int x = X(12) + static_cast<int>(i) * X(110);
        // Mode and separator come before SetTextFormatted, which formats the text by them.
        e.SetMode(fields[i].mode);
        e.SetThousandsSeparator(fields[i].mode == CRFNumberEdit::kDecimal);
        e.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(x, y, x + X(100), y + Y(22)), this,
                 NextId());
        e.SetFont(CUITheme::FontArial13);
        e.SetTextFormatted(fields[i].text);
        // Set by hand, so a field can look active without having the focus.
        e.active = fields[i].active;
        if (fields[i].disabled)
            e.EnableWindow(FALSE);
    }
    for (int i = 0; i < 3; ++i) {
        // The maker returns a plain pointer, and the next line gives it to m_controls before
        // anything else is done with it.
        CAMSNumericEdit* edit = i == 0 ? CreateIntegerValueEdit() : CreateDecimalValueEdit();
        m_controls.emplace_back(edit);
        // The four fields before end at 12 + 3 * 110 + 100 = 442, so the masked ones start at 470.
        const int x = X(470) + i * X(110);
        edit->textColor = RGB(255, 255, 255);
        edit->SetFillColor(RGB(0x14, 0x1A, 0x20));
        edit->Create(WS_CHILD | WS_VISIBLE | ES_RIGHT, CRect(x, y, x + X(100), y + Y(22)), this,
                     NextId());
        edit->SetFont(CUITheme::FontArial13);
        edit->SetWindowText(i == 0 ? L"250" : L"-12.3456");
        if (i == 2)
            edit->EnableWindow(FALSE);
    }
}

void CGalleryWnd::ScrollBars(int top) {
    // Comes from the manager that InitInstance initialized, so that has to have run before Build.
    const RFScrollBarSkin& skin = CGlobalMemoryDCManager::GetInstance()->GetSkin();
    const int thick = X(16);
    for (int i = 0; i < 3; ++i) {
        CRFScrollControl& bar = Keep<CRFScrollControl>();
        const CRect rc(X(12) + i * X(280), top, X(12) + i * X(280) + X(260), top + thick);
        bar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ | (i == 2 ? WS_DISABLED : 0), rc, this,
                   NextId());
        bar.SetSkin(skin);
        // Range 0 to 99 with a page of 20, or of 2 for the second bar, which gives it a small
        // thumb. The positions are 0, 40 and 80; with a page of 20 the furthest position is 99 -
        // 20 + 1 = 80, so the third bar stands at its end.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 99, i == 1 ? 2u : 20u, i * 40, 0};
        bar.SetScrollInfo(&info, TRUE);
    }
    for (int i = 0; i < 3; ++i) {
        CRFAngleControl& dial = Keep<CRFAngleControl>();
        // The dials and the upright bar ignore the row's top: they use fixed heights, to fill the
        // space at the right of earlier rows.
        const int x = X(750) + i * X(36);
        dial.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                    CRect(x, Y(470), x + X(30), Y(470) + X(30)), this, NextId());
        // Gives 0, 135 and 270 degrees.
        dial.SetAngle(i * 135.0f);
    }
    CRFScrollControl& vertical = Keep<CRFScrollControl>();
    vertical.Create(WS_CHILD | WS_VISIBLE | SBS_VERT,
                    CRect(X(850), Y(300), X(850) + thick, Y(300) + Y(150)), this, NextId());
    vertical.SetSkin(skin);
    // With a range of 0 to 49 and a page of 10 the furthest position is 40, so 20 puts the thumb
    // halfway.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 49, 10, 20, 0};
    vertical.SetScrollInfo(&info, TRUE);
}

void CGalleryWnd::FancySliders(int top) {
    Label(L"Value sliders: plain, temperature, hue, stripes; tint hovered, RGB red with its value "
          L"edit open, disabled, integer dragged",
          X(12), top, X(860));
    // The order matters: the steps after the loop address the sliders by their index in this
    // table.
    const struct {
        const wchar_t* label;
        float minimum, maximum, value;
        int decimal, gradient;
    } sliders[] = {
        {L"Opacity", 0, 100, 80, 0, 0},  {L"Temperature", -100, 100, 25, 1, 3},
        {L"Hue", -180, 180, 0, 0, 8},    {L"Pattern", 0, 100, 40, 0, 10},
        {L"Tint", -100, 100, -30, 1, 2}, {L"Red", 0, 255, 128, 0, 4},
        {L"Disabled", 0, 100, 60, 0, 0}, {L"Dragged", 0, 50, 12, 0, 7},
    };
    std::vector<CKestraFancySlider*> made;
    for (size_t i = 0; i < std::size(sliders); ++i) {
        CKestraFancySlider& slider = Keep<CKestraFancySlider>();
        // Four to a row: "Tint", index 4, starts the second row at x 12, 32 below "Opacity".
        const int x = X(12) + static_cast<int>(i % 4) * X(215);
        const int y = top + Y(22) + static_cast<int>(i / 4) * Y(32);
        const auto& d = sliders[i];
        slider.Create(L"CKestraFancySlider", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                      CRect(x, y, x + X(210), y + Y(26)), this, NextId());
        slider.Setup(d.label, d.minimum, d.maximum, d.value, d.decimal);
        slider.Initialize(0);
        // Alternates, so that both layout modes are on show.
        slider.SetLayoutMode(i % 2);
        slider.Renderer().SetGradientType(d.gradient);
        // Keeps the sliders in table order for the states given below: 4 is hovered, 5 has its
        // edit open, 6 is disabled and 7 is dragged.
        made.push_back(&slider);
    }
    made[4]->Renderer().SetHover(true);
    made[6]->EnableWindow(FALSE);
    // Spin buttons: one beside its number field, one across.
    CRFNumberEdit& field = Keep<CRFNumberEdit>();
    // Below the label and both slider rows: 22 + 2 * 32 = 86 under the top.
    const int sy = top + Y(22) + 2 * Y(32);
    field.SetMode(CRFNumberEdit::kInteger);
    field.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(X(12), sy, X(112), sy + Y(22)), this,
                 NextId());
    field.SetFont(CUITheme::FontArial13);
    field.SetTextFormatted(L"25");
    CSpinButton& spin = Keep<CSpinButton>();
    // The place at x 0 is provisional: with UDS_ALIGNRIGHT the spin button moves to the right edge
    // of its buddy when SetBuddy is called.
    spin.Create(WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT, CRect(0, sy, X(16), sy + Y(22)), this,
                NextId());
    spin.SetBuddy(&field);
    CSpinButton& across = Keep<CSpinButton>();
    across.Create(WS_CHILD | WS_VISIBLE | UDS_HORZ, CRect(X(130), sy, X(170), sy + Y(22)), this,
                  NextId());
    across.EnableWindow(FALSE);

    // A press on the track starts a drag, which holds the mouse until a release.
    CKestraFancySliderRenderer& dragged = made[7]->Renderer();
    // The press lands at the x of the current value, 12, so the drag does not begin with a jump.
    // No release is sent, so the slider keeps its dragged state.
    dragged.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                        MAKELPARAM(dragged.ValueToX(made[7]->GetPosF()), Y(20)));
    // Opened last: the drag above takes the focus, which would close it.
    // The value edit opens at a click on the printed value.
    const RECT area = made[5]->Renderer().GetValueArea();
    // Aims at the middle of the printed value as the renderer reports it, so the click still hits
    // when the DPI or layout changes.
    made[5]->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                         MAKELPARAM((area.left + area.right) / 2, (area.top + area.bottom) / 2));
}

// The numbers are the tops of the rows at 96 DPI. FancySliders has to stay last, because it leaves
// a value edit open that would close if a later row took the focus.
void CGalleryWnd::Build() {
    Buttons(Y(10));
    Texts(Y(80));
    Combos(Y(250));
    Sliders(Y(310));
    Toolkit(Y(460));
    NumberFields(Y(520));
    ScrollBars(Y(590));
    FancySliders(Y(620));
}

// A framed dialog with its title drawn into the band.
class CGalleryDialog : public CRFDialog {
public:
    // Must be the same number as in the dialog text that ShowPopups registers.
    static constexpr UINT kTemplate = 9801;
    CGalleryDialog() : CRFDialog(kTemplate) { m_title = L"Image preview"; }
    void DrawCaption(CDC* dc, const CRect&) override {
        CFont* old = dc->SelectObject(&m_titleFont);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        CRect band(X(12), Y(2), X(200), Y(36));
        dc->DrawText(m_title, &band, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        // The old font goes back before returning, so the title font is not left selected in a
        // device context that belongs to the caller.
        dc->SelectObject(old);
    }
};

class CGalleryApp : public CWinApp {
public:
    explicit CGalleryApp(int dpi) : CWinApp(L"control_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        // Comes first, as the theme, the window size and every X and Y below depend on it.
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        // The stripe and noise pictures of the value sliders' pattern tracks, and the picture
        // factory that reads them.
        CreateDIBFactory();
        std::string error;
        // A missing file is only logged, and the gallery still opens.
        if (!rf::mfc::ProgramResources().AddFile(
                GetProgramFolder() + L"/resources/effects.rfres", &error))
            LogError("gallery", "effects pictures: %s", error.c_str());
        InitPopupHookConfig();
        {
            // The device context is needed only while the manager sets itself up and is released
            // at the end of the block. Build relies on the result for the scroll bar skins.
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }

        m_window = std::make_unique<CGalleryWnd>();
        if (!m_window->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Control gallery",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, X(880), Y(790), nullptr,
                                nullptr))
            return FALSE;
        m_pMainWnd = m_window.get();
        // The controls are made before the window is shown and updated, so its first full painting
        // includes them.
        m_window->Build();
        m_window->ShowWindow(SW_SHOW);
        m_window->UpdateWindow();
        // Has to follow the showing: the pop-ups are placed from the window's screen rectangle,
        // and the list drops from a visible box.
        ShowPopups();
        return TRUE;
    }

private:
    void ShowPopups() {
        CRect frame;
        // The outer rectangle in screen coordinates, since the tips have no parent and are placed
        // on the screen.
        m_window->GetWindowRect(&frame);
        const int right = frame.left + X(880);

        m_tip = std::make_unique<CToolTipDlg>();
        m_tip->Create(CToolTipDlg::IDD, nullptr);
        // Given before ShowAt, so the tip has its text when it appears.
        m_tip->SetTipText(L"Name: holiday.mp4\nStart time: 00:00:05.10\nDuration: 00:01:02.00");
        m_tip->ShowAt(POINT{frame.left + X(620), frame.top + Y(340)});

        m_readout = std::make_unique<CColorPickerTooltipDlg>();
        // Uses the same dialog template as the text tip above.
        m_readout->Create(CToolTipDlg::IDD, nullptr);
        m_readout->color = RGB(0xE0, 0x8A, 0x2F);
        m_readout->ShowAt(POINT{right - X(90), frame.top + Y(440)});

        // Fills m_balloon and returns a reference to what it holds, so the balloon is still owned
        // by the app.
        CCustomTooltipWnd& balloon = RecreateCustomTooltip(m_balloon);
        balloon.hasTail = 1;
        balloon.tailVertical = 1;
        balloon.tailOffset = X(7);
        balloon.tailWidth = X(16);
        balloon.tailHeight = Y(11);
        // One hour in milliseconds, so the balloon does not hide while the gallery is being looked
        // at.
        balloon.autoHideMs = 3600 * 1000;
        balloon.SetWarningStyle();
        balloon.text = L"The animation cannot be pasted at the playhead.";
        // Pointing down at the editable combo box.
        const POINT tip{frame.left + X(760), frame.top + Y(262)};
        // Shifts the balloon so that the middle of its tail falls on the target: at 96 DPI, 7 + 16
        // / 2 = 15 pixels to the left of it. Its lower edge lies at the target's height and it
        // reaches 84 up from there.
        const int left = tip.x - balloon.tailOffset - balloon.tailWidth / 2;
        balloon.Create(CRect(left, tip.y - Y(84), left + X(260), tip.y), m_window.get());
        balloon.ShowTip();

        if (m_window->m_dropped)
            m_window->m_dropped->ShowDropDown(TRUE);

        // Registers the dialog's template as text at run time; it has to be there before Create
        // looks it up by number.
        rf::mfc::ProgramResources().AddText(
            "DIALOG 9801 0 0 200 120\n  STYLE WS_POPUP | WS_THICKFRAME\nEND\n");
        m_dialog = std::make_unique<CGalleryDialog>();
        if (m_dialog->Create(CGalleryDialog::kTemplate, nullptr)) {
            // To the right of the main window with a gap of 10, so that neither covers the other.
            m_dialog->MoveWindow(frame.right + X(10), frame.top, X(320), Y(200));
            m_dialog->DisableMaximizeButton();
            // Shown without activating it, so this call does not take the focus from the main
            // window.
            m_dialog->ShowWindow(SW_SHOWNOACTIVATE);
        }

        // The web view on a page of ours, in a window of its own below the dialog.
        m_webFrame = std::make_unique<CWnd>();
        // Starts at 210, which is the dialog's height of 200 and a gap of 10.
        if (m_webFrame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Web view",
                                 WS_POPUP | WS_VISIBLE, frame.right + X(10), frame.top + Y(210),
                                 X(320), Y(240), nullptr, nullptr)) {
            // Tells CWebApp how to make its browser, so it is set before the object is created and
            // shown.
            CWebApp::SetBrowserFactory(&CreateEmbeddedWebBrowser);
            m_web =
                std::make_unique<CWebApp>(CWebApp::kScrollBars | CWebApp::kTextSelection, nullptr);
            if (m_web->Create(m_webFrame->GetSafeHwnd(), SW_SHOW)) {
                // Stretches the browser's host window over the whole frame, which has the same 320
                // by 240.
                CWnd::FromHandle(m_web->GetHostWindow())->MoveWindow(0, 0, X(320), Y(240));
                const std::string page = WriteGalleryPage();
                // The path is absolute, so its leading slash completes the file URL. An empty path
                // means the page could not be written, and nothing is loaded.
                if (!page.empty())
                    m_web->Navigate(Utf8ToWide("file://" + page).c_str());
            }
        }

        // A splitter being dragged beside the vertical scroll bar.
        CRect client;
        m_window->GetClientRect(&client);
        // Turns the client rectangle into screen coordinates, from which the splitter's rectangle
        // is worked out.
        m_window->ClientToScreen(&client);
        m_tracking = std::make_unique<CSliderTrackingWnd>();
        // A strip 5 wide, ending 7 before the upright scroll bar at 850 and covering the same
        // heights, 300 to 450.
        m_tracking->Create(CRect(client.left + X(838), client.top + Y(300), client.left + X(843),
                                 client.top + Y(450)),
                           m_window.get());
    }

    int m_dpi;
    // Declared before the pop-ups, so it is destroyed after them; the balloon and the splitter
    // have it as their parent. In the same way the web view goes before its frame.
    std::unique_ptr<CGalleryWnd> m_window;
    std::unique_ptr<CToolTipDlg> m_tip;
    std::unique_ptr<CColorPickerTooltipDlg> m_readout;
    std::unique_ptr<CCustomTooltipWnd> m_balloon;
    std::unique_ptr<CSliderTrackingWnd> m_tracking;
    std::unique_ptr<CGalleryDialog> m_dialog;
    std::unique_ptr<CWnd> m_webFrame;
    std::unique_ptr<CWebApp> m_web;
};

} // namespace

// The two variables are set before the app is made, and the 0 at the end of each call keeps a
// value that is already in the environment.
int main(int argc, char** argv) {
    // The web view's engine: no GPU on the virtual screen, and no sandbox for the super-user.
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // Text that is not a number gives 0, and 0 or less falls back to 96 in the next line.
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CGalleryApp app(dpi > 0 ? dpi : 96);
    return AfxWinMain(argc, argv);
}
