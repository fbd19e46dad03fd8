// The document's clipboards: animation ranges copied, cut and pasted with their gap rule and the
// warnings at the playhead, clips copied, cut and pasted through the clip clipboard, the look of
// a clip copied and pasted, and the remove-all commands of the clip menu.
#include "TimelineEditTestSupport.h"
#include "controls/CustomTooltipWnd.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/TCaption.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "editing/CopyPasteController.h"
#include "platform/mfc/TestSupport.h"
#include "properties/AnimationPropertyController.h"
#include "properties/BehaviorProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FilterProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Range = std::shared_ptr<CAnimationProperty>;

// The expected texts are written out in full and compared whole, so a change of wording in a
// warning has to be made here too.
const CString kMultiClipTip = L"To copy multiple animations, they must be on the same clip.";
const CString kSelectClipTip =
    L"To paste animation, select desired media clip and place playhead where animation will end. "
    L"Press CTRL + V or click the Paste icon.";
const CString kNonVisualTip = L"Animations cannot be pasted on non-visual media.";
const CString kTooLongTip = L"The animation being pasted is too long to fit in current position.";

// The track view that the balloon points from has a window here.
class WindowedTrackView : public RecordingTrackView {
public:
    HWND GetWindowHandle() const override { return window; }
    HWND window = nullptr;
};

class ClipboardEditsTest : public TimelineEditTest {
protected:
    // The base comes first, because the main window has to exist before its handle is taken. The
    // windowed view then replaces the base's own, which gives a warning a window to point from and
    // to be owned by.
    void SetUp() override {
        TimelineEditTest::SetUp();
        windowed.window = main.GetSafeHwnd();
        document.SetView(&windowed);
        document.SetPlayheadTime(Sec(0));
    }
    // The balloon sits in a shared cell that outlives the fixture, so it is dropped before the
    // base tears down. The document gets its former view back, because the windowed one is a
    // member of this class and is destroyed before the members of the base.
    void TearDown() override {
        SharedCustomTooltipCell().reset();
        document.SetView(&view);
        TimelineEditTest::TearDown();
    }

    // The text of the balloon on screen, empty without one; the balloon goes.
    static CString TakeTip() {
        // The text counts if the balloon's window exists and is visible. The cell is emptied
        // either way, so the next call reports a balloon shown since this one.
        std::unique_ptr<CCustomTooltipWnd>& cell = SharedCustomTooltipCell();
        CString text;
        if (cell && cell->GetSafeHwnd() && cell->IsWindowVisible())
            text = cell->text;
        cell.reset();
        return text;
    }
    static Range Selected(const Range& range) {
        range->SetSelected(1);
        return range;
    }
    // The clip's ranges as "begin-end" in seconds and frames.
    static std::vector<std::string> Spans(const CTElement& clip) {
        // The spans keep the controller's order, so a comparison also checks that a pasted range
        // was sorted in among the others.
        std::vector<std::string> spans;
        for (const auto& range :
             clip.GetPropertyController()->GetAnimationController()->GetRanges())
            spans.push_back(Show(range->m_begin) + "-" + Show(range->m_end));
        return spans;
    }
    CCopyPasteController& Clips() { return *document.GetCopyPasteController(); }
    std::string Playhead() const { return Show(document.GetPlayhead()->GetTime()); }
    // Deselecting first leaves just the given clips selected. Animation ranges have a selection of
    // their own, which the tests clear through the property controller.
    void Select(std::initializer_list<CTElement*> elements) {
        document.SetSelected(0);
        for (CTElement* element : elements)
            element->SetSelected(1);
    }
    // One range of two seconds in the animation clipboard.
    void CopyTwoSecondRange() {
        // The source lies at 40-50 s, clear of the targets at 20-30 s. Range and clips are
        // deselected at the end, so that the source does not take the paste itself.
        const auto source = AddStill(*At(3), Sec(40), Sec(50));
        Selected(AddAnimation(*source, Sec(41), Sec(43)));
        ASSERT_TRUE(document.CopyAnimations());
        source->GetPropertyController()->SetAllSelected(0);
        document.SetSelected(0);
    }

    WindowedTrackView windowed;
};

// --- animations -------------------------------------------------------------------------------

TEST_F(ClipboardEditsTest, TwoRangesOfOneClipArriveAsOneBlockEndingAtThePlayhead) {
    // The two ranges form one block from 1 s to 5 s, the gap of 1 s included. Its end is laid on
    // the playhead at 28 s, so it starts at 24, and the parts keep their offsets of 0 s and 2 s
    // within it.
    const auto source = AddStill(*At(3), Sec(0), Sec(10));
    Selected(AddAnimation(*source, Sec(1), Sec(2)));
    Selected(AddAnimation(*source, Sec(3), Sec(5)));
    ASSERT_TRUE(document.CopyAnimations());
    EXPECT_EQ(document.GetAnimationClipboard().size(), 2u);
    EXPECT_EQ(document.GetAnimationClipboard()[0]->GetOwner(), nullptr) << "detached copies";

    const auto target = AddStill(*At(2), Sec(20), Sec(30));
    source->GetPropertyController()->SetAllSelected(0);
    Select({target.get()});
    document.SetPlayheadTime(Sec(28));
    ExpectOneStep([&] { document.PasteAnimations(); });
    EXPECT_EQ(Spans(*target), (std::vector<std::string>{"24:0-25:0", "26:0-28:0"}));
    EXPECT_EQ(Spans(*source), (std::vector<std::string>{"1:0-2:0", "3:0-5:0"}));
    EXPECT_EQ(Playhead(), "28:0");
    EXPECT_EQ(TakeTip(), CString());
}

// The block is 2 s long and the clip spans 20-30 s. The block ends at the playhead if the gap
// there allows it and otherwise moves to the gap's start: with the playhead at 21 it would begin
// at 19, so it takes 20-22. The gap has to be longer than the block, so 20-22 in front of a range
// that begins at 22 is refused.
TEST_F(ClipboardEditsTest, TheBlockTakesTheFreeGapAtThePlayheadOrIsTooLong) {
    CopyTwoSecondRange();
    const struct {
        int rangeFrom, rangeTo, playhead;
        std::vector<std::string> spans; // the target's ranges after the paste
        CString tip;
    } cases[] = {
        {25, 27, 24, {"22:0-24:0", "25:0-27:0"}, L""}, // room before the range
        {25, 27, 26, {"20:0-22:0", "25:0-27:0"}, L""}, // inside a range: the gap's start
        {23, 27, 29, {"23:0-27:0", "27:0-29:0"}, L""}, // after the last range
        {22, 27, 21, {"22:0-27:0"}, kTooLongTip},      // the gap is exactly the block
        {21, 29, 25, {"21:0-29:0"}, kTooLongTip},      // inside a range, no gap left
        {27, 29, 21, {"20:0-22:0", "27:0-29:0"}, L""}, // the block may not start before the clip
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playhead);
        const auto target = AddStill(*At(2), Sec(20), Sec(30));
        AddAnimation(*target, Sec(c.rangeFrom), Sec(c.rangeTo));
        Select({target.get()});
        document.SetPlayheadTime(Sec(c.playhead));
        if (c.tip.IsEmpty())
            ExpectOneStep([&] { document.PasteAnimations(); });
        else
            ExpectNoStep([&] { document.PasteAnimations(); });
        EXPECT_EQ(Spans(*target), c.spans);
        EXPECT_EQ(TakeTip(), c.tip);
        // The next case puts its clip at the same place on this track, so the current one has to
        // leave.
        At(2)->RemoveChild(target);
    }
}

// The sound's warning takes precedence over the one about the playhead: when a still and a sound
// are selected and neither is under it, the sound's text is shown.
TEST_F(ClipboardEditsTest, RefusedPastesExplainWhyAndChangeNothing) {
    CopyTwoSecondRange();
    const auto still = AddStill(*At(2), Sec(20), Sec(30));
    const auto sound = AddAudio(Sec(20), Sec(30));
    const struct {
        std::vector<CTElement*> selected;
        int playhead;
        CString tip;
    } cases[] = {
        {{}, 25, kSelectClipTip},                       // nothing selected
        {{still.get()}, 35, kSelectClipTip},            // a visual clip, not under the playhead
        {{sound.get()}, 25, kNonVisualTip},             // only sound
        {{still.get(), sound.get()}, 35, kNonVisualTip} // neither under the playhead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playhead);
        document.SetSelected(0);
        for (CTElement* element : c.selected)
            element->SetSelected(1);
        document.SetPlayheadTime(Sec(c.playhead));
        ExpectNoStep([&] { document.PasteAnimations(); });
        EXPECT_EQ(TakeTip(), c.tip);
        EXPECT_EQ(document.GetAnimationClipboard().size(), 1u) << "the clipboard stays";
    }
}

// The clips are judged one by one: the still takes the block at 23-25, and the sound beside it
// brings up its warning although the paste is a step.
TEST_F(ClipboardEditsTest, AVisualClipUnderThePlayheadTakesThePasteBesideSound) {
    CopyTwoSecondRange();
    const auto still = AddStill(*At(2), Sec(20), Sec(30));
    const auto sound = AddAudio(Sec(20), Sec(30));
    Select({still.get(), sound.get()});
    document.SetPlayheadTime(Sec(25));
    ExpectOneStep([&] { document.PasteAnimations(); });
    EXPECT_EQ(Spans(*still), (std::vector<std::string>{"23:0-25:0"}));
    EXPECT_EQ(TakeTip(), kNonVisualTip);
}

// The block is placed for each clip on its own. The first has room up to the playhead at 24, so it
// gets 22-24; the second is busy until 23, so the block moves to 23-25; the third has no gap and
// causes the warning. The playhead then goes to 25, the later of the two ends.
TEST_F(ClipboardEditsTest, SeveralClipsTakeThePasteAndThePlayheadGoesToTheLatestEnd) {
    CopyTwoSecondRange();
    const auto free = AddStill(*At(1), Sec(20), Sec(30));
    const auto busy = AddStill(*At(2), Sec(20), Sec(30));
    AddAnimation(*busy, Sec(20), Sec(23));
    const auto full = AddStill(*At(3), Sec(20), Sec(30));
    AddAnimation(*full, Sec(20), Sec(30));
    Select({free.get(), busy.get(), full.get()});
    document.SetPlayheadTime(Sec(24));
    ExpectOneStep([&] { document.PasteAnimations(); });
    EXPECT_EQ(Spans(*free), (std::vector<std::string>{"22:0-24:0"}));
    EXPECT_EQ(Spans(*busy), (std::vector<std::string>{"20:0-23:0", "23:0-25:0"}));
    EXPECT_EQ(Spans(*full), (std::vector<std::string>{"20:0-30:0"}));
    EXPECT_EQ(Playhead(), "25:0") << "the later block end";
    EXPECT_EQ(TakeTip(), kTooLongTip);
}

// A refusal leaves the clipboard as it was: the end at 43 s belongs to the earlier range, while a
// copy made from these clips would end at 4 s or 5 s.
TEST_F(ClipboardEditsTest, ACopyOfRangesOnTwoClipsIsRefusedAndKeepsTheEarlierCopy) {
    CopyTwoSecondRange();
    const auto one = AddStill(*At(1), Sec(0), Sec(10));
    const auto two = AddStill(*At(2), Sec(0), Sec(10));
    Selected(AddAnimation(*one, Sec(1), Sec(4)));
    Selected(AddAnimation(*two, Sec(1), Sec(5)));
    EXPECT_FALSE(document.CopyAnimations());
    EXPECT_EQ(TakeTip(), kMultiClipTip);
    ASSERT_EQ(document.GetAnimationClipboard().size(), 1u);
    EXPECT_EQ(Show(document.GetAnimationClipboard()[0]->m_end), "43:0");

    // The cut of the same selection removes nothing either: nothing was copied.
    ExpectNoStep([&] { document.CutAnimations(); });
    // The tip of the copy was already taken above, so this one comes from the cut.
    EXPECT_EQ(TakeTip(), kMultiClipTip);
    EXPECT_EQ(Spans(*one).size(), 1u);
    EXPECT_EQ(Spans(*two).size(), 1u);
}

// The range at 5-6 s is not selected and stays. The copy keeps the time it had on its clip, 1 s;
// its new place is worked out at the paste.
TEST_F(ClipboardEditsTest, ACutOfOneClipsRangesCopiesThemAndRemovesThemInOneStep) {
    const auto one = AddStill(*At(1), Sec(0), Sec(10));
    Selected(AddAnimation(*one, Sec(1), Sec(4)));
    AddAnimation(*one, Sec(5), Sec(6));
    ExpectOneStep([&] { document.CutAnimations(); });
    EXPECT_EQ(Spans(*one), (std::vector<std::string>{"5:0-6:0"}));
    ASSERT_EQ(document.GetAnimationClipboard().size(), 1u);
    EXPECT_EQ(Show(document.GetAnimationClipboard()[0]->m_begin), "1:0");
}

// With no range selected there is nothing to refuse, so no balloon appears, unlike with ranges
// selected on two clips.
TEST_F(ClipboardEditsTest, WithNoRangeSelectedCopyAndCutDoNothing) {
    AddAnimation(*AddStill(*At(1), Sec(0), Sec(10)), Sec(1), Sec(4));
    EXPECT_FALSE(document.CopyAnimations());
    ExpectNoStep([&] { document.CutAnimations(); });
    EXPECT_EQ(TakeTip(), CString());
    EXPECT_TRUE(document.GetAnimationClipboard().empty());
}

TEST_F(ClipboardEditsTest, TheWarningStandsAboveTheTrackAreaWithItsTailOnThePlayhead) {
    // The colours and fonts have to exist before the balloon paints itself with them; the
    // background colour is compared with a drawn pixel further down.
    CUITheme::FillColorTable();
    CUITheme::CreateFonts();
    document.SetPlayheadTime(Sec(4));
    document.SetScroll(30, 0);
    // Called directly with no clip selected, this ends in the warning. PasteElements would not
    // show it here, since it does nothing while nothing is copied.
    document.PasteAnimations();
    // The paint message has to be handled first, or the pixel read below could come from a balloon
    // that is not drawn yet.
    rf::mfc::test::PumpMessages();
    std::unique_ptr<CCustomTooltipWnd>& cell = SharedCustomTooltipCell();
    ASSERT_TRUE(cell && cell->GetSafeHwnd());
    EXPECT_TRUE(cell->IsWindowVisible());
    EXPECT_EQ(cell->text, kSelectClipTip);
    EXPECT_EQ(cell->GetTitle(), CString(L"Warning"));
    EXPECT_EQ(cell->GetOwnerHandle(), main.GetSafeHwnd());

    CRect box;
    cell->GetWindowRect(&box);
    // The pixel of 4 s counts from the start of the timeline, so the scroll of 30 is taken off to
    // get the place in the view. The point is then turned into screen coordinates, because the
    // balloon's window rectangle is in those.
    POINT anchor{CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(Sec(4)) - 30,
                 CDpiScale::ScaleYByStep(5)};
    ::ClientToScreen(main.GetSafeHwnd(), &anchor);
    EXPECT_EQ(box.left + cell->tailOffset + cell->tailWidth / 2, anchor.x)
        << "tail on the playhead";
    EXPECT_EQ(box.bottom, anchor.y);
    EXPECT_EQ(box.Width(), CDpiScale::ScaleXByStep(445));
    EXPECT_EQ(box.Height(), CDpiScale::ScaleYByStep(110));
    EXPECT_EQ(cell->tailHeight, CDpiScale::ScaleYByStep(11));
    // Drawn: the body in the balloon's background colour, the tail's tip in its outline.
    const DWORD body = rf::mfc::test::WindowPixel(cell->GetSafeHwnd(), box.Width() / 2,
                                                  cell->BodyRect().bottom - 3);
    const COLORREF background = CUITheme::GetColor144();
    // A COLORREF has red in its lowest byte, while the pixel value read here has blue there, so
    // the expected colour is put together in the opposite order. The mask drops the pixel's top
    // byte.
    EXPECT_EQ(body & 0xFFFFFF,
              static_cast<DWORD>((GetRValue(background) << 16) | (GetGValue(background) << 8) |
                                 GetBValue(background)));
    EXPECT_FALSE(cell->TextRect().IsRectEmpty());
}

// --- paste routing and the clip clipboard ----------------------------------------------------

TEST_F(ClipboardEditsTest, PasteTakesCopiedAnimationsFirstThenClips) {
    // Nothing copied: nothing happens.
    ExpectNoStep([&] { document.PasteElements(0, nullptr, 0); });

    const auto clip = AddStill(*At(3), Sec(0), Sec(10));
    Select({clip.get()});
    ASSERT_TRUE(Clips().Copy());
    document.SetPlayheadTime(Sec(20));
    ExpectOneStep([&] { document.PasteElements(0, nullptr, 0); });
    ASSERT_EQ(At(3)->GetChildCount(), 2) << "on the last track at the playhead";
    EXPECT_EQ(Show(At(3)->GetChildAt(1)->GetBegin()), "20:0");

    // A range copy empties the clip clipboard; with both filled the ranges win.
    Select({clip.get()});
    Selected(AddAnimation(*clip, Sec(1), Sec(3)));
    ASSERT_TRUE(document.CopyAnimations());
    EXPECT_EQ(Clips().GetClipboardDocument()->GetChildCount(), 0);
    // Copying ranges empties the clip clipboard, but copying clips leaves the ranges in place,
    // which is how both come to be filled here.
    ASSERT_TRUE(Clips().Copy());
    clip->GetPropertyController()->SetAllSelected(0);
    Select({clip.get()});
    // The playhead has to lie within the clip at 0-10 s for the ranges to have a target; at 20 s,
    // where it was, they would be refused.
    document.SetPlayheadTime(Sec(8));
    const int clipsBefore = At(3)->GetChildCount();
    ExpectOneStep([&] { document.PasteElements(0, nullptr, 0); });
    EXPECT_EQ(At(3)->GetChildCount(), clipsBefore) << "no clip pasted";
    EXPECT_EQ(Spans(*clip), (std::vector<std::string>{"1:0-3:0", "6:0-8:0"}));

    // Once the frame forgets the ranges after a clip copy, clips are pasted again.
    document.ClearAnimationClipboard();
    // The clip clipboard still holds the clip, since pasting the ranges did not empty it. The
    // playhead is at 8 s, where the clip at 0-10 s occupies the bottom track.
    ExpectOneStep([&] { document.PasteElements(0, nullptr, 0); });
    EXPECT_EQ(At(3)->GetChildCount(), clipsBefore) << "the last track is busy there";
    EXPECT_EQ(At(2)->GetChildCount(), 1) << "so the clip goes one track up";
}

TEST_F(ClipboardEditsTest, PasteAtAPointUsesThatTimeAndTrack) {
    const auto clip = AddStill(*At(3), Sec(0), Sec(2));
    Select({clip.get()});
    ASSERT_TRUE(Clips().Copy());
    // A frame is ten pixels wide at this zoom, so the time of x is exact.
    CTimeline::GetInstance().SetZoomLevel(48);
    ASSERT_EQ(CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(CTimeStamp::OneFrame()), 10);
    // Twelve seconds are 360 frames, so x lies on the edge of a frame and turns back into 12 s
    // without rounding.
    const int x = CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(Sec(12));
    ExpectOneStep([&] { document.PasteElements(1, At(1), x); });
    // The timeline instance is shared, so the changed zoom level is not left behind for the tests
    // that follow.
    CTimeline::GetInstance().SetZoomLevel(40);
    ASSERT_EQ(At(1)->GetChildCount(), 1);
    EXPECT_EQ(Show(At(1)->GetChildAt(0)->GetBegin()), "12:0");
    // A track that is not the document's is no target.
    const auto stray = CreateTrackElement(&document, 0);
    ExpectNoStep([&] { document.PasteElements(1, stray, x); });
}

// The clipboard is a small document whose time starts at the earliest clip: with a range of 2-8 s,
// the clip at 5 s is kept at 3 s. Pasting adds the playhead time, so with 20 s the clips arrive at
// 20 and 23. The track count runs from the first to the last track with a selected clip, 1 to 3.
TEST_F(ClipboardEditsTest, ASelectionCopyKeepsTracksAndOffsetsAndPastesHigherWhenBusy) {
    const auto high = AddStill(*At(1), Sec(2), Sec(4));
    const auto low = AddStill(*At(3), Sec(5), Sec(8));
    Select({high.get(), low.get()});
    ASSERT_TRUE(Clips().Copy());
    EXPECT_EQ(Clips().GetTrackCount(), 3);
    EXPECT_EQ(Clips().GetFirstTrack(), 1);
    EXPECT_EQ(Clips().GetLastTrack(), 3);
    EXPECT_EQ(Show(Clips().GetRangeBegin()), "2:0");
    EXPECT_EQ(Show(Clips().GetRangeEnd()), "8:0");
    const CTDocument& board = *Clips().GetClipboardDocument();
    ASSERT_EQ(board.GetChildCount(), 3);
    EXPECT_EQ(std::static_pointer_cast<CTTrack>(board.GetChildAt(1))->GetChildCount(), 0)
        << "the empty track between stays";
    EXPECT_EQ(
        Show(std::static_pointer_cast<CTTrack>(board.GetChildAt(2))->GetChildAt(0)->GetBegin()),
        "3:0");

    document.SetPlayheadTime(Sec(20));
    ExpectOneStep([&] { document.PasteElements(0, nullptr, 0); });
    EXPECT_EQ(Show(At(1)->GetChildAt(1)->GetBegin()), "20:0");
    EXPECT_EQ(Show(At(3)->GetChildAt(1)->GetBegin()), "23:0");
    EXPECT_NE(At(1)->GetChildAt(1)->GetID(), high->GetID()) << "fresh identifiers";

    // Over the originals every track is busy: the block lands on three new tracks.
    document.SetPlayheadTime(Sec(2));
    ExpectOneStep([&] { document.PasteElements(0, nullptr, 0); });
    // The drop row, three old tracks and three new ones make seven. The new tracks come in above
    // the old, so positions 1 to 3 now hold the pasted block and the originals have moved down to
    // 4 to 6.
    ASSERT_EQ(document.GetChildCount(), 7);
    EXPECT_EQ(At(1)->GetChildCount(), 1);
    EXPECT_EQ(At(2)->GetChildCount(), 0);
    EXPECT_EQ(At(3)->GetChildCount(), 1);
    EXPECT_EQ(Show(At(3)->GetChildAt(0)->GetBegin()), "5:0");
}

// The handles mark 2-6 s. The copy is that part of the clip, moved to start at 0. The cut leaves
// 0-2 and closes the hole of 4 s: the rest of the clip goes from 6-10 to 2-6 and the later clip
// from 12 to 8. The clip on the locked track is neither copied nor moved.
TEST_F(ClipboardEditsTest, ARangeCutTakesTheRangeOutAndClosesIt) {
    const auto clip = AddStill(*At(3), Sec(0), Sec(10));
    const auto later = AddStill(*At(3), Sec(12), Sec(14));
    const auto locked = AddStill(*At(1), Sec(0), Sec(10));
    At(1)->SetLocked(1);
    document.GetLeftHandle()->SetTime(Sec(2));
    document.GetRightHandle()->SetTime(Sec(6));
    ASSERT_TRUE(Clips().Copy());
    EXPECT_EQ(Clips().GetTrackCount(), 1) << "locked tracks are not collected";
    const auto& copied =
        std::static_pointer_cast<CTTrack>(Clips().GetClipboardDocument()->GetChildAt(0))
            ->GetChildren();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(Show(copied[0]->GetBegin()) + "-" + Show(copied[0]->GetEnd()), "0:0-4:0");

    ExpectOneStep([&] { Clips().Cut(); });
    std::vector<std::string> spans;
    for (const auto& element : At(3)->GetChildren())
        spans.push_back(Show(element->GetBegin()) + "-" + Show(element->GetEnd()));
    // Sorting makes the comparison independent of the order in which the track keeps the pieces.
    // Comparing as text works because the begins have one digit.
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans, (std::vector<std::string>{"0:0-2:0", "2:0-6:0", "8:0-10:0"}));
    EXPECT_EQ(Show(locked->GetBegin()), "0:0");
}

TEST_F(ClipboardEditsTest, AnEmptyRangeIsNotCopiedButItsCutClosesTheGap) {
    const auto later = AddStill(*At(3), Sec(12), Sec(14));
    Select({later.get()});
    ASSERT_TRUE(Clips().Copy());
    // The clips are deselected so that the handles decide. Their range holds nothing to copy, but
    // closing it moves the later clip from 12 to 8, so a cut is possible where a copy is not.
    document.SetSelected(0);
    document.GetLeftHandle()->SetTime(Sec(2));
    document.GetRightHandle()->SetTime(Sec(6));
    EXPECT_FALSE(Clips().Copy());
    EXPECT_FALSE(CCopyPasteController::CanCopy());
    EXPECT_TRUE(CCopyPasteController::CanCut());
    EXPECT_EQ(Clips().GetClipboardDocument()->GetChildCount(), 1) << "the earlier copy stays";
    ExpectOneStep([&] { Clips().Cut(); });
    EXPECT_EQ(Show(later->GetBegin()), "8:0");

    // With nothing after the range either, the cut would change nothing and is no step.
    document.GetLeftHandle()->SetTime(Sec(20));
    document.GetRightHandle()->SetTime(Sec(30));
    ExpectNoStep([&] { Clips().Cut(); });
}

// --- the look of a clip -----------------------------------------------------------------------

TEST_F(ClipboardEditsTest, TheLookAtThePlayheadIsPastedOntoEverySelectedClipInOneStep) {
    const auto source = AddStill(*At(1), Sec(0), Sec(10));
    // The values have to differ from a plain clip's, or a target that the paste left out would
    // pass unnoticed; an untouched opacity would be 100, not 40.
    CImageProperty& look = *source->GetPropertyController()->GetImageProperty();
    look.m_opacity = 40;
    look.m_transform.xoffset = 12.5f;
    look.m_transform.cropright = 0.5f;
    source->GetPropertyController()->SetBlendMode(3);
    Select({source.get()});
    EXPECT_EQ(document.CanCopyProperties(), 1);
    document.CopyProperties();
    ASSERT_TRUE(document.GetCopiedImageProperty());
    EXPECT_EQ(document.GetCopiedImageProperty()->m_opacity, 40);
    EXPECT_EQ(document.GetCopiedBlendMode(), 3);

    const auto one = AddStill(*At(2), Sec(0), Sec(10));
    const auto two = AddStill(*At(3), Sec(0), Sec(10));
    Select({one.get(), two.get()});
    // The result is 2 for the two stills selected here, and 0 in a later test for a sound or while
    // no look has been copied.
    EXPECT_EQ(document.CanPasteProperties(), 2);
    ExpectOneStep([&] { document.PasteProperties(); });
    for (const auto& clip : {one, two}) {
        const CImageProperty& pasted = *clip->GetPropertyController()->GetImageProperty();
        EXPECT_EQ(pasted.m_opacity, 40);
        EXPECT_EQ(pasted.m_transform.xoffset, 12.5f);
        EXPECT_EQ(pasted.m_transform.cropright, 0.5f);
        EXPECT_EQ(clip->GetPropertyController()->GetBlendMode(), 3);
    }
    // A second paste is a second step.
    const size_t steps = UndoCount();
    look.m_opacity = 10;
    document.PasteProperties();
    EXPECT_EQ(UndoCount(), steps + 1);
}

TEST_F(ClipboardEditsTest, AnAnimatedClipGivesTheValuesShownAtThePlayhead) {
    const auto source = AddStill(*At(1), Sec(0), Sec(10));
    const Range range = AddAnimation(*source, Sec(2), Sec(6));
    range->GetEndImageProperty()->m_opacity = 20;
    source->GetPropertyController()->GetAnimationController()->SortAndChain();
    Select({source.get()});
    // At 8 s the range of 2-6 s is over and its end look holds, so the copy has opacity 20 and not
    // the clip's base value.
    document.SetPlayheadTime(Sec(8));
    document.CopyProperties();
    EXPECT_EQ(document.GetCopiedImageProperty()->m_opacity, 20);
}

// The two refusals have different causes. At first the still could take a look but none has been
// copied; then a look is there, but the selected sound cannot take it.
TEST_F(ClipboardEditsTest, NothingCopiedOrNoTargetMeansNoPaste) {
    const auto clip = AddStill(*At(1), Sec(0), Sec(10));
    clip->GetPropertyController()->GetImageProperty()->m_opacity = 30;
    Select({clip.get()});
    EXPECT_EQ(document.CanPasteProperties(), 0);
    ExpectNoStep([&] { document.PasteProperties(); }); // nothing copied yet
    document.CopyProperties();
    const auto sound = AddAudio(Sec(0), Sec(10));
    Select({sound.get()});
    EXPECT_EQ(document.CanPasteProperties(), 0);
    ExpectNoStep([&] { document.PasteProperties(); });
}

TEST_F(ClipboardEditsTest, ACaptionGivesADefaultLookAndItsBlendMode) {
    // The track keeps the caption alive after the local shared pointer is gone, so this raw
    // pointer stays valid for the selection.
    CTCaption* caption = nullptr;
    {
        auto made = std::make_shared<CTCaption>(At(1).get(), &document);
        made->SetBegin(Sec(0));
        made->SetEnd(Sec(5));
        At(1)->AddChild(made);
        caption = made.get();
    }
    Select({caption});
    document.CopyProperties();
    ASSERT_TRUE(document.GetCopiedImageProperty());
    const CImageProperty& look = *document.GetCopiedImageProperty();
    // The copy holds the default look: full opacity, scale 1 and a crop edge of 1.
    EXPECT_EQ(look.m_opacity, 100);
    EXPECT_EQ(look.m_transform.xscale, 1.0f);
    EXPECT_EQ(look.m_transform.cropbottom, 1.0f);
}

// --- remove-all commands ----------------------------------------------------------------------

TEST_F(ClipboardEditsTest, EachRemoveAllIsOneStepAndNoneWhenThereIsNothingToRemove) {
    // One clip has a property of each kind and the other has none. A command is tried first with
    // nothing to remove and then with both clips selected, where one clip that has something is
    // enough to enable it.
    const auto rich = AddStill(*At(1), Sec(0), Sec(10));
    const auto plain = AddStill(*At(2), Sec(0), Sec(10));
    CPropertyController& controller = *rich->GetPropertyController();
    AddTransition(*rich, CTransitionProperty::kBegin, Sec(1));
    AddAnimation(*rich, Sec(2), Sec(4));
    auto filter = CPropertyController::CreateFilterProperty(&controller, 1);
    filter->SetRange(rich->GetBegin(), rich->GetEnd());
    controller.AddLayerProperty(filter, -1);
    controller.RestoreBehavior(std::make_shared<CBehaviorProperty>(&controller, 0));

    const struct {
        const char* name;
        void (CTDocument::*remove)();
        int (CTDocument::*enabled)() const;
    } cases[] = {
        {"transitions", &CTDocument::RemoveAllTransitions, &CTDocument::CanRemoveAllTransitions},
        {"animations", &CTDocument::RemoveAllAnimations, &CTDocument::CanRemoveAllAnimations},
        {"behaviours", &CTDocument::RemoveBehaviorsFromSelection,
         &CTDocument::CanRemoveAllBehaviors},
        {"filters", &CTDocument::RemoveAllFilters, &CTDocument::CanRemoveAllFilters},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select({plain.get()});
        EXPECT_EQ((document.*c.enabled)(), 0);
        ExpectNoStep([&] { (document.*c.remove)(); });
        // The cases run in turn on the same clip, so a command has to leave the other kinds alone:
        // the check would give 0 for a later case if its property had already gone.
        Select({rich.get(), plain.get()});
        EXPECT_EQ((document.*c.enabled)(), 1);
        if (c.remove == &CTDocument::RemoveBehaviorsFromSelection) {
            // A behaviour without phases is not written to the project: count the steps.
            const size_t steps = UndoCount();
            document.RemoveBehaviorsFromSelection();
            EXPECT_EQ(UndoCount(), steps + 1);
            EXPECT_FALSE(controller.GetBehaviorProperty());
            CCommandHistory::Instance().Undo();
            EXPECT_TRUE(controller.GetBehaviorProperty());
            // The redo takes the behaviour out again, which the check after the branch relies on.
            CCommandHistory::Instance().Redo();
        } else {
            ExpectOneStep([&] { (document.*c.remove)(); });
        }
        EXPECT_EQ((document.*c.enabled)(), 0) << "all gone";
    }
}

// A speed is a layer but not a filter. On a clip with just a speed the filter command finds
// nothing and makes no step, while the layer command removes it.
TEST_F(ClipboardEditsTest, AllLayersTakesTheSpeedTooAllFiltersKeepsIt) {
    const auto clip = AddStill(*At(1), Sec(0), Sec(10));
    CPropertyController& controller = *clip->GetPropertyController();
    auto speed = std::make_shared<CClipSpeedProperty>(&controller);
    speed->SetRange(clip->GetBegin(), clip->GetEnd());
    controller.AddLayerProperty(speed, -1);
    Select({clip.get()});
    EXPECT_EQ(document.CanRemoveAllFilters(), 0);
    EXPECT_EQ(document.CanRemoveAllLayers(), 1);
    ExpectNoStep([&] { document.RemoveAllFilters(); });
    ExpectOneStep([&] { document.RemoveAllLayers(); });
    EXPECT_FALSE(controller.HasPropertyLayers());
}

// Animation ranges and transitions have selected flags of their own. One call has to clear both
// kinds, and the document's query for selected animations must then agree.
TEST_F(ClipboardEditsTest, DeselectingAllPropertiesClearsEverySelection) {
    const auto clip = AddStill(*At(1), Sec(0), Sec(10));
    const Range range = Selected(AddAnimation(*clip, Sec(2), Sec(4)));
    const auto transition = AddTransition(*clip, CTransitionProperty::kBegin, Sec(1));
    transition->SetSelected(1);
    document.DeselectAllProperties();
    EXPECT_EQ(range->IsSelected(), 0);
    EXPECT_EQ(transition->IsSelected(), 0);
    EXPECT_EQ(document.HasSelectedAnimations(), 0);
}

} // namespace
