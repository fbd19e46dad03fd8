/*
 * Checks the tree operations of the container base class: changing the child list, finding
 * neighbours, collecting elements into lists and passing states down. Each test builds clips with
 * a begin and an end time and hangs them into a bare container, in several cases with a second
 * container nested inside to show that a query reaches the leaves. Changes report 1 or 0, and the
 * tests then look at the list itself to see that a refused call altered nothing. The last test
 * sets the track against this base, because it orders its clips by time and not by call.
 */
#include "TestElements.h"

namespace {

using ElementList = CTContainer::ElementList;

// A container with no behaviour of its own beyond the base.
class TestContainer : public CTContainer {
public:
    explicit TestContainer(CTDocument* document) : CTContainer(nullptr, document) {}
};

class ContainerTest : public ModelTest {
protected:
    // Declared before the container, which is built with its address, so the document exists first
    // and is destroyed last.
    CTDocument document;
    TestContainer container{&document};
};

TEST_F(ContainerTest, AddAndInsertAdoptTheChildInOrder) {
    auto a = MakeClip(&document, {0, 0}, {1, 0});
    auto b = MakeClip(&document, {1, 0}, {2, 0});
    auto c = MakeClip(&document, {2, 0}, {3, 0});
    EXPECT_EQ(container.AddChild(nullptr), 0);
    EXPECT_EQ(container.AddChild(a), 1);
    // Inserting at 0 pushes the first clip to index 1, so the order becomes b, a.
    EXPECT_EQ(container.InsertChildAt(b, 0), 1);
    EXPECT_EQ(container.InsertChildAt(c, 7), 1) << "an index past the end appends";
    // Only indexes past the end are forgiven. A negative one is refused, and the count of 3 below
    // confirms that nothing was added twice.
    EXPECT_EQ(container.InsertChildAt(c, -1), 0);
    EXPECT_EQ(container.InsertChildAt(nullptr, 0), 0);
    ASSERT_EQ(container.GetChildCount(), 3);
    EXPECT_EQ(container.GetChildAt(0), b);
    EXPECT_EQ(container.GetChildAt(1), a);
    EXPECT_EQ(container.GetChildAt(2), c);
    EXPECT_EQ(container.GetChildAt(3), nullptr);
    EXPECT_EQ(container.GetChildAt(-1), nullptr);
    EXPECT_EQ(a->GetParent(), &container);
    EXPECT_EQ(container.IndexOfChild(c.get()), 2);
    EXPECT_EQ(container.IsContainer(), 1);
}

TEST_F(ContainerTest, RemovalRefusesStrangersAndKeepsTheParent) {
    auto a = MakeClip(&document, {0, 0}, {1, 0});
    auto b = MakeClip(&document, {1, 0}, {2, 0});
    // Covers the same span as b, so a removal that matched by times would take out the wrong clip.
    auto stranger = MakeClip(&document, {1, 0}, {2, 0});
    container.AddChild(a);
    container.AddChild(b);
    EXPECT_EQ(container.RemoveChild(stranger), 0);
    EXPECT_EQ(container.RemoveChild(nullptr), 0);
    // Index 2 equals the count and is the first one out of range. Insertion would append there,
    // but removal refuses.
    EXPECT_EQ(container.RemoveChildAt(2), 0);
    EXPECT_EQ(container.RemoveChildAt(-1), 0);
    EXPECT_EQ(container.GetChildCount(), 2);
    EXPECT_EQ(container.RemoveChildAt(0), 1);
    // The remaining clip moves down a place, so code that removes by index in a loop has to allow
    // for the shift.
    EXPECT_EQ(container.GetChildAt(0), b);
    // Removal does not clear the parent pointer. A removed clip still names its old container, so
    // the pointer is no proof that it is among the children.
    EXPECT_EQ(a->GetParent(), &container);
    EXPECT_EQ(container.RemoveChild(b), 1);
    EXPECT_EQ(container.GetChildCount(), 0);
}

TEST_F(ContainerTest, NeighboursAreFoundByIdentifier) {
    auto a = MakeClip(&document, {0, 0}, {1, 0});
    auto b = MakeClip(&document, {1, 0}, {2, 0});
    container.AddChild(a);
    container.AddChild(b);
    EXPECT_EQ(container.GetPreviousChild(a.get()), nullptr);
    EXPECT_EQ(container.GetNextChild(b.get()), nullptr);
    EXPECT_EQ(container.GetNextChild(a.get()), b);
    EXPECT_EQ(container.GetPreviousChild(b.get()), a);
    // Was never added, so it has no position here and both directions give null, just as they do
    // at the ends of the list.
    TestClip stranger(nullptr, &document);
    EXPECT_EQ(container.GetNextChild(&stranger), nullptr);
    EXPECT_EQ(container.GetPreviousChild(&stranger), nullptr);
    // Adding the clips gave them this parent, so asking a clip for its sibling agrees with asking
    // the container.
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(b->GetPreviousSibling(), a);
}

TEST_F(ContainerTest, LatestEndComparesAcrossRatesAndKeepsTies) {
    // Starts at a value other than zero to show that the call overwrites what it is given and does
    // not take the maximum with it.
    CTimeStamp end(9, 9);
    container.GetLatestEnd(end);
    EXPECT_EQ(end, CTimeStamp()) << "an empty container ends at 0";
    container.AddChild(MakeClip(&document, {0, 0}, {2, 0}));
    // 2 s at 25 per second ties 2 s at 30: the earlier value stays.
    container.AddChild(MakeClip(&document, {0, 0}, {2, 0, 0, 25}));
    container.GetLatestEnd(end);
    EXPECT_EQ(end, CTimeStamp(2, 0));
    // The nested container has no clip of its own beyond this one, so the 5 seconds can only come
    // from looking inside it.
    auto inner = std::make_shared<TestContainer>(&document);
    inner->AddChild(MakeClip(&document, {0, 0}, {5, 0}));
    container.AddChild(inner);
    container.GetLatestEnd(end);
    EXPECT_EQ(end, CTimeStamp(5, 0));
}

TEST_F(ContainerTest, CollectAroundTimeSortsLeavesBySpanningAndAfter) {
    // Seen from second 10, a clip that ends right there is in neither list, one from 5 to 12 spans
    // it, and one that begins there already counts as after.
    auto endsAt = MakeClip(&document, {5, 0}, {10, 0});
    auto spans = MakeClip(&document, {5, 0}, {12, 0});
    auto startsAt = MakeClip(&document, {10, 0}, {12, 0});
    auto inner = std::make_shared<TestContainer>(&document);
    inner->AddChild(spans);
    container.AddChild(endsAt);
    container.AddChild(inner);
    container.AddChild(startsAt);
    // The list is seeded with the clip that ends at 10. It would appear twice if the call also
    // counted it as spanning.
    ElementList spanning{endsAt}, after;
    container.CollectAroundTime(spanning, after, {10, 0});
    EXPECT_EQ(spanning, (ElementList{endsAt, spans})) << "appends, never clears";
    EXPECT_EQ(after, (ElementList{startsAt}));
}

TEST_F(ContainerTest, CollectByTypeAndSelectionWalkTheTree) {
    auto caption = MakeClip(&document, {0, 0}, {1, 0}, kElementCaption);
    auto video = MakeClip(&document, {0, 0}, {1, 0}, kElementVideo);
    auto innerCaption = MakeClip(&document, {2, 0}, {3, 0}, kElementCaption);
    auto inner = std::make_shared<TestContainer>(&document);
    inner->AddChild(innerCaption);
    container.AddChild(caption);
    container.AddChild(video);
    container.AddChild(inner);

    ElementList captions;
    // The last argument narrows the search: 0 takes every caption, 1 just the selected ones.
    // Results come in tree order, with a nested container's clips at its place in the list.
    container.CollectByType(captions, kElementCaption, 0);
    EXPECT_EQ(captions, (ElementList{caption, innerCaption}));

    innerCaption->SetSelected(1);
    video->SetSelected(1);
    ElementList selectedCaptions, selected, containing;
    container.CollectByType(selectedCaptions, kElementCaption, 1);
    EXPECT_EQ(selectedCaptions, (ElementList{innerCaption}));
    container.CollectSelected(selected);
    EXPECT_EQ(selected, (ElementList{video, innerCaption}));
    // Second 2, frame 15 lies inside the inner caption, which runs from 2 to 3. The video is
    // selected too but ended at 1, so it drops out.
    container.CollectSelectedContaining(containing, {2, 15}, CTimeStamp::OneFrame());
    EXPECT_EQ(containing, (ElementList{innerCaption}));

    innerCaption->SetName(L"Title");
    ElementList named;
    container.CollectByName(L"Title", named);
    EXPECT_EQ(named, (ElementList{innerCaption}));
    // The container itself was never given this name; it answers for the clip inside it. The
    // comparison respects case.
    EXPECT_EQ(container.NameEquals(L"Title"), 1);
    EXPECT_EQ(container.NameEquals(L"title"), 0);
}

TEST_F(ContainerTest, HighlightAndMarkOnlyPassDownAClear) {
    auto a = MakeClip(&document, {0, 0}, {1, 0});
    container.AddChild(a);
    // The child gets values of its own first, and the mark of 3 differs from the 5 below, so a
    // value passed down by mistake would be noticed.
    a->SetHighlighted(1);
    a->SetMark(3);
    container.SetHighlighted(1);
    container.SetMark(5);
    EXPECT_EQ(a->IsHighlighted(), 1);
    EXPECT_EQ(a->GetMark(), 3);
    EXPECT_EQ(container.GetMark(), 0);
    // Clearing does reach the children, so one call on the container resets the whole list.
    container.SetHighlighted(0);
    container.SetMark(0);
    EXPECT_EQ(a->IsHighlighted(), 0);
    EXPECT_EQ(a->GetMark(), 0);
}

TEST_F(ContainerTest, StatesPassDownToEveryChild) {
    auto a = MakeClip(&document, {0, 0}, {1, 0});
    container.AddChild(a);
    container.SetSelected(1);
    EXPECT_EQ(a->IsSelected(), 1);
    EXPECT_EQ(container.IsSelected(), 0) << "the container's own flag stays";
    // The clip is the one exempted from the deselection, so it keeps its flag.
    container.SetSelectedUnless(0, a.get());
    EXPECT_EQ(a->IsSelected(), 1);
    container.SetLocked(1);
    EXPECT_EQ(a->IsLocked(), 1);
    // Locking a clip does not deselect it.
    EXPECT_EQ(a->IsSelected(), 1);
    container.SetEnabled(0);
    EXPECT_EQ(a->IsEnabled(), 0);
    container.SetDragging(1);
    EXPECT_EQ(a->IsDragging(), 1);
    container.SetDropTarget(1);
    EXPECT_EQ(a->IsDropTarget(), 1);
    EXPECT_EQ(container.CanMove(), 0);
    EXPECT_EQ(container.CanTrim(), 0);
}

TEST_F(ContainerTest, OverlapAndPointQueriesAskTheChildren) {
    auto a = MakeClip(&document, {10, 0}, {20, 0});
    container.AddChild(a);
    // Ranges that merely touch do not overlap: the clip ends at 20 and the range begins there.
    // Starting at 19 they share a second.
    EXPECT_EQ(container.OverlapsRange({20, 0}, {30, 0}, 0), 0);
    EXPECT_EQ(container.OverlapsRange({19, 0}, {30, 0}, 0), 1);
    // Hit testing needs the positions set by this layout, so it has to come first.
    container.LayoutOnTrack(CRect(0, 0, 5000, 60));
    EXPECT_EQ(container.ElementFromPoint(CPoint(1500, 30)), a.get());
    EXPECT_EQ(container.ElementFromPoint(CPoint(500, 30)), nullptr);
}

TEST_F(ContainerTest, WriteJsonAppendsOneObjectPerChild) {
    container.AddChild(MakeClip(&document, {0, 0}, {1, 0}, kElementAudio));
    container.AddChild(MakeClip(&document, {1, 0}, {2, 0}, kElementImage));
    Json::Value array(Json::arrayValue);
    container.WriteJson(array, 0);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0]["_type"].asString(), "AUDIO");
    EXPECT_EQ(array[1]["_type"].asString(), "IMAGE");
    // Times are written as a number of frames: one second at 30 per second gives 30.
    EXPECT_EQ(array[1]["begintimestamp"].asInt(), 30);
}

TEST_F(ContainerTest, TracksKeepTheirClipsSortedByBegin) {
    CTTrack track(&document);
    auto late = MakeClip(&document, {5, 0}, {6, 0});
    auto early = MakeClip(&document, {1, 0}, {2, 0});
    auto tie = MakeClip(&document, {5, 0}, {7, 0});
    // Added as 5, 1, 5 and kept as 1, 5, 5. Of two clips with the same begin, the one added first
    // stays in front, even though the later one ends later.
    track.AddChild(late);
    track.AddChild(early);
    track.AddChild(tie);
    EXPECT_EQ(track.GetChildren(), (ElementList{early, late, tie}));
    EXPECT_EQ(track.FindChildById(tie->GetID()), tie);
    EXPECT_EQ(track.FindChildById(-7), nullptr);
}

} // namespace
