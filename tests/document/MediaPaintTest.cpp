#include "MediaTestSupport.h"
#include "PaintTestSupport.h"

namespace {

constexpr COLORREF kPaper = RGB(40, 200, 40);

// A clip 1 s to 3 s on the row 0 to 55, its name in the left half of the row.
class LaidOutClip : public TestMedia {
public:
    LaidOutClip(CTDocument* document, CMediaInfo* item)
        : TestMedia(nullptr, document, item, kElementVideo) {
        SetBegin(CTimeStamp(1, 0));
        SetEnd(CTimeStamp(3, 0));
        LayoutOnTrack(CRect(0, 0, 5000, 55));
        m_nameRect = CRect(m_x + 4, m_y, m_x + m_width / 2, m_y + m_height);
    }
};

class MediaPaintTest : public VideoClipTest {
protected:
    void SetUp() override {
        VideoClipTest::SetUp();
        document.SetView(&view);
    }
    CTDocument document;
    FakeTrackView view;
};

TEST_F(MediaPaintTest, TheVisibleMediaRangeIsTheShownPartInMediaTime) {
    // The default zoom shows 100 pixels a second. Clips draw for the view widened by a cell (half
    // the view) on the left and two on the right, the cells counted from 0: a scroll of x
    // pixels over a view w pixels wide starts the window at (x rounded down to w / 2) - w / 2.
    const struct Case {
        const char* what;
        int scrollX;
        int viewWidth;
        double speed;
        bool visible;
        CTimeStamp from;
        CTimeStamp to;
    } cases[] = {
        {"window 0 s to 25 s holds the whole clip", 500, 1000, 1.0, true, {2, 0}, {7, 0}},
        // From = 2 + (11 - 10), to = 2 + (15 - 10).
        {"window 11 s to 16 s cuts the begin", 1200, 200, 1.0, true, {3, 0}, {7, 0}},
        // From = 2 + (10.4 - 10), to = 2 + (14.4 - 10).
        {"window 10.4 s to 14.4 s inside the clip", 1120, 160, 1.0, true, {2, 12}, {6, 12}},
        // At speed 2 a second of timeline is two of media: 2 + 2 x 1, 2 + 2 x 5.
        {"double speed", 1200, 200, 2.0, true, {4, 0}, {12, 0}},
        // The window ends at the clip's begin: touching counts as shown, for no length.
        {"window 5 s to 10 s touches the begin", 600, 200, 1.0, true, {2, 0}, {2, 0}},
        {"window 4 s to 9 s ends before the clip", 590, 200, 1.0, false, {}, {}},
        {"window 16 s to 21 s starts after the clip", 1700, 200, 1.0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpeedMedia clip(&document, item.get(), c.speed);
        Place(clip);
        document.SetScroll(c.scrollX, 0);
        view.view = CRect(0, 46, c.viewWidth, 300);
        const CTimeStamp untouched(99, 0);
        CTimeStamp from = untouched;
        CTimeStamp to = untouched;
        EXPECT_EQ(clip.GetVisibleMediaRange(from, to), c.visible);
        EXPECT_EQ(from, c.visible ? c.from : untouched);
        EXPECT_EQ(to, c.visible ? c.to : untouched);
    }
}

TEST_F(MediaPaintTest, AMissingClipShowsThePatternInsideItsRoundedBody) {
    EnsurePaintTheme();
    view.view = CRect(0, 46, 1000, 300);
    LaidOutClip clip(&document, item.get());
    // 100 pixels a second: x 100 to 300; the row 2 to 53 lies at 48 to 99 on the view.
    const CRect r = clip.GetClientRect();
    ASSERT_EQ(r, CRect(100, 48, 300, 99));
    PaintCanvas canvas(1000, 300, kPaper);
    clip.DrawMissingMedia(canvas.dc, POINT{0, 0});
    int patterned = 0;
    for (int x = r.left + 10; x < r.right - 10; ++x)
        patterned += canvas.At(x, r.CenterPoint().y) != kPaper;
    EXPECT_GT(patterned, 0);
    // The rounded corner leaves the corner pixel nearly as it was; outside nothing changes.
    EXPECT_TRUE(ColorNear(canvas.At(r.left, r.top), kPaper, 40));
    EXPECT_EQ(canvas.At(r.left - 1, r.CenterPoint().y), kPaper);
    EXPECT_EQ(canvas.At(r.right, r.CenterPoint().y), kPaper);
    EXPECT_EQ(canvas.At(r.CenterPoint().x, r.bottom), kPaper);
}

TEST_F(MediaPaintTest, TheMissingPatternOfAClipRunningOutOfTheViewFollowsTheTimeline) {
    EnsurePaintTheme();
    view.view = CRect(0, 46, 1000, 300);
    const int tile = CUITheme::GetMissingMediaEffectImage()->GetSize().cx;
    ASSERT_GT(tile, 1);
    auto row = [&](int scrollX) {
        document.SetScroll(scrollX, 0);
        LaidOutClip clip(&document, item.get());
        PaintCanvas canvas(1000, 300, kPaper);
        clip.DrawMissingMedia(canvas.dc, POINT{0, 0});
        std::vector<COLORREF> pixels;
        for (int x = 0; x < 60; ++x)
            pixels.push_back(canvas.At(x, 73));
        return pixels;
    };
    // The clip starts at 100, left of the view once scrolled past it; a scroll of one more
    // tile shows the same pattern, and no rounded corner shows at the view's left edge.
    const std::vector<COLORREF> first = row(150);
    EXPECT_NE(std::count(first.begin(), first.end(), first[0]), 60) << "no pattern";
    EXPECT_EQ(row(150 + tile), first);
    EXPECT_NE(row(150 + tile / 2), first);
}

TEST_F(MediaPaintTest, TheNameIsDrawnInItsRectangleBelowTheRuler) {
    EnsurePaintTheme();
    LaidOutClip clip(&document, item.get());
    CRect name = clip.GetNameRect();
    name.OffsetRect(0, CDpiScale::ScaleYByStep(46));
    PaintCanvas canvas(1000, 300, kPaper);
    clip.DrawName(canvas.dc, POINT{0, 0});
    int inked = 0;
    for (int y = name.top; y < name.bottom; ++y)
        for (int x = name.left; x < name.right; ++x)
            inked += canvas.At(x, y) != kPaper;
    EXPECT_GT(inked, 0);
    int outside = 0;
    for (int x = 0; x < 1000; ++x)
        outside += canvas.At(x, name.top - 1) != kPaper;
    EXPECT_EQ(outside, 0);
}

TEST_F(MediaPaintTest, AMediaClipDrawsOnlyItsSelectionOutline) {
    EnsurePaintTheme();
    LaidOutClip clip(&document, item.get());
    const CRect r = clip.GetClientRect();
    for (const int selected : {0, 1}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        clip.SetSelected(selected);
        PaintCanvas canvas(1000, 300, kPaper);
        clip.Draw(canvas.dc, POINT{0, 0});
        // The outline is one pixel wide along the left edge; the inside stays as it was.
        EXPECT_TRUE(ColorNear(canvas.At(r.left, r.CenterPoint().y),
                              selected ? CUITheme::GetColor076() : kPaper, 60));
        EXPECT_EQ(canvas.At(r.CenterPoint().x, r.CenterPoint().y), kPaper);
    }
}

TEST_F(MediaPaintTest, NoViewShowsNoMediaRange) {
    document.SetView(nullptr);
    SpeedMedia clip(&document, item.get(), 1.0);
    Place(clip);
    CTimeStamp from;
    CTimeStamp to;
    EXPECT_FALSE(clip.GetVisibleMediaRange(from, to));
}

} // namespace
