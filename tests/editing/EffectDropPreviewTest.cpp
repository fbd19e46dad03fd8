/*
 * Moves a dragged effect over clips and checks which clips become targets, what preview each one
 * shows and what the observer receives. UpdateEffectDropPreview gets the drag kind, the hovered
 * clip, a horizontal position and an item number; the pending state is then read back from each
 * clip's property controller. Previews stay between calls until they are cleared or replaced,
 * which some tests rely on. The last test covers another subject: which clips start sound decoding
 * when the document is switched.
 */
#include "EffectEditTestSupport.h"
#include "HeldDecodeWorker.h"
#include "document/AudioInfoDecodeService.h"
#include "document/DragKinds.h"
#include "document/LibraryItems.h"
#include "document/MediaInfoManager.h"
#include "document/TransitionLibraryStore.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/TransitionPropertyController.h"

namespace {

// On the fixture's track: a still [0 s, 8 s], a video with sound [10 s, 20 s] and a sound clip
// [22 s, 32 s], all selected, and an unselected still [34 s, 38 s]; a selected still [0 s, 8 s]
// on the locked top track.
class EffectDropPreviewTest : public EffectEditTest {
protected:
    void SetUp() override {
        EffectEditTest::SetUp();
        still = Named(Add(Sec(0), Sec(8)), "still", 1);
        movie = Named(AddVideo(Sec(10), Sec(20)), "movie", 1);
        voice = Named(AddAudio(Sec(22), Sec(32)), "voice", 1);
        loose = Named(Add(Sec(34), Sec(38)), "loose");
        locked = Named(AddOn(*At(1), Sec(0), Sec(8)), "locked", 1);
        At(1)->SetLocked(1);
        // Drops whatever the setup reported, so each test's first Take returns only its own
        // notifications.
        observer.Take();
    }
    // Turns the found clips into names, so a mismatch reads clearly. The order of the targets is
    // compared too.
    std::vector<std::string> Targets(const CTElement* under, int kind) const {
        CTContainer::ElementList out;
        document.FindDropTargetElements(out, under, kind);
        return NamesOf(out);
    }
    static CTransitionPropertyController& Transitions(const CTElement& clip) {
        return *clip.GetPropertyController()->GetTransitionController();
    }
    static std::shared_ptr<CLayerProperty> Preview(const CTElement& clip) {
        return clip.GetPropertyController()->GetPreviewLayerProperty();
    }
    // Gives "none" for a missing preview, so a failed comparison prints text instead of
    // dereferencing null.
    static std::string Span(const std::shared_ptr<CLayerProperty>& property) {
        return property ? Show(property->m_begin) + "-" + Show(property->m_end) : "none";
    }

    std::shared_ptr<CTImage> still;
    std::shared_ptr<CTVideo> movie;
    std::shared_ptr<CTAudio> voice;
    std::shared_ptr<CTImage> loose;
    std::shared_ptr<CTImage> locked;
};

TEST_F(EffectDropPreviewTest, TheTargetsOfEachKindAreTheSelectedClipsThatCanTakeIt) {
    using Names = std::vector<std::string>;
    // The locked clip is selected too, yet it appears in no row. The overlay row is empty because
    // no selected clip takes that kind.
    const struct {
        int kind;
        Names targets;
    } cases[] = {
        {kDragKindTransition, {"still", "movie"}},
        {kDragKindFilter, {"still", "movie"}},
        {kDragKindAudioEffect, {"movie", "voice"}},
        {kDragKindClipSpeed, {"movie", "voice"}},
        {kDragKindAnimation, {"still", "movie"}},
        {kDragKindBehavior, {"still", "movie"}},
        {kDragKindOverlay, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Targets(still.get(), c.kind), c.targets)
            << "over a selected clip, kind " << c.kind;
        EXPECT_EQ(Targets(nullptr, c.kind), c.targets) << "over no clip, kind " << c.kind;
        // The hovered unselected clip replaces the selection and is not checked against the kind.
        // Even the overlay kind, which has no target among the selected clips, returns "loose".
        EXPECT_EQ(Targets(loose.get(), c.kind), Names{"loose"})
            << "an unselected clip alone, untested, kind " << c.kind;
    }
}

TEST_F(EffectDropPreviewTest, ATransitionGoesToTheThirdOrTheHalfUnderTheCursor) {
    // The default transition is 2 s (600 pixels): the 20 s clip has thirds, the 3 s one halves.
    const auto wide = Named(AddOn(*At(2), Sec(0), Sec(20)), "wide");
    const auto narrow = Named(AddOn(*At(2), Sec(30), Sec(33)), "narrow");
    // At 300 pixels a second the wide clip is 6000 pixels, so its thirds meet at 2000 and 4000:
    // 2000 still means the beginning alone, 2001 to 3999 both ends, and 4000 the end alone. The
    // narrow clip is 900 pixels, a third of which could not hold the 600-pixel transition, and 450
    // is the last position that counts as its beginning.
    const struct {
        std::shared_ptr<CTImage> clip;
        int x; // from the clip's left edge
        bool begin;
        bool end;
    } cases[] = {
        {wide, 0, true, false},     {wide, 2000, true, false},  {wide, 2001, true, true},
        {wide, 3999, true, true},   {wide, 4000, false, true},  {wide, 6000, false, true},
        {narrow, 0, true, false},   {narrow, 450, true, false}, {narrow, 451, false, true},
        {narrow, 900, false, true},
    };
    for (const auto& c : cases) {
        // The call returns 0 although a pending transition appears, so the result does not tell
        // whether a transition preview is shown.
        EXPECT_EQ(document.UpdateEffectDropPreview(kDragKindTransition, c.clip.get(),
                                                   c.clip->GetX() + c.x, 0),
                  0);
        EXPECT_EQ(Transitions(*c.clip).GetPendingBegin() != nullptr, c.begin)
            << observer.NameOf(c.clip.get()) << " at " << c.x;
        EXPECT_EQ(Transitions(*c.clip).GetPendingEnd() != nullptr, c.end)
            << observer.NameOf(c.clip.get()) << " at " << c.x;
        // Without this a pending transition could carry over into the next case on the same clip
        // and spoil its null checks.
        document.ClearDropPreview(kDragKindTransition);
    }
    document.UpdateEffectDropPreview(kDragKindTransition, wide.get(), 0, 0);
    EXPECT_EQ(Show(Transitions(*wide).GetPendingBegin()->GetDuration()), "2:0");
    EXPECT_EQ(Transitions(*wide).GetPendingBegin()->GetTransitionType(), 0);
}

TEST_F(EffectDropPreviewTest, ADragPositionIsTheTileOfTheNarrowedListNotTheCatalogueRow) {
    CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    // The category has to be set and applied before the drag, because the item number is an index
    // into the narrowed list. Position 1, for example, yields type 13, not type 1.
    store->SetCurrentCategory(TRANSITION_CATEGORY_FADE);
    store->ApplyCategory();
    const struct {
        int position;
        int type;
    } cases[] = {{0, 10}, {1, 13}, {2, 25}};
    for (const auto& c : cases) {
        document.UpdateEffectDropPreview(kDragKindTransition, still.get(), still->GetX(),
                                         c.position);
        ASSERT_NE(Transitions(*still).GetPendingBegin(), nullptr) << c.position;
        EXPECT_EQ(Transitions(*still).GetPendingBegin()->GetTransitionType(), c.type) << c.position;
        document.ClearDropPreview(kDragKindTransition);
    }
}

TEST_F(EffectDropPreviewTest, ATransitionItemOutsideTheStoreShowsNothing) {
    CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    store->SetCurrentCategory(TRANSITION_CATEGORY_FADE);
    store->ApplyCategory();
    // The fade list is used up to position 2 in the previous test, so 3 lies just past its end,
    // while -1 and 30 lie well outside. Both selected visual clips are checked, since a valid item
    // would target each of them.
    for (const int id : {-1, 3, 30}) {
        document.UpdateEffectDropPreview(kDragKindTransition, still.get(), 0, id);
        EXPECT_EQ(Transitions(*still).GetPendingBegin(), nullptr) << id;
        EXPECT_EQ(Transitions(*movie).GetPendingBegin(), nullptr) << id;
    }
}

TEST_F(EffectDropPreviewTest, FilterPreviewsStandAtTheCursorsOffsetInEveryTarget) {
    // The movie holds a filter of the kind over [12 s, 14 s]: its free segments are [10 s, 12 s]
    // and [14 s, 20 s].
    auto held = CPropertyController::CreateFilterProperty(movie->GetPropertyController(), 1);
    // Uses the same filter number, 1, as the drags below, so this range is taken and the preview
    // must fit around it.
    held->SetRange(Sec(12), Sec(14));
    movie->GetPropertyController()->AddLayerProperty(held, -1);
    const struct {
        int offset; // seconds into the hovered still
        std::string still;
        std::string movie;
    } cases[] = {
        {1, "0:0-8:0", "10:0-12:0"},
        {5, "0:0-8:0", "14:0-20:0"},
    };
    // The cursor's offset into the hovered still is applied to each target's own beginning. Offset
    // 1 falls at 11 s in the movie, inside 10 s to 12 s; offset 5 falls at 15 s, inside 14 s to 20
    // s. Nothing is cleared between the cases, so the second also checks that an existing preview
    // moves to the other segment.
    for (const auto& c : cases) {
        observer.Take();
        EXPECT_NE(document.UpdateEffectDropPreview(kDragKindFilter, still.get(), Px(c.offset), 1),
                  0);
        EXPECT_EQ(Span(Preview(*still)), c.still) << c.offset;
        EXPECT_EQ(Span(Preview(*movie)), c.movie) << c.offset;
        EXPECT_EQ(Preview(*voice), nullptr) << "a sound clip takes no filter";
        const auto lines = observer.Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "50 value=" + std::to_string(Row()));
    }
    observer.Take();
    EXPECT_EQ(document.UpdateEffectDropPreview(kDragKindFilter, still.get(), Px(5), 1), 0)
        << "the same place again changes nothing";
    EXPECT_TRUE(observer.Take().empty());
}

TEST_F(EffectDropPreviewTest, ANewFilterPreviewUnderTheCursorRefreshesTheSelectionProperties) {
    EXPECT_NE(document.UpdateEffectDropPreview(kDragKindFilter, still.get(), Px(1), 2), 0);
    EXPECT_EQ(Kinds(observer.Take()), (std::vector<int>{50, 17, 7}));
}

TEST_F(EffectDropPreviewTest, AFilterOverAnUnselectedClipPreviewsOnThatClipAlone) {
    // 35 s is one second into the clip, yet the preview fills its whole free span from 34 s to 38
    // s.
    EXPECT_NE(document.UpdateEffectDropPreview(kDragKindFilter, loose.get(), Px(35), 1), 0);
    EXPECT_EQ(Span(Preview(*loose)), "34:0-38:0");
    EXPECT_EQ(Preview(*still), nullptr);
    EXPECT_EQ(Preview(*movie), nullptr);
}

TEST_F(EffectDropPreviewTest, AClipSpeedPreviewsOnlyWhereThereIsNoneYet) {
    // A speed property over the whole movie takes it out of the targets, leaving the voice clip as
    // the only one.
    auto speed = std::make_shared<CClipSpeedProperty>(movie->GetPropertyController());
    speed->SetRange(movie->GetBegin(), movie->GetEnd());
    movie->GetPropertyController()->AddLayerProperty(speed, -1);
    EXPECT_EQ(Targets(voice.get(), kDragKindClipSpeed), (std::vector<std::string>{"voice"}))
        << "the movie cannot take a second clip speed";
    observer.Take();
    EXPECT_NE(document.UpdateEffectDropPreview(kDragKindClipSpeed, voice.get(), Px(25), 0), 0);
    EXPECT_EQ(Span(Preview(*voice)), "22:0-32:0");
    EXPECT_EQ(Preview(*movie), nullptr);
    EXPECT_EQ(observer.Take(),
              (std::vector<std::string>{"56 scrollMode=4 value=" + std::to_string(Row()), "7"}));
    EXPECT_EQ(document.UpdateEffectDropPreview(kDragKindClipSpeed, voice.get(), Px(27), 0), 0)
        << "a clip that shows one makes no second";
}

TEST_F(EffectDropPreviewTest, AnAudioEffectHighlightsEveryTarget) {
    // An audio effect is shown by highlighting the clips, and the call returns 0 even though the
    // highlights change.
    EXPECT_EQ(document.UpdateEffectDropPreview(kDragKindAudioEffect, voice.get(), Px(25), 0), 0);
    EXPECT_EQ(movie->IsHighlighted(), 1);
    EXPECT_EQ(voice->IsHighlighted(), 1);
    EXPECT_EQ(still->IsHighlighted(), 0);
}

TEST_F(EffectDropPreviewTest, AnAnimationPreviewsOnTheTargetsThatBeginBeforeTheCursor) {
    // The still begins at 0 s, so its preview runs up to the cursor at 3 s; the movie begins at 10
    // s and gets none. The result is 0 here too, though a notification is sent.
    EXPECT_EQ(document.UpdateEffectDropPreview(kDragKindAnimation, still.get(), Px(3), 6), 0);
    const auto preview = still->GetPropertyController()->GetAnimationDropPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(Show(preview->m_end), "3:0");
    EXPECT_EQ(movie->GetPropertyController()->GetAnimationDropPreview(), nullptr)
        << "the movie begins after the cursor's time";
    EXPECT_EQ(Kinds(observer.Take()).front(), 69);
}

TEST_F(EffectDropPreviewTest, ABehaviourPreviewsOnEveryTargetAndTellsTheViews) {
    // The preset must be stored first, because the drag refers to it by its number, 101.
    StorePreset(101, kBehaviorIn);
    EXPECT_NE(document.UpdateEffectDropPreview(kDragKindBehavior, still.get(), Px(3), 101), 0);
    EXPECT_NE(still->GetPropertyController()->GetBehaviorDropPreview(), nullptr);
    // Unlike an animation, a behaviour also previews on the movie, which begins at 10 s, after the
    // cursor's 3 s.
    EXPECT_NE(movie->GetPropertyController()->GetBehaviorDropPreview(), nullptr);
    EXPECT_EQ(Kinds(observer.Take()), (std::vector<int>{72, 17, 7}));
}

} // namespace

namespace {

// A separate fixture name without the clips of EffectDropPreviewTest, so the pending count below
// depends only on the clips added in the test.
class DocumentSwitchTest : public EffectEditTest {};

TEST_F(DocumentSwitchTest, TheSwitchDecodesTheSoundOfTheClipsWhoseSoundIsOnAndWatchesIt) {
    // Clips added while the document is not current start nothing themselves.
    SetCurrentDocument(nullptr);
    const auto movie = AddVideo(Sec(0), Sec(10));
    const auto muted = AddAudio(Sec(12), Sec(20));
    muted->GetAudioProperty()->SetSoundOn(0);
    // Making the document current does not start the watcher by itself. The assertion after it
    // proves that the later change comes from OnDocumentSwitched.
    SetCurrentDocument(&document);
    ASSERT_FALSE(movie->IsWatcherRunning());

    CAudioInfoDecodeService& service = document.GetMediaInfoManager()->GetAudioDecodeService();
    // Must be in place before the switch. With the worker held, the queued request stays pending
    // and can be counted; a free worker might take it before the check.
    const HeldDecodeWorker worker(service);
    ASSERT_TRUE(worker.IsHolding());
    document.OnDocumentSwitched();
    EXPECT_EQ(service.GetPendingCount(), 1u) << "the movie's sound alone";
    EXPECT_TRUE(movie->IsWatcherRunning());
    EXPECT_FALSE(muted->IsWatcherRunning()) << "a clip whose sound is off is not watched";
}

} // namespace
