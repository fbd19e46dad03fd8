/*
 * Tests the static text, the timer text and the group box by creating them as real child windows
 * and reading their painted pixels back. A painting test sets the control's state, invalidates it
 * and then reads pixels. Text is detected by counting pixels with Differing or Reddish instead of
 * matching glyph shapes, which would depend on the font. Flag and size rules that need no painting
 * are checked directly in tables.
 */
#include "controls/RFGroupBox.h"
#include "controls/RFStatic.h"
#include "controls/RFTimerStatic.h"
#include "tests/controls/ControlFixture.h"

using namespace rf::mfc;

namespace {

constexpr RECT kTextRect{10, 10, 210, 40}; // 200 x 30
constexpr UINT kTextId = 701;
const COLORREF kTextBackground = RGB(20, 30, 40);

class TextTest : public ControlTest {
protected:
    // A failed assertion here leaves only this helper, and the calling test goes on.
    void Make(CRFStatic& s) {
        ASSERT_TRUE(
            s.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, kTextRect, &parent, kTextId));
        s.SetBkColor(kTextBackground);
    }
    // Pixels that differ from the colour, in a client rectangle of the window.
    static int Differing(HWND hwnd, const RECT& area, COLORREF color) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += Pixel(hwnd, x, y) != color;
        return n;
    }
    // Pixels of strong red, the text colour the tests use.
    static int Reddish(HWND hwnd, const RECT& area) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const COLORREF c = Pixel(hwnd, x, y);
                // The thresholds take full text pixels and leave out blended edges: halfway
                // between red and the test background is about (137, 15, 20), which is not above
                // 180.
                n += GetRValue(c) > 180 && GetGValue(c) < 80 && GetBValue(c) < 80;
            }
        return n;
    }
};

} // namespace

TEST_F(TextTest, FormatFollowsTheFirstMatchingFlagRow) {
    // In these rows centring wins over left and right, left over right, alignment over an
    // ellipsis, and the path ellipsis over the end ellipsis. With end and centred both set, the
    // result is 0x35, the same as for centring without an ellipsis; no flag at all gives 0x2010.
    struct Case {
        bool path, end, centred, left, right;
        UINT format;
    } cases[] = {
        {false, false, false, false, false, 0x2010}, {true, false, false, false, false, 0x4030},
        {false, true, false, false, false, 0x8030},  {true, true, false, false, false, 0x4030},
        {false, true, true, false, false, 0x35},     {true, false, false, true, false, 0x34},
        {false, false, false, false, true, 0x36},    {false, false, true, true, true, 0x35},
        {false, false, false, true, true, 0x34},
    };
    for (const Case& c : cases) {
        CRFStatic s;
        s.SetPathEllipsis(c.path);
        s.SetEndEllipsis(c.end);
        s.SetCentered(c.centred);
        s.SetLeftAligned(c.left);
        s.SetRightAligned(c.right);
        EXPECT_EQ(s.TextFormat(), c.format) << c.path << c.end << c.centred << c.left << c.right;
    }
}

TEST_F(TextTest, ZeroColoursKeepTheStoredOnes) {
    CRFStatic s;
    Make(s);
    s.SetTextColors(RGB(1, 2, 3), RGB(4, 5, 6));
    // Zero means keep, separately for each colour, and it equals RGB(0, 0, 0); black therefore
    // cannot be set through this call.
    s.SetTextColors(0, 0);
    EXPECT_EQ(s.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(s.GetHoverTextColor(), RGB(4, 5, 6));
    s.SetTextColors(0, RGB(7, 8, 9));
    EXPECT_EQ(s.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(s.GetHoverTextColor(), RGB(7, 8, 9));
}

TEST_F(TextTest, TextIsDrawnInTheHoverColourWhileHovered) {
    CRFStatic s;
    Make(s);
    s.SetCentered(TRUE);
    s.SetTextColors(RGB(255, 0, 0), RGB(0, 0, 255));
    s.SetText(L"WWW");
    const RECT all{0, 0, 200, 30};
    EXPECT_GT(Reddish(s.GetSafeHwnd(), all), 5);
    s.SetHover(TRUE);
    s.Invalidate();
    // No red may remain; the count after it shows that the text is still there, in another colour.
    EXPECT_EQ(Reddish(s.GetSafeHwnd(), all), 0);
    EXPECT_GT(Differing(s.GetSafeHwnd(), all, kTextBackground), 5);
}

TEST_F(TextTest, BackgroundCopyRules) {
    // W x H is the control, w x h the source. Normally a difference in width or height stretches;
    // with narrowerOnly only a source narrower than the control does, whatever its height, so 200
    // x 10 and 300 x 30 are not stretched.
    struct Case {
        int W, H, w, h;
        BOOL narrowerOnly;
        bool stretch;
    } cases[] = {
        {200, 30, 200, 30, FALSE, false}, {200, 30, 100, 30, FALSE, true},
        {200, 30, 200, 20, FALSE, true},  {200, 30, 100, 10, TRUE, true},
        {200, 30, 200, 10, TRUE, false},  {200, 30, 300, 30, TRUE, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRFStatic::StretchesBackground(c.W, c.H, c.w, c.h, c.narrowerOnly), c.stretch)
            << c.W << "x" << c.H << " from " << c.w << "x" << c.h << " " << c.narrowerOnly;

    // A 50 x 15 source of one colour stretched over the whole item.
    CDC source;
    source.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&source, 60, 20);
    CBitmap* old = source.SelectObject(&bitmap);
    source.FillSolidRect(0, 0, 60, 20, RGB(0, 0, 0));
    // The green part has black to its left and above it, so a copy that ignored the source offset
    // would show black at pixel 0,0.
    source.FillSolidRect(10, 5, 50, 15, RGB(0, 150, 0));
    CRFStatic s;
    Make(s);
    s.SetBackgroundDC(&source, RECT{10, 5, 60, 20});
    s.Invalidate();
    EXPECT_EQ(Pixel(s.GetSafeHwnd(), 0, 0), RGB(0, 150, 0));
    EXPECT_EQ(Pixel(s.GetSafeHwnd(), 199, 29), RGB(0, 150, 0));
    s.DestroyWindow();
    // bitmap is declared after source and so destroyed first, and GDI does not delete a bitmap
    // that is still selected into a device context.
    source.SelectObject(old);
}

TEST_F(TextTest, FocusRectangleOnlyForTheLinkLookWithFocus) {
    CRFStatic s;
    Make(s);
    s.SetText(L"");
    // One pixel row, two pixels in from the edge, where the top of the focus rectangle runs. With
    // the text empty, only that rectangle can change it.
    const RECT frameRow{2, 2, 198, 3};
    EXPECT_EQ(Differing(s.GetSafeHwnd(), frameRow, kTextBackground), 0);
    s.SetFocus();
    test::PumpMessages();
    // Passes when the control refuses the focus as well as when it takes it without drawing the
    // rectangle.
    EXPECT_FALSE(s.HasFocus() && Differing(s.GetSafeHwnd(), frameRow, kTextBackground) != 0)
        << "no focus rectangle without the link look";
    s.SetHandCursor(TRUE);
    // Focus goes to the parent first, since setting it on a window that already has it sends no
    // message.
    parent.SetFocus();
    s.SetFocus();
    test::PumpMessages();
    ASSERT_TRUE(s.HasFocus());
    s.Invalidate(FALSE);
    EXPECT_GT(Differing(s.GetSafeHwnd(), frameRow, kTextBackground), 20);
    EXPECT_EQ(Differing(s.GetSafeHwnd(), RECT{0, 0, 200, 2}, kTextBackground), 0);
    parent.SetFocus();
    test::PumpMessages();
    EXPECT_FALSE(s.HasFocus());
}

TEST_F(TextTest, GroupBoxLeavesAGapForItsCaption) {
    const COLORREF frame = RGB(0, 255, 0);
    // The box paints only its lines and caption, so each look starts on a fresh box.
    auto make = [&](CRFGroupBox& box, const wchar_t* caption, bool enabled) {
        ASSERT_TRUE(box.Create(L"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, RECT{10, 60, 310, 160},
                               &parent, kTextId));
        box.SetCaption(caption, frame, RGB(255, 0, 0));
        box.EnableWindow(enabled);
        box.Invalidate();
        (void)Pixel(box.GetSafeHwnd(), 0, 0);
    };
    {
        CRFGroupBox box;
        make(box, L"", true);
        const HWND hwnd = box.GetSafeHwnd();
        const int y = box.LineY();
        // x = 20 lies right of where a caption starts, so a gap left for an empty one would show
        // here.
        EXPECT_EQ(Pixel(hwnd, 20, y), frame) << "an empty caption closes the line";
        EXPECT_EQ(Pixel(hwnd, 1, y + 20), frame) << "left side";
        EXPECT_EQ(Pixel(hwnd, 299, y + 20), frame) << "right side";
    }
    // Kept outside the blocks because the disabled box below is searched in the rectangle measured
    // on the enabled one.
    RECT caption{};
    {
        CRFGroupBox box;
        make(box, L"Group", true);
        const HWND hwnd = box.GetSafeHwnd();
        const int y = box.LineY();
        EXPECT_EQ(box.CaptionLeft(), 8);
        for (int x = box.CaptionLeft() + 1; x < box.CaptionRight() - 1; ++x)
            EXPECT_NE(Pixel(hwnd, x, y), frame) << x;
        EXPECT_EQ(Pixel(hwnd, box.CaptionLeft() - 3, y), frame);
        EXPECT_EQ(Pixel(hwnd, box.CaptionRight() + 3, y), frame);
        caption = RECT{box.CaptionLeft(), y - 8, box.CaptionRight(), y + 8};
        EXPECT_GT(Reddish(hwnd, caption), 5);
    }
    CRFGroupBox box;
    make(box, L"Group", false);
    const HWND hwnd = box.GetSafeHwnd();
    EXPECT_EQ(Reddish(hwnd, caption), 0) << "disabled: embossed, not in the text colour";
    int highlight = 0;
    for (int yy = caption.top; yy < caption.bottom; ++yy)
        for (int x = caption.left; x < caption.right; ++x)
            highlight += Pixel(hwnd, x, yy) == RGB(255, 255, 255);
    EXPECT_GT(highlight, 3);
}

TEST_F(TextTest, GroupBoxTakesItsAlignmentAndCaptionFromTheControl) {
    // Style 0 counts as left aligned. Either of the two extended bits makes HasNoCaption true, yet
    // GetCaption still returns the text in every row.
    struct Case {
        DWORD style, exStyle;
        int alignment;
        BOOL noCaption;
    } cases[] = {
        {0, 0, BS_LEFT, FALSE},
        {BS_LEFT, 0, BS_LEFT, FALSE},
        {BS_RIGHT, 0x40, BS_RIGHT, TRUE},
        {BS_CENTER, 0x80, BS_CENTER, TRUE},
    };
    for (const Case& c : cases) {
        CButton plain;
        ASSERT_TRUE(plain.Create(L"Options", WS_CHILD | WS_VISIBLE | BS_GROUPBOX | c.style,
                                 RECT{10, 60, 310, 160}, &parent, kTextId));
        plain.ModifyStyleEx(0, c.exStyle);
        CRFGroupBox box;
        ASSERT_TRUE(box.SubclassDlgItem(kTextId, &parent));
        EXPECT_EQ(box.GetCaption(), CString(L"Options"));
        EXPECT_EQ(box.GetAlignment(), c.alignment);
        EXPECT_EQ(box.HasNoCaption(), c.noCaption);
        box.DestroyWindow();
    }
}

TEST_F(TextTest, TimerTextChangesOnlyAtTheNextPaint) {
    CRFTimerStatic t;
    ASSERT_TRUE(t.Create(L"", WS_CHILD | WS_VISIBLE, kTextRect, &parent, kTextId));
    t.SetBkColor(kTextBackground);
    t.SetTextColor(RGB(255, 0, 0));
    t.Invalidate();
    const RECT all{0, 0, 200, 30};
    EXPECT_EQ(Differing(t.GetSafeHwnd(), all, kTextBackground), 0);
    // SetText only stores the new text and causes no repaint; the caller has to invalidate.
    t.SetText(L"00:01:02");
    EXPECT_EQ(Differing(t.GetSafeHwnd(), all, kTextBackground), 0) << "not repainted yet";
    t.Invalidate();
    EXPECT_GT(Reddish(t.GetSafeHwnd(), all), 5);
}

TEST_F(TextTest, GroupBoxInsideShowsTheParent) {
    // A parent whose background is a colour of its own, painted by its erase.
    class PaintedParent : public CWnd {
    protected:
        BOOL OnEraseBkgnd(CDC* dc) override {
            CRect client;
            GetClientRect(&client);
            dc->FillSolidRect(&client, RGB(0, 0, 140));
            return TRUE;
        }
    };
    PaintedParent owner;
    ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP | WS_VISIBLE,
                               RECT{100, 100, 500, 400}, nullptr, 0));
    owner.Invalidate();
    CRFGroupBox box;
    ASSERT_TRUE(box.Create(L"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, RECT{10, 60, 310, 160}, &owner,
                           kTextId));
    box.SetCaption(L"Inside", RGB(0, 255, 0), RGB(255, 0, 0));
    box.Invalidate();
    // The middle of the 300 x 100 box, clear of lines and caption: the box must fill nothing
    // itself, so the owner's erase colour shows through.
    EXPECT_EQ(Pixel(box.GetSafeHwnd(), 150, 50), RGB(0, 0, 140));
}
