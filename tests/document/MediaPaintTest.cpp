#include "MediaTestSupport.h"
#include "PaintTestSupport.h"

namespace {

// A video clip of the document whose speed factor is fixed.
class SpeedClip : public TestMedia {
public:
    SpeedClip(CTDocument* document, CMediaInfo* item, double factor)
        : TestMedia(nullptr, document, item, kElementVideo), m_factor(factor) {}
    CTimeStamp ScaleBySpeed(const CTimeStamp& time, int multiply) const override {
        return ScaleTimeBySpeed(time, m_factor, multiply);
    }
    double m_factor;
};

class MediaPaintTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        item = std::make_unique<CVideoInfo>(folder.File("clip.mp4", 1234));
        item->ProbeWith(*prober);
        document.SetView(&view);
    }
    // 10 s to 15 s on the timeline, 2 s to 7 s of the file.
    static void Place(CTMedia& clip) {
        clip.SetBegin(CTimeStamp(10, 0));
        clip.SetEnd(CTimeStamp(15, 0));
        clip.SetInPoint(CTimeStamp(2, 0));
        clip.SetInternalEnd(CTimeStamp(7, 0));
    }
    std::unique_ptr<CVideoInfo> item;
    CTDocument document;
    FakeTrackView view;
};

TEST_F(MediaPaintTest, TheVisibleMediaRangeIsTheShownPartInMediaTime) {
    // The default zoom shows 100 pixels a second, so a scroll of x pixels starts the window at
    // x / 100 s and a view w pixels wide ends it w / 100 s later.
    const struct Case {
        const char* what;
        int scrollX;
        int viewWidth;
        double speed;
        bool visible;
        CTimeStamp from;
        CTimeStamp to;
    } cases[] = {
        {"window 5 s to 15 s holds the whole clip", 500, 1000, 1.0, true, {2, 0}, {7, 0}},
        // From = 2 + (12 - 10), to = 2 + (15 - 10).
        {"window 12 s to 22 s cuts the begin", 1200, 1000, 1.0, true, {4, 0}, {7, 0}},
        // From = 2 + (13 - 10), to = 2 + (14 - 10).
        {"window 13 s to 14 s inside the clip", 1300, 100, 1.0, true, {5, 0}, {6, 0}},
        // At speed 2 a second of timeline is two of media: 2 + 2 x 2, 2 + 2 x 5.
        {"double speed", 1200, 1000, 2.0, true, {6, 0}, {12, 0}},
        // The window ends at the clip's begin: touching counts as shown, for no length.
        {"window 0 s to 10 s touches the begin", 0, 1000, 1.0, true, {2, 0}, {2, 0}},
        {"window 0 s to 9 s ends before the clip", 0, 900, 1.0, false, {}, {}},
        {"window 16 s to 26 s starts after the clip", 1600, 1000, 1.0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpeedClip clip(&document, item.get(), c.speed);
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

TEST_F(MediaPaintTest, NoViewShowsNoMediaRange) {
    document.SetView(nullptr);
    SpeedClip clip(&document, item.get(), 1.0);
    Place(clip);
    CTimeStamp from;
    CTimeStamp to;
    EXPECT_FALSE(clip.GetVisibleMediaRange(from, to));
}

} // namespace
