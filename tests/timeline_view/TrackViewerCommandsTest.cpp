// The track viewer's menu and key commands sent by id, their enabled states asked through the
// update-UI route, and undo taking back what a command did.
#include "TimelineWindowFixture.h"
#include "app/ReelforgeFrame.h"
#include "document/MediaInfo.h"
#include "document/TImage.h"
#include "document/TVideo.h"
#include "document/TextInfo.h"
#include "document/TimelineItems.h"
#include "editing/Command.h"
#include "editing/CopyPasteController.h"
#include "platform/mfc/CmdUI.h"
#include "platform/mfc/DialogItems.h"
#include "platform/mfc/ModalAnswers.h"
#include "properties/AnimationProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/FreezeFramePropertyController.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "settings/RenameTrackDlg.h"
#include "timeline_view/DurationSettingDlg.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace rf::mfc::test;

// What the update-UI handlers answer for a command without a menu item.
class EnableProbe : public CCmdUI {
public:
    // Starts TRUE and changes only through Enable, so a command whose handler never calls Enable
    // reads as enabled.
    BOOL enabled = TRUE;
    // Keeps the answer in the probe and does not call the base, as there is no menu item to grey.
    // The changed flag is set here by hand because the base, which would set it, is bypassed.
    void Enable(BOOL on) override {
        enabled = on;
        m_bEnableChanged = TRUE;
    }
    // Handlers may also set a check mark or a text. Both are dropped, since only the enabled state
    // is asked for.
    void SetCheck(int) override {}
    void SetText(LPCWSTR) override {}
};

// Drives a real viewer window: Run sends a command, Enabled asks its state, Posted counts what
// reached the frame, and UndoCount and Undo look at the command history. The Add helpers build
// clips and properties directly, without commands, so an expected undo count covers only the
// commands a test runs.
class TrackViewerCommandsTest : public TimelineWindowTest {
protected:
    // The base fixture has to come first, because the viewer is built on what it sets up. Settle
    // comes last so that messages and modifications from the building are not counted in the test.
    void SetUp() override {
        TimelineWindowTest::SetUp();
        MakeViewer();
        Settle();
    }
    // Some tests queue an answer for a dialog that must not open. Such an answer is still waiting
    // at the end and is dropped here, before the window teardown and the next test.
    void TearDown() override {
        ClearAnswers();
        TimelineWindowTest::TearDown();
    }
    // Sets the zero point for Posted and IsModified. The order matters: the layout may post
    // messages, the pump delivers them, and only then can the log be emptied. Clearing it first
    // would let them count against the next command.
    void Settle() {
        viewer.LayoutDocument();
        PumpMessages();
        frame.log.clear();
        document.SetModified(0);
    }
    // The command as a menu or an accelerator sends it.
    void Run(UINT id) {
        // A zero high word and a zero last parameter mark the command as coming from no control.
        // The pump afterwards delivers whatever the command posted, so a test can assert right
        // after Run.
        viewer.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        PumpMessages();
    }
    // Passes FALSE to DoUpdate so that a command without an update handler is not disabled on that
    // ground alone. The result is then what a handler said, or the probe's initial TRUE.
    bool Enabled(UINT id) {
        EnableProbe probe;
        probe.m_nID = id;
        probe.DoUpdate(&viewer, FALSE);
        return probe.enabled != FALSE;
    }
    // Counts all messages of this kind since the log was last cleared, not since the last Run. A
    // test that wants a fresh count calls Settle in between.
    int Posted(UINT message) {
        PumpMessages();
        return frame.Count(message);
    }
    // The history is one shared instance, so the count includes every step since it was last
    // reset. Tests that repeat a case or prepare with a document call reset it with
    // CCommandHistory::Destroy.
    static size_t UndoCount() { return CCommandHistory::Instance().GetUndoCount(); }
    static void Undo() { CCommandHistory::Instance().Undo(); }

    // A still without media on the track over [begin, end] seconds.
    std::shared_ptr<CTImage> AddStill(int track, int begin, int end) {
        // The last argument is the media item, null here. The range is set before the track takes
        // the clip, so the clip joins the track at its final place.
        auto still = std::make_shared<CTImage>(Track(track).get(), &document, nullptr);
        still->SetBegin(Sec(begin));
        still->SetEnd(Sec(end));
        Track(track)->AddChild(still);
        return still;
    }
    // Begin and end are timeline seconds, not offsets into the clip: a still over [1, 6] takes a
    // filter over [1, 3]. Each call creates the same filter, so two on one clip are told apart by
    // their range and by the returned pointer.
    static std::shared_ptr<CFilterProperty> AddFilter(CTElement& clip, int begin, int end) {
        CPropertyController& controller = *clip.GetPropertyController();
        auto filter = CPropertyController::CreateFilterProperty(&controller, 1);
        filter->SetRange(Sec(begin), Sec(end));
        controller.AddLayerProperty(filter, -1);
        return filter;
    }
    // Puts a finished one-second transition into the clip's begin slot. No command is involved, so
    // undo does not know of it.
    static std::shared_ptr<CTransitionProperty> AddBeginTransition(CTElement& clip) {
        CPropertyController& controller = *clip.GetPropertyController();
        // CreateProperty returns the general property type, and the direction, pending and
        // duration setters need the transition type.
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
        half->SetDirection(CTransitionProperty::kBegin);
        // A pending half counts as a drag preview. Clearing the flag makes this one an ordinary
        // transition that can be selected and deleted.
        half->SetPending(0);
        half->ApplyDuration(Sec(1));
        controller.GetTransitionController()->SetBegin(half);
        return half;
    }
    // The filter bars of the clip, layer by layer.
    static std::vector<CLayerProperty*> BarsOf(const CTElement& clip) {
        // Flattens the layers into one list, keeping layer order and the order inside each layer.
        // The raw pointers are there to compare identity and own nothing, so the list is for
        // immediate use while the bars still exist.
        std::vector<std::shared_ptr<CPropertyLayer>> layers;
        clip.GetPropertyController()->CollectLayers(layers, kFilterLayersKey);
        std::vector<CLayerProperty*> bars;
        for (const auto& layer : layers)
            for (const auto& bar : layer->GetProperties())
                bars.push_back(bar.get());
        return bars;
    }
    // The context a right click on the element leaves behind.
    void ClickedOn(CTElement* element, std::shared_ptr<CPropertyBase> property = nullptr,
                   POINT content = POINT{}) {
        // Stands in for a right click without sending mouse input. The point is in content pixels,
        // where 100 pixels are one second, and by default it is the origin, for commands that do
        // not depend on the click's position.
        viewer.SetMenuContext(element, std::move(property), content);
    }
};

// --- the track menu
// -------------------------------------------------------------------------------

TEST_F(TrackViewerCommandsTest, TrackMenuItemsFollowTheTrackUnderTheMenu) {
    // Gives one track for each kind in the table: track 0 is the virtual drop row, track 1 stays
    // empty and track 2 holds a caption.
    AddTracks(3);
    AddCaption(2, 1, 3);
    viewer.SetMenuTrack(nullptr);
    for (UINT id :
         {2024u, 2025u, 2026u, 2027u, 2028u, 2029u, 2030u, 2031u, 2032u, 2033u, 2034u, 2035u})
        EXPECT_FALSE(Enabled(id)) << id << " without a track";

    viewer.SetMenuTrack(Track(0));
    // The onVirtual column means nothing unless row 0 is the virtual track, so the test stops here
    // if it is not.
    ASSERT_TRUE(Track(0)->IsVirtual());
    // Each row gives the expected state on the virtual, the empty, the filled and the locked
    // filled track. Locking changes just two rows, 2024 and 2029, which go from enabled to
    // disabled. For example 2029 is enabled only on the filled, unlocked track.
    const struct {
        UINT id;
        bool onVirtual, onEmpty, onFilled, onLockedFilled;
    } table[] = {
        {2024, false, true, true, false},   {2025, true, true, true, true},
        {2026, true, true, true, true},     {2027, true, true, true, true},
        {2028, false, true, true, true},    {2029, false, false, true, false},
        {2030, false, true, true, true},    {2033, false, true, true, true},
        {2034, false, true, true, true},    {2035, false, true, true, true},
        {3016, false, false, false, false}, {3017, true, true, true, true},
        {2142, true, true, true, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        viewer.SetMenuTrack(Track(0));
        EXPECT_EQ(Enabled(row.id), row.onVirtual);
        viewer.SetMenuTrack(Track(1));
        EXPECT_EQ(Enabled(row.id), row.onEmpty);
        viewer.SetMenuTrack(Track(2));
        EXPECT_EQ(Enabled(row.id), row.onFilled);
        Track(2)->SetLocked(1);
        EXPECT_EQ(Enabled(row.id), row.onLockedFilled);
        // The track is shared by all rows. Without unlocking it, the next row's onFilled check
        // would run on a locked track.
        Track(2)->SetLocked(0);
    }
}

TEST_F(TrackViewerCommandsTest, RemoveTrackStaysDisabledWithTwoTracks) {
    // The fixture starts with the virtual track and one ordinary track, so removing track 1 would
    // leave no ordinary track.
    ASSERT_EQ(document.GetChildCount(), 2);
    viewer.SetMenuTrack(Track(1));
    EXPECT_FALSE(Enabled(2024));
    EXPECT_FALSE(Enabled(2025)) << "no track may go";
    // Sent in spite of the disabled state, to show that the refusal also holds on the command
    // route and not only in the menu's look.
    Run(2024);
    EXPECT_EQ(document.GetChildCount(), 2) << "a disabled command does not run";

    // The argument is the wanted total, not the number to add: two tracks become three, so one
    // removal brings the count back to two.
    AddTracks(3);
    EXPECT_TRUE(Enabled(2024));
    // Holding the track itself lets the last check compare identity: undo must put the same object
    // back at index 1, not an equal new one.
    const auto removed = Track(1);
    Run(2024);
    ASSERT_EQ(document.GetChildCount(), 2);
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_EQ(document.GetChildAt(1), removed);
}

TEST_F(TrackViewerCommandsTest, InsertAboveTheVirtualTrackInsertsBelowIt) {
    // Command 2026 inserts above the menu track and 2027 below it. On track 1 they give positions
    // 1 and 2. On track 0 both give 1, because position 0 is kept for the virtual track.
    const struct {
        UINT id;
        int menuTrack;
        int newPosition;
    } cases[] = {{2026, 0, 1}, {2026, 1, 1}, {2027, 1, 2}, {2027, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " on track " + std::to_string(c.menuTrack));
        // Every case expects exactly one undo step, so the history left by the case before has to
        // go first.
        CCommandHistory::Destroy();
        ASSERT_EQ(document.GetChildCount(), 2);
        // The new track is recognised by being neither of these two. The second one may move, as
        // when 2026 on track 1 pushes it to position 2.
        const auto first = Track(0);
        const auto second = Track(1);
        viewer.SetMenuTrack(Track(c.menuTrack));
        Run(c.id);
        ASSERT_EQ(document.GetChildCount(), 3);
        EXPECT_EQ(Track(0), first) << "the drop row stays first";
        EXPECT_NE(Track(c.newPosition), first);
        EXPECT_NE(Track(c.newPosition), second);
        EXPECT_EQ(UndoCount(), 1u);
        Undo();
        EXPECT_EQ(document.GetChildCount(), 2);
    }
}

TEST_F(TrackViewerCommandsTest, RenameChangesTheNameWithoutAnUndoEntryAndMarksTheDocument) {
    viewer.SetMenuTrack(Track(1));
    const CString before = Track(1)->GetName();
    // The answer has to be queued before Run, because the modal dialog opens inside Run and holds
    // it until something closes the dialog.
    AnswerNextDialog([](HWND dialog) {
        SetDlgItemText(dialog, static_cast<int>(CRenameTrackDlg::kNameEditId), L"Voice over");
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Run(2028);
    EXPECT_EQ(Track(1)->GetName(), CString(L"Voice over"));
    // A rename is saved with the document, which is why it marks it modified and notifies the
    // frame once, yet it adds no step that undo could take back.
    EXPECT_EQ(UndoCount(), 0u);
    EXPECT_EQ(document.IsModified(), 1);
    EXPECT_EQ(Posted(kMsgDocumentChanged), 1);

    // Resets the modified flag and the message log. Otherwise the flag and the one notice of the
    // confirmed rename would still be there when the cancelled one is checked.
    Settle();
    AnswerNextDialog([](HWND dialog) {
        SetDlgItemText(dialog, static_cast<int>(CRenameTrackDlg::kNameEditId), L"Music");
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    Run(2028);
    EXPECT_EQ(Track(1)->GetName(), CString(L"Voice over")) << "a cancel changes nothing";
    EXPECT_EQ(document.IsModified(), 0);
    EXPECT_EQ(Posted(kMsgDocumentChanged), 0);
    (void)before;
}

TEST_F(TrackViewerCommandsTest, MinimizeAndMaximizeSetTheHeightsWithoutAnUndoEntry) {
    viewer.SetMenuTrack(Track(1));
    // The larger height is set first, so the following command has to bring the track down from
    // 205 to 55 and cannot pass by leaving the height alone.
    Run(2035);
    EXPECT_EQ(Track(1)->GetHeight(), 205);
    Run(2034);
    EXPECT_EQ(Track(1)->GetHeight(), 55);
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(TrackViewerCommandsTest, EnableAndLockItemsAreUndoable) {
    viewer.SetMenuTrack(Track(1));
    // Each step moves one of the two flags and gives the expected value of both, so a command that
    // also disturbs the other flag is caught.
    const struct {
        UINT id;
        int enabled, locked;
    } steps[] = {{2030, 0, 0}, {2031, 1, 0}, {2032, 1, 1}, {2033, 1, 0}};
    size_t count = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        Run(step.id);
        EXPECT_EQ(Track(1)->IsEnabled(), step.enabled);
        EXPECT_EQ(Track(1)->IsLocked(), step.locked);
        // The increment comes before the comparison, so the expected count is 1 after the first
        // step and 4 after the last: one undo entry for each command.
        EXPECT_EQ(UndoCount(), ++count);
    }
    // The last step was 2033, which unlocked the track. Taking back that step alone leaves the
    // track locked, as 2032 had made it.
    Undo();
    EXPECT_EQ(Track(1)->IsLocked(), 1) << "undo takes the unlock back";
}

TEST_F(TrackViewerCommandsTest, SelectAllMediaOnTrackSelectsThatTrackOnly) {
    AddTracks(3);
    const auto mine = AddCaption(1, 1, 3);
    const auto other = AddCaption(2, 1, 3);
    // Selected beforehand so that the test tells replacing from adding: the command must clear the
    // selection on other tracks, not merely extend it.
    other->SetSelected(1);
    viewer.SetMenuTrack(Track(1));
    Run(2029);
    EXPECT_EQ(mine->IsSelected(), 1);
    EXPECT_EQ(other->IsSelected(), 0);
}

// --- selection, clipboard and deletion
// -------------------------------------------------------------

TEST_F(TrackViewerCommandsTest, CtrlASelectsEverythingAndTellsTheFrame) {
    AddTracks(3);
    const auto a = AddCaption(1, 1, 3);
    const auto b = AddCaption(2, 4, 6);
    EXPECT_TRUE(Enabled(400));
    Run(400);
    EXPECT_EQ(a->IsSelected(), 1);
    EXPECT_EQ(b->IsSelected(), 1);
    // One notice for the whole command, although two clips on two tracks changed their state.
    EXPECT_EQ(Posted(kMsgDocumentChanged), 1);
}

TEST_F(TrackViewerCommandsTest, PasteIsEnabledOnceSomethingWasCopied) {
    const auto clip = AddCaption(1, 1, 3);
    // Clears any selection left from adding the clip, so the copy command is first asked with a
    // menu element but without a selected clip.
    document.SetSelected(0);
    ClickedOn(clip.get());
    EXPECT_FALSE(Enabled(2023));
    EXPECT_FALSE(Enabled(2144));
    EXPECT_FALSE(Enabled(2093)) << "nothing selected to copy";
    clip->SetSelected(1);
    EXPECT_TRUE(Enabled(2093));
    Run(2093);
    EXPECT_EQ(Posted(kMsgDocumentChanged), 1);
    EXPECT_TRUE(Enabled(2023));
    EXPECT_TRUE(Enabled(2144));

    // Pasting on the clip's track at the click: the copy goes where the clip's end lies.
    ClickedOn(clip.get(), nullptr, POINT{300, 0});
    // The click at 300 pixels is 3 s, where the clip over [1, 3] ends, so the copy can stand there
    // without overlapping it. The paste is one undo step.
    Run(2023);
    EXPECT_EQ(document.GetTotalElementCount(), 2);
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_EQ(document.GetTotalElementCount(), 1);
}

TEST_F(TrackViewerCommandsTest, ElementMenuCommandsNeedAnEditableMenuElement) {
    const auto clip = AddCaption(1, 1, 3);
    // The clip is selected but no click context is set, which shows that a selection alone does
    // not enable these items.
    clip->SetSelected(1);
    for (UINT id : {2092u, 2093u, 2094u, 2143u, 3014u, 3018u, 3019u, 3021u})
        EXPECT_FALSE(Enabled(id)) << id << " without a menu element";
    ClickedOn(clip.get());
    for (UINT id : {2092u, 2093u, 2094u, 2143u, 3019u, 3021u})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(3018)) << "a caption has no property layers";
    // The lock is put on the track and on the clip, and the menu context stays as it was. The
    // answers must therefore follow the lock at the time they are asked, not at the time of the
    // click.
    Track(1)->SetLocked(1);
    clip->SetLocked(1);
    for (UINT id : {2092u, 2093u, 2094u, 2143u, 3019u, 3021u})
        EXPECT_FALSE(Enabled(id)) << id << " on a locked clip";
}

TEST_F(TrackViewerCommandsTest, AnElementGoneSinceTheClickIsNoMenuElement) {
    const auto clip = AddCaption(1, 1, 3);
    clip->SetSelected(1);
    ClickedOn(clip.get());
    ASSERT_TRUE(Enabled(2094));
    // The delete leaves the menu context pointing at the removed clip. The test's own pointer
    // keeps that object alive, so what is tested is that the viewer looks for the element in the
    // document before it acts on it.
    Run(2094);
    EXPECT_EQ(document.GetTotalElementCount(), 0);
    EXPECT_FALSE(Enabled(3021));
    Run(3021); // reaches nothing
}

TEST_F(TrackViewerCommandsTest, DeleteKeyWithAFilterBarRemovesThatBarOnly) {
    AddTracks(3);
    const auto still = AddStill(1, 1, 6);
    const auto kept = AddFilter(*still, 1, 3);
    const auto chosen = AddFilter(*still, 3, 5);
    const auto other = AddCaption(2, 1, 3);
    // No clip may be selected, because the delete key prefers selected clips to bars and would
    // remove the whole still.
    document.SetSelected(0);
    still->SetPropertyRowsExpanded(1);
    chosen->SetSelected(1);
    Settle();
    // These two are the conditions for the key to reach the bars: the still is the one element
    // with its rows open, and there is no clip selection to delete instead.
    ASSERT_EQ(document.GetExpandedElement(), still.get());
    ASSERT_FALSE(document.HasDeletableSelection());
    EXPECT_TRUE(Enabled(2141));

    Run(399);
    EXPECT_EQ(BarsOf(*still), (std::vector<CLayerProperty*>{kept.get()}));
    EXPECT_EQ(document.GetTotalElementCount(), 2) << "the clips stay";
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    // Undo must restore the same bar object and also its place behind the kept one, as the list is
    // compared in order.
    EXPECT_EQ(BarsOf(*still), (std::vector<CLayerProperty*>{kept.get(), chosen.get()}));
    (void)other;
}

TEST_F(TrackViewerCommandsTest, DeleteKeyWithoutSelectionRemovesASelectedTransition) {
    const auto still = AddStill(1, 1, 6);
    const auto half = AddBeginTransition(*still);
    Settle();
    // The transition exists but is not selected, and existing alone does not enable the command.
    EXPECT_FALSE(Enabled(2132));
    half->SetSelected(1);
    EXPECT_TRUE(Enabled(2132));
    Run(399);
    CTransitionPropertyController& transitions =
        *still->GetPropertyController()->GetTransitionController();
    EXPECT_EQ(transitions.GetBegin(), nullptr);
    EXPECT_EQ(document.GetTotalElementCount(), 1);
    Undo();
    // Compared by pointer, so undo has to return the very half that was removed.
    EXPECT_EQ(transitions.GetBegin(), half);
}

TEST_F(TrackViewerCommandsTest, DeleteKeyWithASelectedClipDeletesTheClip) {
    const auto still = AddStill(1, 1, 6);
    // Both the transition and its clip are selected. The key takes the clip, which carries the
    // transition away with it, and a single undo brings the clip back.
    AddBeginTransition(*still)->SetSelected(1);
    still->SetSelected(1);
    Run(399);
    EXPECT_EQ(document.GetTotalElementCount(), 0);
    Undo();
    EXPECT_EQ(document.GetTotalElementCount(), 1);
}

// --- property rows
// ----------------------------------------------------------------------------------

TEST_F(TrackViewerCommandsTest, RowsToggleOpensOneClipsRowsAndClosesThemForTwo) {
    AddTracks(3);
    const auto first = AddStill(1, 1, 6);
    const auto second = AddStill(2, 1, 6);
    AddFilter(*first, 1, 3);
    AddFilter(*second, 1, 3);
    first->SetSelected(1);
    Settle();
    ClickedOn(first.get());
    EXPECT_TRUE(Enabled(3018));
    // With one clip selected, 3042 toggles, here from closed to open. Command 3018 then closes the
    // rows of the clip in the menu context.
    Run(3042);
    EXPECT_TRUE(first->ArePropertyRowsExpanded());
    Run(3018);
    EXPECT_FALSE(first->ArePropertyRowsExpanded());

    // Starts from a mixed state, the first clip closed and the second open. Flipping each clip
    // would open the first, so finding both closed shows that the command treats a multiple
    // selection differently.
    second->SetPropertyRowsExpanded(1);
    second->SetSelected(1);
    Run(3042);
    EXPECT_FALSE(first->ArePropertyRowsExpanded());
    EXPECT_FALSE(second->ArePropertyRowsExpanded()) << "two clips: every row closes";
}

TEST_F(TrackViewerCommandsTest, PropertiesItemAsksTheFrameToTogglePane) {
    EXPECT_TRUE(Enabled(3000));
    Run(3000);
    // The viewer does not switch the pane itself but posts a request to the frame, so the message
    // is what can be checked here.
    EXPECT_EQ(Posted(kMsgTogglePropertyPane), 1);
}

// --- the Remove sub-menu and the animation menu
// ---------------------------------------------------

TEST_F(TrackViewerCommandsTest, RemoveSubMenuFollowsTheSelectedClips) {
    const auto still = AddStill(1, 1, 6);
    AddFilter(*still, 1, 3);
    AddBeginTransition(*still);
    Settle();
    ClickedOn(still.get());
    // The still is the menu element and has a filter and a transition, yet all items are disabled:
    // they go by the selected clips, not by the clicked one.
    for (UINT id : {3012u, 3013u, 3030u, 3040u, 3041u})
        EXPECT_FALSE(Enabled(id)) << id << " with nothing selected";
    still->SetSelected(1);
    EXPECT_TRUE(Enabled(3012));
    EXPECT_TRUE(Enabled(3013));
    EXPECT_TRUE(Enabled(3030));
    EXPECT_FALSE(Enabled(3040)) << "no behaviour";
    EXPECT_FALSE(Enabled(3041)) << "no animation";

    Run(3013);
    EXPECT_EQ(still->GetPropertyController()->CountFilterLayers(), 0);
    Run(3012);
    EXPECT_EQ(still->GetPropertyController()->GetTransitionController()->GetBegin(), nullptr);
    EXPECT_EQ(UndoCount(), 2u);
    // Undo runs backwards, the transition first and then the filters. The filters were removed
    // first, so both calls are needed before their layer is back.
    Undo();
    Undo();
    EXPECT_EQ(still->GetPropertyController()->CountFilterLayers(), 1);
}

TEST_F(TrackViewerCommandsTest, AnimationItemsNeedASelectedMenuProperty) {
    const auto still = AddStill(1, 1, 6);
    CPropertyController& controller = *still->GetPropertyController();
    // The range over [2, 3] lies inside the still's [1, 6]. It is added through the controller and
    // not by a command, so the later undo count belongs to 2904 alone.
    auto range = std::make_shared<CAnimationProperty>(&controller, 0);
    range->SetRange(Sec(2), Sec(3));
    range->UpdateRelativeTimes();
    controller.AddAnimation(range);
    still->SetSelected(1);
    Settle();
    ClickedOn(still.get(), range);
    // The animation is in the menu context and its clip is selected, but the animation itself is
    // not. Selecting it below is the one change that enables all eight items.
    for (UINT id : {2902u, 2903u, 2904u, 2906u, 2907u, 2908u, 2909u, 2910u})
        EXPECT_FALSE(Enabled(id)) << id;
    range->SetSelected(1);
    for (UINT id : {2902u, 2903u, 2904u, 2906u, 2907u, 2908u, 2909u, 2910u})
        EXPECT_TRUE(Enabled(id)) << id;

    Run(2904);
    EXPECT_TRUE(controller.GetAnimationController()->GetRanges().empty());
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_EQ(controller.GetAnimationController()->GetRanges().size(), 1u);
}

// --- freeze frames
// -----------------------------------------------------------------------------------

TEST_F(TrackViewerCommandsTest, FreezeFrameWithoutACandidateOpensNoDialog) {
    // A caption is selected, so the command is refused for the kind of clip and not for lack of a
    // selection.
    AddCaption(1, 1, 3)->SetSelected(1);
    EXPECT_FALSE(Enabled(3033));
    bool opened = false;
    // A guard for the failing case: if a dialog did open, it would be noted and cancelled, and the
    // test would report it instead of waiting in a modal loop.
    AnswerNextDialog([&](HWND dialog) {
        opened = true;
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    Run(3033);
    EXPECT_FALSE(opened);
    EXPECT_EQ(UndoCount(), 0u);
}

// --- durations and clip speeds
// ------------------------------------------------------------------------

// What the duration dialog opened with, and the text it is then given before OK.
struct DurationAnswer {
    bool opened = false;
    // The value -1 means the dialog was never read, so it cannot be mistaken for the answers 0 and
    // 1.
    int mixed = -1;
    CTimeStamp initial, minimum, maximum;
};

// Queues one answer for the next dialog. The callback runs later, inside Run, and writes through
// the reference, so the caller's record must still exist then.
void AnswerDuration(DurationAnswer& seen, const wchar_t* typed) {
    AnswerNextDialog([&seen, typed](HWND hwnd) {
        // The values are read only if the window really is the duration dialog. The text and OK
        // are sent in either case, so another dialog does not hold up the test, and seen.opened
        // stays false.
        if (auto* dialog = dynamic_cast<CDurationSettingDlg*>(CWnd::FromHandle(hwnd))) {
            seen.opened = true;
            seen.mixed = dialog->IsMixed();
            seen.initial = dialog->GetInitialDuration();
            seen.minimum = dialog->GetMinimum();
            seen.maximum = dialog->GetMaximum();
        }
        SetDlgItemText(hwnd, static_cast<int>(CDurationSettingDlg::kEditId), typed);
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
}

TEST_F(TrackViewerCommandsTest, DurationOfClipsOfDifferentLengthsOpensMixedWithTheLargestGap) {
    AddTracks(3);
    const auto first = AddStill(1, 1, 3);  // 2 s, nothing after it: six hours of room
    // The second clip starts at 1 s and the next one at 6 s, so it could last at most 5 s. The 4.5
    // s typed below fit into that.
    const auto second = AddStill(2, 1, 4); // 3 s, the next clip 5 s later
    const auto next = AddStill(2, 6, 8);
    document.SetSelected(0);
    first->SetSelected(1);
    second->SetSelected(1);
    ClickedOn(first.get());
    ASSERT_TRUE(Enabled(3019));

    DurationAnswer seen;
    AnswerDuration(seen, L"4.50");
    Run(3019);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.mixed, 1);
    // The lengths are 2 s and 3 s. The dialog opens with 2 s, the length of the clicked clip, and
    // reports separately that the lengths differ.
    EXPECT_EQ(seen.initial, Sec(2));
    EXPECT_EQ(seen.minimum, CTimeStamp::OneFrame());
    // The upper limit is the larger room of the two clips, 21600 s or six hours for the first, not
    // the 5 s of the second.
    EXPECT_EQ(seen.maximum, Sec(21600));
    // Both clips begin at 1 s, and 1 s + 4.5 s is 5 s and 15 frames at 30 frames a second. The new
    // length applies to both clips in one undo step.
    EXPECT_EQ(first->GetEnd(), Sec(5, 15));
    EXPECT_EQ(second->GetEnd(), Sec(5, 15));
    EXPECT_EQ(next->GetBegin(), Sec(6));
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_EQ(first->GetEnd(), Sec(3));
    EXPECT_EQ(second->GetEnd(), Sec(4));
}

TEST_F(TrackViewerCommandsTest, DurationOfEqualClipsIsNotMixedAndAnUnchangedValueChangesNothing) {
    AddTracks(3);
    const auto first = AddStill(1, 1, 3);
    AddStill(1, 5, 6);
    const auto second = AddStill(2, 2, 4);
    AddStill(2, 10, 12);
    document.SetSelected(0);
    first->SetSelected(1);
    second->SetSelected(1);
    ClickedOn(second.get());

    DurationAnswer seen;
    AnswerDuration(seen, L"1.99");
    Run(3019);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.mixed, 0);
    // The first clip begins at 1 s with the next at 5 s, a room of 4 s. The second begins at 2 s
    // with the next at 10 s, a room of 8 s.
    EXPECT_EQ(seen.maximum, Sec(8)) << "the larger of the two gaps";
    // At 30 frames a second 1.99 s are 59.7 frames, and the nearest whole number is 60 frames, the
    // 2 s the clips already have. No command is recorded then, not even an empty one.
    EXPECT_EQ(UndoCount(), 0u) << "2 s typed as 1.99 is no change";
    EXPECT_EQ(first->GetEnd(), Sec(3));
}

TEST_F(TrackViewerCommandsTest, DurationNeedsASelectedEditableMenuElement) {
    const auto still = AddStill(1, 1, 3);
    document.SetSelected(0);
    // The clip is the menu element throughout. Selection and lock are changed one at a time, so
    // each is shown to decide on its own, and here the clip's lock is enough without locking its
    // track.
    ClickedOn(still.get());
    EXPECT_FALSE(Enabled(3019));
    still->SetSelected(1);
    EXPECT_TRUE(Enabled(3019));
    still->SetLocked(1);
    EXPECT_FALSE(Enabled(3019));
}

// A still with a clip speed of factor 2 over [1, 3] s, its rows shown and its bar selected; the
// frame that asks about conflicts stands in as the main window.
class TrackViewerClipSpeedTest : public TrackViewerCommandsTest {
protected:
    void SetUp() override {
        TrackViewerCommandsTest::SetUp();
        still = AddStill(1, 1, 3);
        CPropertyController& controller = *still->GetPropertyController();
        speed = std::make_shared<CClipSpeedProperty>(&controller);
        // The speed covers the clip's whole range. At factor 2 the 2 s on the timeline hold 4 s of
        // the clip at plain speed, which is what the conflict tests count with.
        speed->SetRange(still->GetBegin(), still->GetEnd());
        speed->m_speedFactor = 2.0;
        controller.AddLayerProperty(speed, -1);
        // Deselecting the clip and then selecting only the bar makes both commands, 2141 and the
        // delete key 399, act on the speed. With the clip selected the key would delete the clip.
        document.SetSelected(0);
        still->SetPropertyRowsExpanded(1);
        speed->SetSelected(1);
        Settle();
        app.m_pMainWnd = &shell;
    }
    // The application must not keep pointing at the shell, which is a member of this fixture, so
    // the main window is set back before the rest is torn down.
    void TearDown() override {
        app.m_pMainWnd = &frame;
        TrackViewerCommandsTest::TearDown();
    }
    bool HasSpeed() const { return still->GetPropertyController()->FindClipSpeedProperty(); }

    CReelforgeFrame shell;
    std::shared_ptr<CTImage> still;
    std::shared_ptr<CClipSpeedProperty> speed;
};

TEST_F(TrackViewerClipSpeedTest, ASpeedThatStillFitsGoesWithoutAQuestion) {
    bool asked = false;
    // Cancelling would keep the speed, so an unexpected question would fail the test twice:
    // through the flag and through the speed still being there.
    AnswerNextDialog([&](HWND hwnd) {
        asked = true;
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    Run(2141);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(HasSpeed());
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_TRUE(HasSpeed());
}

TEST_F(TrackViewerClipSpeedTest, CancellingTheConflictQuestionKeepsTheSpeed) {
    AddStill(1, 4, 6); // the slower clip would run 1 s into it
    bool asked = false;
    AnswerNextDialog([&](HWND hwnd) {
        asked = true;
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    // Without the speed the still would last 4 s and run over [1, 5], while the next clip begins
    // at 4 s. This overlap is what brings up the question.
    Run(399);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(HasSpeed());
    EXPECT_EQ(UndoCount(), 0u);

    // An answer serves one dialog, so the second question needs its own. This one confirms, and
    // only now does an undo step appear.
    AnswerNextDialog(
        [](HWND hwnd) { ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    Run(399);
    EXPECT_FALSE(HasSpeed()) << "confirmed, the speed goes";
    EXPECT_EQ(UndoCount(), 1u);
}

// Every file probes as a silent 20-second video.
class SilentVideoProber : public IMediaProber {
public:
    // The item passed in is ignored, so the file's content does not matter. The 20 s leave plenty
    // of material beyond the 5 s that the clip uses.
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = 20.0;
        out.width = 1280;
        out.height = 720;
        out.hasAudio = false;
        return true;
    }
};

// A selected video over [1, 6] s with the playhead at 2 s.
class TrackViewerFreezeFrameTest : public TrackViewerCommandsTest {
protected:
    void SetUp() override {
        TrackViewerCommandsTest::SetUp();
        // The item is probed before the clip is made from it. The clip gets a plain pointer while
        // the fixture keeps ownership, so the item has to outlive the clip.
        item = std::make_unique<CVideoInfo>(CString(registry.File("clip.mp4").c_str()));
        item->ProbeWith(prober);
        video = std::make_shared<CTVideo>(Track(1).get(), &document, item.get());
        video->SetBegin(Sec(1));
        video->SetEnd(Sec(6));
        // Five seconds of material for the five seconds from 1 s to 6 s, so the clip starts at
        // plain speed.
        video->SetInternalEnd(Sec(5));
        Track(1)->AddChild(video);
        document.SetSelected(0);
        video->SetSelected(1);
        // The playhead is inside the clip, which is where the freeze frame goes. Outside it there
        // would be no frame of this clip to hold.
        document.SetPlayheadTime(Sec(2));
        Settle();
    }
    // The clip leaves the track and is released while its media item still exists. Only then does
    // the shared teardown run.
    void TearDown() override {
        Track(1)->RemoveChild(video);
        video.reset();
        TrackViewerCommandsTest::TearDown();
    }
    // Returns a copy, which stays unchanged when later commands or undo alter the clip. The
    // controller may not exist yet, and that counts as having no freeze frames.
    std::vector<std::shared_ptr<CFreezeFrameProperty>> Frames() const {
        const auto& controller = video->GetPropertyController()->m_freezeFrameController;
        return controller ? controller->GetFreezeFrames()
                          : std::vector<std::shared_ptr<CFreezeFrameProperty>>{};
    }

    SilentVideoProber prober;
    std::unique_ptr<CVideoInfo> item;
    std::shared_ptr<CTVideo> video;
};

TEST_F(TrackViewerFreezeFrameTest, FreezeFrameAsksItsDurationInFreezeFrameMode) {
    ASSERT_TRUE(Enabled(3033));
    // Stays false if no dialog opens or if another kind does, so the later check covers the
    // opening as well as the mode.
    bool freezeMode = false;
    AnswerNextDialog([&](HWND hwnd) {
        if (auto* dialog = dynamic_cast<CDurationSettingDlg*>(CWnd::FromHandle(hwnd)))
            freezeMode = dialog->GetFreezeFrameMode() != 0;
        SetDlgItemText(hwnd, static_cast<int>(CDurationSettingDlg::kEditId), L"1.50");
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    Run(3033);
    EXPECT_TRUE(freezeMode);
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->GetBegin(), Sec(2));
    // The frame begins at the playhead, 2 s, and 1.5 s later is 3 s and 15 frames.
    EXPECT_EQ(frames[0]->GetEnd(), Sec(3, 15));
    EXPECT_EQ(UndoCount(), 2u) << "the freeze frame, then its duration";
    // The frame was added before its duration was asked, as a step of its own. One undo therefore
    // takes back only the typed duration, and the frame stays with another end.
    Undo();
    ASSERT_EQ(Frames().size(), 1u);
    EXPECT_NE(Frames()[0]->GetEnd(), Sec(3, 15));
}

TEST_F(TrackViewerFreezeFrameTest, FreezeFrameItemsActOnTheFrameUnderTheClick) {
    std::vector<std::shared_ptr<CFreezeFrameProperty>> added;
    document.AddFreezeFrame(added);
    ASSERT_EQ(added.size(), 1u);
    // Forgets the step that added the frame, so that the count at the end covers only the two menu
    // commands.
    CCommandHistory::Destroy();
    const int x = 220; // 2.2 s at 100 pixels a second
    ClickedOn(video.get(), nullptr, POINT{x, 0});
    ASSERT_TRUE(Enabled(3034));
    ASSERT_TRUE(Enabled(3036));
    // At 5.5 s the click is still on the clip, which ends at 6 s, but past the freeze frame. Being
    // on the clip is not enough for these items.
    ClickedOn(video.get(), nullptr, POINT{550, 0});
    EXPECT_FALSE(Enabled(3034)) << "no freeze frame at 5.5 s";
    ClickedOn(video.get(), nullptr, POINT{x, 0});

    bool freezeMode = false;
    AnswerNextDialog([&](HWND hwnd) {
        if (auto* dialog = dynamic_cast<CDurationSettingDlg*>(CWnd::FromHandle(hwnd)))
            freezeMode = dialog->GetFreezeFrameMode() != 0;
        SetDlgItemText(hwnd, static_cast<int>(CDurationSettingDlg::kEditId), L"0.50");
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    // The frame now ends at 2.5 s. The click at 2.2 s is still inside it, so 3034 finds the same
    // frame without a new click.
    Run(3036);
    EXPECT_TRUE(freezeMode);
    EXPECT_EQ(added[0]->GetEnd(), Sec(2, 15));
    Run(3034);
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(UndoCount(), 2u);
    Undo();
    EXPECT_EQ(Frames().size(), 1u);
}

TEST_F(TrackViewerFreezeFrameTest, ClipSpeedItemsAddAndRemoveTheSpeed) {
    // Asks the controller anew at every call, because the speed comes and goes with the commands
    // and undo.
    const auto hasSpeed = [this] {
        return video->GetPropertyController()->FindClipSpeedProperty() != nullptr;
    };
    ASSERT_TRUE(Enabled(3031));
    Run(3031);
    ASSERT_TRUE(hasSpeed());
    EXPECT_FALSE(Enabled(3031)) << "a clip takes one speed";
    // Adding the speed worked from the selected clip. Removing it through 3032 is asked with the
    // clip as menu element, so the context is set first.
    ClickedOn(video.get());
    EXPECT_TRUE(Enabled(3032));
    Run(3032);
    EXPECT_FALSE(hasSpeed());
    EXPECT_EQ(UndoCount(), 2u);
    Undo();
    EXPECT_TRUE(hasSpeed());
}

TEST_F(TrackViewerFreezeFrameTest, SoundItemsStayDisabledForASilentVideo) {
    ClickedOn(video.get());
    // The prober reported no sound, and these four items depend on it.
    for (UINT id : {3002u, 3004u, 3005u, 3010u})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(3006)) << "the menu element is editable and selected";
    EXPECT_TRUE(Enabled(3009));
    Run(3006); // no envelope to add a point to
    Run(3009);
    // The two commands ran while enabled but found nothing to change, and a command without effect
    // must leave no undo step.
    EXPECT_EQ(UndoCount(), 0u);
}

// --- captions
// -----------------------------------------------------------------------------------------

TEST_F(TrackViewerCommandsTest, CaptionItemsMoveThePlayheadAndClearTheText) {
    const auto caption = AddCaption(1, 2, 4);
    document.SetSelected(0);
    caption->SetSelected(1);
    // Listing follows from the current selection and clips, so it is brought up to date here
    // before the caption items are asked.
    document.UpdateCaptionVisibility();
    ClickedOn(caption.get());
    ASSERT_TRUE(caption->IsListed());
    EXPECT_TRUE(Enabled(3020));
    EXPECT_TRUE(Enabled(3021));
    Run(3020);
    EXPECT_EQ(document.GetPlayhead()->GetTime(), Sec(2));
    EXPECT_EQ(document.GetLeftHandle()->GetTime(), Sec(2)) << "the handles stood on the playhead";

    // Set directly and not by a command, so the single undo step counted below is the clearing.
    caption->GetTextInfo().SetText(CString(L"Hello\r\n"));
    ASSERT_NE(caption->GetCaptionText().Find(L"Hello"), -1);
    ASSERT_TRUE(Enabled(3021));
    Run(3021);
    // Trimmed before comparing, so that a line break left in the emptied caption does not count as
    // text.
    EXPECT_EQ(caption->GetCaptionText().Trim(), CString(L""));
    EXPECT_EQ(UndoCount(), 1u);
    Undo();
    EXPECT_NE(caption->GetCaptionText().Find(L"Hello"), -1);

    const auto still = AddStill(1, 6, 8);
    // The caption is still selected too. The items are disabled because the menu element is the
    // still, so it is the clicked clip that decides.
    still->SetSelected(1);
    ClickedOn(still.get());
    EXPECT_FALSE(Enabled(3020));
    EXPECT_FALSE(Enabled(3021)) << "not a caption";
}

// --- the time-selection menu
// -------------------------------------------------------------------------

TEST_F(TrackViewerCommandsTest, DeselectCollapsesTheTimeSelectionOntoThePlayhead) {
    // The handles are moved directly and then laid out again. A left handle before the right one
    // is the time selection that the commands work on.
    document.GetLeftHandle()->SetTime(Sec(1));
    document.GetRightHandle()->SetTime(Sec(3));
    document.RelayoutHandles();
    ASSERT_TRUE(document.HasTimeSelection());
    EXPECT_TRUE(Enabled(2092)) << "cutting a time selection needs no clip";
    Run(3024);
    EXPECT_FALSE(document.HasTimeSelection());
    EXPECT_EQ(Posted(kMsgDocumentChanged), 1);
}

TEST_F(TrackViewerCommandsTest, InsertTimeMovesLaterClipsByTheSelection) {
    const auto clip = AddCaption(1, 4, 6);
    document.GetLeftHandle()->SetTime(Sec(1));
    document.GetRightHandle()->SetTime(Sec(3));
    document.RelayoutHandles();
    Run(3023);
    // The selection from 1 s to 3 s inserts 2 s. The clip begins after it, at 4 s, and so moves to
    // 6 s.
    EXPECT_EQ(clip->GetBegin(), Sec(6));
    Undo();
    EXPECT_EQ(clip->GetBegin(), Sec(4));
}

} // namespace
