#include "SoundClipTestSupport.h"
#include "VisualClipMouseCases.h"
#include "app/CurrentDocument.h"
#include "document/FrameCacheKey.h"
#include "document/MediaInfoManager.h"
#include "imaging/DIBFactory.h"
#include "library/MediaFrameCacheManager.h"
#include "properties/FilterProperty.h"
#include "properties/LayerProperty.h"
#include "timeline_view/ElementHitRecord.h"
#include "timeline_view/TimelineItems.h"

namespace {

constexpr unsigned kNone = 0;
constexpr unsigned kShift = 0x4;
constexpr unsigned kCtrl = 0x8;

// The video clip [10 s, 15 s] spans x 1000 to 1500 and y 2 to 53 of the track view; another
// clip [20 s, 25 s] lies behind it. The presses behave as the still-image clip's, with the
// envelope's editing in front of them.
class VideoMouseTest : public SoundClipTest {
protected:
    void SetUp() override {
        SoundClipTest::SetUp();
        clip = AddVideo({10, 0}, {15, 0});
        other = AddVideo({20, 0}, {25, 0});
        view.ClearRecord();
    }
    void TearDown() override {
        clip.reset();
        other.reset();
        SoundClipTest::TearDown();
    }
    void Relayout() { clip->LayoutOnTrack(CRect(0, 0, 100000, 55)); }

    std::shared_ptr<CTVideo> clip;
    std::shared_ptr<CTVideo> other;
    const POINT body{1250, 20};
};

TEST_F(VideoMouseTest, PressesAndReleasesSelectWithAndWithoutShiftOrCtrl) {
    const struct {
        const char* what;
        unsigned flags;
        int clipBefore, otherBefore;
        int clipAfterPress, otherAfterPress;
        int releaseResult;
        int clipAfterRelease, otherAfterRelease;
    } cases[] = {
        {"alone on an unselected clip", kNone, 0, 1, 1, 0, 1, 1, 0},
        {"alone on a selected clip keeps the others until the release", kNone, 1, 1, 1, 1, 1, 1, 0},
        {"Shift adds an unselected clip", kShift, 0, 1, 1, 1, 0, 1, 1},
        {"Ctrl takes a selected clip away on the release", kCtrl, 1, 1, 1, 1, 1, 0, 1},
        {"Shift on a selected clip alone", kShift, 1, 0, 1, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clip->SetSelected(c.clipBefore);
        other->SetSelected(c.otherBefore);
        view.ClearRecord();
        EXPECT_EQ(clip->OnLButtonDown(body, c.flags), 1);
        EXPECT_EQ(clip->IsSelected(), c.clipAfterPress);
        EXPECT_EQ(other->IsSelected(), c.otherAfterPress);
        if (c.flags) {
            EXPECT_EQ(clip->WasSelectedAtMouseDown(), c.clipBefore);
        }
        EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragNone) << "the body is no trim handle";
        EXPECT_EQ(clip->OnLButtonUp(body, c.flags), c.releaseResult);
        EXPECT_EQ(clip->IsSelected(), c.clipAfterRelease);
        EXPECT_EQ(other->IsSelected(), c.otherAfterRelease);
    }
}

TEST_F(VideoMouseTest, AReleaseAfterADragMoveChangesNothing) {
    clip->SetSelected(1);
    other->SetSelected(1);
    clip->OnLButtonDown(body, kNone);
    view.dragMoved = 1;
    EXPECT_EQ(clip->OnLButtonUp(body, kNone), 0);
    EXPECT_EQ(other->IsSelected(), 1);
}

TEST_F(VideoMouseTest, ATrimHandlePressSetsTheTrimModeAndShowsTheTimes) {
    const struct {
        const char* what;
        POINT at;
        unsigned flags;
        int dragMode;
        int tooltips;
        int tooltipX;
    } cases[] = {
        {"left handle", {1001, 20}, kNone, CTrackViewerLink::kDragResize, 1, 1008},
        {"right handle", {1498, 20}, kNone, CTrackViewerLink::kDragResize, 1, 1492},
        {"left handle with Shift", {1001, 20}, kShift, CTrackViewerLink::kDragNone, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.ClearRecord();
        clip->SetDragging(0);
        EXPECT_EQ(clip->OnLButtonDown(c.at, c.flags), 1);
        EXPECT_EQ(view.dragMode, c.dragMode);
        EXPECT_EQ(clip->IsDragging(), c.tooltips);
        ASSERT_EQ(view.toolTips.size(), static_cast<size_t>(c.tooltips));
        if (c.tooltips) {
            const auto& tip = view.toolTips[0];
            EXPECT_EQ(tip.text, clip->GetTooltipTimes());
            EXPECT_EQ(tip.point.x, c.tooltipX);
            EXPECT_EQ(tip.point.y, clip->GetClientRect().bottom + 8);
            EXPECT_EQ(tip.anchor, clip->GetClientRect());
        }
    }
}

TEST_F(VideoMouseTest, ATransitionHandleIsGrabbedWithItsPartnerAndItsDuration) {
    auto before = AddVideo({8, 0}, {10, 0});
    auto mine = AddTransition(*clip, CTransitionProperty::kBegin, {1, 0});
    auto partner = AddTransition(*before, CTransitionProperty::kEnd, {1, 0});
    mine->SetConnectionKey(CString(L"cut"));
    partner->SetConnectionKey(CString(L"cut"));
    Relayout();
    const CRect handle = mine->GetHandleRect();
    const POINT onHandle{handle.CenterPoint().x, 20};
    const POINT onBar{mine->GetBarRect().left + 30, 20};
    other->SetSelected(1);

    EXPECT_EQ(clip->OnLButtonDown(onHandle, kNone), 1);
    EXPECT_EQ(view.pressedTransition, mine.get());
    EXPECT_EQ(view.transitionEdge, 1);
    EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragResize);
    EXPECT_TRUE(mine->IsSelected() && partner->IsSelected());
    EXPECT_EQ(other->IsSelected(), 0);
    ASSERT_EQ(view.toolTips.size(), 1u);
    EXPECT_EQ(view.toolTips[0].text, mine->GetDurationText());
    EXPECT_EQ(view.toolTips[0].point.x, mine->GetBarRect().right)
        << "a begin transition's right end";
    EXPECT_EQ(view.toolTips[0].point.y, mine->GetBarRect().bottom + 46 + 8);

    view.ClearRecord();
    document.SetSelected(0);
    EXPECT_EQ(clip->OnLButtonDown(onBar, kNone), 1);
    EXPECT_EQ(view.pressedTransition, mine.get());
    EXPECT_EQ(view.transitionEdge, 0);
    EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragNone);
    EXPECT_FALSE(mine->IsSelected());
    view.buttonDownPoint = {onBar.x + 5, onBar.y};
    EXPECT_EQ(clip->OnLButtonUp(onBar, kNone), 1);
    EXPECT_FALSE(mine->IsSelected()) << "a moved pointer selects nothing";
    view.buttonDownPoint = onBar;
    EXPECT_EQ(clip->OnLButtonUp(onBar, kNone), 1);
    EXPECT_TRUE(mine->IsSelected() && partner->IsSelected()) << "a click selects the pair";
}

TEST_F(VideoMouseTest, SelectingLeavesTheEnvelopeClosedAndDeselectingClosesIt) {
    clip->SetSelected(1);
    EXPECT_EQ(clip->IsEnvelopeEditing(), 0);
    clip->GetAudioProperty()->SetEnvelopeEditing(1);
    // A plain release keeps the editing as it was.
    view.buttonDownPoint = body;
    EXPECT_EQ(clip->OnLButtonDown({1250, 45}, kNone), 1);
    EXPECT_EQ(clip->OnLButtonUp({1250, 45}, kNone), 1);
    EXPECT_EQ(clip->IsEnvelopeEditing(), 1);
    clip->SetSelected(0);
    EXPECT_EQ(clip->IsEnvelopeEditing(), 0);
}

TEST_F(VideoMouseTest, InTheCurrentDocumentTheClipTakesItsCachedThumbnail) {
    const HBITMAP own = clip->GetThumbnail();
    video->SetId(3);
    clip->SetInPoint({1, 0});
    CreateDIBFactory();
    document.GetMediaInfoManager()->GetThumbnailCache()->Insert(
        MakeFrameKey(3, {1, 0}),
        GetDIBFactory()->GetDIB(80, 45, 32, 0, nullptr, nullptr, FALSE, 0));
    SetCurrentDocument(nullptr);
    EXPECT_EQ(clip->IsInCurrentDocument(), 0);
    EXPECT_EQ(clip->GetThumbnail(), own);
    SetCurrentDocument(&document);
    EXPECT_EQ(clip->IsInCurrentDocument(), 1);
    SetCurrentDocument(nullptr);
    EXPECT_NE(clip->GetThumbnail(), nullptr);
    EXPECT_NE(clip->GetThumbnail(), own);

    view.view = CRect(0, 46, 2000, 300);
    view.ClearRecord();
    clip->RepaintThumbnail();
    ASSERT_EQ(view.invalidated.size(), 1u);
    EXPECT_EQ(view.invalidated[0], clip->ContentToClient(clip->GetThumbnailRect()));
    document.SetScroll(100000, 0);
    view.ClearRecord();
    clip->RepaintThumbnail();
    EXPECT_TRUE(view.invalidated.empty()) << "out of the view";
    document.GetMediaInfoManager()->StopWorkers();
}

class VideoKind : public SoundClipTest {
protected:
    using Clip = CTVideo;
    std::shared_ptr<CTVideo> AddClip(CTimeStamp from, CTimeStamp to) { return AddVideo(from, to); }
};

} // namespace

namespace visual_clip_mouse {
INSTANTIATE_TYPED_TEST_SUITE_P(Video, VisualClipMouseCases, VideoKind);
} // namespace visual_clip_mouse
