/*
 * Checks the playhead and the two selection handles on the timeline ruler: how view position,
 * scroll and zoom become a frame time and back, where images, label and tooltip lie, and which
 * pixels are painted. The fixture connects a document to a RecordingTrackView with fixed
 * rectangles and picks a zoom of 12 pixels a second, so that expected values can be worked out by
 * hand. Some tests use the document's own handles, others build handles with images of a chosen
 * size. Zoom, screen scale, language and tooltip window are shared by the whole process, so they
 * are set before each test or put back afterwards.
 */
#include "controls/ThemeImage.h"
#include "controls/ToolTipDlg.h"
#include "document/AppServices.h"
#include "document/TDocument.h"
#include "document/ThemePainting.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/NativePath.h"
#include "shell/MultiLanguage.h"
#include "tests/document/TimelineTestSupport.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// A strong magenta as background: the paint tests take a pixel of this colour as not painted.
constexpr COLORREF kPaper = RGB(255, 0, 255);

class RulerHandlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsurePaintTheme();
        CDpiScale::SetScreenDpi(96, 96);
        // The zoom units are built before a level is chosen, and the former level is saved before
        // it is replaced.
        CTimeline::GetInstance().BuildZoomUnits();
        saved = CTimeline::GetInstance().GetZoomLevel();
        CTimeline::GetInstance().SetZoomLevel(25); // 12 px a second
        document.SetView(&view);
        // The view starts at y 46, below the ruler band, while the client area includes the ruler.
        view.view = CRect(0, 46, 1000, 300);
        view.client = CRect(0, 0, 1000, 300);
        SetMultiLanguage(nullptr);
    }
    void TearDown() override {
        CTimeline::GetInstance().SetZoomLevel(saved);
        // Takes out pointers that a test may have registered, so the next test starts without
        // them.
        SetMainFrameToolTip(nullptr);
        SetMultiLanguage(nullptr);
    }
    // Hands out four static images in turn, so their addresses stay valid as long as the handles
    // built on them. A fifth call reuses and resizes the first one, so a test can have at most
    // four different images in use.
    static CThemeImage& Image(int width, int height) {
        static CThemeImage images[4];
        static int next = 0;
        CThemeImage& image = images[next++ % 4];
        image.SetSize(width, height);
        return image;
    }

    int saved = 0;
    CTDocument document;
    RecordingTrackView view;
};

TEST_F(RulerHandlesTest, SetViewXAddsTheScrollAndTakesTheNearestFrame) {
    // At 12 pixels and 30 frames a second one pixel is 2.5 frames. Scroll 200 plus view x 100 is
    // content x 300, which is 25 seconds. In the last row 50 - 80 gives -30; the content position
    // and the time stop at 0, while the view position stays at -80 as it was given.
    const struct Case {
        int scroll, viewX, contentX;
        CTimeStamp time;
    } cases[] = {
        {200, 100, 300, {25, 0}},
        {0, 6, 6, {0, 15}},   // 0.5 s
        {0, 1, 1, {0, 3}},    // 2.5 frames a pixel: 2.5 rounds to 3
        {50, -80, 0, {0, 0}}, // never before time 0
    };
    for (const Case& c : cases) {
        document.SetScroll(c.scroll, 0);
        CTimelinePlayheadItem& playhead = *document.GetPlayhead();
        playhead.SetViewX(c.viewX);
        EXPECT_EQ(playhead.GetViewX(), c.viewX);
        EXPECT_EQ(playhead.GetX(), c.contentX);
        EXPECT_EQ(playhead.GetTime(), c.time) << c.viewX;
    }
}

TEST_F(RulerHandlesTest, SetTimeAndRefreshFollowTheZoomAndTheScroll) {
    document.SetScroll(30, 0);
    CTimelineSelectionRightItem& right = *document.GetRightHandle();
    right.SetTime(CTimeStamp(10, 0));
    // Ten seconds at 12 pixels make 120, and the scroll of 30 puts the handle at 90 in the view.
    EXPECT_EQ(right.GetX(), 120);
    EXPECT_EQ(right.GetViewX(), 90);
    // The next level has 14 pixels a second. The handle keeps its old position until Refresh,
    // which then computes 140 from the unchanged time.
    CTimeline::GetInstance().SetZoomLevel(26);
    EXPECT_EQ(right.GetX(), 120); // its owner refreshes it
    document.SetScroll(0, 0);
    right.Refresh();
    EXPECT_EQ(right.GetX(), 140);
    EXPECT_EQ(right.GetViewX(), 140);
    EXPECT_EQ(right.GetTime(), CTimeStamp(10, 0));
}

TEST_F(RulerHandlesTest, ImageRectanglesByKind) {
    CTimelinePlayheadItem playhead(&document, &Image(11, 20), nullptr);
    CTimelineSelectionLeftItem left(&document, &Image(9, 14));
    CTimelineSelectionRightItem right(&document, &Image(9, 14));
    for (CTimelineToolItemBase* item :
         std::initializer_list<CTimelineToolItemBase*>{&playhead, &left, &right})
        item->SetViewX(100);
    // The playhead's image is centred on its line, with 5 pixels on each side of column 100. The
    // left handle's image ends with the line's column, 101 - 9 = 92, and the right handle's image
    // begins with it.
    EXPECT_EQ(playhead.GetImageRect(), CRect(95, 0, 106, 20));
    EXPECT_EQ(left.GetImageRect(), CRect(92, 0, 101, 14));
    EXPECT_EQ(right.GetImageRect(), CRect(100, 0, 109, 14));
    // The label starts 10 px right of the image, 120 wide, over the ruler's upper part.
    EXPECT_EQ(playhead.GetLabelRect(), CRect(116, 0, 236, 16));
    // An even width still centres on the line.
    CTimelinePlayheadItem even(&document, &Image(10, 20), nullptr);
    even.SetViewX(50);
    // Half the width, 5, goes on each side of the line's own column, so the rectangle runs from 45
    // to 56 and is one pixel wider than the image.
    EXPECT_EQ(even.GetImageRect(), CRect(45, 0, 56, 20));
}

TEST_F(RulerHandlesTest, ImageRectanglesScaleTheLabelByStep) {
    CDpiScale::SetScreenDpi(144, 144);
    CTimelinePlayheadItem playhead(&document, &Image(11, 20), nullptr);
    playhead.SetViewX(100);
    // The image keeps its 11 pixels, so its right edge is still 106. Gap, width, ruler height and
    // the part below the label are scaled one by one: 10 to 15, 120 to 180, 46 to 69 and 30 to 45.
    EXPECT_EQ(playhead.GetLabelRect(), CRect(106 + 15, 0, 106 + 15 + 180, 69 - 45));
    CDpiScale::SetScreenDpi(96, 96);
}

TEST_F(RulerHandlesTest, HitTestsSetTheGrabOffset) {
    CTimelinePlayheadItem playhead(&document, &Image(11, 20), nullptr);
    CTimelineSelectionLeftItem left(&document, &Image(15, 14));
    CTimelineSelectionRightItem right(&document, &Image(15, 14));
    for (CTimelineToolItemBase* item :
         std::initializer_list<CTimelineToolItemBase*>{&playhead, &left, &right})
        item->SetViewX(100);
    // The grab offset is the distance between pointer and line, which lets a drag start without a
    // jump. The playhead counts it with a sign, 97 - 100 = -3. The left handle counts leftwards,
    // 100 - 90 = 10, and the right one rightwards. The third row follows a hit with offset 4 on
    // the same item, so it also shows that a miss sets the offset back to 0.
    const struct Case {
        const char* what;
        CTimelineToolItemBase* item;
        POINT point;
        bool hit;
        int offset;
    } cases[] = {
        {"playhead left of its line", &playhead, {97, 5}, true, -3},
        {"playhead right of its line", &playhead, {104, 5}, true, 4},
        {"playhead below its image", &playhead, {100, 20}, false, 0},
        {"left handle", &left, {90, 5}, true, 10},
        {"left handle on its line", &left, {100, 5}, true, 0},
        {"left of the left handle", &left, {85, 5}, false, 0},
        {"right of the left handle", &left, {101, 5}, false, 0},
        {"right handle", &right, {105, 5}, true, 5},
        {"right handle on its line", &right, {100, 5}, true, 0},
        {"left of the right handle", &right, {99, 5}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.item->HitTest(c.point), c.hit);
        EXPECT_EQ(c.item->GetGrabOffset(), c.offset);
    }
}

TEST_F(RulerHandlesTest, ToolTipTextsComeFromTheTimelineItemSection) {
    document.GetLeftHandle()->SetTime(CTimeStamp(2, 0));
    document.GetRightHandle()->SetTime(CTimeStamp(7, 15));
    // The duration is handed in by the caller; here it matches the distance from 2;00 to 7;15.
    const CTimeStamp duration(5, 15);
    EXPECT_EQ(std::wstring(document.GetLeftHandle()->GetToolTipText(duration)),
              L"Selection start:  0:00:02;00\nDuration:  0:00:05;15");
    EXPECT_EQ(std::wstring(document.GetRightHandle()->GetToolTipText(duration)),
              L"Selection end:  0:00:07;15\nDuration:  0:00:05;15");
    // The playhead has no tooltip text of its own.
    EXPECT_TRUE(document.GetPlayhead()->GetToolTipText(duration).IsEmpty());

    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "rf_timeline_items_test.ini";
    {
        std::ofstream out(file);
        out << "[TimelineItem]\nIDS_TIMELINE_ITEM_SELECTION_START=Auswahlbeginn:\n"
               "IDS_TIMELINE_ITEM_SELECTION_END=Auswahlende:\nIDS_TIMELINE_ITEM_DURATION=Dauer:\n";
    }
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(WidePath(file).c_str()));
    // The same handles give the new texts at once, so the language is looked up on each call.
    SetMultiLanguage(language);
    EXPECT_EQ(std::wstring(document.GetLeftHandle()->GetToolTipText(duration)),
              L"Auswahlbeginn:  0:00:02;00\nDauer:  0:00:05;15");
    EXPECT_EQ(std::wstring(document.GetRightHandle()->GetToolTipText(duration)),
              L"Auswahlende:  0:00:07;15\nDauer:  0:00:05;15");
    std::filesystem::remove(file);
}

TEST_F(RulerHandlesTest, TheSharedToolTipFollowsAnActiveSelectionHandle) {
    // The tooltip window is the main frame's: a frame must exist.
    CWinApp app{L"test_timeline_view"};
    RecordingWnd frame;
    ASSERT_TRUE(frame.CreatePopup({0, 0, 200, 100}));
    app.m_pMainWnd = &frame;
    CToolTipDlg tip;
    ASSERT_TRUE(tip.Create(CToolTipDlg::IDD, nullptr));
    CTimelineSelectionLeftItem left(&document, &Image(9, 14));
    CTimelineSelectionRightItem right(&document, &Image(9, 14));
    left.SetTime(CTimeStamp(2, 0));
    right.SetTime(CTimeStamp(7, 15));
    const POINT origin{200, 300};

    // Without the frame's tooltip window nothing happens.
    left.SetActive(1);
    left.UpdateToolTip(origin, CTimeStamp(5, 15), 0);
    EXPECT_FALSE(tip.IsWindowVisible());

    SetMainFrameToolTip(&tip);
    left.UpdateToolTip(origin, CTimeStamp(5, 15), 0);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(std::wstring(tip.GetTipText()), std::wstring(left.GetToolTipText({5, 15})));
    CRect at;
    tip.GetWindowRect(&at);
    // The left handle's tip goes to the right of its image, 40 pixels above the given origin.
    EXPECT_EQ(at.TopLeft(), CPoint(200 + left.GetImageRect().right, 300 - 40));

    // The right handle places it at its image's left edge; move-only keeps it shown.
    right.SetActive(1);
    right.UpdateToolTip(origin, CTimeStamp(5, 15), 1);
    tip.GetWindowRect(&at);
    EXPECT_EQ(at.TopLeft(), CPoint(200 + right.GetImageRect().left, 300 - 40));
    // The text changes to the right handle's although the call asks for a move only.
    EXPECT_EQ(std::wstring(tip.GetTipText()), std::wstring(right.GetToolTipText({5, 15})));

    // Inactive hides it; the playhead never shows it.
    right.SetActive(0);
    right.UpdateToolTip(origin, CTimeStamp(5, 15), 1);
    EXPECT_FALSE(tip.IsWindowVisible());
    document.GetPlayhead()->SetActive(1);
    document.GetPlayhead()->UpdateToolTip(origin, CTimeStamp(5, 15), 0);
    EXPECT_FALSE(tip.IsWindowVisible());
    SetMainFrameToolTip(nullptr);
    app.m_pMainWnd = nullptr;
}

// Puts the three items 60 pixels apart, so that their lines do not overlap, and paints them into a
// canvas for comparing pixels.
class HandlePaintTest : public RulerHandlesTest {
protected:
    void SetUp() override {
        RulerHandlesTest::SetUp();
        document.GetLeftHandle()->SetTime(CTimeStamp(10, 0));  // x 120
        document.GetRightHandle()->SetTime(CTimeStamp(20, 0)); // x 240
        document.GetPlayhead()->SetTime(CTimeStamp(15, 0));    // x 180
    }
    // The viewer's order: the label, the left, the right handle and the playhead.
    void Paint(CDC& dc, const CRect& clip) {
        document.GetPlayhead()->DrawTimeLabel(&dc, clip);
        document.GetLeftHandle()->Draw(&dc, clip);
        document.GetRightHandle()->Draw(&dc, clip);
        document.GetPlayhead()->Draw(&dc, clip);
    }
};

TEST_F(HandlePaintTest, BelowTheRulerOnlyTheLinesCrossTheClip) {
    const CRect clip(100, 150, 300, 250);
    PaintCanvas canvas(clip.Width(), clip.Height(), kPaper);
    Paint(canvas.dc, clip);
    // The lines are one pixel wide, so the columns next to them must still be paper. Column 120 of
    // the content is column 20 of this canvas, since the clip starts at 100.
    const struct Case {
        const char* what;
        int x;
        COLORREF color;
    } cases[] = {
        {"left handle, green", 120, CUITheme::GetColor069()},
        {"right handle, green", 240, CUITheme::GetColor070()},
        {"playhead, blue", 180, CUITheme::GetColor071()},
        {"between", 121, kPaper},
        {"between", 179, kPaper},
        {"between", 241, kPaper},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int y : {0, 50, clip.Height() - 1})
            EXPECT_EQ(canvas.At(c.x - clip.left, y), c.color);
    }
}

TEST_F(HandlePaintTest, ThePlayheadsImageAndLabelOnTheRuler) {
    CTimelinePlayheadItem& playhead = *document.GetPlayhead();
    const CRect image = playhead.GetImageRect();
    ASSERT_FALSE(image.IsRectEmpty());
    const CRect clip(0, 0, 600, 300);
    PaintCanvas canvas(600, 300, kPaper);
    Paint(canvas.dc, clip);
    EXPECT_EQ(std::wstring(playhead.GetLabelText()), L"0:00:15;00");
    // The line starts below the image and runs to the bottom of the paint area.
    EXPECT_EQ(canvas.At(180, image.bottom), CUITheme::GetColor071());
    EXPECT_EQ(canvas.At(180, 299), CUITheme::GetColor071());
    // The image is the theme picture blended over the paper.
    PaintCanvas picture(600, 300, kPaper);
    BlendThemeFrame(picture.dc, *CUITheme::GetTimelinePlayheadImage(), 0, image.left, image.top,
                    255);
    for (int y = image.top; y < image.bottom; ++y)
        for (int x = image.left; x < image.right; ++x)
            ASSERT_EQ(canvas.At(x, y), picture.At(x, y)) << x << "," << y;
    // Text pixels in the label rectangle, left of the right handle.
    int text = 0;
    const CRect label = playhead.GetLabelRect();
    // The search ends before the right handle's image, whose pixels would otherwise be counted as
    // text.
    const int end = std::min<int>(label.right, document.GetRightHandle()->GetImageRect().left);
    for (int y = label.top; y < label.bottom; ++y)
        for (int x = label.left; x < end; ++x)
            text += canvas.At(x, y) != kPaper;
    EXPECT_GT(text, 0);
}

// A repaint of part of the window must fit into what is already on screen without a seam.
// Everything is painted once as a whole and then clip by clip, and each pixel of a clip must equal
// the one at the same content position.
TEST_F(HandlePaintTest, APartialPaintEqualsThatPartOfAWholeOne) {
    const CRect whole(0, 0, 600, 300);
    PaintCanvas full(600, 300, kPaper);
    Paint(full.dc, whole);
    // The clips cut through the playhead's image, the left handle, the lines below the ruler, the
    // right handle over the full height, and the label.
    const CRect clips[] = {{170, 0, 200, 30},
                           {110, 5, 130, 60},
                           {100, 150, 300, 250},
                           {235, 0, 260, 300},
                           {185, 3, 330, 14}};
    for (const CRect& clip : clips) {
        PaintCanvas part(clip.Width(), clip.Height(), kPaper);
        Paint(part.dc, clip);
        for (int y = clip.top; y < clip.bottom; ++y)
            for (int x = clip.left; x < clip.right; ++x)
                ASSERT_EQ(part.At(x - clip.left, y - clip.top), full.At(x, y))
                    << clip.left << "," << clip.top << ": " << x << "," << y;
    }
}

} // namespace
