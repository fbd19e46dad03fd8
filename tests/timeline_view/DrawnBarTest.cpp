// The clips' drawn bars: a scroll blits them, and what it shows is what a fresh repaint shows.
#include "TimelineWindowFixture.h"
#include "document/TAudio.h"
#include "document/TextInfo.h"
#include "tests/document/SoundClipSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace rf::mfc::test;

// Captions on track 1 every 2 s for a minute (200 pixels a clip at 100 pixels a second), and a
// clip with sound on track 2 from 1 s to 7 s with its first 3 s of peaks.
class DrawnBarTest : public TimelineWindowTest {
protected:
    void SetUp() override {
        TimelineWindowTest::SetUp();
        AddTracks(12);
        for (int i = 0; i < 30; ++i) {
            auto clip = std::make_shared<CountingCaption>(Track(1).get(), &document, drawn);
            clip->SetBegin(CTimeStamp(2 * i, 0, 0, 30));
            clip->SetEnd(CTimeStamp(2 * i + 1, 15, 0, 30));
            clip->GetTextInfo().SetText(CString(L"Caption\r\n"));
            Track(1)->AddChild(clip);
            captions.push_back(clip);
        }
        sound = std::make_shared<CTAudio>(Track(2).get(), &document, probed.item.get());
        sound->SetBegin(CTimeStamp(1, 0, 0, 30));
        sound->SetEnd(CTimeStamp(7, 0, 0, 30));
        Track(2)->AddChild(sound);
        document.MoveTo(CTimeStamp()); // the end the clips reach
        MakeViewer();
        // 6 peaks a pixel (6,000 for the 10 s item); a ramp, so that each column differs.
        std::vector<std::int32_t> peaks(1800);
        for (size_t i = 0; i < peaks.size(); ++i)
            peaks[i] = static_cast<std::int32_t>(i % 100);
        Audio().AppendWaveformSamples(peaks, 1.0, 100, counter);
        sound->LayoutAudioEnvelope(1);
        viewer.Invalidate(TRUE);
        PumpMessages();
        ASSERT_FALSE(Audio().GetPolygonPoints().empty());
    }
    void TearDown() override {
        sound->StopWatchers();
        TimelineWindowTest::TearDown();
    }
    void ScrollTo(int x) {
        frame.SendMessage(kMsgSetTimelineScrollX, static_cast<WPARAM>(x), 0);
        PumpMessages();
        ASSERT_EQ(document.GetScrollX(), x);
    }
    // Client pixels where the viewer's screen differs from a repaint with no bars kept.
    int DifferingFromAFreshRepaint() {
        const CRect client = viewer.GetClientRect();
        document.GetDrawnBars().Clear();
        Canvas fresh(client.Width(), client.Height());
        viewer.PaintArea(fresh.dc, client);
        const std::vector<DWORD> shown = WindowClientPixels(viewer.GetSafeHwnd());
        if (shown.size() != std::size_t(client.Width()) * std::size_t(client.Height())) {
            ADD_FAILURE() << "the viewer showed " << shown.size() << " pixels";
            return -1;
        }
        int differing = 0;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                differing += fresh.dc.GetPixel(x, y) !=
                             ToColorRef(shown[std::size_t(y) * std::size_t(client.right) + x]);
        return differing;
    }
    // The clips whose rectangles meet the content area, as the cache should hold them.
    size_t ClipsMeeting(const CRect& content) const {
        size_t count = 0;
        const POINT shift{document.GetScrollX(), document.GetScrollY() - 46};
        for (const std::shared_ptr<CTElement>& clip : AllClips()) {
            CRect rect = clip->GetClientRect(), meet;
            rect.OffsetRect(shift);
            count += meet.IntersectRect(&rect, &content) ? 1 : 0;
        }
        return count;
    }
    CAudioProperty& Audio() const { return *sound->GetAudioProperty(); }
    std::vector<std::shared_ptr<CTElement>> AllClips() const {
        std::vector<std::shared_ptr<CTElement>> all(captions.begin(), captions.end());
        all.push_back(sound);
        return all;
    }

    ProbedSound probed{10.0};
    std::vector<const CTElement*> drawn;
    std::vector<std::shared_ptr<CountingCaption>> captions;
    std::shared_ptr<CTAudio> sound;
    std::int32_t counter = 0;
};

TEST_F(DrawnBarTest, AScrollBlitsTheBarsAndShowsWhatAFreshRepaintShows) {
    // 800 pixels shown: the drawing window steps by cells of 400.
    drawn.clear();
    ScrollTo(20);
    EXPECT_TRUE(drawn.empty()) << drawn.size() << " captions drew again within the cell";
    EXPECT_EQ(DifferingFromAFreshRepaint(), 0);

    drawn.clear();
    ScrollTo(100);
    EXPECT_TRUE(drawn.empty());
    ScrollTo(430);
    EXPECT_FALSE(drawn.empty()) << "a new cell draws the bars anew";
    EXPECT_EQ(DifferingFromAFreshRepaint(), 0);

    // Down: the bars stay whatever the vertical offset.
    const LPARAM bar = reinterpret_cast<LPARAM>(viewer.GetScrollBar().GetSafeHwnd());
    viewer.SendMessage(WM_VSCROLL, SB_LINEDOWN, bar);
    PumpMessages();
    ASSERT_GT(document.GetScrollY(), 0);
    drawn.clear();
    viewer.SendMessage(WM_VSCROLL, SB_LINEUP, bar);
    PumpMessages();
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(DifferingFromAFreshRepaint(), 0);
}

TEST_F(DrawnBarTest, AChangeToAClipShowsAfterAScrollThatBlitsTheOthers) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a caption renamed", [&] { captions[1]->GetTextInfo().SetText(CString(L"Renamed\r\n")); }},
        {"a caption's new mark gone", [&] { captions[2]->SetNewMark(0); }},
        {"a caption selected", [&] { captions[3]->SetSelected(1); }},
        {"the sound clip hovered", [&] { sound->SetHighlighted(1); }},
        {"a new second of peaks",
         [&] {
             const std::uint64_t before = Audio().GetScreenPointsRevision();
             std::vector<std::int32_t> peaks(600, 90);
             Audio().AppendWaveformSamples(peaks, 1.0, 100, counter);
             sound->LayoutAudioEnvelope(1);
             ASSERT_NE(Audio().GetScreenPointsRevision(), before);
         }},
    };
    int x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The change's own repaint is left out: only the scroll repaints.
        c.change();
        drawn.clear();
        x += 20;
        ScrollTo(x);
        EXPECT_LE(drawn.size(), 1u) << "only a changed caption draws anew";
        EXPECT_EQ(DifferingFromAFreshRepaint(), 0);
        viewer.Invalidate(TRUE);
        PumpMessages();
    }
}

// A paint finds the clips it meets by place: a long caption begun far left of the view draws,
// and no caption outside the view does.
TEST_F(DrawnBarTest, APaintDrawsTheCaptionsMeetingItAndNoOther) {
    auto wide = std::make_shared<CountingCaption>(Track(1).get(), &document, drawn);
    wide->SetBegin(CTimeStamp(5, 0, 0, 30));
    wide->SetEnd(CTimeStamp(40, 0, 0, 30));
    wide->GetTextInfo().SetText(CString(L"Wide\r\n"));
    Track(1)->AddChild(wide);
    captions.push_back(wide);
    viewer.LayoutDocument();
    for (const int x : {0, 700, 2000, 3900, 5200}) {
        SCOPED_TRACE(x);
        ScrollTo(x);
        document.GetDrawnBars().Clear();
        drawn.clear();
        viewer.Invalidate(TRUE);
        PumpMessages();
        const CRect client = viewer.GetClientRect();
        std::set<const CTElement*> expected;
        for (const auto& caption : captions) {
            CRect meet;
            const CRect rect = caption->GetDrawnRect();
            if (meet.IntersectRect(&rect, &client))
                expected.insert(caption.get());
        }
        EXPECT_EQ(std::set<const CTElement*>(drawn.begin(), drawn.end()), expected);
        EXPECT_EQ(expected.count(wide.get()), x < 4000 ? 1u : 0u);
        EXPECT_EQ(DifferingFromAFreshRepaint(), 0);
    }
}

TEST_F(DrawnBarTest, OnlyTheBarsNearTheViewAreKept) {
    // Kept: the drawing window's clips within a view's height above and below; made: those
    // that were painted.
    const CRect view = viewer.GetViewRect();
    const auto near = [&] {
        CRect area = document.GetDrawWindow();
        area.top = document.GetScrollY() - view.Height();
        area.bottom = document.GetScrollY() + 2 * view.Height();
        return area;
    };
    const auto shown = [&] {
        CRect area = view;
        area.OffsetRect(document.GetScrollX(), document.GetScrollY() - view.top);
        return area;
    };
    const int heights = captions[0]->GetClientRect().Height() + sound->GetClientRect().Height();
    for (const int x : {0, 1000, 3000, 5200}) {
        SCOPED_TRACE(x);
        ScrollTo(x);
        const size_t count = document.GetDrawnBars().Count();
        EXPECT_GE(count, ClipsMeeting(shown()));
        EXPECT_GE(count, 4u);
        EXPECT_LE(count, ClipsMeeting(near()));
        EXPECT_LT(count, AllClips().size() / 2);
        EXPECT_LE(document.GetDrawnBars().Bytes(), size_t(near().Width()) * size_t(heights) * 4)
            << "no more than a bar a clip over the window";
    }
}

} // namespace
