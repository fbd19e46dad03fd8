#include "SoundClipTestSupport.h"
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
    // A point of the range's drawn shape that is on no handle, or on a handle.
    static POINT FindAnimationPoint(CAnimationProperty& range, bool onHandle) {
        const CRect bar = range.GetBarRect();
        for (int x = bar.left; x < bar.right; ++x)
            for (int y = bar.top; y < bar.bottom; ++y)
                if (range.HitTestShape({x, y}) && range.HitTest({x, y}) == onHandle)
                    return {x, y};
        ADD_FAILURE() << "no such point on the range";
        return {};
    }
    std::shared_ptr<CAnimationProperty> AddAnimation(CTVideo& video, CTimeStamp from,
                                                     CTimeStamp to) {
        CPropertyController& controller = *video.GetPropertyController();
        auto range = std::make_shared<CAnimationProperty>(&controller, 0);
        range->SetRange(from, to);
        range->UpdateRelativeTimes();
        controller.AddAnimation(range);
        return range;
    }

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
    auto mine = AddHalf(*clip, CTransitionProperty::kBegin, {1, 0});
    auto partner = AddHalf(*before, CTransitionProperty::kEnd, {1, 0});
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

TEST_F(VideoMouseTest, AnAnimationEdgeIsResizedAndItsBarMoved) {
    auto range = AddAnimation(*clip, {11, 0}, {13, 0});
    Relayout();
    const POINT edge = FindAnimationPoint(*range, true);
    const POINT bar = FindAnimationPoint(*range, false);
    other->SetSelected(1);

    EXPECT_EQ(clip->OnLButtonDown(edge, kNone), 1);
    EXPECT_EQ(view.grabbedAnimation, range);
    EXPECT_EQ(view.animationEdge, 1);
    EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragResize);
    EXPECT_TRUE(range->IsSelected() && clip->IsSelected());
    EXPECT_EQ(other->IsSelected(), 0);
    ASSERT_EQ(view.toolTips.size(), 1u);
    EXPECT_EQ(view.toolTips[0].text, range->FormatTooltip());
    CRect tip;
    range->GetTooltipRect(tip);
    EXPECT_EQ(view.toolTips[0].point.y, tip.bottom + 8);
    EXPECT_EQ(clip->GetPropertyController()->GetAnimationController()->GetSelected().size(), 1u);

    view.ClearRecord();
    EXPECT_EQ(clip->OnLButtonDown(bar, kNone), 1);
    EXPECT_EQ(view.grabbedAnimation, range);
    EXPECT_EQ(view.animationEdge, 0);
    EXPECT_EQ(view.dragMode, CTrackViewerLink::kDragNone);
    EXPECT_TRUE(view.toolTips.empty());

    // With Ctrl a range selected at the press goes on the release, and the clip with it.
    EXPECT_EQ(clip->OnLButtonDown(bar, kCtrl), 1);
    EXPECT_EQ(clip->OnLButtonUp(bar, kCtrl), 1);
    EXPECT_FALSE(range->IsSelected());
    EXPECT_FALSE(clip->IsSelected());
    EXPECT_TRUE(clip->GetPropertyController()->GetAnimationController()->GetSelected().empty());
    // With Ctrl an unselected range is added.
    EXPECT_EQ(clip->OnLButtonDown(bar, kCtrl), 1);
    EXPECT_EQ(clip->OnLButtonUp(bar, kCtrl), 1);
    EXPECT_TRUE(range->IsSelected() && clip->IsSelected());
}

TEST_F(VideoMouseTest, TheRightReleaseOpensTheMenuOfWhatLiesUnderThePoint) {
    auto range = AddAnimation(*clip, {11, 0}, {12, 0});
    auto transition = AddHalf(*clip, CTransitionProperty::kEnd, {1, 0});
    Relayout();
    const POINT onRange = FindAnimationPoint(*range, false);
    const POINT onTransition{transition->GetBarRect().left + 20, 20};

    EXPECT_EQ(clip->OnRButtonUp(onRange, kNone), 1);
    EXPECT_EQ(view.calls, std::vector<std::string>{"PopupAnimationMenu"});
    EXPECT_EQ(view.menuAnimation, range);
    view.ClearRecord();
    EXPECT_EQ(clip->OnRButtonUp(onTransition, kNone), 1);
    EXPECT_EQ(view.calls, std::vector<std::string>{"PopupTransitionMenu"});
    EXPECT_EQ(view.menuTransition, transition.get());
    view.ClearRecord();
    EXPECT_EQ(clip->OnRButtonUp({1300, 20}, kNone), 1);
    EXPECT_EQ(view.calls, std::vector<std::string>{"PopupElementMenu"});
    EXPECT_EQ(view.menuElement, clip.get());

    // Inside a time selection the time-selection menu comes first.
    document.GetLeftHandle()->SetTime({12, 0});
    document.GetRightHandle()->SetTime({14, 0});
    view.ClearRecord();
    EXPECT_EQ(clip->OnRButtonUp({1300, 20}, kNone), 1);
    EXPECT_EQ(view.calls, std::vector<std::string>{"PopupTimeSelectionMenu"});
}

TEST_F(VideoMouseTest, TheRightPressSelectsWhatLiesUnderThePoint) {
    const struct {
        const char* what;
        unsigned flags;
        int clipBefore;
        int result;
        int clipAfter, otherAfter;
    } cases[] = {
        {"alone", kNone, 0, 1, 1, 0},
        {"with Shift", kShift, 0, 1, 1, 1},
        {"on a selected clip", kNone, 1, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clip->SetSelected(c.clipBefore);
        other->SetSelected(1);
        EXPECT_EQ(clip->OnRButtonDown(body, c.flags), c.result);
        EXPECT_EQ(clip->IsSelected(), c.clipAfter);
        EXPECT_EQ(other->IsSelected(), c.otherAfter);
    }
    auto range = AddAnimation(*clip, {11, 0}, {12, 0});
    Relayout();
    other->SetSelected(1);
    EXPECT_EQ(clip->OnRButtonDown(FindAnimationPoint(*range, false), kNone), 1);
    EXPECT_TRUE(range->IsSelected());
    EXPECT_EQ(other->IsSelected(), 0);
}

TEST_F(VideoMouseTest, LayerRowsTakeTheirOwnPressesAndTheToggleACleanClick) {
    auto filter = CPropertyController::CreateFilterProperty(clip->GetPropertyController(), 1);
    ASSERT_NE(filter, nullptr);
    filter->SetRange({10, 0}, {15, 0});
    clip->GetPropertyController()->AddLayerProperty(filter, -1);
    clip->SetPropertyRowsExpanded(1);
    Relayout();
    const CRect rows = clip->GetPropertyRowsRect();
    ASSERT_FALSE(rows.IsRectEmpty());
    const POINT inRow{1150, rows.CenterPoint().y};
    other->SetSelected(1);

    EXPECT_EQ(clip->OnLButtonDown(inRow, kNone), 1);
    EXPECT_EQ(view.pressedProperty, filter.get());
    EXPECT_TRUE(filter->IsSelected());
    EXPECT_EQ(other->IsSelected(), 0);
    EXPECT_EQ(clip->OnLButtonUp(inRow, kNone), 0) << "the rows handle their own release";
    EXPECT_EQ(clip->OnRButtonUp(inRow, kNone), 1);
    EXPECT_EQ(view.calls.back(), "PopupEffectMenu");
    EXPECT_EQ(view.menuProperty, filter.get());

    CElementHitRecord record;
    clip->HitTest(inRow, record);
    EXPECT_EQ(record.overRows, 1);

    const POINT toggle = clip->GetRowsToggleRect().CenterPoint();
    view.buttonDownPoint = {toggle.x + 3, toggle.y};
    EXPECT_EQ(clip->OnLButtonUp(toggle, kNone), 0) << "a moved pointer is no click";
    EXPECT_TRUE(clip->ArePropertyRowsExpanded());
    view.buttonDownPoint = toggle;
    EXPECT_EQ(clip->OnLButtonUp(toggle, kNone), 1);
    EXPECT_FALSE(clip->ArePropertyRowsExpanded());
    Relayout();
    const POINT collapsedToggle = clip->GetRowsToggleRect().CenterPoint();
    view.buttonDownPoint = collapsedToggle;
    EXPECT_EQ(clip->OnLButtonUp(collapsedToggle, kNone), 1);
    EXPECT_TRUE(clip->ArePropertyRowsExpanded());
}

TEST_F(VideoMouseTest, TheHoverRecordNamesWhatLiesUnderThePointer) {
    auto range = AddAnimation(*clip, {11, 0}, {12, 0});
    auto transition = AddHalf(*clip, CTransitionProperty::kEnd, {1, 0});
    Relayout();
    const struct {
        const char* what;
        POINT at;
        int mode;
        bool animation, transition;
    } cases[] = {
        {"a trim handle", {1001, 20}, CElementHitRecord::kTrim, false, false},
        {"an animation edge", FindAnimationPoint(*range, true), CElementHitRecord::kTrim, true,
         false},
        {"an animation bar", FindAnimationPoint(*range, false), CElementHitRecord::kNone, true,
         false},
        {"a transition handle", transition->GetHandleRect().CenterPoint(), CElementHitRecord::kTrim,
         false, true},
        {"a transition bar",
         {transition->GetBarRect().right - 40, 20},
         CElementHitRecord::kNone,
         false,
         true},
        {"the bare body", {1300, 40}, CElementHitRecord::kNone, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CElementHitRecord record;
        clip->HitTest(c.at, record);
        EXPECT_EQ(record.element, clip.get());
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.animation == range, c.animation);
        EXPECT_EQ(record.transition == transition.get(), c.transition);
    }
    clip->SetLocked(1);
    CElementHitRecord locked;
    clip->HitTest({1001, 20}, locked);
    EXPECT_EQ(locked.element, clip.get());
    EXPECT_EQ(locked.mode, CElementHitRecord::kNone);
}

TEST_F(VideoMouseTest, ALockedClipRefusesEveryPress) {
    clip->SetLocked(1);
    EXPECT_EQ(clip->OnLButtonDown(body, kNone), 0);
    EXPECT_EQ(clip->OnLButtonUp(body, kNone), 0);
    EXPECT_EQ(clip->OnRButtonDown(body, kNone), 0);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(clip->OnRButtonUp(body, kNone), 1);
    EXPECT_EQ(view.calls, std::vector<std::string>{"PopupElementMenu"});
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

} // namespace
