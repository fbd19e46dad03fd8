/*
 * Exercises a scene of layers held in groups, from adding a layer to querying, naming, laying out
 * and editing it. Clips go through the fixture's Add into AddLayer, and the layers are then
 * reached by an address packed from group and index. Results are read back from three places: the
 * manager's answers, the clip's own image property, and the edits the test document records.
 * Several tests clear the scene and add the same clip again, because the clip carries its layout
 * from one composition to the next. Times are half-open ranges throughout: a layer, filter or
 * transition is no longer active at its end.
 */
#include "canvas/RFMultiLayerManager.h"

#include "LayerTestSupport.h"
#include "canvas/RFImageLayer.h"
#include "canvas/RFTextLayer.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"

#include <utility>

namespace {

// googletest builds a new fixture for each test, so groups and name numbering start from nothing
// unless a test keeps adding to the same scene.
class SceneTest : public LayerTest {
protected:
    // A layer of the kind for the clip, into group g; returns the group used.
    int Add(int kind, const std::shared_ptr<CTElement>& clip, int group, CDIBPtr image = {},
            int awaiting = 0, POINT offset = {0, 0}, int num = 1, int den = 1) {
        LayerDescription d;
        d.kind = kind;
        d.image = std::move(image);
        d.zoomNumerator = num;
        d.zoomDenominator = den;
        d.offset = offset;
        d.element = clip;
        // The group used can differ from the one asked for, since a group past the end is appended
        // as the next one, and -1 comes back for a kind that is refused. Tests that ignore the
        // result add their groups in ascending order from 0, so the two numbers agree.
        return scene->AddLayer(d, group, awaiting);
    }
    // Gives null when the address names no layer. Most callers dereference the result at once, so
    // the layer must have been added first.
    std::shared_ptr<CRFLayer> Layer(int group, int index) {
        return scene->GetLayerAt(LayerAddress::Make(group, index));
    }

    // Add and Layer work on whatever scene this points to at the time, which lets a test swap in a
    // second scene and keep using the same helpers.
    std::shared_ptr<CRFMultiLayerManager> scene = MakeSharedMultiLayerManager();
};

TEST(LayerAddressTest, PacksGroupLowAndLayerHigh) {
    const LayerAddress a = LayerAddress::Make(3, 7);
    // The 7 is widened to 64 bits before the shift, as shifting a 32-bit int by 32 is undefined.
    // The value is 7 * 4294967296 + 3 = 30064771075.
    EXPECT_EQ(a.value, (std::int64_t(7) << 32) | 3);
    EXPECT_EQ(a.Group(), 3);
    EXPECT_EQ(a.Layer(), 7);
    EXPECT_EQ(LayerAddress::None().value, -1);
    // All 64 bits of -1 are set, so both halves read back as -1 and the packed pair equals the
    // empty address.
    EXPECT_EQ(LayerAddress::Make(-1, -1), LayerAddress::None());
    EXPECT_EQ(LayerAddress::Make(0, -1).Layer(), -1);
    // The layer index fills the high half, so a negative index makes the whole value negative even
    // in group 0: here -4294967296.
    EXPECT_LT(LayerAddress::Make(0, -1).value, 0);
}

TEST(LayerDescriptionTest, ResetFrameHolderEmptiesTheRecord) {
    LayerDescription d;
    d.kind = 3;
    d.zoomNumerator = 4;
    d.zoomDenominator = 5;
    d.offset = {6, 7};
    ResetFrameHolder(d);
    EXPECT_EQ(d.kind, 0);
    EXPECT_FALSE(d.image);
    // The empty zoom is the ratio 1/1 and not 0/0, so a reset record still has a denominator that
    // can be divided by.
    EXPECT_EQ(d.zoomNumerator, 1);
    EXPECT_EQ(d.zoomDenominator, 1);
    EXPECT_EQ(d.offset.x, 0);
    EXPECT_EQ(d.offset.y, 0);
    EXPECT_FALSE(d.element);
}

TEST_F(SceneTest, TrackGroupsAreAppendedOncePerPosition) {
    // The expected value is the index of the new group, which follows the order of adding and not
    // the position. Positions 1 and 2 are refused with -1 the second time, while position 7 simply
    // becomes group 4 without filling the gap.
    struct Step {
        int position;
        int expected;
    } const steps[] = {{0, 0}, {1, 1}, {2, 2}, {1, -1}, {2, -1}, {-1, 3}, {7, 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.position);
        EXPECT_EQ(scene->AddTrackGroup(s.position), s.expected);
    }
    EXPECT_EQ(scene->GetGroupCount(), 5);
    EXPECT_EQ(scene->GetTrackGroup(1)->trackIndex, 1);
    // A group added for position -1 stands for no track position, yet it is counted and visible
    // like the others.
    EXPECT_EQ(scene->GetTrackGroup(3)->trackIndex, -1);
    EXPECT_EQ(scene->GetTrackGroup(4)->trackIndex, 7);
    EXPECT_EQ(scene->CountVisibleGroups(), 5);
    EXPECT_EQ(scene->IsGroupVisible(0), 1);
    // Group 5 is one past the last of the five, so it counts as not visible, and the lookups below
    // give null.
    EXPECT_EQ(scene->IsGroupVisible(5), 0);
    EXPECT_FALSE(scene->GetTrackGroup(5));
    EXPECT_FALSE(scene->GetTrackGroup(-1));
}

TEST_F(SceneTest, AddLayerBeyondTheGroupsAppendsAGroup) {
    scene->AddTrackGroup(0);
    scene->AddTrackGroup(1);
    // Asking for group 5 when two exist appends a single group at index 2; the indexes between are
    // not filled up.
    EXPECT_EQ(Add(kLayerKindImage, Clip(kElementImage), 5, MakeImage(8, 8)), 2);
    ASSERT_EQ(scene->GetGroupCount(), 3);
    EXPECT_EQ(scene->GetTrackGroup(2)->trackIndex, -1);
    EXPECT_EQ(scene->GetTrackGroup(2)->layers.size(), 1u);
    EXPECT_EQ(Add(kLayerKindImage, Clip(kElementImage), 1, MakeImage(8, 8)), 1);
}

TEST_F(SceneTest, AKindOutsideOneToFiveAddsNothing) {
    scene->AddTrackGroup(0);
    for (const int kind : {0, 6, -1, 100}) {
        SCOPED_TRACE(kind);
        // Group 4 does not exist, so an accepted kind would have appended a group here. The count
        // of 1 after the loop shows that a refused kind leaves no empty group behind.
        EXPECT_EQ(Add(kind, Clip(kElementImage), 4, MakeImage(8, 8)), -1);
    }
    EXPECT_EQ(scene->GetGroupCount(), 1);
    EXPECT_TRUE(scene->GetAllLayers().empty());
}

TEST_F(SceneTest, LayersAtThePlayheadHaveOneEntryPerGroupAtLeast) {
    for (int t = 0; t < 3; ++t)
        scene->AddTrackGroup(t);
    // Ends at 1 s, so at the playhead of 2 s this group has a layer but none that covers the time.
    Add(kLayerKindImage, Clip(kElementImage, CTimeStamp(0, 0), CTimeStamp(1, 0)), 0);
    const auto first = Clip(kElementImage, CTimeStamp(1, 0), CTimeStamp(3, 0));
    const auto second = Clip(kElementImage, CTimeStamp(0, 0), CTimeStamp(5, 0));
    // No picture is given, since cover depends on the time range alone.
    Add(kLayerKindImage, first, 1);
    Add(kLayerKindMovingImage, second, 1);
    SetPlayhead(CTimeStamp(2, 0));

    const auto layers = scene->GetLayersAtPlayhead();
    // Group 0 gives one null, group 1 gives both of its covering layers and the empty group 2
    // gives one null: 1 + 2 + 1 = 4. A position in this list is therefore not a group index once a
    // group has two layers covering the time.
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_FALSE(layers[0]);
    EXPECT_EQ(layers[1]->GetElement(), first);
    EXPECT_EQ(layers[2]->GetElement(), second);
    EXPECT_FALSE(layers[3]);
    // Where two layers of a group cover the playhead, the single-layer queries take the one with
    // the lower index.
    EXPECT_EQ(scene->GetGroupLayerAtPlayhead(1)->GetElement(), first);
    EXPECT_EQ(scene->IndexOfGroupLayerAtPlayhead(1), 0);
    EXPECT_EQ(scene->IndexOfGroupLayerAtPlayhead(0), -1);
    EXPECT_EQ(scene->IndexOfGroupLayerAtPlayhead(9), -1);
    EXPECT_FALSE(scene->GetGroupLayerAtPlayhead(2));
    // This query takes its own time instead of the playhead. At 4 s the first layer, 1 s to 3 s,
    // is over, so the second one at index 1 answers.
    EXPECT_EQ(scene->IndexOfGroupLayerAt(1, CTimeStamp(4, 0)), 1);
    EXPECT_EQ(scene->GetAllLayers().size(), 3u);
}

// begin <= t < begin + duration, each comparison at the rate of the queried time.
TEST_F(SceneTest, CoverRuleAcrossRates) {
    // The fields are seconds, frames, thousandths of a frame and frames per second, the last being
    // 30 when left out. So {2, 29, 970} is 2 + 29.970 / 30 = 2.999 s, still inside a range that
    // ends at 3 s.
    struct Case {
        CTimeStamp begin, duration, t;
        bool covered;
    } const cases[] = {
        {{2, 0}, {1, 0}, {2, 0}, true},
        {{2, 0}, {1, 0}, {2, 29, 970}, true}, // 2.999 s
        {{2, 0}, {1, 0}, {3, 0}, false},
        {{2, 0}, {1, 0}, {1, 29, 999}, false},
        // A layer timed at 25 per second asked at 30: 2 s to 3 s either way.
        {{2, 0, 0, 25}, {1, 0, 0, 25}, {2, 0}, true},
        {{2, 0, 0, 25}, {1, 0, 0, 25}, {2, 29}, true},
        {{2, 0, 0, 25}, {1, 0, 0, 25}, {3, 0}, false},
        // Asked at 25 of a layer timed at 30: 2 s 24 f at 25 is 2.96 s.
        {{2, 0}, {1, 0}, {2, 24, 0, 25}, true},
        {{2, 0}, {1, 0}, {3, 0, 0, 25}, false},
        // The layer's begin 2 s 12 f at 25 (2.48 s) becomes 2 s 14 f at 30 (2.4667 s):
        // converted times lose their fraction of a frame, so 2 s 14 f at 30 is covered.
        {{2, 12, 0, 25}, {1, 0, 0, 25}, {2, 14}, true},
        {{2, 12, 0, 25}, {1, 0, 0, 25}, {2, 13}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.t));
        // The rule needs nothing but the layer's begin and duration, so a bare layer without clip
        // or scene is enough.
        auto layer = MakeSharedImageLayer();
        layer->SetTimeRange(c.begin, c.duration);
        EXPECT_EQ(CRFMultiLayerManager::CoversTime(*layer, c.t), c.covered);
    }
}

TEST_F(SceneTest, AddLayerTakesTheElementsRange) {
    const auto clip = Clip(kElementVideo, CTimeStamp(1, 15), CTimeStamp(4, 0));
    Add(kLayerKindMovingImage, clip, 0, MakeImage(8, 8), 1);
    const auto layer = Layer(0, 0);
    EXPECT_EQ(layer->GetBegin(), CTimeStamp(1, 15));
    // The duration is end minus begin: 4 s 0 f less 1 s 15 f is 2 s 15 f at 30 frames per second.
    EXPECT_EQ(layer->GetDuration(), CTimeStamp(2, 15));
    EXPECT_EQ(scene->IsLayerActiveAt(LayerAddress::Make(0, 0), CTimeStamp(3, 29)), 1);
    EXPECT_EQ(scene->IsLayerActiveAt(LayerAddress::Make(0, 0), CTimeStamp(4, 0)), 0);
}

TEST_F(SceneTest, InvalidAddressesGiveTheEmptyAnswers) {
    scene->AddTrackGroup(0);
    scene->AddTrackGroup(1);
    Add(kLayerKindImage, Clip(kElementImage), 0, MakeImage(8, 8));
    // In turn: the empty address, a negative layer index, one past the last layer of group 0, a
    // layer in the empty group 1, one past the last group, and two negative groups.
    const LayerAddress invalid[] = {
        LayerAddress::None(),      LayerAddress::Make(0, -1), LayerAddress::Make(0, 1),
        LayerAddress::Make(1, 0),  LayerAddress::Make(2, 0),  LayerAddress::Make(-1, 0),
        LayerAddress::Make(-5, 0),
    };
    LayerRenderContext context = Context();
    const SIZE out{640, 360};
    for (const LayerAddress a : invalid) {
        SCOPED_TRACE(a.value);
        EXPECT_FALSE(scene->GetLayerAt(a));
        EXPECT_FALSE(scene->GetLayerBitmap(a, context));
        EXPECT_FALSE(scene->GetLayerSecondBitmap(a, context));
        EXPECT_FALSE(scene->GetLayerImage(a));
        EXPECT_EQ(scene->GetLayerImageSize(a), 0);
        EXPECT_FALSE(scene->GetLayerImagePropertyAt(a, CTimeStamp()));
        EXPECT_EQ(scene->GetLayerBlendMode(a), 0);
        EXPECT_TRUE(IsIdentity(scene->GetLayerPlacementMatrix(a, out, CTimeStamp())));
        EXPECT_TRUE(IsIdentity(scene->GetLayerTransformMatrix(a, out, CTimeStamp())));
        EXPECT_TRUE(IsIdentity(scene->GetLayerCoverMatrix(a, out, CTimeStamp())));
        // The state for a missing layer is neutral: no transform, full opacity and no crop, so
        // using it changes nothing.
        const LayerRenderState state = scene->GetLayerRenderState(a, out, CTimeStamp());
        EXPECT_TRUE(IsIdentity(state.matrix));
        EXPECT_EQ(state.opacity, 100);
        // The OR of the four edges is 0 exactly when all four are 0.
        EXPECT_EQ(state.crop.right | state.crop.bottom | state.crop.left | state.crop.top, 0);
        EXPECT_EQ(scene->HasLayerFrame(a), 0);
        EXPECT_EQ(scene->IsTextLayer(a), 0);
        EXPECT_EQ(scene->IsOverlayLayer(a), 0);
        EXPECT_EQ(scene->IsAnnotationLayer(a), 0);
        EXPECT_FALSE(scene->GetLayerElement(a));
        EXPECT_EQ(scene->IsLayerActiveAt(a, CTimeStamp(1, 0)), 0);
        EXPECT_TRUE(scene->GetActiveFiltersAt(a, CTimeStamp(1, 0)).empty());
        CTransitionProperty* transition = nullptr;
        EXPECT_EQ(scene->GetActiveTransition(a, transition, CTimeStamp(1, 0)), 0);
        EXPECT_EQ(transition, nullptr);
        // This call has no result to check. Its effect would show on the one real layer, whose
        // points must still be empty after the loop.
        scene->SetLayerAlignPoints(a, {{1.0f, 2.0f}});
    }
    EXPECT_TRUE(Layer(0, 0)->GetAlignPoints().empty());
    // The size is packed like an address, with height in the high 32 bits and width in the low
    // ones. The real layer's 8 x 8 contrasts with the 0 given for the invalid addresses.
    EXPECT_EQ(scene->GetLayerImageSize(LayerAddress::Make(0, 0)), (std::int64_t(8) << 32) | 8);
}

TEST_F(SceneTest, ForwardsReachTheLayer) {
    const auto clip = Clip(kElementImage);
    clip->Controller().SetBlendMode(7);
    Add(kLayerKindImage, clip, 0, MakeImage(64, 48));
    const LayerAddress a = LayerAddress::Make(0, 0);
    // 48 is the height and sits in the high half, 64 is the width and sits in the low half;
    // unequal sides show that the two are not swapped.
    EXPECT_EQ(scene->GetLayerImageSize(a), (std::int64_t(48) << 32) | 64);
    EXPECT_EQ(scene->GetLayerBlendMode(a), 7);
    EXPECT_EQ(scene->GetLayerElement(a), clip);
    // The layer was added with nothing awaited, so the picture given in the description already
    // counts as its frame.
    EXPECT_EQ(scene->HasLayerFrame(a), 1);
    EXPECT_TRUE(scene->GetLayerImagePropertyAt(a, CTimeStamp()));
    scene->SetLayerAlignPoints(a, {{1.0f, 2.0f}, {3.0f, 4.0f}});
    ASSERT_EQ(Layer(0, 0)->GetAlignPoints().size(), 2u);
    EXPECT_EQ(Layer(0, 0)->GetAlignPoints()[1].x, 3.0f);
    LayerRenderContext context = Context();
    EXPECT_TRUE(scene->GetLayerBitmap(a, context));
}

TEST_F(SceneTest, TextLayersAreNumberedAndTheNumberingRestartsAfterClear) {
    std::vector<CString> names;
    for (int i = 0; i < 3; ++i) {
        Add(kLayerKindText, Clip(kElementCaption), 0);
        // The picture layers in between take up layer indexes but no numbers: the text layers sit
        // at 0, 2 and 4 and are still numbered 1, 2 and 3.
        Add(kLayerKindImage, Clip(kElementImage), 0, MakeImage(4, 4));
    }
    for (const auto& layer : scene->GetAllLayers())
        if (layer->IsTextLayer())
            names.push_back(layer->GetName());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], CString(L"Reelforge Layer 1"));
    EXPECT_EQ(names[1], CString(L"Reelforge Layer 2"));
    EXPECT_EQ(names[2], CString(L"Reelforge Layer 3"));
    // Asking for a name adds no layer; it tells which number would come next.
    EXPECT_EQ(scene->MakeUniqueLayerName(), CString(L"Reelforge Layer 4"));

    scene->Clear();
    EXPECT_EQ(scene->GetGroupCount(), 0);
    Add(kLayerKindText, Clip(kElementCaption), 0);
    EXPECT_EQ(Layer(0, 0)->GetName(), CString(L"Reelforge Layer 1"));
}

// The numbering AddLayer keeps follows every name the scene holds: a rename read by the next
// scan, and the names of groups taken from another scene.
TEST_F(SceneTest, NewLayersNumberOnFromRenamedAndAdoptedLayers) {
    Add(kLayerKindText, Clip(kElementCaption), 0);
    Layer(0, 0)->SetName(L"Reelforge Layer 41");
    // This call scans the names and so picks up the rename: 41 is the highest number, 42 comes
    // next. The layer added after it takes that same 42.
    EXPECT_EQ(scene->MakeUniqueLayerName(), CString(L"Reelforge Layer 42"));
    Add(kLayerKindText, Clip(kElementCaption), 0);
    EXPECT_EQ(Layer(0, 1)->GetName(), CString(L"Reelforge Layer 42"));

    // Puts a new, empty scene where the helpers work and keeps the one with two text layers aside
    // in built.
    std::shared_ptr<CRFMultiLayerManager> built =
        std::exchange(scene, MakeSharedMultiLayerManager());
    for (int i = 0; i < 7; ++i)
        Add(kLayerKindText, Clip(kElementCaption), 0);
    // The seven layers replace those that built held. The next layer lands at index 7 and is
    // called 8, where the old names would have led to 43.
    built->AdoptGroups(*scene);
    std::swap(built, scene);
    Add(kLayerKindText, Clip(kElementCaption), 0);
    EXPECT_EQ(Layer(0, 7)->GetName(), CString(L"Reelforge Layer 8"));
    // Back to the scene whose groups were taken away. It holds no names now, so its numbering
    // starts at 1 and its next layer is (0, 0).
    std::swap(built, scene);
    Add(kLayerKindText, Clip(kElementCaption), 0);
    EXPECT_EQ(Layer(0, 0)->GetName(), CString(L"Reelforge Layer 1")) << "the emptied scene";
}

// How the number after the base is read, wcstol's way, and when a name counts.
TEST_F(SceneTest, UniqueNameReadsTheNumberAfterTheBase) {
    // A name counts when the text after the base, trimmed of white space, equals the number read
    // from it written out again. "   3 " trims to "3" and reads as 3, so 4 comes next; "07" reads
    // as 7, but "7" is not "07", so the name is ignored and numbering starts at 1.
    struct Case {
        const wchar_t* name;
        const wchar_t* next;
    } const cases[] = {
        {L"Reelforge Layer 7", L"Reelforge Layer 8"},
        {L"Reelforge Layer", L"Reelforge Layer 2"},      // no digits: counts as 1
        {L"Reelforge Layer5", L"Reelforge Layer 6"},     // no space needed
        {L"Reelforge Layer   3 ", L"Reelforge Layer 4"}, // white space around it
        {L"Reelforge Layer 07", L"Reelforge Layer 1"},   // "7" expected, "07" found
        {L"Reelforge Layer 3x", L"Reelforge Layer 1"},   // trailing text
        {L"Reelforge Layer -4", L"Reelforge Layer 1"},   // counts as 1, but "" != "-4"
        {L"Reelforge Layer +5", L"Reelforge Layer 1"},   // read as 5, but "5" != "+5"
        // Saturated at the 32-bit limit, which is not what the name says.
        {L"Reelforge Layer 99999999999", L"Reelforge Layer 1"},
        {L"Other Layer 9", L"Reelforge Layer 1"},
        {L"reelforge layer 9", L"Reelforge Layer 1"}, // the base is matched exactly
    };
    for (const Case& c : cases) {
        // Traces the index of the case. The subtraction works because c is a reference into the
        // array; a copy would have an unrelated address.
        SCOPED_TRACE(&c - cases);
        scene->Clear();
        Add(kLayerKindText, Clip(kElementCaption), 0);
        // Has to follow Add, because AddLayer gives a text layer a generated name of its own.
        Layer(0, 0)->SetName(c.name);
        EXPECT_EQ(scene->MakeUniqueLayerName(), CString(c.next));
    }
}

TEST_F(SceneTest, SetLayerImagesReachesTheCoveringLayerOnly) {
    const auto early = Clip(kElementVideo, CTimeStamp(0, 0), CTimeStamp(2, 0));
    const auto late = Clip(kElementVideo, CTimeStamp(2, 0), CTimeStamp(4, 0));
    // The last argument marks the layer as awaiting frames, so it reports no frame although the
    // description holds a picture. It changes only when SetLayerImages delivers one.
    Add(kLayerKindMovingImage, early, 0, MakeImage(8, 8), 1);
    Add(kLayerKindOverlay, late, 0, MakeImage(8, 8), 1);
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 0)), 0);
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 1)), 0);

    CDIBPtr frame = MakeImage(16, 9);
    CDIBPtr mask = MakeImage(16, 9, 0xFFFFFFFF);
    // Taken before the call, so that the comparison below shows the references the call leaves
    // behind.
    const int references = frame.GetRefCount();
    // 3 s lies in the second layer's 2 s to 4 s, so the pair goes there and the first layer of the
    // group stays without a frame.
    scene->SetLayerImages(frame, mask, 0, CTimeStamp(3, 0));
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 0)), 0);
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 1)), 1);
    // The delivered frame replaces the 8 x 8 picture the layer was added with, so its size is now
    // 16 wide and 9 high.
    EXPECT_EQ(scene->GetLayerImageSize(LayerAddress::Make(0, 1)), (std::int64_t(9) << 32) | 16);
    EXPECT_TRUE(Layer(0, 1)->GetSecondImage().IsSame(mask));
    // The handle handed over was released; the layer keeps one reference.
    EXPECT_EQ(frame.GetRefCount(), references + 1);

    scene->SetLayerImages(MakeImage(2, 2), {}, 3, CTimeStamp(1, 0)); // no such group
    scene->SetLayerImages(MakeImage(2, 2), {}, 0, CTimeStamp(9, 0)); // no covering layer
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 0)), 0);
    scene->SetLayerImages(MakeImage(2, 2), {}, 0, CTimeStamp(1, 0));
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 0)), 1);
    // An empty mask handle leaves the layer without a second image.
    EXPECT_FALSE(Layer(0, 0)->GetSecondImage());
}

TEST_F(SceneTest, AStillKeepsItsOwnPictureWhenFramesArrive) {
    const auto video = Clip(kElementVideo, CTimeStamp(0, 0), CTimeStamp(2, 0));
    const auto still = Clip(kElementImage, CTimeStamp(2, 0), CTimeStamp(4, 0));
    Add(kLayerKindMovingImage, video, 0, MakeImage(8, 8), 1);
    const CDIBPtr decoded = MakeImage(8, 8, 0xFF404040);
    // Nothing is awaited for the still, so it has its frame from the start and keeps this picture
    // for good.
    Add(kLayerKindImage, still, 0, decoded, 0);

    CDIBPtr frame = MakeImage(16, 9);
    const int references = frame.GetRefCount();
    // 3 s falls in the still's range. The still is found as the covering layer, but both the frame
    // and the mask are dropped.
    scene->SetLayerImages(frame, MakeImage(16, 9), 0, CTimeStamp(3, 0));
    EXPECT_TRUE(Layer(0, 1)->GetImage(0).IsSame(decoded));
    EXPECT_FALSE(Layer(0, 1)->GetSecondImage());
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 1)), 1);
    EXPECT_EQ(frame.GetRefCount(), references) << "the handle was released, not kept";
    // The video layer of the same group still takes its frames.
    scene->SetLayerImages(frame, {}, 0, CTimeStamp(1, 0));
    EXPECT_TRUE(Layer(0, 0)->GetImage(0).IsSame(frame));
}

TEST_F(SceneTest, SelectionFollowsTheElement) {
    const auto a = Clip(kElementImage);
    const auto b = Clip(kElementImage);
    Add(kLayerKindImage, a, 0, MakeImage(4, 4));
    Add(kLayerKindImage, b, 1, MakeImage(4, 4));
    // The same clip is in group 1 twice. Selecting by element marks the first match alone, so (1,
    // 0) is selected and (1, 1) is not.
    Add(kLayerKindImage, b, 1, MakeImage(4, 4));
    EXPECT_EQ(scene->FindSelectedLayer(), LayerAddress::None());
    scene->SelectLayerOfElement(b);
    EXPECT_EQ(scene->FindSelectedLayer(), LayerAddress::Make(1, 0));
    EXPECT_EQ(Layer(1, 1)->IsSelected(), 0);
    EXPECT_EQ(scene->FindLayerOfElement(a), LayerAddress::Make(0, 0));
    // This clip was never added to the scene, so no layer matches it.
    EXPECT_EQ(scene->FindLayerOfElement(Clip(kElementImage)), LayerAddress::None());
    // A null element selects nothing and clears the selection made before.
    scene->SelectLayerOfElement(nullptr);
    EXPECT_EQ(scene->FindSelectedLayer(), LayerAddress::None());
    scene->SelectLayerOfElement(a);
    scene->DeselectAllLayers();
    EXPECT_EQ(scene->FindSelectedLayer(), LayerAddress::None());
}

TEST_F(SceneTest, AnUntouchedPropertyTakesTheDescriptionsLayout) {
    SetCanvas(1280, 720);
    const auto clip = Clip(kElementImage);
    // The canvas has to be set before this call, since AddLayer records its size in the clip's
    // property next to the zoom and offset.
    Add(kLayerKindImage, clip, 0, MakeImage(640, 360), 0, POINT{320, 180}, 2, 3);
    const auto& p = *clip->Image();
    EXPECT_EQ(p.m_internalZoomNum, 2);
    EXPECT_EQ(p.m_internalZoomDen, 3);
    // The recorded size is that of the picture itself, not scaled by the zoom of 2/3.
    EXPECT_EQ(p.m_szMatrixWidth, 640);
    EXPECT_EQ(p.m_szMatrixHeight, 360);
    EXPECT_EQ(p.m_internalOffsetX, 320);
    EXPECT_EQ(p.m_internalOffsetY, 180);
    EXPECT_EQ(p.m_layoutCanvasWidth, 1280);
    EXPECT_EQ(p.m_layoutCanvasHeight, 720);
}

TEST_F(SceneTest, AMovedPictureKeepsItsOffsetUntilTheDisplayAreaChanges) {
    SetCanvas(1920, 1080);
    const auto clip = Clip(kElementImage);
    clip->Image()->m_transform.xoffset = 10.0f; // moved by the user
    // 77 and 33 match neither the description's offset of 5 nor a centred position, so the checks
    // can tell which of the three was used.
    clip->Image()->m_internalOffsetX = 77;
    clip->Image()->m_internalOffsetY = 33;

    // First composition: only the layout canvas size is recorded.
    Add(kLayerKindImage, clip, 0, MakeImage(640, 360), 0, POINT{5, 5}, 3, 1);
    EXPECT_EQ(clip->Image()->m_internalOffsetX, 77);
    // The description asks for 3/1. The zoom still being 1 shows that its layout is not applied to
    // a picture the user has moved.
    EXPECT_EQ(clip->Image()->m_internalZoomNum, 1);
    EXPECT_EQ(clip->Image()->m_layoutCanvasWidth, 1920);

    // Same display area: nothing changes.
    scene->Clear();
    // The clip's property outlives the cleared scene, so this second composition finds the 1920 x
    // 1080 recorded by the first and leaves the offset alone.
    Add(kLayerKindImage, clip, 0, MakeImage(640, 360), 0, POINT{5, 5}, 3, 1);
    EXPECT_EQ(clip->Image()->m_internalOffsetX, 77);
    EXPECT_EQ(clip->Image()->m_internalOffsetY, 33);

    // 1280 x 720: centred again with its own zoom 1: ((1280 - 640) / 2, (720 - 360) / 2).
    SetCanvas(1280, 720);
    scene->Clear();
    Add(kLayerKindImage, clip, 0, MakeImage(640, 360), 0, POINT{5, 5}, 3, 1);
    EXPECT_EQ(clip->Image()->m_internalOffsetX, 320);
    EXPECT_EQ(clip->Image()->m_internalOffsetY, 180);
    EXPECT_EQ(clip->Image()->m_internalZoomNum, 1);
    EXPECT_EQ(clip->Image()->m_layoutCanvasWidth, 1280);
    EXPECT_EQ(clip->Image()->m_layoutCanvasHeight, 720);
    // Centring again rewrites the internal offset, while the user's own move is a separate value
    // and stays.
    EXPECT_EQ(clip->Image()->m_transform.xoffset, 10.0f);

    // Its own zoom 3/2 on 1920 x 1080: (1920 - 960) / 2 = 480, (1080 - 540) / 2 = 270; an odd
    // remainder truncates: (1921 - 960) / 2 = 480.
    clip->Image()->m_internalZoomNum = 3;
    clip->Image()->m_internalZoomDen = 2;
    SetCanvas(1921, 1080);
    scene->Clear();
    // The description passes 1/1, which would centre at (1921 - 640) / 2 = 640. The expected 480
    // comes from the clip's own 3/2.
    Add(kLayerKindImage, clip, 0, MakeImage(640, 360), 0, POINT{5, 5}, 1, 1);
    EXPECT_EQ(clip->Image()->m_internalOffsetX, 480);
    EXPECT_EQ(clip->Image()->m_internalOffsetY, 270);
}

TEST_F(SceneTest, AnnotationsAreLaidOutAfreshEveryTime) {
    SetCanvas(1920, 1080);
    const auto clip = Clip(kElementAnnotation);
    // A changed transform makes a picture clip keep its offset, as in the test above. An
    // annotation takes the description's layout regardless.
    clip->Image()->m_transform.zrotatevalue = 30.0f;
    Add(kLayerKindAnnotation, clip, 0, MakeImage(480, 270), 1, POINT{720, 405}, 1, 1);
    EXPECT_EQ(clip->Image()->m_internalOffsetX, 720);
    EXPECT_EQ(clip->Image()->m_internalOffsetY, 405);
    EXPECT_EQ(clip->Image()->m_szMatrixWidth, 480);
    // The annotation was added as awaiting, like the video layers elsewhere, but it counts its own
    // picture as a frame at once.
    EXPECT_EQ(scene->HasLayerFrame(LayerAddress::Make(0, 0)), 1);
}

TEST_F(SceneTest, AnOverlayIsLaidOutOnItsOwnFields) {
    const auto clip = Clip(kElementOverlay);
    Add(kLayerKindOverlay, clip, 0, MakeImage(960, 540), 1, POINT{40, 50}, 2, 1);
    int num = 0, den = 0;
    // An overlay clip has no image property, so the zoom and offset are held by the layer and read
    // from there.
    Layer(0, 0)->GetZoom(num, den);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(den, 1);
    const D2D1_MATRIX_4X4_F m =
        scene->GetLayerTransformMatrix(LayerAddress::Make(0, 0), SIZE{1920, 1080}, CTimeStamp());
    // The zoom of 2/1 gives the scale, and the description's offset of (40, 50) becomes the
    // translation in _41 and _42.
    EXPECT_FLOAT_EQ(m._11, 2.0f); // media size = frame size: no correction
    EXPECT_FLOAT_EQ(m._41, 40.0f);
    EXPECT_FLOAT_EQ(m._42, 50.0f);
}

TEST_F(SceneTest, TransformEditsGoToTheDocumentWithTheSnapshot) {
    const auto clip = Clip(kElementImage);
    Add(kLayerKindImage, clip, 0, MakeImage(64, 64));
    const LayerAddress a = LayerAddress::Make(0, 0);
    ImageTransformValues moved;
    moved.xoffset = 25.0f;
    // Serves only as a sender identity: its address is passed through the preview and compared,
    // its value is not used.
    const int tool = 0;

    scene->PreviewLayerTransform(a, moved, CTimeStamp(1, 0), &tool);
    ASSERT_EQ(document.edits.size(), 1u);
    EXPECT_FALSE(document.edits[0].commit);
    EXPECT_EQ(document.edits[0].element, clip.get());
    EXPECT_EQ(document.edits[0].time, CTimeStamp(1, 0));
    EXPECT_EQ(document.edits[0].values.xoffset, 25.0f);
    EXPECT_EQ(document.edits[0].sender, &tool);
    // The snapshot holds the values from before the preview, so its offset is 0 and not the
    // previewed 25.
    ASSERT_TRUE(clip->Controller().GetImageSnapshot());
    EXPECT_EQ(clip->Controller().GetImageSnapshot()->m_transform.xoffset, 0.0f);

    moved.xoffset = 40.0f;
    scene->CommitLayerTransform(a, moved, CTimeStamp(1, 0));
    ASSERT_EQ(document.edits.size(), 2u);
    const auto& commit = document.edits[1];
    EXPECT_TRUE(commit.commit);
    // The old values come from the snapshot. The commit therefore spans 0 to 40 and the previewed
    // 25 does not appear in it.
    EXPECT_EQ(commit.oldValues.xoffset, 0.0f);
    EXPECT_EQ(commit.values.xoffset, 40.0f);
    EXPECT_EQ(commit.steps[0] | commit.steps[1] | commit.steps[2], 0);
    // A commit moves the snapshot on to the committed values, whereas a preview leaves it where it
    // was.
    EXPECT_EQ(clip->Controller().GetImageSnapshot()->m_transform.xoffset, 40.0f);
}

TEST_F(SceneTest, CropEditsChangeOnlyAFittingCrop) {
    const auto clip = Clip(kElementImage);
    Add(kLayerKindImage, clip, 0, MakeImage(200, 100));
    const LayerAddress a = LayerAddress::Make(0, 0);

    // Edges are stored as fractions of the image size given: 50 / 200 = 0.25, 25 / 100 = 0.25, 150
    // / 200 = 0.75 and 100 / 100 = 1.
    scene->PreviewLayerCrop(a, RECT{50, 25, 150, 100}, SIZE{200, 100}, CTimeStamp(), nullptr);
    ASSERT_EQ(document.edits.size(), 1u);
    EXPECT_FLOAT_EQ(document.edits[0].values.cropleft, 0.25f);
    EXPECT_FLOAT_EQ(document.edits[0].values.croptop, 0.25f);
    EXPECT_FLOAT_EQ(document.edits[0].values.cropright, 0.75f);
    EXPECT_FLOAT_EQ(document.edits[0].values.cropbottom, 1.0f);

    // The crop's extent is compared with the image, not just its edges: -1 to 100 is 101 high and
    // does not fit in 100.
    struct Case {
        RECT crop;
        SIZE image;
    } const oversize[] = {
        {{0, 0, 201, 100}, {200, 100}},  // wider than the image
        {{0, -1, 200, 100}, {200, 100}}, // taller
        {{0, 0, 0, 0}, {0, 0}},          // no image size to divide by
    };
    for (const Case& c : oversize) {
        SCOPED_TRACE(c.crop.right);
        document.edits.clear();
        scene->CommitLayerCrop(a, c.crop, c.image, CTimeStamp());
        // A crop that does not fit is still committed as an edit, but with the transform
        // unchanged, here the default values.
        ASSERT_EQ(document.edits.size(), 1u);
        EXPECT_TRUE(document.edits[0].commit);
        EXPECT_EQ(document.edits[0].values, CImageTransform{});
    }
}

TEST_F(SceneTest, EditsWithoutATargetDoNothing) {
    // AddLayer accepts a null clip, so the layer exists at (0, 0) and takes up an index although
    // it has nothing to edit.
    Add(kLayerKindImage, nullptr, 0, MakeImage(8, 8));                 // no element
    Add(kLayerKindOverlay, Clip(kElementOverlay), 0, MakeImage(8, 8)); // no image property
    const ImageTransformValues values;
    // Two layers that exist but lack a target, one index past the last layer, and the empty
    // address.
    for (const LayerAddress a : {LayerAddress::Make(0, 0), LayerAddress::Make(0, 1),
                                 LayerAddress::Make(0, 2), LayerAddress::None()}) {
        scene->PreviewLayerTransform(a, values, CTimeStamp(), nullptr);
        scene->CommitLayerTransform(a, values, CTimeStamp());
        scene->PreviewLayerCrop(a, RECT{0, 0, 1, 1}, SIZE{8, 8}, CTimeStamp(), nullptr);
        scene->CommitLayerCrop(a, RECT{0, 0, 1, 1}, SIZE{8, 8}, CTimeStamp());
    }
    EXPECT_TRUE(document.edits.empty());
}

TEST_F(SceneTest, ActiveFiltersAreTheFirstCoveringOfEachLayer) {
    const auto clip = Clip(kElementImage);
    auto& controller = clip->Controller();
    const auto addFilter = [&](int subId, CTimeStamp begin, CTimeStamp end) {
        auto filter = CPropertyController::CreateFilterProperty(&controller, subId);
        filter->SetRange(begin, end);
        controller.AddLayerProperty(filter, -1);
        return filter;
    };
    // a1 and a2 share sub id 1 and so one filter layer, where they meet at 2 s. b1 has sub id 2
    // and overlaps both.
    const auto a1 = addFilter(1, CTimeStamp(0, 0), CTimeStamp(2, 0));
    const auto a2 = addFilter(1, CTimeStamp(2, 0), CTimeStamp(4, 0));
    const auto b1 = addFilter(2, CTimeStamp(1, 0), CTimeStamp(3, 0));
    Add(kLayerKindImage, clip, 0, MakeImage(8, 8));
    const LayerAddress a = LayerAddress::Make(0, 0);

    struct Case {
        CTimeStamp t;
        std::vector<std::shared_ptr<CFilterProperty>> expected;
    } const cases[] = {
        {CTimeStamp(0, 0), {a1}},     {CTimeStamp(1, 0), {a1, b1}},
        {CTimeStamp(2, 0), {a2, b1}}, // a1 ends at 2 s: its end is not after the time
        {CTimeStamp(3, 0), {a2}},     {CTimeStamp(4, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.t));
        // Compares the pointers and their order, with the filter of sub id 1 ahead of that of sub
        // id 2.
        EXPECT_EQ(scene->GetActiveFiltersAt(a, c.t), c.expected);
    }
}

TEST_F(SceneTest, TheActiveTransitionIsTheOneCoveringTheTime) {
    const auto clip = Clip(kElementImage, CTimeStamp(0, 0), CTimeStamp(10, 0));
    CPropertyController& controller = clip->Controller();
    // Builds a transition of 1 s for one end of the clip: the first lies at the start of the 10 s,
    // the second at the finish.
    const auto half = [&](int direction) {
        auto transition = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
        transition->SetDirection(direction);
        transition->SetPending(0);
        transition->ApplyDuration(CTimeStamp(1, 0));
        return transition;
    };
    const auto in = half(CTransitionProperty::kBegin);
    const auto out = half(CTransitionProperty::kEnd);
    controller.GetTransitionController()->SetBegin(in);
    controller.GetTransitionController()->SetEnd(out);
    Add(kLayerKindImage, clip, 0, MakeImage(8, 8));
    const LayerAddress a = LayerAddress::Make(0, 0);
    // The layer has to hand out the very objects the clip's controller holds, as the cases below
    // compare raw pointers.
    ASSERT_EQ(Layer(0, 0)->GetInTransition(), in);
    ASSERT_EQ(Layer(0, 0)->GetOutTransition(), out);

    // Begin belongs to a transition and end does not. 0 s 15 f is inside the first, 9 s 29 f is
    // the last whole frame of the second, and 5 s lies between them.
    struct Case {
        CTimeStamp t;
        CTransitionProperty* expected;
    } const cases[] = {
        {in->GetBegin(), in.get()},  {CTimeStamp(0, 15), in.get()}, {in->GetEnd(), nullptr},
        {CTimeStamp(5, 0), nullptr}, {out->GetBegin(), out.get()},  {CTimeStamp(9, 29), out.get()},
        {out->GetEnd(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.t));
        // Starts at null for each case, so a pointer found by the case before cannot pass for a
        // result.
        CTransitionProperty* found = nullptr;
        EXPECT_EQ(scene->GetActiveTransition(a, found, c.t), c.expected ? 1 : 0);
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(SceneTest, TheTopmostTextLayerIsAskedOfTheDocument) {
    // The captions below go into the document's children at positions 1 and 2, so both must be
    // there first.
    document.AddChild(std::make_shared<CTTrack>(&document));
    const auto track = [&](int position) {
        // The cast is unchecked: the position has to hold a container such as a track.
        return std::static_pointer_cast<CTContainer>(document.GetChildAt(position));
    };
    const auto caption = [&](int position, CTimeStamp begin, CTimeStamp end) {
        auto clip = std::make_shared<TestClip>(&document, kElementCaption, begin, end,
                                               track(position).get());
        // The clip is given its track as parent and is also added to it. Both are needed for the
        // document to find it when it looks through its tracks.
        track(position)->AddChild(clip);
        return clip;
    };
    const auto upper = caption(1, CTimeStamp(0, 0), CTimeStamp(1, 0));
    const auto lower = caption(2, CTimeStamp(0, 0), CTimeStamp(3, 0));
    Add(kLayerKindText, upper, 0);
    Add(kLayerKindText, lower, 1);
    Add(kLayerKindImage, Clip(kElementImage), 2, MakeImage(4, 4));

    const LayerAddress lowerText = LayerAddress::Make(1, 0);
    // At 0 s 15 f the caption in the earlier track, 0 s to 1 s, also covers the time and ranks
    // above this one. At 2 s it is over, so the lower caption becomes the topmost.
    EXPECT_EQ(scene->IsTopmostTextLayerAt(lowerText, CTimeStamp(0, 15)), 0);
    EXPECT_EQ(scene->IsTopmostTextLayerAt(lowerText, CTimeStamp(2, 0)), 1);
    EXPECT_EQ(scene->IsTopmostTextLayerAt(LayerAddress::Make(0, 0), CTimeStamp(0, 15)), 1);
    // The picture layer covers the time, but it is not a text layer and so never qualifies.
    EXPECT_EQ(scene->IsTopmostTextLayerAt(LayerAddress::Make(2, 0), CTimeStamp(0, 15)), 0);
    EXPECT_EQ(scene->IsTopmostTextLayerAt(LayerAddress::None(), CTimeStamp(0, 15)), 0);
}

} // namespace
