/*
 * Drives the message box in two ways: through DoModal with an answer arranged beforehand, to check
 * results, and as a modeless window, to check texts, layout, painted pixels and dragging. Prepare
 * sets up the box before its window exists, Open then creates and shows it, and the test destroys
 * the window itself. The expected positions are worked out from the box size, 366 by 154 unless a
 * test sets another, and the title strip is taken to be the top 30 rows.
 */
#include "recorder/MyMessageBox.h"

#include "tests/recorder/RecorderDialogFixture.h"

namespace {

using recorder::CCustomBaseDlg;
using recorder::CMyMessageBox;

class MyMessageBoxTest : public RecorderDialogTest {
protected:
    // The box the way every caller sets it up.
    static void Prepare(CMyMessageBox& box, int buttonSet, const wchar_t* text = L"A question?") {
        box.UseApplicationImages();
        box.SetText(text);
        box.SetButtonsAndIcon(buttonSet, CMyMessageBox::kWarningIcon);
    }
    // The box made modeless, as DoModal shows it.
    static void Open(CMyMessageBox& box) {
        // A failed ASSERT here leaves Open but not the calling test, which then goes on with a box
        // that has no window.
        ASSERT_TRUE(box.Create(CMyMessageBox::IDD, nullptr));
        box.ShowWindow(SW_SHOW);
        rf::mfc::test::PumpMessages();
    }
    // GetWindowRect answers in screen coordinates; the conversion makes the result independent of
    // where the box stands, so it can be compared with fixed layout numbers.
    static CRect ClientRectOf(CWnd& child, CWnd& parent) {
        CRect rect;
        child.GetWindowRect(&rect);
        parent.ScreenToClient(&rect);
        return rect;
    }
};

TEST_F(MyMessageBoxTest, EachWayOutGivesTheResultOfItsButtonSet) {
    constexpr UINT kCloseButton = CCustomBaseDlg::kCloseButtonId;
    // The second column mixes button ids, virtual keys and the id of the close button. In the
    // Yes/No set the buttons keep the ids IDOK and IDCANCEL but the box returns IDYES and IDNO.
    // Escape counts as No there, while the close button still gives IDCANCEL, so a caller can tell
    // a refusal from a dismissal.
    const struct {
        int buttonSet;
        UINT how;
        INT_PTR result;
    } cases[] = {
        {CMyMessageBox::kOkCancel, IDOK, IDOK},
        {CMyMessageBox::kOkCancel, IDCANCEL, IDCANCEL},
        {CMyMessageBox::kOkCancel, VK_RETURN, IDOK},
        {CMyMessageBox::kOkCancel, VK_ESCAPE, IDCANCEL},
        {CMyMessageBox::kOkCancel, kCloseButton, IDCANCEL},
        {CMyMessageBox::kOk, IDOK, IDOK},
        {CMyMessageBox::kOk, VK_RETURN, IDOK},
        {CMyMessageBox::kOk, VK_ESCAPE, IDCANCEL},
        {CMyMessageBox::kOk, kCloseButton, IDCANCEL},
        {CMyMessageBox::kYesNo, IDOK, IDYES},
        {CMyMessageBox::kYesNo, IDCANCEL, IDNO},
        {CMyMessageBox::kYesNo, VK_RETURN, IDYES},
        {CMyMessageBox::kYesNo, VK_ESCAPE, IDNO},
        {CMyMessageBox::kYesNo, kCloseButton, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.buttonSet << ", way " << c.how);
        CMyMessageBox box;
        Prepare(box, c.buttonSet, L"Line one.\r\n\r\nLine two.");
        std::wstring shown;
        // The answer has to be arranged first, because DoModal does not return until the box has
        // ended.
        AnswerMessageBox(c.how, &shown);
        EXPECT_EQ(box.DoModal(), c.result);
        EXPECT_EQ(shown, L"Line one.\r\n\r\nLine two.");
    }
}

TEST_F(MyMessageBoxTest, TitleButtonTextsAndTheOneButtonOfSetTwo) {
    const struct {
        int buttonSet;
        const wchar_t* first;
        const wchar_t* second;
        bool secondShown;
    } cases[] = {{CMyMessageBox::kOkCancel, L"OK", L"Cancel", true},
                 {CMyMessageBox::kOk, L"OK", L"Cancel", false},
                 {CMyMessageBox::kYesNo, L"Yes", L"No", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttonSet);
        CMyMessageBox box;
        Prepare(box, c.buttonSet);
        Open(box);
        EXPECT_EQ(TextOf(box), CString(L"Kestra Reelcapture 4"));
        EXPECT_EQ(TextOf(box.FirstButton()), CString(c.first));
        EXPECT_EQ(TextOf(box.SecondButton()), CString(c.second));
        // With the one-button set the second button still exists and carries the text Cancel; it
        // is merely hidden, so its text can be checked in each case.
        EXPECT_EQ(box.SecondButton().IsWindowVisible() != FALSE, c.secondShown);
        EXPECT_EQ(box.FirstButton().GetTheme(), CThemedButton::kDarkTheme);
        // The one button stands where the second stands in the two-button sets.
        const CRect first = ClientRectOf(box.FirstButton(), box);
        // With two buttons the first ends left of the second: 366 - 10 - 67 - 10 = 279. Alone it
        // moves to the right margin and ends at 366 - 10 = 356.
        EXPECT_EQ(first.right, c.secondShown ? 366 - 10 - 67 - 10 : 366 - 10);
        // WS_CAPTION is made of two style bits, WS_BORDER and WS_DLGFRAME, so this demands that
        // neither is set.
        EXPECT_FALSE(box.GetStyle() & WS_CAPTION);
        box.DestroyWindow();
    }
}

TEST_F(MyMessageBoxTest, LayoutFollowsTheSizeAtEachScale) {
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        UseScale(dpi);
        // The application is started anew after the scale has changed, so that the box is created
        // under an application that began at that scale.
        StopApplication();
        StartApplication();
        const auto X = [](int n) { return CDpiScale::ScaleXByStep(n); };
        const auto Y = [](int n) { return CDpiScale::ScaleYByStep(n); };
        // The pair 0, 0 stands for a box on which SetSize is never called; it must come out at the
        // scaled 366 by 154.
        const struct { int width, height; } sizes[] = {{0, 0}, {X(450), Y(270)}};
        for (const auto& size : sizes) {
            CMyMessageBox box;
            Prepare(box, CMyMessageBox::kYesNo);
            if (size.width)
                box.SetSize(size.width, size.height);
            Open(box);
            const int w = size.width ? size.width : X(366);
            const int h = size.width ? size.height : Y(154);
            CRect window;
            box.GetWindowRect(&window);
            EXPECT_EQ(window.Width(), w);
            EXPECT_EQ(window.Height(), h);
            const CRect second = ClientRectOf(box.SecondButton(), box);
            const CRect first = ClientRectOf(box.FirstButton(), box);
            // The layout is anchored at the bottom right. With unscaled numbers and a box of 366
            // by 154, the second button ends at 356, 139 and the first spans 212 to 279. The text
            // runs from 94 to 356 and from 47 down to 154 - 15 - 22 - 15 = 102, which leaves 15
            // above the buttons.
            EXPECT_EQ(second.right, w - X(10));
            EXPECT_EQ(second.bottom, h - Y(15));
            EXPECT_EQ(first.right, second.left - X(10));
            EXPECT_EQ(first.Width(), X(67));
            EXPECT_EQ(first.Height(), Y(22));
            EXPECT_EQ(box.IconRect(), CRect(X(10), Y(47), X(74), Y(111)));
            const CRect text = ClientRectOf(box.TextControl(), box);
            EXPECT_EQ(text.left, X(94));
            EXPECT_EQ(text.top, Y(47));
            EXPECT_EQ(text.right, w - X(10));
            EXPECT_EQ(text.bottom, h - Y(15) - Y(22) - Y(15));
            const CRect close = ClientRectOf(box.CloseButton(), box);
            EXPECT_EQ(close, CRect(w - X(31), Y(2), w - X(1), Y(28)));
            box.DestroyWindow();
        }
    }
}

TEST_F(MyMessageBoxTest, FrameStripBorderAndTheIconOfTheKindAtProbePixels) {
    const struct {
        bool setKind;
        int kind;
        const CThemeImage* picture;
    } cases[] = {{true, CMyMessageBox::kErrorIcon, CUITheme::GetMsgErrorImage()},
                 {true, CMyMessageBox::kWarningIcon, CUITheme::GetMsgWarningImage()},
                 // A caller that sets no kind gets the warning.
                 {false, 0, CUITheme::GetMsgWarningImage()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setKind << " " << c.kind);
        CMyMessageBox box;
        box.UseApplicationImages();
        box.SetText(L"Text");
        // Without a kind the call is left out altogether, so the box shows the icon it has from
        // the start.
        if (c.setKind)
            box.SetButtonsAndIcon(CMyMessageBox::kOkCancel, c.kind);
        Open(box);
        // A COLORREF holds blue in the high byte and red in the low one, so 0x20160C is red 0x0C,
        // green 0x16, blue 0x20. The four border probes lie on the outermost pixels: column 365 is
        // the last of 366 and row 153 the last of 154.
        EXPECT_EQ(Pixel(box, 0, 10), COLORREF(0x20160C)) << "border";
        EXPECT_EQ(Pixel(box, 200, 0), COLORREF(0x20160C)) << "border";
        EXPECT_EQ(Pixel(box, 365, 100), COLORREF(0x20160C)) << "border";
        EXPECT_EQ(Pixel(box, 200, 153), COLORREF(0x20160C)) << "border";
        EXPECT_EQ(Pixel(box, 200, 15), COLORREF(0x3A332A)) << "title strip";
        EXPECT_EQ(Pixel(box, 200, 29), COLORREF(0x3A332A)) << "title strip";
        EXPECT_EQ(Pixel(box, 50, 35), COLORREF(0x2B251E)) << "body";
        // The icon square holds the picture stretched: its middle is the picture's middle.
        CDC memory;
        memory.CreateCompatibleDC(nullptr);
        const HGDIOBJ previous = memory.SelectObject(c.picture->GetBitmap());
        const COLORREF middle =
            memory.GetPixel(c.picture->GetSize().cx / 2, c.picture->GetSize().cy / 2);
        // A bitmap can be selected into one device context at a time, so the picture is taken out
        // again before it is used elsewhere and before this context is destroyed.
        memory.SelectObject(previous);
        // The icon square runs from 10, 47 to 74, 111, so its middle is 42, 79.
        EXPECT_EQ(Pixel(box, 42, 79), middle);
        box.DestroyWindow();
    }
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    const auto middleOf = [&memory](const CThemeImage* picture) {
        const HGDIOBJ previous = memory.SelectObject(picture->GetBitmap());
        const COLORREF middle =
            memory.GetPixel(picture->GetSize().cx / 2, picture->GetSize().cy / 2);
        memory.SelectObject(previous);
        return middle;
    };
    // If both pictures had the same middle colour, the icon checks above would pass with the wrong
    // picture.
    EXPECT_NE(middleOf(CUITheme::GetMsgErrorImage()), middleOf(CUITheme::GetMsgWarningImage()))
        << "the probe tells the two pictures apart";
}

TEST_F(MyMessageBoxTest, ADragByTheTitleStripMovesTheBoxAndADragBelowItDoesNot) {
    CMyMessageBox box;
    Prepare(box, CMyMessageBox::kOk);
    Open(box);
    // Presses at height y of the box, moves in two steps and returns how far the box travelled.
    // The moves are absolute points, so the expected shift is 40, 25 from press to release; adding
    // up both offsets would give 60, 35. The position is read anew on each call, so the second
    // drag starts from where the first left the box.
    const auto drag = [&](int y) {
        CRect before;
        box.GetWindowRect(&before);
        const POINT from{before.left + 150, before.top + y};
        rf::mfc::test::MoveMouse(from, clock += 100);
        rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, from, clock += 500);
        rf::mfc::test::MoveMouse(POINT{from.x + 20, from.y + 10}, clock += 20);
        rf::mfc::test::MoveMouse(POINT{from.x + 40, from.y + 25}, clock += 20);
        rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, POINT{from.x + 40, from.y + 25},
                                    clock += 20);
        rf::mfc::test::PumpMessages();
        CRect after;
        box.GetWindowRect(&after);
        return CPoint(after.left - before.left, after.top - before.top);
    };
    EXPECT_EQ(drag(12), CPoint(40, 25));
    EXPECT_EQ(drag(60), CPoint(0, 0));
    EXPECT_TRUE(box.IsWindowVisible());
    box.DestroyWindow();
}

TEST_F(MyMessageBoxTest, OnlyTheTitleStripAnswersAsCaption) {
    CMyMessageBox box;
    Prepare(box, CMyMessageBox::kOk);
    Open(box);
    CRect window;
    box.GetWindowRect(&window);
    // WM_NCHITTEST carries screen coordinates in its lParam, hence the window origin is added.
    // Rows 0 to 29 belong to the strip and row 30 is the first of the client area.
    const auto hit = [&](int y) {
        return box.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(window.left + 100, window.top + y));
    };
    EXPECT_EQ(hit(0), HTCAPTION);
    EXPECT_EQ(hit(29), HTCAPTION);
    EXPECT_EQ(hit(30), HTCLIENT);
    EXPECT_EQ(hit(100), HTCLIENT);
    box.DestroyWindow();
}

} // namespace
