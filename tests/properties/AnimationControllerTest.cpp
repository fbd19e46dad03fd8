/*
 * Checks how an element's property controller and its animation controller keep, look up, select,
 * draw and store animation ranges. The recurring rule is the chain: ranges are sorted by begin,
 * the first starts from the element's base image, and each later one starts from the end image of
 * the range before it. Lookups, key edits, the drop preview and loading are tested against that
 * rule. The fixture's clip runs from 0 s to 10 s, and a test either adds ranges straight to the
 * animation controller or goes through the property controller, which also updates the element.
 */
#include "AnimationTestSupport.h"
#include "document/TimelineItems.h"

namespace {

class AnimationControllerTest : public PropertyTest {
protected:
    // Adds to the animation controller directly and returns the same object, so a test can go on
    // checking the range that sits in the list.
    std::shared_ptr<CAnimationProperty> Add(CTimeStamp begin, CTimeStamp end, int endOpacity = 50) {
        auto range = MakeRange(controller, begin, end, endOpacity);
        animations.AddRange(range);
        return range;
    }

    // The order of these members matters: controller is taken from clip and animations from
    // controller, and members are initialized in the order of their declaration.
    TestElement clip{1, Sec(0), Sec(10)};
    CPropertyController& controller = clip.Controller();
    CAnimationPropertyController& animations = *controller.GetAnimationController();
};

TEST_F(AnimationControllerTest, OnlyElementsWithAnImagePropertyGetAnimations) {
    // The last argument leaves this element without an image property. It then has no animation
    // controller, and the calls below must answer with false or an empty result instead of relying
    // on one.
    TestElement caption{2, Sec(0), Sec(5), 0};
    EXPECT_EQ(caption.Controller().GetAnimationController(), nullptr);
    EXPECT_FALSE(caption.Controller().PreviewAnimationDrop(2, Sec(1)));
    EXPECT_FALSE(caption.Controller().HitTestAnimation(POINT{1, 1}));
    EXPECT_FALSE(caption.GetAnimationAt(POINT{1, 1}));
    ASSERT_NE(controller.GetAnimationController(), nullptr);
    const auto made = CPropertyController::CreateProperty(&controller, 33, 6);
    const auto range = std::dynamic_pointer_cast<CAnimationProperty>(made);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->GetKind(), 6);
    // The ID holds the element's ID in its thousands, here 1 for the fixture's clip.
    EXPECT_EQ(range->GetID() / 1000, 1);
}

TEST_F(AnimationControllerTest, RangesStaySortedAndChained) {
    controller.GetImageProperty()->m_opacity = 77;
    auto late = Add(Sec(5), Sec(6), 20);
    auto early = Add(Sec(1), Sec(2), 40);
    // Begins at the same time as late but is added after it, so it must come behind late and start
    // from late's end image, 20.
    auto twin = Add(Sec(5), Sec(7), 60);
    ASSERT_EQ(animations.GetRanges().size(), 3u);
    EXPECT_EQ(animations.GetRanges()[0], early);
    EXPECT_EQ(animations.GetRanges()[1], late) << "equal begins keep their order";
    EXPECT_EQ(animations.GetRanges()[2], twin);
    EXPECT_EQ(early->GetStartImageProperty()->m_opacity, 77);
    EXPECT_EQ(late->GetStartImageProperty()->m_opacity, 40);
    EXPECT_EQ(twin->GetStartImageProperty()->m_opacity, 20);

    // With early gone, late becomes the first range, and its start key goes back to the base
    // image's 77.
    animations.RemoveRange(early);
    EXPECT_EQ(late->GetStartImageProperty()->m_opacity, 77);
    // Removing a range that is no longer in the list must change nothing.
    animations.RemoveRange(early);
    EXPECT_EQ(animations.GetRanges().size(), 2u);
}

TEST_F(AnimationControllerTest, AddRangesReportsTheLatestEnd) {
    // Later than the ends of both ranges below, so the test can tell that the value is overwritten
    // with 6 s and not kept as a running maximum.
    CTimeStamp latest(9, 9);
    animations.AddRanges({}, latest);
    EXPECT_EQ(latest, CTimeStamp(9, 9)) << "an empty list changes nothing";
    // The range that ends last is also the one that begins first. The latest end therefore has to
    // come from comparing the ends, not from the last range in sorted order.
    animations.AddRanges(
        {MakeRange(controller, Sec(3), Sec(4)), MakeRange(controller, Sec(1), Sec(6))}, latest);
    EXPECT_EQ(latest, Sec(6));
    EXPECT_EQ(animations.GetRanges().front()->m_begin, Sec(1));
}

TEST_F(AnimationControllerTest, TheImageAtATimeFollowsTheChain) {
    controller.GetImageProperty()->m_opacity = 90;
    auto a = Add(Sec(1), Sec(2), 40);
    auto b = Add(Sec(3), Sec(4), 10);
    a->SetEasingId(1);
    struct Case {
        CTimeStamp t;
        int opacity;
    };
    // Before the first range the base's 90 holds. Halfway through a, at frame 15 of 30, the
    // opacity is (90 + 40) / 2 = 65. In the gap it stays at a's end value, 40, and after b at 10.
    const Case cases[] = {{Sec(0), 90},     {Sec(1, 15), 65}, {Sec(2), 40},
                          {Sec(2, 15), 40}, {Sec(4), 10},     {Sec(9), 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.ToFrameCount());
        EXPECT_EQ(animations.GetRangeImagePropertyAt(c.t)->m_opacity, c.opacity);
        EXPECT_EQ(animations.GetImagePropertyAt(c.t)->m_opacity, c.opacity);
        EXPECT_EQ(controller.GetImagePropertyAt(c.t)->m_opacity, c.opacity);
    }
    // In a gap the lookup hands out the start key of the next range itself, which by the chain
    // equals the end image of the range before.
    EXPECT_EQ(animations.GetRangeImagePropertyAt(Sec(2, 15)), b->GetStartImageProperty());
    EXPECT_NE(controller.GetImagePropertyAt(Sec(9)), b->GetEndImageProperty())
        << "the controller hands out copies";
    animations.RemoveRange(a);
    animations.RemoveRange(b);
    // Without ranges the range lookup is empty, while the controller falls back to the base image.
    EXPECT_FALSE(animations.GetRangeImagePropertyAt(Sec(1)));
    EXPECT_EQ(controller.GetImagePropertyAt(Sec(1))->m_opacity, 90);
}

TEST_F(AnimationControllerTest, FindersAnswerByBeginsAndEnds) {
    EXPECT_FALSE(animations.FindRangeForTime(Sec(1)));
    EXPECT_FALSE(animations.FindRangeEndedBy(Sec(1)));
    EXPECT_TRUE(animations.IsAtOrBeforeFirstRange(Sec(5)));
    auto a = Add(Sec(1), Sec(2));
    auto b = Add(Sec(3), Sec(4));
    // The answer is the first range that ends after the time, or the last range if there is none.
    // At exactly 2 s, range a has ended, so b is found.
    EXPECT_EQ(animations.FindRangeForTime(Sec(0)), a);
    EXPECT_EQ(animations.FindRangeForTime(Sec(2)), b);
    EXPECT_EQ(animations.FindRangeForTime(Sec(8)), b);
    // Here the answer is the last range whose end is at or before the time. Range a has begun at 1
    // s but not ended, so nothing is found.
    EXPECT_FALSE(animations.FindRangeEndedBy(Sec(1)));
    EXPECT_EQ(animations.FindRangeEndedBy(Sec(2)), a);
    EXPECT_EQ(animations.FindRangeEndedBy(Sec(3, 15)), a);
    EXPECT_EQ(animations.FindRangeEndedBy(Sec(5)), b);
    EXPECT_TRUE(animations.IsAtOrBeforeFirstRange(Sec(1)));
    EXPECT_FALSE(animations.IsAtOrBeforeFirstRange(Sec(1, 1)));
}

TEST_F(AnimationControllerTest, KeyImagesGoWhereTheyAreInEffect) {
    auto a = Add(Sec(1), Sec(2), 40);
    auto b = Add(Sec(2), Sec(3), 41);
    auto c = Add(Sec(5), Sec(6), 42);
    // One image object is reused for the cases; only its opacity changes, as the mark of the
    // current edit.
    auto image = std::make_shared<CImageProperty>();
    struct Case {
        CTimeStamp t;
        int aStart, aEnd, bStart, bEnd, cStart, cEnd;
    };
    // 1 marks what the edit reaches.
    const Case cases[] = {
        {Sec(0), 1, 0, 0, 0, 0, 0}, {Sec(1), 1, 0, 0, 0, 0, 0}, {Sec(1, 15), 0, 0, 0, 0, 0, 0},
        {Sec(2), 0, 1, 1, 0, 0, 0}, {Sec(4), 0, 0, 0, 1, 1, 0}, {Sec(5, 1), 0, 0, 0, 0, 0, 0},
        {Sec(6), 0, 0, 0, 0, 0, 1}, {Sec(9), 0, 0, 0, 0, 0, 1},
    };
    // Starts above the opacities in use and rises with each case, so a marked key cannot be
    // mistaken for one that kept its value.
    int mark = 200;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t.ToFrameCount());
        // Brings the start keys back in line with the chain before the values are noted. Otherwise
        // a start key edited in the previous case, such as a's at 0 s, would carry its mark into
        // this one.
        animations.SortAndChain();
        const int before[6] = {
            a->GetStartImageProperty()->m_opacity, a->GetEndImageProperty()->m_opacity,
            b->GetStartImageProperty()->m_opacity, b->GetEndImageProperty()->m_opacity,
            c->GetStartImageProperty()->m_opacity, c->GetEndImageProperty()->m_opacity};
        image->m_opacity = ++mark;
        animations.SetKeyImageAt(k.t, image);
        const int after[6] = {
            a->GetStartImageProperty()->m_opacity, a->GetEndImageProperty()->m_opacity,
            b->GetStartImageProperty()->m_opacity, b->GetEndImageProperty()->m_opacity,
            c->GetStartImageProperty()->m_opacity, c->GetEndImageProperty()->m_opacity};
        const int expected[6] = {k.aStart, k.aEnd, k.bStart, k.bEnd, k.cStart, k.cEnd};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(after[i], expected[i] ? mark : before[i]) << "key " << i;
    }
}

TEST_F(AnimationControllerTest, TheControllerStoresEditsInTheBaseAndTheKeys) {
    auto image = std::make_shared<CImageProperty>();
    image->m_opacity = 11;
    controller.SetImagePropertyAt(Sec(4), image);
    EXPECT_EQ(controller.GetImageProperty()->m_opacity, 11) << "no ranges: the base";
    auto a = Add(Sec(2), Sec(3), 40);
    image->m_opacity = 12;
    // 1 s is before the first range, where the base image is what shows. The edit goes to the base
    // and also to a's start key, so the two stay equal as the chain demands.
    controller.SetImagePropertyAt(Sec(1), image);
    EXPECT_EQ(controller.GetImageProperty()->m_opacity, 12);
    EXPECT_EQ(a->GetStartImageProperty()->m_opacity, 12);
    image->m_opacity = 13;
    controller.SetImagePropertyAt(Sec(5), image);
    // The image object now holds 13 and the base still 12, so the base keeps its own copy and an
    // edit after the range does not reach it.
    EXPECT_EQ(controller.GetImageProperty()->m_opacity, 12);
    EXPECT_EQ(a->GetEndImageProperty()->m_opacity, 13);
    EXPECT_EQ(controller.GetAnimationImagePropertyAt(Sec(5))->m_opacity, 13);

    controller.SetImageSnapshot(image);
    ASSERT_TRUE(controller.GetImageSnapshot());
    // The snapshot must be a copy, so that later edits of the image do not change it.
    EXPECT_NE(controller.GetImageSnapshot(), image);
    EXPECT_EQ(controller.GetImageSnapshot()->m_opacity, 13);
}

TEST_F(AnimationControllerTest, TheKeyMarkFollowsThePlayhead) {
    auto a = Add(Sec(1), Sec(2));
    auto b = Add(Sec(3), Sec(4));
    // The handle rectangles compared further down exist only after a layout. 1000 pixels for 10 s
    // give 100 pixels per second.
    a->CalcLayout(RECT{0, 0, 1000, 40});
    b->CalcLayout(RECT{0, 0, 1000, 40});
    struct Case {
        CTimeStamp t;
        int a, b;
    };
    // A range's end key is marked from its end up to and including the begin of the next range: at
    // 3 s it is still a's, one half second later none. After the last range the mark stays on b,
    // but 11 s is past the clip's end and marks nothing.
    const Case cases[] = {{Sec(0), 0, 0},     {Sec(1, 15), 0, 0}, {Sec(2), 1, 0},
                          {Sec(2, 15), 1, 0}, {Sec(3), 1, 0},     {Sec(3, 15), 0, 0},
                          {Sec(4), 0, 1},     {Sec(9), 0, 1},     {Sec(11), 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.ToFrameCount());
        animations.MarkKeyFrameAt(c.t);
        EXPECT_EQ(a->IsKeyMarked(), c.a);
        EXPECT_EQ(b->IsKeyMarked(), c.b);
    }
    animations.MarkKeyFrameAt(Sec(2));
    RECT marked;
    animations.GetMarkedKeyRect(marked);
    RECT handle;
    a->GetEndHandleRect(handle);
    EXPECT_EQ(CRect(marked), CRect(handle));
    // The mark moves from a to b, so the repaint area has to cover both handles; with only the new
    // one, the old mark would stay on screen.
    animations.MarkKeyFrameAt(Sec(5));
    RECT other;
    b->GetEndHandleRect(other);
    CRect both;
    both.UnionRect(&handle, &other);
    EXPECT_EQ(animations.GetRepaintRect(), both) << "the old and the new mark are repainted";

    // Touching ranges: the earlier one is marked at the junction.
    animations.RemoveRange(b);
    auto touching = Add(Sec(2), Sec(3));
    animations.MarkKeyFrameAt(Sec(2));
    EXPECT_EQ(a->IsKeyMarked(), 1);
    EXPECT_EQ(touching->IsKeyMarked(), 0);
}

TEST_F(AnimationControllerTest, SelectingAnElementMarksTheKeyAtThePlayhead) {
    CTDocument document;
    MediaClip media(&document, Sec(0), Sec(10), 640, 480);
    auto range = MakeRange(media.Controller(), Sec(1), Sec(2));
    media.Controller().AddAnimation(range);
    // The playhead is in the document, so this test needs a real document and clip. At 3 s the
    // range at 1-2 s has ended, which makes its end key the one to mark on selection.
    document.GetPlayhead()->SetTime(Sec(3));
    media.SetSelected(1);
    EXPECT_EQ(range->IsKeyMarked(), 1);
    EXPECT_EQ(range->IsSelected(), 0) << "selecting an element does not select its ranges";
    media.SetSelected(0);
    EXPECT_EQ(range->IsKeyMarked(), 0);
}

TEST_F(AnimationControllerTest, TheSelectionKeepsTheOrderOfSelecting) {
    auto a = Add(Sec(1), Sec(2));
    auto b = Add(Sec(3), Sec(4));
    // The flag on the range and the controller's list of selected ranges are set in two steps, and
    // the list is what keeps the order.
    b->SetSelected(1);
    controller.SelectAnimation(b);
    a->SetSelected(1);
    controller.SelectAnimation(a);
    ASSERT_EQ(animations.GetSelected().size(), 2u);
    EXPECT_EQ(animations.GetSelected().back(), a);
    controller.SelectAnimation(b);
    EXPECT_EQ(animations.GetSelected().back(), b) << "re-selecting makes it the latest";
    std::vector<std::shared_ptr<CAnimationProperty>> selected;
    // The second argument picks what is collected: 1 takes the selected ranges only, 0 takes them
    // regardless of selection, as the last lines of the test show.
    clip.CollectAnimations(selected, 1);
    EXPECT_EQ(selected.size(), 2u);
    // Removing a range must also take it out of the selection, or the list would go on holding a
    // range the element no longer has.
    animations.RemoveRange(a);
    EXPECT_EQ(animations.GetSelected().size(), 1u);
    controller.SetAllSelected(0);
    EXPECT_TRUE(animations.GetSelected().empty());
    EXPECT_EQ(b->IsSelected(), 0);
    std::vector<std::shared_ptr<CAnimationProperty>> all;
    clip.CollectAnimations(all, 0);
    EXPECT_EQ(all.size(), 1u);
}

TEST_F(AnimationControllerTest, AnAddedSelectedRangeSelectsTheElement) {
    auto range = MakeRange(controller, Sec(1), Sec(2));
    range->SetSelected(1);
    // Goes through the property controller, which reads the range's flag, selects the element and
    // enters the range in the selection.
    controller.AddAnimation(range);
    EXPECT_EQ(clip.IsSelected(), 1);
    ASSERT_EQ(animations.GetSelected().size(), 1u);
    controller.RemoveAnimation(range);
    EXPECT_TRUE(animations.GetRanges().empty());
    EXPECT_TRUE(animations.GetSelected().empty());
}

TEST_F(AnimationControllerTest, HitTestsTakeTheFirstRangeInOrder) {
    clip.Place(0, 0, 1000, 40);
    auto a = Add(Sec(2), Sec(2, 1));
    auto b = Add(Sec(2, 1), Sec(4));
    // Has to come after Place and after the ranges are added, since the bars are computed from
    // both. At 100 pixels per second b starts at x = 203.
    controller.LayoutAnimations();
    // a's short bar reaches over b's start: a point in both goes to a.
    const POINT shared{203, 20};
    ASSERT_TRUE(a->HitTestShape(shared));
    ASSERT_TRUE(b->HitTestShape(shared));
    EXPECT_EQ(animations.RangeFromPoint(shared), a);
    EXPECT_EQ(controller.HitTestAnimation(shared), a);
    EXPECT_EQ(clip.GetAnimationAt(POINT{300, 20}), b);
    // HitTest answers only near an end of a range: x = 402 is close to b's end at 400, while x =
    // 300 is the middle of the bar and gives null, although RangeFromPoint finds b there.
    EXPECT_EQ(animations.HitTest(POINT{402, 20}), b.get());
    EXPECT_EQ(animations.HitTest(POINT{300, 20}), nullptr);
    EXPECT_FALSE(animations.RangeFromPoint(POINT{300, 35}));
}

TEST_F(AnimationControllerTest, ThePreviewTakesPartInTheImageLookup) {
    controller.GetImageProperty()->m_opacity = 90;
    auto preview = [&](int kind, CTimeStamp end) {
        return controller.PreviewAnimationDrop(kind, end);
    };
    // No ranges: the preview alone.
    ASSERT_TRUE(preview(2, Sec(3)));
    ASSERT_TRUE(controller.GetAnimationDropPreview());
    // The preview behaves like a range of its own: before it the base's 90 shows, and after it its
    // end value, 0 for kind 2.
    EXPECT_EQ(controller.GetImagePropertyAt(Sec(1))->m_opacity, 90);
    EXPECT_EQ(controller.GetImagePropertyAt(Sec(5))->m_opacity, 0);
    EXPECT_EQ(animations.GetImagePropertyAt(Sec(5)),
              controller.GetAnimationDropPreview()->GetEndImageProperty());
    controller.ClearDropPreview(8);
    EXPECT_FALSE(controller.GetAnimationDropPreview());
    EXPECT_EQ(controller.GetImagePropertyAt(Sec(5))->m_opacity, 90);

    // A preview before a range: the range then starts from the preview's end.
    auto later = Add(Sec(6), Sec(7), 30);
    // The preview takes part in the chain although it is not in the range list, so later now
    // starts from its end value, 100.
    ASSERT_TRUE(preview(3, Sec(3)));
    EXPECT_EQ(later->GetStartImageProperty()->m_opacity, 100);
    EXPECT_EQ(controller.GetImagePropertyAt(Sec(3))->m_opacity, 100);
    EXPECT_EQ(controller.GetImagePropertyAt(Sec(7))->m_opacity, 30);
    controller.ClearDropPreview(4);
    EXPECT_TRUE(controller.GetAnimationDropPreview()) << "another kind leaves it";
    controller.ClearDropPreview(8);
    EXPECT_EQ(later->GetStartImageProperty()->m_opacity, 90) << "re-chained";

    // A preview after a range.
    ASSERT_TRUE(preview(2, Sec(9)));
    // Inside later the preview has no say, because it lies behind the range; the value must be the
    // one the range computes itself.
    EXPECT_EQ(controller.GetImagePropertyAt(Sec(6, 15))->m_opacity,
              later->Evaluate(Sec(6, 15))->m_opacity);
    EXPECT_EQ(controller.GetImagePropertyAt(Sec(9))->m_opacity, 0);
    // Showing a preview must not select the element, unlike adding a selected range.
    EXPECT_EQ(clip.IsSelected(), 0);
    clip.ClearDropPreview(8);
    EXPECT_FALSE(controller.GetAnimationDropPreview());
}

TEST_F(AnimationControllerTest, AProjectRoundTripReChainsTheStartKeys) {
    controller.GetImageProperty()->m_opacity = 64;
    auto first = Add(Sec(1), Sec(2), 10);
    auto second = Add(Sec(3), Sec(4), 20);
    second->SetEasingId(17);
    Json::Value object(Json::objectValue);
    controller.Save(object);
    ASSERT_TRUE(object["attributesAnimations"].isArray());
    ASSERT_EQ(object["attributesAnimations"].size(), 2u);
    // The file lists them late first and holds a stale start key.
    std::swap(object["attributesAnimations"][0], object["attributesAnimations"][1]);
    // After the swap, entry 0 is the range at 3-4 s. Its stored start value of 3 contradicts the
    // chain, which gives 10 from the first range's end, and loading must arrive at 10.
    object["attributesAnimations"][0]["startimageproperty"]["attributesImage"]["opacity"] = 3;

    TestElement copy{2, Sec(0), Sec(10)};
    copy.Controller().Load(object);
    const auto& ranges = copy.Controller().GetAnimationController()->GetRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0]->m_begin, Sec(1));
    EXPECT_EQ(ranges[1]->m_begin, Sec(3));
    EXPECT_EQ(ranges[0]->GetStartImageProperty()->m_opacity, 64);
    EXPECT_EQ(ranges[1]->GetStartImageProperty()->m_opacity, 10);
    EXPECT_EQ(ranges[1]->GetEndImageProperty()->m_opacity, 20);
    EXPECT_EQ(ranges[1]->GetEasingId(), 17);
    // The loaded range gets an ID from the element it now belongs to, 2, not from the one that
    // saved it.
    EXPECT_EQ(ranges[0]->GetID() / 1000, 2);

    TestElement old{3, Sec(0), Sec(10)};
    old.Controller().LoadV3(object);
    EXPECT_TRUE(old.Controller().GetAnimationController()->GetRanges().empty())
        << "version 3 has no animations";
}

TEST_F(AnimationControllerTest, NoRangesWriteNullAndNullReadsNone) {
    Json::Value object(Json::objectValue);
    controller.Save(object);
    ASSERT_TRUE(object.isMember("attributesAnimations"));
    // The member is written even without ranges, with null as its value, and reading null gives an
    // empty list.
    EXPECT_TRUE(object["attributesAnimations"].isNull());
    TestElement copy{2, Sec(0), Sec(10)};
    copy.Controller().Load(object);
    EXPECT_TRUE(copy.Controller().GetAnimationController()->GetRanges().empty());

    // Entries of the wrong shape make no range and no crash.
    object["attributesAnimations"] = Json::Value(Json::arrayValue);
    object["attributesAnimations"].append(Json::Value("text"));
    object["attributesAnimations"].append(Json::Value(Json::objectValue));
    copy.Controller().Load(object);
    // The count matches the number of entries, the string and the empty object.
    EXPECT_EQ(copy.Controller().GetAnimationController()->GetRanges().size(), 2u);
}

TEST_F(AnimationControllerTest, ACopiedElementGetsCopiesOfTheRanges) {
    auto a = Add(Sec(1), Sec(2), 10);
    a->SetEasingId(5);
    TestElement twin{2, Sec(0), Sec(10)};
    twin.Controller().CopyFrom(controller);
    const auto& ranges = twin.Controller().GetAnimationController()->GetRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_NE(ranges[0], a);
    EXPECT_EQ(ranges[0]->GetEasingId(), 5);
    EXPECT_EQ(ranges[0]->GetEndImageProperty()->m_opacity, 10);
    // The owner must be the new element's controller. A copy that still pointed to the source
    // would follow the wrong element.
    EXPECT_EQ(ranges[0]->GetOwner(), &twin.Controller());
}

} // namespace
