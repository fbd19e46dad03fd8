/*
 * Exercises the timeline document as a whole: what a new project holds, how its size and end time
 * are worked out, and how lookups, selection, loading and drop previews behave. The tests share
 * one document, which the fixture fills with two tracks: index 0 is the virtual track and index 1
 * the ordinary one. Clips are put on those tracks and the document is then asked for its answer,
 * often again after a change, because some answers are kept between calls. The end time is
 * refreshed by MoveTo, so tests that add clips call it before they read the end or a width derived
 * from it. Pixel figures assume 100 pixels a second unless a test changes the scale.
 */
#include "TestElements.h"
#include "document/AlignmentManager.h"
#include "document/ElementHitRecord.h"
#include "document/TimelineItems.h"
#include "properties/PropertyController.h"
#include "tests/settings/LanguageFile.h"

#include <functional>

namespace {

using ElementList = CTContainer::ElementList;

// Stores a copy of the data of a notification in the order of arrival, so a test can check both
// the sequence and the contents after the call that sent them has returned.
class RecordingObserver : public CObserver {
public:
    int Notify(CObservable*, CObserverNotificationData* data) override {
        received.push_back(*data);
        return 0;
    }
    std::vector<CObserverNotificationData> received;
};

// Gives a test a document on which NewDocument has already run. Tests that need another height
// factor, language or an untouched document build their own local one.
class DocumentTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        document.NewDocument();
    }
    // The cast yields null for a child that is not a track, and callers use the result unchecked,
    // so the index must be that of an existing track.
    std::shared_ptr<CTTrack> Track(int index) {
        return std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(index));
    }

    CTDocument document;
};

TEST_F(DocumentTest, NewProjectHasTwoTracksAndTheDefaultNames) {
    EXPECT_EQ(document.GetName(), CString(L"Untitled.rfpjx"));
    EXPECT_EQ(document.GetAutosaveName(), CString(L"Untitled.autosave.rfpjx"));
    EXPECT_EQ(document.GetID(), 0);
    EXPECT_EQ(document.IsNew(), 1);
    EXPECT_EQ(document.GetType(), kElementDocument);
    ASSERT_EQ(document.GetChildCount(), 2);
    EXPECT_EQ(Track(0)->GetID(), 1);
    EXPECT_EQ(Track(0)->IsVirtual(), 1);
    EXPECT_EQ(Track(0)->GetName(), CString());
    EXPECT_EQ(Track(1)->GetID(), 2);
    EXPECT_EQ(Track(1)->IsVirtual(), 0);
    EXPECT_EQ(Track(1)->GetName(), CString(L"Track 1"));
    EXPECT_EQ(document.GetBegin(), CTimeStamp());
    EXPECT_EQ(document.GetEnd(), CTimeStamp());
    EXPECT_EQ(document.GetPlayhead()->GetTime(), CTimeStamp());
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), CTimeStamp());
    EXPECT_EQ(document.GetRightHandle()->GetTime(), CTimeStamp());
    EXPECT_EQ(document.GetPlayheadCoupling(), 7);
    EXPECT_EQ(document.GetFormatVersion(), CString(L"3.0"));
}

// The language is set before the local document is created, since the names are taken when
// NewDocument runs. The track's text is used as it stands: the number is appended after a space
// and the %s is not filled in, so "Piste %s" becomes "Piste %s 1".
TEST_F(DocumentTest, NewProjectNamesComeFromTheLanguageFile) {
    const TestLanguageFile language("[Common]\nIDS_DOCUMENT_DEFAULT_NAME=Sans titre\n"
                                    "[TrackViewer]\nIDS_TRACK_NAME=Piste %s\n");
    SetMultiLanguage(language.Module());
    CTDocument localised;
    localised.NewDocument();
    EXPECT_EQ(localised.GetName(), CString(L"Sans titre.rfpjx"));
    EXPECT_EQ(localised.GetAutosaveName(), CString(L"Sans titre.autosave.rfpjx"));
    EXPECT_EQ(localised.GetChildAt(1)->GetName(), CString(L"Piste %s 1"));
}

TEST_F(DocumentTest, DefaultTrackHeightsFollowTheFactor) {
    // Virtual: 55. Ordinary at factor 30: 55 + 5 x 0 = 55; at factor 0: 55 + 150 = 205.
    EXPECT_EQ(Track(0)->GetHeight(), 55);
    EXPECT_EQ(Track(1)->GetHeight(), 55);
    CTDocument tall(0);
    tall.NewDocument();
    EXPECT_EQ(tall.GetChildAt(1)->GetHeight(), 205);
    // At 192 DPI, twice the usual 96, both parts of the height double. Factor 20 is 10 below 30,
    // so the extra is 10 x 10 = 100 on a base of 110, where the unscaled sum would be 55 + 5 x 10
    // = 105.
    CDpiScale::SetScreenDpi(192, 192);
    CTDocument scaled(20);
    scaled.NewDocument();
    // 110 + 10 x 10 = 210; the virtual track 110.
    EXPECT_EQ(scaled.GetChildAt(1)->GetHeight(), 210);
    EXPECT_EQ(scaled.GetChildAt(0)->GetHeight(), 110);
}

// Default numbers count upward from the last track, so the existing "Track 1" keeps its number
// only while it is last. Here the new track goes in at index 2 and takes "Track 1", which pushes
// the older one to "Track 2". Removing index 2 makes the older track last again: its default name
// returns to "Track 1", while the name set by SetName is left alone.
TEST_F(DocumentTest, AddingTracksRenumbersTheDefaultNamesFromTheEnd) {
    auto added = std::make_shared<CTTrack>(&document);
    EXPECT_EQ(document.AddChild(added), 1);
    EXPECT_EQ(Track(1)->GetName(), CString(L"Track 2"));
    EXPECT_EQ(Track(2)->GetName(), CString(L"Track 1"));
    Track(1)->SetName(L"Voice");
    EXPECT_EQ(document.RemoveChildAt(2), 1);
    EXPECT_EQ(Track(1)->GetName(), CString(L"Voice")) << "a name the user gave stays";
    EXPECT_EQ(Track(1)->GetDefaultName(), CString(L"Track 1"));
}

TEST_F(DocumentTest, RefusedRemovalRenumbersNothing) {
    Track(1)->SetName(L"Kept");
    // The default name is set to a text that renumbering would replace with "Track 1". Finding it
    // unchanged after the refused call shows that the renumbering did not run, which the visible
    // name alone could not show.
    Track(1)->SetDefaultName(L"Kept");
    EXPECT_EQ(document.RemoveChildAt(5), 0);
    EXPECT_EQ(Track(1)->GetDefaultName(), CString(L"Kept"));
}

TEST_F(DocumentTest, ScrollWidthCoversTheLatestTimeWithAMargin) {
    const CRect view(0, 0, 800, 400);
    EXPECT_EQ(document.GetScrollWidth(view), 800);
    Track(1)->AddChild(MakeClip(&document, {0, 0}, {10, 0}));
    // Adding the clip does not by itself have to refresh the document's end; MoveTo works it out
    // from the clips, and the width is read after that.
    document.MoveTo(CTimeStamp());
    // 10 s is 1000 pixels at the default zoom: 1000 + 90.
    EXPECT_EQ(document.GetScrollWidth(view), 1090);
}

// The document has no clips, so its end stays at zero and the playhead alone decides the width. At
// 20 s the layout stores 2000 + 90 = 2090. At 12 s the need is 1290, but the stored 2090 is kept
// as the playhead is still past the end. Back at zero the width falls to the view's 800, and a
// minimum of 900 then raises it.
TEST_F(DocumentTest, ContentWidthNeverShrinksWhileThePlayheadIsPastTheEnd) {
    const CRect view(0, 0, 800, 400);
    document.SetPlayheadTime({20, 0});
    document.LayoutOnTrack(view);
    EXPECT_EQ(document.GetWidth(), 2090);
    document.SetPlayheadTime({12, 0});
    EXPECT_EQ(document.GetContentWidth(view), 2090);
    document.SetPlayheadTime({0, 0});
    EXPECT_EQ(document.GetContentWidth(view), 800) << "with the end latest it may shrink";
    document.SetMinimumWidth(900);
    EXPECT_EQ(document.GetContentWidth(view), 900);
}

TEST_F(DocumentTest, TracksAreLaidOutAgainstTheBottomOfTheContent) {
    const CRect view(0, 0, 800, 400);
    document.LayoutOnTrack(view);
    EXPECT_EQ(document.GetHeight(), 400);
    // Last track at the bottom (345..400), the virtual one above it (290..345).
    EXPECT_EQ(Track(1)->GetTrackRect(), CRect(0, 345, 800, 400));
    EXPECT_EQ(Track(0)->GetTrackRect(), CRect(0, 290, 800, 345));
    // The content height of 400 less the virtual track's 55, which here is also the bottom edge of
    // that track.
    EXPECT_EQ(document.GetHeightBelowVirtualTrack(), 345);
}

// The content is as high as the larger of the view and the room needed by the expanded clip. Ten
// layers need 278 pixels, so a view of 100 is exceeded and a view of 400 wins.
TEST_F(DocumentTest, ContentHeightMakesRoomForExpandedRows) {
    auto clip = MakeClip(&document, {0, 0}, {1, 0});
    auto controller = std::make_unique<CPropertyController>(clip.get());
    for (int i = 0; i < 10; ++i)
        controller->m_layers.push_back(std::make_shared<CPropertyLayer>(4));
    controller->m_rowsExpanded = 1;
    clip->Give(std::move(controller));
    Track(0)->AddChild(clip);
    // Below the virtual track: 55; plus 2; plus 55 - 4 + 10 x 17 = 221: 278.
    EXPECT_EQ(document.GetExpandedElement(), clip.get());
    EXPECT_EQ(document.GetContentHeight(CRect(0, 0, 800, 100)), 278);
    EXPECT_EQ(document.GetContentHeight(CRect(0, 0, 800, 400)), 400);
}

// The answer is kept between changes: each kind of change that can alter it is seen.
TEST_F(DocumentTest, TheExpandedClipFollowsEveryChangeOfTheClipsOrderAndFlags) {
    // Builds a clip with its own, still folded, controller. The clip is not on a track yet; the
    // caller adds it.
    const auto withController = [&](int from, int to) {
        auto clip = MakeClip(&document, {from, 0}, {to, 0});
        clip->Give(std::make_unique<CPropertyController>(clip.get()));
        return clip;
    };
    auto a = withController(0, 1);
    auto b = withController(2, 3);
    auto c = withController(0, 4);
    Track(1)->AddChild(a);
    Track(1)->AddChild(b);
    Track(0)->AddChild(c);
    // Hands out the flag itself, so a step can write to it directly without going through the
    // clip. The document has to notice such a write as well as one made through
    // SetPropertyRowsExpanded.
    const auto flag = [](const std::shared_ptr<TestClip>& clip) -> CRowsExpandedFlag& {
        return clip->GetPropertyController()->m_rowsExpanded;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        const CTElement* expected;
    };
    // The steps build on one another, so their order matters. Where two flags are set, the clip
    // that comes first on the track is the answer: a wins over b until a is moved behind it, and
    // wins again once b is removed although b's flag is still set. Inserting or reordering a step
    // changes what the later ones start from.
    const Step steps[] = {
        {"none expanded", [] {}, nullptr},
        {"the second clip's flag set", [&] { flag(b) = 1; }, b.get()},
        {"the first clip's flag set too", [&] { flag(a) = 1; }, a.get()},
        {"the first clip moved after the second",
         [&] {
             // Moving a from 0..1 to 5..6 puts it behind b at 2..3, but the order of the children
             // changes only with the sort that follows.
             a->SetBegin(CTimeStamp(5, 0));
             a->SetEnd(CTimeStamp(6, 0));
             Track(1)->SortChildren();
         },
         b.get()},
        {"the second clip removed", [&] { Track(1)->RemoveChild(b); }, a.get()},
        {"a fresh controller given",
         [&] { a->Give(std::make_unique<CPropertyController>(a.get())); }, nullptr},
        {"an expanded controller given",
         [&] {
             auto controller = std::make_unique<CPropertyController>(a.get());
             controller->m_rowsExpanded = 1;
             // A flag set on a controller that no clip owns yet must not show; the answer changes
             // only when the clip is given that controller.
             EXPECT_EQ(document.GetExpandedElement(), nullptr) << "not given yet";
             a->Give(std::move(controller));
         },
         a.get()},
        {"folded through the element", [&] { a->SetPropertyRowsExpanded(0); }, nullptr},
        {"a clip of the track above expanded", [&] { flag(c) = 1; }, c.get()},
        {"its track removed", [&] { document.RemoveChild(Track(0)); }, nullptr},
    };
    // The second query of a step is answered with nothing changed in between, so it checks the
    // kept answer against the freshly found one.
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(document.GetExpandedElement(), step.expected) << step.name;
        EXPECT_EQ(document.GetExpandedElement(), step.expected) << step.name << ", asked again";
    }
}

// NewDocument is not called on this one, so there is no virtual track whose height could be taken
// off.
TEST_F(DocumentTest, HeightBelowVirtualTrackWithoutTracksIsTheWholeHeight) {
    CTDocument empty;
    empty.SetHeight(300);
    EXPECT_EQ(empty.GetHeightBelowVirtualTrack(), 300);
}

// The two selected clips sit on different tracks, so clearing only the first track, or only the
// track under the point, would fail. The left button calls report 1, as handled, and the right
// button call reports 0.
TEST_F(DocumentTest, PressOnEmptyTimelineDeselectsEveryClip) {
    auto a = MakeClip(&document, {0, 0}, {1, 0});
    auto b = MakeClip(&document, {0, 0}, {1, 0});
    Track(0)->AddChild(a);
    Track(1)->AddChild(b);
    a->SetSelected(1);
    b->SetSelected(1);
    EXPECT_EQ(document.OnLButtonDown(CPoint(5, 5), 0), 1);
    EXPECT_EQ(a->IsSelected(), 0);
    EXPECT_EQ(b->IsSelected(), 0);
    EXPECT_EQ(Track(1)->OnLButtonUp(CPoint(5, 5), 0), 1) << "tracks forward to the document";
    EXPECT_EQ(document.OnRButtonDown(CPoint(5, 5), 0), 0);
    EXPECT_EQ(document.CanDrag(), 0);
}

TEST_F(DocumentTest, FindChildByIdSearchesEveryTrack) {
    auto clip = MakeClip(&document, {0, 0}, {1, 0});
    Track(1)->AddChild(clip);
    EXPECT_EQ(document.FindChildById(clip->GetID()), clip);
    EXPECT_EQ(document.FindChildById(999), nullptr);
}

// The lookup keeps an index between changes: each change of the tracks' clips, and a clip given
// a new id, must show in the next answer.
TEST_F(DocumentTest, FindChildByIdFollowsEveryChangeOfTheClips) {
    auto a = MakeClip(&document, {0, 0}, {1, 0});
    auto b = MakeClip(&document, {1, 0}, {2, 0});
    Track(0)->AddChild(a);
    EXPECT_EQ(document.FindChildById(a->GetID()), a);
    EXPECT_EQ(document.FindChildById(b->GetID()), nullptr);
    Track(1)->InsertChildAt(b, 0);
    EXPECT_EQ(document.FindChildById(b->GetID()), b);
    Track(0)->RemoveChild(a);
    EXPECT_EQ(document.FindChildById(a->GetID()), nullptr);
    // The clip gets a new id while it stays on its track, so no add or remove tells the index
    // about it. The new id must be found and the old one must stop matching, or the index would go
    // on answering from outdated entries.
    const int old = b->GetID();
    const int renumbered = b->GenerateID();
    ASSERT_NE(old, renumbered);
    EXPECT_EQ(document.FindChildById(renumbered), b);
    EXPECT_EQ(document.FindChildById(old), nullptr);
    Track(1)->RemoveChildAt(0);
    EXPECT_EQ(document.FindChildById(renumbered), nullptr);
}

// The end is the latest end among the clips, here 4 s. A drop preview element ending at 9 s is
// ignored while the preview is hidden and counts once it is shown, and in both cases MoveTo has to
// run again for the end to follow.
TEST_F(DocumentTest, MoveToTakesTheLatestEndAndLaterGhosts) {
    Track(1)->AddChild(MakeClip(&document, {0, 0}, {4, 0}));
    document.MoveTo(CTimeStamp());
    EXPECT_EQ(document.GetEnd(), CTimeStamp(4, 0));
    document.GetDropPreviewElements().push_back(MakeClip(&document, {3, 0}, {9, 0}));
    document.MoveTo(CTimeStamp());
    EXPECT_EQ(document.GetEnd(), CTimeStamp(4, 0)) << "ghosts count only while shown";
    document.SetDropPreviewShown(1);
    document.MoveTo(CTimeStamp());
    EXPECT_EQ(document.GetEnd(), CTimeStamp(9, 0));
}

TEST_F(DocumentTest, LoadingStartsThePlayheadAtZero) {
    document.SetPlayheadTime({12, 0});
    Json::Value root(Json::objectValue);
    root["playhead"] = 360;
    CTDocument loaded;
    // These values differ from what a loaded document must have, so loading has to replace them:
    // the coupling goes from 0 to 7 and the modified mark from 1 to 0. The position stored in the
    // file is likewise not taken over, and the playhead starts at zero.
    loaded.SetPlayheadCoupling(0);
    loaded.SetVersion4(1);
    loaded.SetModified(1);
    loaded.LoadDocument(root, nullptr, nullptr, L"/tmp/p.rfpjx");
    EXPECT_EQ(loaded.GetPlayhead()->GetTime(), CTimeStamp());
    EXPECT_EQ(loaded.GetPlayheadCoupling(), 7);
    EXPECT_EQ(loaded.GetID(), 0);
    EXPECT_EQ(loaded.IsModified(), 0);
    EXPECT_EQ(loaded.IsNew(), 0);
}

TEST_F(DocumentTest, ClearingAFilterPreviewReportsTheRowThatGoes) {
    auto clip = MakeClip(&document, {0, 0}, {1, 0});
    auto controller = std::make_unique<CPropertyController>(clip.get());
    auto layer = std::make_shared<CPropertyLayer>(7);
    auto pending = std::make_shared<CLayerProperty>();
    layer->m_properties.push_back(pending);
    controller->m_layers.push_back(layer);
    // The same property is both in the layer's list and noted as pending. Clearing the preview has
    // to undo both, which the checks on the layer and the controller confirm.
    controller->m_pendingLayerProperty = pending;
    controller->m_rowsExpanded = 1;
    clip->Give(std::move(controller));
    Track(1)->AddChild(clip);
    clip->SetSelected(1);

    // Registered only after the clip is set up and selected, so the notifications of that
    // preparation are not recorded.
    RecordingObserver observer;
    document.Register(&observer);
    // Returns the kinds received so far and empties the record. Checks on single notifications
    // must therefore come before the call.
    const auto kinds = [&observer] {
        std::vector<int> out;
        for (const auto& data : observer.received)
            out.push_back(data.kind);
        observer.received.clear();
        return out;
    };
    document.ClearDropPreview(4);
    ASSERT_EQ(observer.received.size(), 3u);
    EXPECT_EQ(observer.received[0].scrollMode, 4);
    // One property row, 17 pixels high at this scale, disappears, so the change in height is
    // reported as negative.
    EXPECT_EQ(observer.received[0].value, -17);
    EXPECT_EQ(observer.received[2].subject, clip.get()) << "the selection's properties follow";
    EXPECT_EQ(kinds(), (std::vector<int>{50, 17, 7}));
    EXPECT_TRUE(layer->m_properties.empty());
    EXPECT_EQ(clip->GetPropertyController()->GetPreviewLayerProperty(), nullptr);

    // With no pending property left the same three notifications are sent, but the first carries a
    // zero mode and a zero height change, so nothing scrolls or shrinks twice.
    document.ClearDropPreview(4);
    ASSERT_EQ(observer.received.size(), 3u);
    EXPECT_EQ(observer.received[0].scrollMode, 0);
    EXPECT_EQ(observer.received[0].value, 0);
    kinds();

    clip->SetSelected(0);
    document.ClearDropPreview(4);
    EXPECT_EQ(kinds(), (std::vector<int>{50, 17})) << "nothing selected: no properties to show";

    // The two calls are checked together: the list is the joint result of both, in order, and does
    // not tell which call sent which entry.
    document.ClearDropPreview(9);
    document.ClearDropPreview(3);
    EXPECT_EQ(kinds(), (std::vector<int>{72, 17, 7}));
}

// The record is filled beforehand with an element and a mode, so the test shows that both are
// cleared and not merely left at their initial values.
TEST_F(DocumentTest, HitTestOnTheDocumentHitsNothing) {
    CElementHitRecord record;
    record.mode = CElementHitRecord::kTrim;
    record.element = &document;
    document.HitTest(CPoint(1, 1), record);
    EXPECT_EQ(record.element, nullptr);
    EXPECT_EQ(record.mode, CElementHitRecord::kNone);
}

TEST_F(DocumentTest, ClipboardDocumentHasNoTimelineItems) {
    CTDocument clipboard{CTDocument::ForClipboard{}};
    EXPECT_EQ(clipboard.GetPlayhead(), nullptr);
    EXPECT_EQ(clipboard.GetSnapManager(), nullptr);
    EXPECT_EQ(clipboard.GetInstanceStamp(), 0u);
    EXPECT_EQ(clipboard.GetTrackHeightFactor(), 0);
    // The playhead and the snap manager are null in a clipboard document, so both calls must cope
    // with their absence. Returning without a crash is the whole check.
    clipboard.RebuildSnapPoints();
    clipboard.SetPlayheadTime({1, 0});
}

} // namespace
