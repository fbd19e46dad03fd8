// The mouse cases that the still-image and the video clip answer alike, run against each: the
// clip [10 s, 15 s] spans x 1000 to 1500 and y 2 to 53 of the track view; another clip
// [20 s, 25 s] lies behind it. Kind is a fixture of the clip kind's own (ImageClipTest or one
// derived from it) with `Clip`, its clip type, `AddClip(from, to)` and `kBeginTipAtLeft`, whether a
// grabbed begin transition's duration shows at the left end of its bar.
#pragma once

#include "ImageClipTestSupport.h"
#include "document/ElementHitRecord.h"
#include "document/TimelineItems.h"
#include "properties/FilterProperty.h"
#include "properties/LayerProperty.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace visual_clip_mouse {

// Mouse flags as the handlers take them; the values match MK_SHIFT and MK_CONTROL of Win32.
constexpr unsigned kNone = 0;
constexpr unsigned kShift = 0x4;
constexpr unsigned kCtrl = 0x8;

// Each case sends presses, releases or hit tests straight to `clip` and then reads two things: the
// selection of the clips and their parts, and what the fixture's view recorded, such as the drag
// mode, tooltips and menu calls. No real mouse loop runs, so a case sets view state such as
// buttonDownPoint or dragMoved by hand before a release. The record piles up until ClearRecord,
// and rectangles are current only after Relayout. Members of Kind need `this->` because the base
// class depends on the template parameter.
template <class Kind>
class VisualClipMouseCases : public Kind {
protected:
    // Kind's own set-up comes first, since AddClip and the view belong to it. The record is
    // cleared last, so that a case sees nothing from the adding of the clips.
    void SetUp() override {
        Kind::SetUp();
        clip = this->AddClip({10, 0}, {15, 0});
        other = this->AddClip({20, 0}, {25, 0});
        this->view.ClearRecord();
    }
    // The reverse of SetUp: the clips are let go before Kind takes down what they were built on.
    void TearDown() override {
        clip.reset();
        other.reset();
        Kind::TearDown();
    }
    // Call this after adding a transition, an animation or rows, and before asking for their
    // rectangles or points. The track is 55 high, so a clip from y 2 to 53 keeps 2 pixels free
    // above and below. At 100 pixels a second the width covers 1000 s, far beyond both clips.
    void Relayout() { clip->LayoutOnTrack(CRect(0, 0, 100000, 55)); }

    std::shared_ptr<typename Kind::Clip> clip;
    std::shared_ptr<typename Kind::Clip> other;
    // The middle of the clip: x 1250 is 12.5 s at 100 pixels a second, far from both trim handles.
    const POINT body{1250, 20};
};

// The suite is only declared here, without types. A test file that includes this header names its
// fixture with INSTANTIATE_TYPED_TEST_SUITE_P.
TYPED_TEST_SUITE_P(VisualClipMouseCases);

TYPED_TEST_P(VisualClipMouseCases, PressesAndReleasesSelectWithAndWithoutShiftOrCtrl) {
    // A press can add to the selection at once, but taking away from a selected group waits for
    // the release, so that the group can still be dragged. In the Ctrl row both clips stay at 1, 1
    // after the press and become 0, 1 on the release. The release returns 0 only where it has
    // nothing to change, as after Shift has added the clip.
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
        // Both states are set anew, because the case before leaves its own selection behind.
        this->clip->SetSelected(c.clipBefore);
        this->other->SetSelected(c.otherBefore);
        this->view.ClearRecord();
        EXPECT_EQ(this->clip->OnLButtonDown(this->body, c.flags), 1);
        EXPECT_EQ(this->clip->IsSelected(), c.clipAfterPress);
        EXPECT_EQ(this->other->IsSelected(), c.otherAfterPress);
        // With Shift or Ctrl the release needs the state from before the press: a clip that was
        // selected then is taken away, while one that the press has just added stays.
        if (c.flags) {
            EXPECT_EQ(this->clip->WasSelectedAtMouseDown(), c.clipBefore);
        }
        EXPECT_EQ(this->view.dragMode, CTrackViewerLink::kDragNone) << "the body is no trim handle";
        EXPECT_EQ(this->clip->OnLButtonUp(this->body, c.flags), c.releaseResult);
        EXPECT_EQ(this->clip->IsSelected(), c.clipAfterRelease);
        EXPECT_EQ(this->other->IsSelected(), c.otherAfterRelease);
    }
}

TYPED_TEST_P(VisualClipMouseCases, AReleaseAfterADragMoveChangesNothing) {
    this->clip->SetSelected(1);
    this->other->SetSelected(1);
    this->clip->OnLButtonDown(this->body, kNone);
    // Without this mark the release would count as a click and deselect the other clip, as in the
    // second row of the case table above.
    this->view.dragMoved = 1;
    EXPECT_EQ(this->clip->OnLButtonUp(this->body, kNone), 0);
    EXPECT_EQ(this->other->IsSelected(), 1);
}

TYPED_TEST_P(VisualClipMouseCases, ATrimHandlePressSetsTheTrimModeAndShowsTheTimes) {
    // The handles lie just inside the edges: 1001 is 1 pixel from the left edge at 1000, and 1498
    // is 2 pixels from the right edge at 1500. The tooltip stands 8 pixels inward from the edge,
    // so at 1000 + 8 = 1008 or 1500 - 8 = 1492. With Shift the press is still taken, but it starts
    // no trim.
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
        this->view.ClearRecord();
        // An earlier trim press leaves the flag at 1, which would spoil the Shift row that expects
        // 0.
        this->clip->SetDragging(0);
        EXPECT_EQ(this->clip->OnLButtonDown(c.at, c.flags), 1);
        EXPECT_EQ(this->view.dragMode, c.dragMode);
        // The tooltip count doubles as the expected flag: a trim shows one tooltip and sets
        // dragging, otherwise both are 0.
        EXPECT_EQ(this->clip->IsDragging(), c.tooltips);
        ASSERT_EQ(this->view.toolTips.size(), static_cast<size_t>(c.tooltips));
        if (c.tooltips) {
            const auto& tip = this->view.toolTips[0];
            EXPECT_EQ(tip.text, this->clip->GetTooltipTimes());
            EXPECT_EQ(tip.point.x, c.tooltipX);
            EXPECT_EQ(tip.point.y, this->clip->GetClientRect().bottom + 8);
            EXPECT_EQ(tip.anchor, this->clip->GetClientRect());
        }
    }
}

TYPED_TEST_P(VisualClipMouseCases, ATransitionHandleIsGrabbedWithItsPartnerAndItsDuration) {
    // This clip ends at 10 s, exactly where the tested clip begins, so its end transition and the
    // other's begin transition meet at the same cut.
    auto before = this->AddClip({8, 0}, {10, 0});
    auto mine = this->AddTransition(*this->clip, CTransitionProperty::kBegin, {1, 0});
    auto partner = this->AddTransition(*before, CTransitionProperty::kEnd, {1, 0});
    // The equal key is what makes the two transitions a pair; the checks below expect them to be
    // selected together.
    mine->SetConnectionKey(CString(L"cut"));
    partner->SetConnectionKey(CString(L"cut"));
    this->Relayout();
    const CRect handle = mine->GetHandleRect();
    const POINT onHandle{handle.CenterPoint().x, 20};
    // 30 pixels into the bar is off the handle, which the edge value of 0 confirms further down.
    const POINT onBar{mine->GetBarRect().left + 30, 20};
    this->other->SetSelected(1);

    EXPECT_EQ(this->clip->OnLButtonDown(onHandle, kNone), 1);
    EXPECT_EQ(this->view.pressedTransition, mine.get());
    EXPECT_EQ(this->view.transitionEdge, 1);
    EXPECT_EQ(this->view.dragMode, CTrackViewerLink::kDragResize);
    EXPECT_TRUE(mine->IsSelected() && partner->IsSelected());
    EXPECT_EQ(this->other->IsSelected(), 0);
    ASSERT_EQ(this->view.toolTips.size(), 1u);
    EXPECT_EQ(this->view.toolTips[0].text, mine->GetDurationText());
    EXPECT_EQ(this->view.toolTips[0].point.x,
              TypeParam::kBeginTipAtLeft ? mine->GetBarRect().left : mine->GetBarRect().right)
        << "the tip at the end of a begin transition's bar that the clip kind shows it at";
    EXPECT_EQ(this->view.toolTips[0].point.y, mine->GetBarRect().bottom + 46 + 8);

    this->view.ClearRecord();
    // The handle press selected the pair. Everything is deselected so that the next checks show
    // what the bar press does by itself.
    this->document.SetSelected(0);
    EXPECT_EQ(this->clip->OnLButtonDown(onBar, kNone), 1);
    EXPECT_EQ(this->view.pressedTransition, mine.get());
    EXPECT_EQ(this->view.transitionEdge, 0);
    EXPECT_EQ(this->view.dragMode, CTrackViewerLink::kDragNone);
    // Unlike the handle, the bar selects nothing on the press; it waits for the release to tell a
    // click from a drag.
    EXPECT_FALSE(mine->IsSelected());
    // The release compares its point with this one. 5 pixels apart counts as a move, the same
    // point as a click, and both releases return 1.
    this->view.buttonDownPoint = {onBar.x + 5, onBar.y};
    EXPECT_EQ(this->clip->OnLButtonUp(onBar, kNone), 1);
    EXPECT_FALSE(mine->IsSelected()) << "a moved pointer selects nothing";
    this->view.buttonDownPoint = onBar;
    EXPECT_EQ(this->clip->OnLButtonUp(onBar, kNone), 1);
    EXPECT_TRUE(mine->IsSelected() && partner->IsSelected()) << "a click selects the pair";
}

TYPED_TEST_P(VisualClipMouseCases, AnAnimationEdgeIsResizedAndItsBarMoved) {
    // From 11 s to 13 s the range covers x 1100 to 1300, well inside the clip, so its edges do not
    // meet the trim handles.
    auto range = this->AddAnimation(*this->clip, {11, 0}, {13, 0});
    this->Relayout();
    // The flag picks the spot: true gives a point on an edge of the range, false one on its bar.
    const POINT edge = this->FindAnimationPoint(*range, true);
    const POINT bar = this->FindAnimationPoint(*range, false);
    this->other->SetSelected(1);

    EXPECT_EQ(this->clip->OnLButtonDown(edge, kNone), 1);
    EXPECT_EQ(this->view.grabbedAnimation, range);
    EXPECT_EQ(this->view.animationEdge, 1);
    EXPECT_EQ(this->view.dragMode, CTrackViewerLink::kDragResize);
    EXPECT_TRUE(range->IsSelected() && this->clip->IsSelected());
    EXPECT_EQ(this->other->IsSelected(), 0);
    ASSERT_EQ(this->view.toolTips.size(), 1u);
    EXPECT_EQ(this->view.toolTips[0].text, range->FormatTooltip());
    CRect tip;
    range->GetTooltipRect(tip);
    EXPECT_EQ(this->view.toolTips[0].point.y, tip.bottom + 8);
    EXPECT_EQ(this->clip->GetPropertyController()->GetAnimationController()->GetSelected().size(),
              1u);

    this->view.ClearRecord();
    // On the bar the range is grabbed as well, but with edge 0, no resize mode and no tooltip.
    EXPECT_EQ(this->clip->OnLButtonDown(bar, kNone), 1);
    EXPECT_EQ(this->view.grabbedAnimation, range);
    EXPECT_EQ(this->view.animationEdge, 0);
    EXPECT_EQ(this->view.dragMode, CTrackViewerLink::kDragNone);
    EXPECT_TRUE(this->view.toolTips.empty());

    // With Ctrl a range selected at the press goes on the release, and the this->clip with it.
    EXPECT_EQ(this->clip->OnLButtonDown(bar, kCtrl), 1);
    EXPECT_EQ(this->clip->OnLButtonUp(bar, kCtrl), 1);
    EXPECT_FALSE(range->IsSelected());
    EXPECT_FALSE(this->clip->IsSelected());
    EXPECT_TRUE(
        this->clip->GetPropertyController()->GetAnimationController()->GetSelected().empty());
    // With Ctrl an unselected range is added.
    EXPECT_EQ(this->clip->OnLButtonDown(bar, kCtrl), 1);
    EXPECT_EQ(this->clip->OnLButtonUp(bar, kCtrl), 1);
    EXPECT_TRUE(range->IsSelected() && this->clip->IsSelected());
}

TYPED_TEST_P(VisualClipMouseCases, TheRightReleaseOpensTheMenuOfWhatLiesUnderThePoint) {
    auto range = this->AddAnimation(*this->clip, {11, 0}, {12, 0});
    auto transition = this->AddTransition(*this->clip, CTransitionProperty::kEnd, {1, 0});
    this->Relayout();
    const POINT onRange = this->FindAnimationPoint(*range, false);
    // This point is on the end transition, in the last part of the clip. The animation range
    // covers x 1100 to 1200, so 1300, used below, lies on neither and reaches the clip itself.
    const POINT onTransition{transition->GetBarRect().left + 20, 20};

    EXPECT_EQ(this->clip->OnRButtonUp(onRange, kNone), 1);
    // The whole list is compared, so a second menu opened by the same release would fail. That is
    // also why the record is cleared between the releases.
    EXPECT_EQ(this->view.calls, std::vector<std::string>{"PopupAnimationMenu"});
    EXPECT_EQ(this->view.menuAnimation, range);
    this->view.ClearRecord();
    EXPECT_EQ(this->clip->OnRButtonUp(onTransition, kNone), 1);
    EXPECT_EQ(this->view.calls, std::vector<std::string>{"PopupTransitionMenu"});
    EXPECT_EQ(this->view.menuTransition, transition.get());
    this->view.ClearRecord();
    EXPECT_EQ(this->clip->OnRButtonUp({1300, 20}, kNone), 1);
    EXPECT_EQ(this->view.calls, std::vector<std::string>{"PopupElementMenu"});
    EXPECT_EQ(this->view.menuElement, this->clip.get());

    // Inside a time selection the time-selection menu comes first.
    this->document.GetLeftHandle()->SetTime({12, 0});
    this->document.GetRightHandle()->SetTime({14, 0});
    this->view.ClearRecord();
    EXPECT_EQ(this->clip->OnRButtonUp({1300, 20}, kNone), 1);
    EXPECT_EQ(this->view.calls, std::vector<std::string>{"PopupTimeSelectionMenu"});
}

TYPED_TEST_P(VisualClipMouseCases, TheRightPressSelectsWhatLiesUnderThePoint) {
    // A right press on a selected clip returns 0 and leaves the group whole, so that a menu can
    // act on all of it. On an unselected clip it selects that clip, and without Shift it drops the
    // others.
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
        this->clip->SetSelected(c.clipBefore);
        this->other->SetSelected(1);
        EXPECT_EQ(this->clip->OnRButtonDown(this->body, c.flags), c.result);
        EXPECT_EQ(this->clip->IsSelected(), c.clipAfter);
        EXPECT_EQ(this->other->IsSelected(), c.otherAfter);
    }
    auto range = this->AddAnimation(*this->clip, {11, 0}, {12, 0});
    this->Relayout();
    this->other->SetSelected(1);
    // The clip is still selected from the last row, where the press returned 0. Here the
    // unselected range lies under the point, so the press returns 1, selects the range and drops
    // the other clip.
    EXPECT_EQ(this->clip->OnRButtonDown(this->FindAnimationPoint(*range, false), kNone), 1);
    EXPECT_TRUE(range->IsSelected());
    EXPECT_EQ(this->other->IsSelected(), 0);
}

TYPED_TEST_P(VisualClipMouseCases, LayerRowsTakeTheirOwnPressesAndTheToggleACleanClick) {
    auto filter = CPropertyController::CreateFilterProperty(this->clip->GetPropertyController(), 1);
    ASSERT_NE(filter, nullptr);
    filter->SetRange({10, 0}, {15, 0});
    this->clip->GetPropertyController()->AddLayerProperty(filter, -1);
    // The rows have to be expanded before the layout, as the rectangle read next must not be
    // empty.
    this->clip->SetPropertyRowsExpanded(1);
    this->Relayout();
    const CRect rows = this->clip->GetPropertyRowsRect();
    ASSERT_FALSE(rows.IsRectEmpty());
    // x 1150 is 11.5 s, inside the filter's range of 10 s to 15 s; y is the middle of the rows.
    const POINT inRow{1150, rows.CenterPoint().y};
    this->other->SetSelected(1);

    EXPECT_EQ(this->clip->OnLButtonDown(inRow, kNone), 1);
    EXPECT_EQ(this->view.pressedProperty, filter.get());
    EXPECT_TRUE(filter->IsSelected());
    EXPECT_EQ(this->other->IsSelected(), 0);
    EXPECT_EQ(this->clip->OnLButtonUp(inRow, kNone), 0) << "the rows handle their own release";
    EXPECT_EQ(this->clip->OnRButtonUp(inRow, kNone), 1);
    // The record was not cleared in this case, so only the latest call is looked at.
    EXPECT_EQ(this->view.calls.back(), "PopupEffectMenu");
    EXPECT_EQ(this->view.menuProperty, filter.get());

    CElementHitRecord record;
    this->clip->HitTest(inRow, record);
    EXPECT_EQ(record.overRows, 1);

    const POINT toggle = this->clip->GetRowsToggleRect().CenterPoint();
    // The press point is 3 pixels away from the release, which is enough to make it no click; the
    // rows stay expanded.
    this->view.buttonDownPoint = {toggle.x + 3, toggle.y};
    EXPECT_EQ(this->clip->OnLButtonUp(toggle, kNone), 0) << "a moved pointer is no click";
    EXPECT_TRUE(this->clip->ArePropertyRowsExpanded());
    this->view.buttonDownPoint = toggle;
    EXPECT_EQ(this->clip->OnLButtonUp(toggle, kNone), 1);
    EXPECT_FALSE(this->clip->ArePropertyRowsExpanded());
    // Collapsing changes the layout, so the toggle's place is worked out anew before the second
    // click.
    this->Relayout();
    const POINT collapsedToggle = this->clip->GetRowsToggleRect().CenterPoint();
    this->view.buttonDownPoint = collapsedToggle;
    EXPECT_EQ(this->clip->OnLButtonUp(collapsedToggle, kNone), 1);
    EXPECT_TRUE(this->clip->ArePropertyRowsExpanded());
}

TYPED_TEST_P(VisualClipMouseCases, TheHoverRecordNamesWhatLiesUnderThePointer) {
    auto range = this->AddAnimation(*this->clip, {11, 0}, {12, 0});
    auto transition = this->AddTransition(*this->clip, CTransitionProperty::kEnd, {1, 0});
    this->Relayout();
    // Edges and handles give kTrim; bars and the bare body give kNone. The last two columns tell
    // whether the record must name the range or the transition, so a trim handle of the clip
    // itself is kTrim with neither.
    const struct {
        const char* what;
        POINT at;
        int mode;
        bool animation, transition;
    } cases[] = {
        {"a trim handle", {1001, 20}, CElementHitRecord::kTrim, false, false},
        {"an animation edge", this->FindAnimationPoint(*range, true), CElementHitRecord::kTrim,
         true, false},
        {"an animation bar", this->FindAnimationPoint(*range, false), CElementHitRecord::kNone,
         true, false},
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
        // A new record for each point, so that nothing found at the one before can remain in it.
        CElementHitRecord record;
        this->clip->HitTest(c.at, record);
        EXPECT_EQ(record.element, this->clip.get());
        EXPECT_EQ(record.mode, c.mode);
        EXPECT_EQ(record.animation == range, c.animation);
        EXPECT_EQ(record.transition == transition.get(), c.transition);
    }
    this->clip->SetLocked(1);
    CElementHitRecord locked;
    // The same point gave kTrim in the first row. A locked clip is still named as the element, but
    // offers no trim.
    this->clip->HitTest({1001, 20}, locked);
    EXPECT_EQ(locked.element, this->clip.get());
    EXPECT_EQ(locked.mode, CElementHitRecord::kNone);
}

TYPED_TEST_P(VisualClipMouseCases, ALockedClipRefusesEveryPress) {
    this->clip->SetLocked(1);
    EXPECT_EQ(this->clip->OnLButtonDown(this->body, kNone), 0);
    EXPECT_EQ(this->clip->OnLButtonUp(this->body, kNone), 0);
    EXPECT_EQ(this->clip->OnRButtonDown(this->body, kNone), 0);
    // Checked before the right release, which is the one action here that a locked clip answers:
    // it still opens the element menu.
    EXPECT_TRUE(this->view.calls.empty());
    EXPECT_EQ(this->clip->OnRButtonUp(this->body, kNone), 1);
    EXPECT_EQ(this->view.calls, std::vector<std::string>{"PopupElementMenu"});
}

// A new case must be added to this list as well as defined above; googletest reports a defined
// case that is not listed as an error. The list has to follow the cases and stay in their
// namespace.
REGISTER_TYPED_TEST_SUITE_P(
    VisualClipMouseCases, PressesAndReleasesSelectWithAndWithoutShiftOrCtrl,
    AReleaseAfterADragMoveChangesNothing, ATrimHandlePressSetsTheTrimModeAndShowsTheTimes,
    ATransitionHandleIsGrabbedWithItsPartnerAndItsDuration, AnAnimationEdgeIsResizedAndItsBarMoved,
    TheRightReleaseOpensTheMenuOfWhatLiesUnderThePoint, TheRightPressSelectsWhatLiesUnderThePoint,
    LayerRowsTakeTheirOwnPressesAndTheToggleACleanClick, TheHoverRecordNamesWhatLiesUnderThePointer,
    ALockedClipRefusesEveryPress);

} // namespace visual_clip_mouse
