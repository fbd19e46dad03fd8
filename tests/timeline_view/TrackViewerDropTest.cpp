// Drops on the track area through the window layer's drag events: desktop files and the
// libraries' "RF_DRAGDROP" items, the ghosts and previews while dragging, and what a drop or a
// leave leaves behind.
#include "DropTestSupport.h"
#include "TimelineWindowFixture.h"
#include "document/AdvanceLibraryStore.h"
#include "document/BehaviorData.h"
#include "document/BehaviorPresetManager.h"
#include "document/DragKinds.h"
#include "document/ElementTypes.h"
#include "document/OverlayLibraryStore.h"
#include "document/TAnnotationBasic.h"
#include "document/TOverlay.h"
#include "document/TransitionLibraryStore.h"
#include "editing/CommandHistory.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/ModalAnswers.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionPropertyController.h"
#include "settings/DragDropWnd.h"
#include "timeline_view/TrackTitleWnd.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace rf::mfc::test;

// Packs a drag payload as the viewer reads it: 32-bit integers holding the kind, the count and
// then that many ids.
std::vector<char> Words(const std::vector<std::int32_t>& words) {
    std::vector<char> bytes(words.size() * sizeof(std::int32_t));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Registering a name that is already registered returns the same number, so the test and the
// viewer agree on the format without sharing a constant.
CLIPFORMAT LibraryFormat() {
    return static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP"));
}

// A drag picture of a fixed size that paints nothing.
class BlankRender : public IDragDropRender {
public:
    void DrawDragImage(CDC*, BOOL, int) override {}
};

// Six tracks under the drop row; on track 2 two clips of four seconds, A [0 s, 4 s] and
// B [5 s, 9 s], with sound, at 100 pixels a second; the title column left of the viewer.
class TrackViewerDropTest : public TimelineWindowTest {
protected:
    // The order carries the set-up: the shell and the prober are ready before the import uses
    // them, the clips are on the track before the viewer lays them out, and the history is emptied
    // once all of that is done.
    void SetUp() override {
        TimelineWindowTest::SetUp();
        SetAppShellServices(&shell);
        ClearAnswers();
        AddTracks(7);
        // Has to be set before the import, which probes the files. The audio effect case needs
        // clips with sound.
        prober.sound = true;
        shell.ImportMediaFiles({MediaFile("a.mp4"), MediaFile("b.mp4")}, 1, 0, 0);
        CMediaInfoManager& bin = *document.GetMediaInfoManager();
        ASSERT_EQ(bin.GetCount(), 2);
        a = Place(bin.GetAt(0), 0, 4);
        b = Place(bin.GetAt(1), 5, 9);
        MakeViewer();
        ASSERT_TRUE(title.Create(&frame, RECT{0, 0, kTitleWidth, kViewHeight}));
        viewer.LayoutDocument();
        PumpMessages();
        // Drops any steps recorded during the set-up, so the tests can expect a count that starts
        // at zero.
        CCommandHistory::Destroy();
        // The transition tiles a drag position names, as the library's list window makes them.
        CTransitionLibraryStore::Instance()->Build(nullptr);
    }
    // The libraries and managers are shared instances that would carry their content into the next
    // test. The shell is a member of this fixture, so the application must let go of it before it
    // is destroyed.
    void TearDown() override {
        CTransitionLibraryStore::DestroyInstance();
        CDragDropWndManager::DestroyInstance();
        CBehaviorPresetManager::Instance().RemoveAll();
        COverlayLibraryStore::DestroyInstance();
        SetAppShellServices(nullptr);
        TimelineWindowTest::TearDown();
    }
    // Clips are removed at index 0 until the track is empty, because the rest move up after each
    // removal. The title column is a child of the frame and therefore goes before the base
    // destroys the windows.
    void DestroyWindows() override {
        // The clips with sound stop their waveform watchers, which read the view, first.
        for (int i = 0; i < document.GetChildCount(); ++i)
            if (const auto track = Track(i))
                while (track->GetChildCount() > 0)
                    track->RemoveChildAt(0);
        title.DestroyWindow();
        TimelineWindowTest::DestroyWindows();
    }

    // Writes a single byte so that the file exists. The temporary stream is closed at the end of
    // its statement, before the path is handed on. The content is the same for every name, so
    // accepting .mp4 and refusing .txt rests on the name.
    CString MediaFile(const char* name) {
        const std::string path = registry.File(name);
        std::ofstream(path).put('x');
        return CString(path.c_str());
    }
    // Adds a clip to track 2 over whole seconds, at 30 frames a second.
    std::shared_ptr<CTElement> Place(CMediaInfo* item, int begin, int end) {
        auto clip = CreateMediaElement(&document, Track(2).get(), item);
        clip->SetBegin(CTimeStamp(begin, 0, 0, 30));
        clip->SetEnd(CTimeStamp(end, 0, 0, 30));
        clip->SetInPoint(CTimeStamp());
        // Taken from the duration, so it has to follow SetBegin and SetEnd. With the in point at
        // zero, the clip plays its material from the start at plain speed.
        clip->SetInternalEnd(clip->GetDuration());
        Track(2)->AddChild(clip);
        return clip;
    }
    // The screen point over the track at x content pixels.
    POINT OnTrack(int track, int x) const {
        const CRect row = Track(track)->GetTrackRect();
        // Content coordinates become client ones by subtracting the scroll position and adding the
        // ruler's height, as the rows begin below it. The height is the middle of the row.
        // Unscrolled, x = 300 is the point for 3 s.
        POINT p{x - document.GetScrollX(),
                (row.top + row.bottom) / 2 - document.GetScrollY() + CTrackViewer::RulerHeight()};
        viewer.ClientToScreen(&p);
        return p;
    }
    // The screen point at the middle of the clip.
    POINT OnClip(const CTElement& clip) const {
        // For A over [0, 4] s the middle is 2 s, 200 pixels, and for B over [5, 9] s it is 700.
        // The row is fixed to track 2, where both clips are.
        const CRect r = clip.GetTrackRect();
        return OnTrack(2, (r.left + r.right) / 2);
    }
    HWND View() const { return viewer.GetSafeHwnd(); }
    static size_t UndoCount() { return CCommandHistory::Instance().GetUndoCount(); }
    static CPropertyController& Controller(const CTElement& clip) {
        return *clip.GetPropertyController();
    }

    static std::unique_ptr<ExternalDrag> LibraryDrag(const std::vector<std::int32_t>& words) {
        auto drag = std::make_unique<ExternalDrag>();
        drag->SetFormat(LibraryFormat(), Words(words));
        return drag;
    }

    FixedProber prober;
    // Built from the document and the prober, so the prober has to be declared before it.
    ImportingShell shell{document, prober};
    CTrackTitleWnd title;
    std::shared_ptr<CTElement> a;
    std::shared_ptr<CTElement> b;
};

// --- desktop files ----------------------------------------------------------------------------

TEST_F(TrackViewerDropTest, AMediaFileCopiesAndLandsAtThePointAFolderOrOtherFileIsRefused) {
    const std::string folder = registry.File("clips");
    std::filesystem::create_directory(folder);
    const struct {
        CString path;
        DROPEFFECT effect;
    } cases[] = {
        {MediaFile("dropped.mp4"), DROPEFFECT_COPY},
        {CString(folder.c_str()), DROPEFFECT_NONE},
        {MediaFile("notes.txt"), DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.ToUtf8());
        const int before = Track(3)->GetChildCount();
        // A new drag for every path, so nothing remembered from one file can influence the answer
        // for the next.
        ExternalDrag drag;
        drag.SetFiles({std::wstring(c.path.GetString())});
        const POINT at = OnTrack(3, 300); // three seconds in
        EXPECT_EQ(drag.Enter(View(), at), c.effect);
        EXPECT_EQ(drag.Over(View(), at), c.effect);
        // A refused drag is left, not dropped. It must add no clip and leave no preview state
        // behind.
        if (c.effect == DROPEFFECT_NONE) {
            drag.Leave(View());
            EXPECT_EQ(Track(3)->GetChildCount(), before);
            EXPECT_EQ(document.IsDropPreviewShown(), 0);
            continue;
        }
        EXPECT_EQ(drag.Drop(View(), at), DROPEFFECT_COPY) << "a drop that added files copies";
        PumpMessages();
        ASSERT_EQ(Track(3)->GetChildCount(), before + 1);
        // The point at 300 pixels is exactly 3 s, so the clip has to begin there with no frames
        // over.
        EXPECT_EQ(Track(3)->GetChildAt(before)->GetBegin().seconds, 3);
        EXPECT_EQ(Track(3)->GetChildAt(before)->GetBegin().frames, 0);
        EXPECT_EQ(document.IsDropPreviewShown(), 0) << "the drag's state ends with a file drop too";
        EXPECT_EQ(CWnd::GetFocus(), &viewer);
    }
}

// --- the payload ------------------------------------------------------------------------------

TEST_F(TrackViewerDropTest, ACountOfZeroIsRefusedOnEnterOverAndDrop) {
    const int mediaId = document.GetMediaInfoManager()->GetAt(0)->GetId();
    // The first word is the kind and the second the count. In the first two payloads an id follows
    // although the count is 0, so the count must decide. In the fourth the count says 3 but the
    // data ends, so the length must be checked as well. The last has kind 0.
    const std::vector<std::int32_t> payloads[] = {
        {kDragKindMediaThumbnails, 0, mediaId},
        {kDragKindFilter, 0, 1},
        {kDragKindBehavior, 0},
        {kDragKindTransition, 3}, // a count with no ids behind it
        {0, 1, 1},
    };
    for (const auto& words : payloads) {
        SCOPED_TRACE(testing::Message() << words[0] << " " << words[1]);
        auto drag = LibraryDrag(words);
        EXPECT_EQ(drag->Enter(View(), OnClip(*a)), DROPEFFECT_NONE);
        EXPECT_EQ(drag->Over(View(), OnClip(*a)), DROPEFFECT_NONE);
        // The drop is sent although both earlier events were refused. It has to check the payload
        // itself and must not rely on the pointer having been turned away before.
        EXPECT_EQ(drag->Drop(View(), OnClip(*a)), DROPEFFECT_NONE);
        EXPECT_TRUE(document.GetDropPreviewElements().empty());
        EXPECT_EQ(Controller(*a).GetPreviewLayerProperty(), nullptr);
        EXPECT_EQ(UndoCount(), 0u);
        EXPECT_EQ(document.IsDropPreviewShown(), 0);
    }
}

TEST_F(TrackViewerDropTest, EveryEffectKindPreviewsOnTheClipAndTheDropCommitsOneStep) {
    CBehaviorPresetManager::Instance().RemoveAll();
    // The behaviour case names its preset by the id 101, so that preset has to be registered
    // before the drag asks for it.
    auto preset = MakeSharedBehaviorData();
    preset->id = 101;
    preset->type = kBehaviorIn;
    preset->easingId = 3;
    preset->duration = 1.0f;
    CBehaviorPresetManager::Instance().AddPreset(preset);
    using Check = std::function<bool(const CTElement&)>;
    const struct {
        int kind;
        int id;
        Check previewed;
        Check committed;
    } cases[] = {
        {kDragKindTransition, 0,
         [](const CTElement& c) {
             auto* t = Controller(c).GetTransitionController();
             // The pointer is in the middle of the clip, equally far from both ends, so a preview
             // at either end is accepted. The check after the drop does the same.
             return t->GetPendingBegin() != nullptr || t->GetPendingEnd() != nullptr;
         },
         [](const CTElement& c) {
             return Controller(c).GetTransitionAt(0) || Controller(c).GetTransitionAt(1);
         }},
        {kDragKindFilter, 1,
         [](const CTElement& c) { return Controller(c).GetPreviewLayerProperty() != nullptr; },
         [](const CTElement& c) { return Controller(c).FindLayer(FilterLayerType(1)) != nullptr; }},
        {kDragKindAudioEffect, 2, [](const CTElement& c) { return c.IsHighlighted() != 0; },
         nullptr},
        {kDragKindClipSpeed, 1,
         [](const CTElement& c) { return Controller(c).GetPreviewLayerProperty() != nullptr; },
         [](const CTElement& c) { return Controller(c).FindClipSpeedProperty() != nullptr; }},
        {kDragKindAnimation, 6,
         [](const CTElement& c) { return Controller(c).GetAnimationDropPreview() != nullptr; },
         [](const CTElement& c) {
             // Exactly one range: the drop must turn the preview into a single animation and not
             // add a second beside it.
             return Controller(c).GetAnimationController()->GetRanges().size() == 1;
         }},
        {kDragKindBehavior, 101,
         [](const CTElement& c) { return Controller(c).GetBehaviorDropPreview() != nullptr; },
         [](const CTElement& c) { return Controller(c).GetBehaviorProperty() != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        // All cases drop on the same clip and the history is not cleared in between, so each one
        // compares with its own starting count.
        const size_t steps = UndoCount();
        auto drag = LibraryDrag({c.kind, 1, c.id});
        EXPECT_EQ(drag->Enter(View(), OnClip(*a)), DROPEFFECT_COPY);
        EXPECT_EQ(drag->Over(View(), OnClip(*a)), DROPEFFECT_COPY);
        EXPECT_TRUE(c.previewed(*a)) << "the clip under the pointer shows the preview";
        EXPECT_FALSE(c.previewed(*b));
        EXPECT_EQ(drag->Drop(View(), OnClip(*a)), DROPEFFECT_COPY);
        PumpMessages();
        EXPECT_EQ(UndoCount(), steps + 1) << "one undoable step";
        // The audio effect has no check for the result on the clip. For it, the undo step is what
        // shows that the drop took effect.
        if (c.committed) {
            EXPECT_TRUE(c.committed(*a));
            EXPECT_FALSE(c.committed(*b));
        }
        // The audio effect is left out because its preview check reads the clip's highlight and
        // not a preview object.
        if (c.kind != kDragKindAudioEffect) {
            EXPECT_FALSE(c.previewed(*a)) << "no preview stays after the drop";
        }
        EXPECT_EQ(a->IsDropTarget(), 0);
        EXPECT_EQ(document.IsDropPreviewShown(), 0);
    }
}

TEST_F(TrackViewerDropTest, ABehaviourTheClipAlreadyHasIsRefusedOnDropAsOnDragOver) {
    auto preset = MakeSharedBehaviorData();
    preset->id = 101;
    preset->type = kBehaviorIn;
    preset->easingId = 3;
    preset->duration = 1.0f;
    CBehaviorPresetManager::Instance().AddPreset(preset);
    {
        // The first drag lives in its own block and is gone before the second begins.
        auto drag = LibraryDrag({kDragKindBehavior, 1, 101});
        drag->Enter(View(), OnClip(*a));
        ASSERT_EQ(drag->Drop(View(), OnClip(*a)), DROPEFFECT_COPY);
    }
    ASSERT_EQ(UndoCount(), 1u);
    ASSERT_EQ(a->CanAddBehavior(101), 0) << "the clip has the preset now";
    auto again = LibraryDrag({kDragKindBehavior, 1, 101});
    again->Enter(View(), OnClip(*a));
    EXPECT_EQ(Controller(*a).GetBehaviorDropPreview(), nullptr) << "drag over refuses it";
    // The drop is sent although dragging over showed no preview, so the refusal has to come from
    // the drop's own check. The unchanged undo count proves it.
    again->Drop(View(), OnClip(*a));
    EXPECT_EQ(UndoCount(), 1u) << "and so does the drop";
}

TEST_F(TrackViewerDropTest, AFilterPreviewLeavesTheFirstClipWhenThePointerReachesTheSecond) {
    auto drag = LibraryDrag({kDragKindFilter, 1, 1});
    drag->Enter(View(), OnClip(*a));
    ASSERT_NE(Controller(*a).GetPreviewLayerProperty(), nullptr);
    // The pointer goes from clip to clip without leaving the window, so no leave event cleans up.
    // The move itself has to take the preview off A before B shows one.
    drag->Over(View(), OnClip(*b));
    EXPECT_EQ(Controller(*a).GetPreviewLayerProperty(), nullptr);
    EXPECT_NE(Controller(*b).GetPreviewLayerProperty(), nullptr);
    drag->Leave(View());
    EXPECT_EQ(Controller(*b).GetPreviewLayerProperty(), nullptr) << "leaving removes it";
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(TrackViewerDropTest, TheDragWindowHidesOverAClipThatTakesTheItemAndFollowsTheCursorElse) {
    BlankRender render;
    CDragDropWndManager* feedback = CDragDropWndManager::GetInstance();
    feedback->m_pRender = &render;
    // Even sizes, so the centre of the window falls on a whole pixel and can be compared exactly
    // with the cursor.
    feedback->m_rcItem = CRect(0, 0, 40, 30);
    ASSERT_TRUE(feedback->ShowDragWindow(&frame, kDragKindTransition, 1));
    auto drag = LibraryDrag({kDragKindTransition, 1, 0});
    drag->Enter(View(), OnTrack(3, 500)); // an empty track: nothing takes a transition
    // A second position 20 pixels on shows that the window follows the pointer and does not stay
    // where the drag entered.
    drag->Over(View(), OnTrack(3, 520));
    ASSERT_TRUE(feedback->m_pDragWnd->IsWindowVisible());
    CRect shown;
    feedback->m_pDragWnd->GetWindowRect(&shown);
    EXPECT_EQ(shown.CenterPoint(), CPoint(OnTrack(3, 520))) << "centred on the cursor";
    drag->Over(View(), OnClip(*b));
    EXPECT_FALSE(feedback->m_pDragWnd->IsWindowVisible()) << "the clip shows the preview instead";
    EXPECT_EQ(b->IsDropTarget(), 1);
    drag->Leave(View());
    EXPECT_EQ(b->IsDropTarget(), 0);
}

// --- ghosts -----------------------------------------------------------------------------------

TEST_F(TrackViewerDropTest, EveryGhostKindFollowsThePointerAndTheDropCommitsIt) {
    // Two small overlay descriptors are written to disk and loaded, so the overlay case has
    // something to drag. Their ids are 1 and 2 while the payload carries 0, so the number dragged
    // is not a descriptor's id.
    const std::string overlays = registry.File("overlays");
    std::filesystem::create_directory(overlays);
    for (int id = 1; id <= 2; ++id)
        std::ofstream(overlays + "/overlay" + std::to_string(id) + ".json")
            << "{\"id\": " << id
            << ", \"blend_mode\": 3, \"category\": 1, \"caption_key\": \"IDS_NONE\", "
               "\"default_caption\": \"Overlay\", \"preview_video\": \"p.mp4\", "
               "\"preview_thumbnail\": \"none.png\", \"preview_video_duration\": 75, "
               "\"element_video\": \"e.mp4\", \"element_video_duration\": 90}";
    COverlayLibraryStore::Instance()->LoadDescriptors(CString(overlays.c_str()));
    COverlayLibraryStore::Instance()->ApplyCategory(0);
    const int mediaId = document.GetMediaInfoManager()->GetAt(0)->GetId();
    const struct {
        std::vector<std::int32_t> words;
        std::function<bool(const CTElement&)> isKind;
    } cases[] = {
        {{kDragKindMediaThumbnails, 1, mediaId},
         [](const CTElement& e) { return e.GetType() == kElementVideo; }},
        {{kDragKindMediaList, 1, mediaId},
         [](const CTElement& e) { return e.GetType() == kElementVideo; }},
        {{kDragKindOverlay, 1, 0},
         [](const CTElement& e) { return dynamic_cast<const CTOverlay*>(&e) != nullptr; }},
        {{kDragKindAnnotation, 1, CAnnotationItem::kMosaicType},
         [](const CTElement& e) { return dynamic_cast<const CTAnnotationBasic*>(&e) != nullptr; }},
    };
    // Each case gets an empty track of its own, from 3 to 6. With seven tracks in the fixture that
    // is exactly enough for four cases, and a fifth would need another track.
    int track = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.words[0]);
        const size_t steps = UndoCount();
        const int before = Track(track)->GetChildCount();
        auto drag = LibraryDrag(c.words);
        // The drag enters at 1 s and moves on to 2.5 s, so the ghost has to be moved and not just
        // created.
        EXPECT_EQ(drag->Enter(View(), OnTrack(track, 100)), DROPEFFECT_COPY);
        EXPECT_EQ(drag->Over(View(), OnTrack(track, 250)), DROPEFFECT_COPY);
        // A reference to the document's live list, which the drop empties. What is needed
        // afterwards has to be copied out before it.
        const auto& ghosts = document.GetDropPreviewElements();
        ASSERT_EQ(ghosts.size(), 1u);
        EXPECT_TRUE(c.isKind(*ghosts.front()));
        EXPECT_EQ(Track(track)->IsDropPreviewHost(), 1) << "the ghost is on the pointer's track";
        // The shown time is compared instead of a fixed 2.5 s, so the test holds the drop to the
        // place the user saw, wherever the drag put the ghost.
        const CTimeStamp shown = ghosts.front()->GetBegin();
        EXPECT_EQ(drag->Drop(View(), OnTrack(track, 250)), DROPEFFECT_COPY);
        PumpMessages();
        EXPECT_EQ(UndoCount(), steps + 1);
        ASSERT_EQ(Track(track)->GetChildCount(), before + 1) << "the ghost is committed";
        EXPECT_TRUE(Track(track)->GetChildAt(before)->GetBegin() == shown) << "where it was shown";
        EXPECT_TRUE(document.GetDropPreviewElements().empty());
        EXPECT_EQ(document.IsDropPreviewShown(), 0);
        ++track;
    }
}

// The layer's own drag loop: the pointer goes from the viewer to the title column, or
// elsewhere, and on to the frame's bare strip below both.
TEST_F(TrackViewerDropTest, LeavingTowardTheTitleColumnKeepsTheGhostsAnywhereElseRemovesThem) {
    const int mediaId = document.GetMediaInfoManager()->GetAt(0)->GetId();
    // The point has the height of track 3 in the title column, so the pointer crosses to the same
    // row. The ruler's height is added as it is for the viewer.
    POINT onTitle{kTitleWidth / 2,
                  (Track(3)->GetTrackRect().top + Track(3)->GetTrackRect().bottom) / 2 +
                      CTrackViewer::RulerHeight()};
    title.ClientToScreen(&onTitle);
    POINT bare{kTitleWidth + 400, kViewHeight + 30};
    frame.ClientToScreen(&bare);
    const struct { bool viaTitle; } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viaTitle ? "via the title column" : "straight out");
        COleDataSource source;
        const std::vector<char> bytes = Words({kDragKindMediaThumbnails, 1, mediaId});
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        // The data source takes over the memory block here, so the test does not free it. The
        // block is filled and unlocked before that.
        source.CacheGlobalData(LibraryFormat(), block);
        size_t onViewer = 0;
        size_t afterLeave = 0;
        size_t outside = 0;
        // DoDragDrop runs its own loop and returns only when the drag is over. The mouse moves are
        // therefore queued beforehand, and the ghosts are counted inside the loop, since
        // afterwards they would be gone in either case.
        DuringNextDrag([&] {
            PressMouse(Button::Left, OnTrack(3, 200));
            MoveMouse(OnTrack(3, 220));
            onViewer = document.GetDropPreviewElements().size();
            if (c.viaTitle) {
                MoveMouse(onTitle);
                afterLeave = document.GetDropPreviewElements().size();
            }
            MoveMouse(bare);
            outside = document.GetDropPreviewElements().size();
            // Released over the bare part of the frame, where nothing accepts the item, so the
            // drag ends without a drop.
            ReleaseMouse(Button::Left, bare);
        });
        EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY), DROPEFFECT_NONE);
        PumpMessages();
        EXPECT_EQ(onViewer, 1u);
        // On the straight way out this count is never taken and stays 0, so it says something only
        // for the title column.
        if (c.viaTitle) {
            EXPECT_EQ(afterLeave, 1u) << "the title column goes on with the ghosts";
        }
        // Both ways have to end the same: once the pointer is over neither window, no ghost,
        // preview state or undo step is left.
        EXPECT_EQ(outside, 0u);
        EXPECT_EQ(document.IsDropPreviewShown(), 0);
        EXPECT_EQ(UndoCount(), 0u);
    }
}

} // namespace
