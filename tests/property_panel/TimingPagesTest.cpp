// The pages that edit timing, driven as the user drives them in the pane: the clip-speed page's
// boxes (typed values, Enter and focus changes, the frame's conflict question and its busy flag,
// the tips), the animation page's easing button and the transition page's type button.
#include "PropertyPanelFixture.h"
#include "document/AppServices.h"
#include "document/TImage.h"
#include "document/TVideo.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TipWindow.h"
#include "platform/win/TextConversion.h"
#include "properties/AnimationProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/PropertyController.h"
#include "properties/TransitionProperty.h"
#include "property_panel/ClipSpeedExceptionDlg.h"
#include "property_panel/PropertyAnimationWnd.h"
#include "property_panel/PropertyClipSpeedWnd.h"
#include "property_panel/PropertyTransitionWnd.h"
#include "property_panel/PropertyWnd.h"
#include "tests/platform/mfc/DialogInput.h"
#include "timeline_view/TimelineFrame.h"

#include <cmath>
#include <functional>

namespace {

using rf::mfc::test::PumpMessages;

// The main frame as far as the pages ask it: the real conflict question, answered by the test,
// with the busy flag held while it is open.
class FakeFrame : public RecordingWnd, public ITimelineFrame {
public:
    // Runs the real dialog to its end before returning. The busy flag covers the whole time it is
    // open, so code called from inside the question can see it.
    INT_PTR ShowClipSpeedConflictDlg(int* choice) override {
        ++asked;
        m_busy = 1;
        CClipSpeedExceptionDlg dialog(this);
        // Queued before DoModal, which does not return until the dialog has been answered.
        rf::mfc::test::AnswerNextDialog([this](HWND hwnd) {
            // Runs with the dialog still open and the busy flag set, before an answer is given.
            if (whileAsking)
                whileAsking();
            // The option has to be clicked before OK, because the choice is read from the dialog
            // after it closes.
            if (newTrack)
                ::SendMessage(hwnd, WM_COMMAND,
                              MAKEWPARAM(CClipSpeedExceptionDlg::kNewTrackId, BN_CLICKED), 0);
            ::SendMessage(hwnd, WM_COMMAND, confirm ? IDOK : IDCANCEL, 0);
        });
        const INT_PTR result = dialog.DoModal();
        m_busy = 0;
        // On Cancel the caller's value is left as it was.
        if (result == IDOK && choice)
            *choice = dialog.GetChoice();
        return result;
    }
    int IsClipSpeedDialogOpen() const override { return m_busy; }
    CToolTipDlg* GetToolTip(int) override { return nullptr; }
    void SetPropertiesButtonHighlighted(int) override {}
    void StartProduce(int) override {}

    int asked = 0;
    bool confirm = false;
    bool newTrack = false;
    std::function<void()> whileAsking;

private:
    int m_busy = 0;
};

class TimingPageTest : public PropertyPanelTest, protected DialogInput {
protected:
    void SetUp() override {
        PropertyPanelTest::SetUp();
        // Clear of the host, so that it takes none of the clicks.
        ASSERT_TRUE(frame.CreatePopup(RECT{600, 0, 900, 200}));
        // The page's conflict question has to arrive at this frame, so it stands in as the
        // application's main window for the length of a test.
        app.m_pMainWnd = &frame;
        ASSERT_TRUE(tip.Create(&frame));
        // A shared pointer to a member of this fixture. TearDown sets it back to null before the
        // member is destroyed.
        SetMainFrameTipWindow(&tip);
        ASSERT_TRUE(pane.Create(L"KestraRFProperty", &host, CRect(0, 0, 320, 480), 2112,
                                WS_CHILD | WS_VISIBLE));
        // From here on the pane hears what the document sends, so commands and undo reach the
        // pages the way they do in the program.
        document.Register(&pane);
        PumpMessages();
    }
    void TearDown() override {
        // Drops answers a test queued but never used, so that they can't answer a dialog or menu
        // of the next one.
        rf::mfc::test::ClearAnswers();
        SetMainFrameTipWindow(nullptr);
        pane.DestroyWindow();
        // The main window is put back before the frame is destroyed. MFC posts a quit message when
        // the application's current main window goes, and that would end the next message loop.
        app.m_pMainWnd = &main;
        frame.DestroyWindow();
        PropertyPanelTest::TearDown();
    }
    template <class Page>
    Page& PageOf() {
        // The page type must have a row in the pane's table, since the result is dereferenced
        // without a check.
        return *dynamic_cast<Page*>(pane.FindPage(Page::kType));
    }
    void Bind(const std::vector<std::shared_ptr<CTObject>>& properties) {
        CObserverNotificationData data = Selection(properties);
        // Goes through the document rather than straight to the pane, then lets posted work run.
        // An empty list puts the help text back.
        document.Notify(&data);
        PumpMessages();
    }
    bool Shown(const CPropertySubWnd& page) const {
        // Both must hold: the pane lists the page as shown and the page's window is visible.
        const auto& shown = pane.GetShownPages();
        return std::find(shown.begin(), shown.end(), &page) != shown.end() &&
               (page.GetStyle() & WS_VISIBLE);
    }
    // The next pop-up menu answers with the command; what it held is kept.
    void AnswerMenu(UINT command) {
        // Must be called before the click that opens the menu, as the click doesn't return while
        // the menu is open. shownMenu stays null if no menu came up, so tests assert it before
        // reading the menu.
        rf::mfc::test::AnswerNextPopupMenu([this, command](HMENU menu) {
            shownMenu = menu;
            return command;
        });
    }

    FakeFrame frame;
    CTipWindow tip;
    CPropertyWnd pane;
    HMENU shownMenu = nullptr;
};

// --- clip speed ------------------------------------------------------------------------------

// A video clip over [0 s, 10 s] whose speed range covers it at factor 1.0.
class ClipSpeedPageTest : public TimingPageTest {
protected:
    void SetUp() override {
        TimingPageTest::SetUp();
        clip = AddVideo(CTimeStamp(0, 0), CTimeStamp(10, 0));
        speed = std::make_shared<CClipSpeedProperty>(clip->GetPropertyController());
        speed->SetRange(clip->GetBegin(), clip->GetEnd());
        // The property joins the clip's controller before it is bound, so commands from the page
        // can find it there.
        clip->GetPropertyController()->AddLayerProperty(speed, -1);
        Bind({speed});
        ASSERT_TRUE(Shown(Page()));
    }
    std::shared_ptr<CTVideo> AddVideo(CTimeStamp from, CTimeStamp to) {
        auto video = std::make_shared<CTVideo>(track.get(), &document, nullptr);
        video->SetInPoint(CTimeStamp());
        // The source is given 60 s more than the clip uses: a clip of 10 s gets an internal end of
        // 70 s.
        video->SetInternalEnd(to.Minus(from).Plus(CTimeStamp(60, 0)));
        return Place(video, from, to);
    }
    // Another clip on the track from the time on, so that a slower speed finds no room.
    void BlockFrom(int seconds) { AddVideo(CTimeStamp(seconds, 0), CTimeStamp(seconds + 5, 0)); }
    // The speed at that factor, committed and shown as the command leaves it.
    void StartAt(double factor) {
        // Changes the property directly, without typing into the page. At factor 2.0 the 10 s
        // range becomes 5 s, at 0.5 it becomes 20 s.
        speed->BeginDrag();
        speed->SetSpeed(factor, 1);
        // The pane skips a selection whose ids have not changed. Binding nothing first makes it
        // bind the property again, and the page reads the new speed.
        Bind({});
        Bind({speed});
    }
    CPropertyClipSpeedWnd& Page() { return PageOf<CPropertyClipSpeedWnd>(); }
    // The user types into the box and presses Enter.
    void Enter(CRFNumberEdit& box, const wchar_t* text) {
        // The focus comes first because the key press goes to the focused window. Enter then
        // commits what the box holds.
        box.SetFocus();
        box.SetWindowText(text);
        PumpMessages();
        Key(VK_RETURN);
    }
    std::vector<CString> Boxes() {
        CPropertyClipSpeedWnd& p = Page();
        return {TextOf(p.GetSpeedBox()), TextOf(p.GetMinutesBox()), TextOf(p.GetSecondsBox()),
                TextOf(p.GetFramesBox())};
    }
    static std::vector<CString> Shows(const wchar_t* s, const wchar_t* m, const wchar_t* sec,
                                      const wchar_t* f) {
        return {s, m, sec, f};
    }
    // The length on the timeline after the speed has been applied, not the length of the source.
    CTimeStamp Length() const { return speed->GetEnd().Minus(speed->GetBegin()); }
    bool UndoShown() { return (Page().GetUndoButton().GetStyle() & WS_VISIBLE) != 0; }

    std::shared_ptr<CTVideo> clip;
    std::shared_ptr<CClipSpeedProperty> speed;
};

TEST_F(ClipSpeedPageTest, ShowsTheFactorAndTheRangeInItsBoxes) {
    EXPECT_EQ(Boxes(), Shows(L"1.00", L"0", L"10", L"0"));
    CString title;
    Page().GetWindowText(title);
    EXPECT_EQ(title, CString(L"Clip Speed"));
    EXPECT_FALSE(UndoShown()) << "factor 1.0 is the default";
    // 10 s at half speed last 20 s.
    StartAt(0.5);
    EXPECT_EQ(Boxes(), Shows(L"0.50", L"0", L"20", L"0"));
    EXPECT_TRUE(UndoShown());
}

TEST_F(ClipSpeedPageTest, ComputeSpeedReadsEachModeWithItsTimeArithmetic) {
    const struct {
        const char* what;
        bool blocked; // another clip right after the range
        int mode;
        const wchar_t* speedText;
        const wchar_t* minutes;
        const wchar_t* seconds;
        const wchar_t* frames;
        // 1 means the new length fits, 2 that it runs into the next clip, and 0 that the mode is
        // not known.
        int result;
        // What the call is to hand back. It is filled in for result 2 as well, so the caller knows
        // which speed to ask about.
        double factor;
    } cases[] = {
        // 90 s 45 frames carry over into 1 min 31 s 15 frames: 10 s over 91.5 s.
        {"typed seconds and frames carry", false, 0, L"1.00", L"0", L"90", L"45", 1, 10.0 / 91.5},
        {"a zero duration is one frame", true, 0, L"1.00", L"0", L"0", L"0", 1, 300.0},
        {"a shorter duration fits without room", true, 0, L"1.00", L"0", L"4", L"0", 1, 2.5},
        {"a longer duration before another clip", true, 0, L"1.00", L"0", L"20", L"0", 2, 0.5},
        {"a longer duration with room", false, 0, L"1.00", L"0", L"20", L"0", 1, 0.5},
        {"a faster speed fits without room", true, 1, L"2", L"0", L"10", L"0", 1, 2.0},
        {"a slower speed before another clip", true, 1, L"0.50", L"0", L"10", L"0", 2, 0.5},
        {"a slower speed with room", false, 1, L"0.50", L"0", L"10", L"0", 1, 0.5},
        {"below the lowest speed with room", false, 1, L"0.005", L"0", L"10", L"0", 1, 0.01},
        {"below the lowest speed without", true, 1, L"0.005", L"0", L"10", L"0", 2, 0.01},
        {"a speed past the source's frames", false, 1, L"400", L"0", L"10", L"0", 1, 300.0},
        // 10 s at 0.3 is 33 s 10 frames: whole frames give 300 / 1000.
        {"a speed is rounded to whole frames", false, 1, L"0.3", L"0", L"10", L"0", 1, 0.3},
        {"back to 1.0 on reset", false, 3, L"1.00", L"0", L"10", L"0", 1, 1.0},
        {"back to 1.0 before removal", false, 2, L"1.00", L"0", L"10", L"0", 1, 1.0},
        {"huge typed values give the slowest speed", false, 0, L"1.00", L"2147483647",
         L"2147483647", L"2147483647", 1, 0.01},
        {"an unknown mode", false, 7, L"1.00", L"0", L"10", L"0", 0, 1.0},
    };
    // In mode 0 the speed is 10 s over the typed duration, so 4 s give 2.5. In mode 1 it is the
    // typed speed, held between 0.01 and 300. The upper end comes from the 10 s being 300 frames:
    // one frame is the shortest result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one track, so the neighbour is added just when the clip stands alone and
        // removed again from index 1. Index 0 stays the clip under test.
        if (c.blocked && track->GetChildCount() == 1)
            BlockFrom(10);
        if (!c.blocked)
            while (track->GetChildCount() > 1)
                track->RemoveChildAt(1);
        CPropertyClipSpeedWnd& page = Page();
        // All four boxes are written each time, as text left by the case before would otherwise
        // count in the duration.
        page.GetSpeedBox().SetWindowText(c.speedText);
        page.GetMinutesBox().SetWindowText(c.minutes);
        page.GetSecondsBox().SetWindowText(c.seconds);
        page.GetFramesBox().SetWindowText(c.frames);
        // Starts at 1.0, which is also what the unknown mode must leave in place.
        double factor = 1.0;
        EXPECT_EQ(page.ComputeSpeed(c.mode, factor), c.result);
        // Compared with a tolerance because quotients such as 10 / 91.5 have no exact
        // floating-point value.
        EXPECT_NEAR(factor, c.factor, 1e-9);
    }
}

TEST_F(ClipSpeedPageTest, ReturningToTheSourceLengthIsCheckedForRoom) {
    StartAt(2.0);
    ASSERT_EQ(Length(), CTimeStamp(5, 0));
    double factor = 2.0;
    // The clip is 5 s long now and needs 10 s at factor 1.0. With nothing behind it on the track
    // it fits.
    EXPECT_EQ(Page().ComputeSpeed(CPropertyClipSpeedWnd::kOnReset, factor), 1);
    EXPECT_EQ(factor, 1.0);
    // A neighbour at 6 s stands inside the 10 s the clip would need, so the same call now reports
    // a conflict. The factor is still handed back as 1.0.
    BlockFrom(6);
    factor = 2.0;
    EXPECT_EQ(Page().ComputeSpeed(CPropertyClipSpeedWnd::kOnReset, factor), 2);
    EXPECT_EQ(factor, 1.0);
}

TEST_F(ClipSpeedPageTest, ASlowerSpeedWithRoomCommitsAtOnceAsOneUndoStep) {
    Enter(Page().GetSpeedBox(), L"0.50");
    EXPECT_EQ(frame.asked, 0);
    EXPECT_EQ(speed->m_speedFactor, 0.5);
    EXPECT_EQ(Length(), CTimeStamp(20, 0));
    // Speed and range change in one command, so a single Undo below brings both back.
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Boxes(), Shows(L"0.50", L"0", L"20", L"0")) << "shown again through kind 9";
    History().Undo();
    PumpMessages();
    EXPECT_EQ(Boxes(), Shows(L"1.00", L"0", L"10", L"0"));
}

TEST_F(ClipSpeedPageTest, AFasterSpeedCommitsWithoutAsking) {
    // The neighbour begins right at the clip's end. At double speed the clip shrinks to 5 s, so
    // the question never arises.
    BlockFrom(10);
    Enter(Page().GetSpeedBox(), L"2");
    EXPECT_EQ(frame.asked, 0);
    EXPECT_EQ(speed->m_speedFactor, 2.0);
    EXPECT_EQ(Length(), CTimeStamp(5, 0));
    EXPECT_EQ(Boxes(), Shows(L"2.00", L"0", L"5", L"0"));
}

TEST_F(ClipSpeedPageTest, TypedSecondsAndFramesCarryOverWhenCommitted) {
    Enter(Page().GetSecondsBox(), L"90");
    PumpMessages();
    // Committed at once on Enter: 1 min 30 s.
    EXPECT_EQ(Length(), CTimeStamp(90, 0));
    // The boxes were refilled by the first commit and read 1 min 30 s. Adding 45 frames gives 91 s
    // 15 frames, and 10 / 91.5 is shown rounded as 0.11.
    Enter(Page().GetFramesBox(), L"45");
    EXPECT_EQ(Length(), CTimeStamp(91, 15));
    EXPECT_EQ(Boxes(), Shows(L"0.11", L"1", L"31", L"15"));
    // Each Enter commits on its own, so the duration falls in steps: 31 s 15 frames, then 15
    // frames, then nothing, which becomes one frame.
    Enter(Page().GetMinutesBox(), L"0");
    Enter(Page().GetSecondsBox(), L"0");
    Enter(Page().GetFramesBox(), L"0");
    EXPECT_EQ(Length(), CTimeStamp::OneFrame()) << "a zero duration gives one frame";
}

TEST_F(ClipSpeedPageTest, ASlowerSpeedThatDoesNotFitAsksAndCancelShowsTheOldValues) {
    BlockFrom(10);
    // The fake frame cancels unless a test sets confirm. The clip would need 20 s and has 10, so
    // the question comes and the typed value is dropped.
    Enter(Page().GetSpeedBox(), L"0.50");
    EXPECT_EQ(frame.asked, 1);
    EXPECT_EQ(speed->m_speedFactor, 1.0);
    EXPECT_EQ(UndoCount(), 0u);
    EXPECT_EQ(Boxes(), Shows(L"1.00", L"0", L"10", L"0"));
}

TEST_F(ClipSpeedPageTest, ConfirmingTheQuestionCommitsWithTheChosenOption) {
    BlockFrom(10);
    // Held by pointer, because its index and track position may differ after the commit.
    const auto next = track->GetChildAt(1);
    frame.confirm = true;
    Enter(Page().GetSpeedBox(), L"0.50");
    EXPECT_EQ(frame.asked, 1);
    EXPECT_EQ(speed->m_speedFactor, 0.5);
    // The clip grew by 10 s and the neighbour moved by as much, from 10 s to 20 s.
    EXPECT_EQ(next->GetBegin(), CTimeStamp(20, 0)) << "pushed back";
    History().Undo();
    EXPECT_EQ(next->GetBegin(), CTimeStamp(10, 0));
    frame.newTrack = true;
    Enter(Page().GetSpeedBox(), L"0.50");
    // The count runs on from the first question, so this is one more, not two for this commit.
    EXPECT_EQ(frame.asked, 2);
    EXPECT_EQ(next->GetBegin(), CTimeStamp(10, 0)) << "the clip went to a new track instead";
    // With the other option the neighbour keeps its place and the two clips end up under different
    // parents.
    EXPECT_NE(clip->GetParent(), next->GetParent());
}

TEST_F(ClipSpeedPageTest, NothingIsCommittedWhileTheFrameIsBusyWithTheQuestion) {
    BlockFrom(10);
    CPropertyClipSpeedWnd& page = Page();
    // Starts at a value the history won't have, so the 0 checked below also proves that the
    // callback ran.
    size_t undoWhileAsking = 99;
    frame.whileAsking = [&] {
        EXPECT_EQ(frame.IsClipSpeedDialogOpen(), 1);
        // The question takes the focus: the box still holds its edited text.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(CPropertyClipSpeedWnd::kSpeedBoxId, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(page.GetSpeedBox().GetSafeHwnd()));
        undoWhileAsking = UndoCount();
    };
    Enter(page.GetSpeedBox(), L"0.50");
    EXPECT_EQ(frame.asked, 1) << "no second question from the focus change";
    EXPECT_EQ(undoWhileAsking, 0u);
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(ClipSpeedPageTest, LeavingABoxCommitsOnlyAnEditedValue) {
    CPropertyClipSpeedWnd& page = Page();
    const auto leave = [&](CRFNumberEdit& box, UINT id) {
        // Sends the notification a box gives on losing the focus, with its id and handle, so no
        // other window has to take the focus.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                         reinterpret_cast<LPARAM>(box.GetSafeHwnd()));
        PumpMessages();
    };
    leave(page.GetSpeedBox(), CPropertyClipSpeedWnd::kSpeedBoxId);
    // Enter follows the same rule as leaving the box: a value equal to the shown one makes no
    // command.
    Key(VK_RETURN);
    EXPECT_EQ(UndoCount(), 0u) << "unchanged boxes commit nothing";
    page.GetSpeedBox().SetWindowText(L"2.00");
    leave(page.GetSpeedBox(), CPropertyClipSpeedWnd::kSpeedBoxId);
    EXPECT_EQ(speed->m_speedFactor, 2.0);
    EXPECT_EQ(UndoCount(), 1u);
}

TEST_F(ClipSpeedPageTest, UnusableTextIsGivenBackItsShownValueAndCommitsNothing) {
    CPropertyClipSpeedWnd& page = Page();
    const struct {
        CRFNumberEdit& box;
        const wchar_t* typed;
        const wchar_t* back;
    } cases[] = {
        {page.GetMinutesBox(), L"", L"0"},      {page.GetSecondsBox(), L"x1", L"10"},
        {page.GetSpeedBox(), L"", L"1.00"},     {page.GetSpeedBox(), L"0", L"1.00"},
        {page.GetSpeedBox(), L"0.00", L"1.00"}, {page.GetSpeedBox(), L"nan", L"1.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.typed));
        c.box.SetWindowText(c.typed);
        // The call does more than answer. A box whose text can't be used gets its shown value
        // back, and so it no longer counts as edited. Empty text, x1, a speed of zero and nan are
        // such texts.
        EXPECT_FALSE(page.HasEditedValues());
        EXPECT_EQ(TextOf(c.box), CString(c.back));
    }
    page.GetSecondsBox().SetWindowText(L"11");
    EXPECT_TRUE(page.HasEditedValues());
    // The seconds go back to their shown value first, so that the speed text alone decides the
    // next answer: 1.0 is the same number as 1.00 but different text.
    page.GetSecondsBox().SetWindowText(L"10");
    page.GetSpeedBox().SetWindowText(L"1.0");
    EXPECT_TRUE(page.HasEditedValues()) << "the speed text is compared as text";
    EXPECT_EQ(UndoCount(), 0u);
}

TEST_F(ClipSpeedPageTest, TipsNameTheLowestValueWhileTheUserTypes) {
    CPropertyClipSpeedWnd& page = Page();
    // The lowest speed itself is allowed: 0.01 hides the tip and 0.005 shows it.
    const CString speedTip = L"Please enter a number greater than or equal to 0.01.";
    const CString durationTip = L"Please enter a number greater than or equal to 0.";
    const struct {
        CRFNumberEdit& box;
        const wchar_t* typed;
        const CString* tip; // null: hidden
    } cases[] = {
        {page.GetSpeedBox(), L"1..5", &speedTip},  {page.GetSpeedBox(), L"2", nullptr},
        {page.GetSpeedBox(), L"0.005", &speedTip}, {page.GetSpeedBox(), L"", &speedTip},
        {page.GetSpeedBox(), L"0.01", nullptr},    {page.GetSecondsBox(), L"", &durationTip},
        {page.GetSecondsBox(), L"3", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.typed));
        // Changing the text is enough to update the tip, with neither Enter nor a focus change.
        // The cases alternate between bad and good text, so the tip is seen going away as well as
        // appearing.
        c.box.SetWindowText(c.typed);
        PumpMessages();
        EXPECT_EQ(tip.IsWindowVisible() != FALSE, c.tip != nullptr);
        if (c.tip) {
            EXPECT_EQ(tip.GetText(), *c.tip);
            CRect box, shown;
            c.box.GetWindowRect(&box);
            tip.GetWindowRect(&shown);
            // The tip is lined up with the top of the box and must not cover it, or the user
            // couldn't see what is being typed.
            EXPECT_EQ(shown.top, box.top);
            EXPECT_LE(shown.right, box.left) << "left of the box";
        }
    }
    EXPECT_EQ(UndoCount(), 0u) << "typing alone commits nothing";
}

TEST_F(ClipSpeedPageTest, TheUndoButtonResetsToOneUnderTheSameRules) {
    StartAt(0.5);
    // From factor 0.5 the clip goes back from 20 s to 10 s. A shorter clip needs no room, so the
    // reset commits without a question.
    Click(Page().GetUndoButton());
    EXPECT_EQ(speed->m_speedFactor, 1.0) << "shorter: at once";
    EXPECT_EQ(Length(), CTimeStamp(10, 0));
    EXPECT_FALSE(UndoShown());
    StartAt(2.0);
    // From factor 2.0 the clip would grow from 5 s to 10 s and meet the neighbour at 6 s. The
    // frame cancels, and both speed and boxes stay as they were.
    BlockFrom(6);
    Click(Page().GetUndoButton());
    EXPECT_EQ(frame.asked, 1) << "the source length reaches the next clip";
    EXPECT_EQ(speed->m_speedFactor, 2.0);
    EXPECT_EQ(Boxes(), Shows(L"2.00", L"0", L"5", L"0"));
}

TEST_F(ClipSpeedPageTest, CloseRemovesTheClipSpeedAskingWhenTheClipWouldReachTheNext) {
    StartAt(2.0);
    BlockFrom(6);
    // Removing the property takes the clip back to its 10 s, so it needs the same check for room
    // as the reset. A cancelled question leaves the property in place.
    Click(Page().GetCloseButton());
    EXPECT_EQ(frame.asked, 1);
    EXPECT_NE(clip->GetPropertyController()->FindClipSpeedProperty(), nullptr) << "cancelled";
    frame.confirm = true;
    Click(Page().GetCloseButton());
    EXPECT_EQ(frame.asked, 2);
    EXPECT_EQ(clip->GetPropertyController()->FindClipSpeedProperty(), nullptr);
    EXPECT_EQ(clip->GetEnd(), CTimeStamp(10, 0));
    // The neighbour moves by what the clip gained, 10 - 5 = 5 s, from 6 s to 11 s. The gap of 1 s
    // between them is kept and not closed.
    EXPECT_EQ(track->GetChildAt(1)->GetBegin(), CTimeStamp(11, 0)) << "pushed back";
}

// --- animations ------------------------------------------------------------------------------

// A still over [0 s, 10 s] with three animations of different easings, all shown.
class AnimationPageTest : public TimingPageTest {
protected:
    void SetUp() override {
        TimingPageTest::SetUp();
        still = Place(std::make_shared<CTImage>(track.get(), &document, nullptr), CTimeStamp(0, 0),
                      CTimeStamp(10, 0));
        // The ranges last 2 s each and don't overlap. Their easings differ, so a test can tell
        // which one the button names and whether Undo brings each one back.
        a = AddAnimation(*still, 0, 1);
        b = AddAnimation(*still, 3, 27);
        c = AddAnimation(*still, 6, 30);
        Bind({a, b, c});
        ASSERT_TRUE(Shown(Page()));
    }
    static std::shared_ptr<CAnimationProperty> AddAnimation(CTElement& clip, int from, int easing) {
        auto range = std::make_shared<CAnimationProperty>(clip.GetPropertyController(), 0);
        range->SetRange(CTimeStamp(from, 0), CTimeStamp(from + 2, 0));
        // Comes after SetRange, as the relative times follow from the range just set.
        range->UpdateRelativeTimes();
        range->SetEasingId(easing);
        range->SetSelected(1); // the pane shows the selected ones
        clip.GetPropertyController()->AddAnimation(range);
        return range;
    }
    CPropertyAnimationWnd& Page() { return PageOf<CPropertyAnimationWnd>(); }
    CString Title() {
        CString title;
        Page().GetWindowText(title);
        return title;
    }
    void Choose(UINT command) {
        // The answer is queued first, since the click blocks for as long as the menu is open.
        AnswerMenu(command);
        Click(Page().GetEasingButton());
    }

    std::shared_ptr<CTImage> still;
    std::shared_ptr<CAnimationProperty> a, b, c;
};

TEST_F(AnimationPageTest, TheButtonNamesTheLastEasingAndTheTitleTheCount) {
    // With several animations bound the button shows the easing of the last in the list, here c
    // with id 30.
    EXPECT_EQ(Page().GetEasingButton().m_strText, CString(L"Bounce"));
    EXPECT_EQ(Title(), CString(L"Animations (3)"));
    EXPECT_EQ(Page().GetLabel().GetText(), CString(L"Animation Movement:"));
    EXPECT_FALSE(Page().GetUndoButton().GetSafeHwnd()) << "the page has no Undo button";
    Bind({b});
    EXPECT_EQ(Page().GetEasingButton().m_strText, CString(L"Spring"));
    // The count is left out of the title for a single animation.
    EXPECT_EQ(Title(), CString(L"Animations"));
    // No menu entry carries easing 5, so the caption is empty rather than that of some other
    // easing.
    const auto odd = AddAnimation(*still, 8, 5);
    Bind({odd});
    EXPECT_EQ(Page().GetEasingButton().m_strText, CString()) << "an easing the menu lacks";
}

TEST_F(AnimationPageTest, AChoiceChangesEveryShownAnimationInOneStepThatUndoReverses) {
    Choose(2907);
    ASSERT_NE(shownMenu, nullptr);
    const CMenu* menu = CMenu::FromHandle(shownMenu);
    ASSERT_EQ(menu->GetMenuItemCount(), 5);
    CString text;
    menu->GetMenuString(2910, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"Bounce"));
    // Three animations change but the history grows by one, so a single Undo takes the whole
    // choice back.
    EXPECT_EQ(UndoCount(), 1u);
    for (const auto& range : {a, b, c})
        EXPECT_EQ(range->GetEasingId(), 19);
    EXPECT_EQ(Page().GetEasingButton().m_strText, CString(L"Exponential In/Out"));
    History().Undo();
    PumpMessages();
    // Undo restores the easing each animation had before, not one shared value.
    EXPECT_EQ(a->GetEasingId(), 1);
    EXPECT_EQ(b->GetEasingId(), 27);
    EXPECT_EQ(c->GetEasingId(), 30);
    EXPECT_EQ(Page().GetEasingButton().m_strText, CString(L"Bounce"));
    EXPECT_TRUE(frame.Notifications(2907).empty()) << "the easing commands never reach the frame";
}

TEST_F(AnimationPageTest, CloseRemovesTheShownAnimations) {
    Click(Page().GetCloseButton());
    // All three are gone from the clip's controller, again as a single undo step.
    EXPECT_TRUE(still->GetPropertyController()->GetAnimationController()->GetRanges().empty());
    EXPECT_EQ(UndoCount(), 1u);
}

// --- transitions -----------------------------------------------------------------------------

// Two stills end to end with a fade between them.
class TransitionPageTest : public TimingPageTest {
protected:
    void SetUp() override {
        TimingPageTest::SetUp();
        first = Place(std::make_shared<CTImage>(track.get(), &document, nullptr), CTimeStamp(0, 0),
                      CTimeStamp(4, 0));
        second = Place(std::make_shared<CTImage>(track.get(), &document, nullptr), CTimeStamp(4, 0),
                       CTimeStamp(10, 0));
        // The fade is held as two halves: the end of the first clip and the beginning of the
        // second. The pane is given just the second half.
        end = Half(*first, CTransitionProperty::kEnd);
        begin = Half(*second, CTransitionProperty::kBegin);
        Bind({begin});
        ASSERT_TRUE(Shown(Page()));
    }
    static std::shared_ptr<CTransitionProperty> Half(CTElement& clip, int direction) {
        CPropertyController& controller = *clip.GetPropertyController();
        auto half = std::dynamic_pointer_cast<CTransitionProperty>(
            CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(CTimeStamp(1, 0));
        // Both halves get the same key. The type test relies on the two belonging together: it
        // changes one and expects the other to follow.
        half->SetConnectionKey(CString(L"cut"));
        // The controller keeps the two directions in separate places, so the half must go to the
        // setter that matches its direction.
        if (direction == CTransitionProperty::kBegin)
            controller.GetTransitionController()->SetBegin(half);
        else
            controller.GetTransitionController()->SetEnd(half);
        return half;
    }
    CPropertyTransitionWnd& Page() { return PageOf<CPropertyTransitionWnd>(); }
    CString Caption() { return Page().GetTypeButton().m_strText; }
    void Choose(UINT command) {
        AnswerMenu(command);
        Click(Page().GetTypeButton());
    }

    std::shared_ptr<CTImage> first;
    std::shared_ptr<CTImage> second;
    std::shared_ptr<CTransitionProperty> end;
    std::shared_ptr<CTransitionProperty> begin;
};

TEST_F(TransitionPageTest, TheMenuHoldsTheTypesInFiveCategories) {
    // Answering with 0 dismisses the menu, which leaves its content to look at and the history
    // empty.
    Choose(0);
    ASSERT_NE(shownMenu, nullptr);
    const CMenu* categories = CMenu::FromHandle(shownMenu);
    const struct {
        const wchar_t* name;
        int count;
    } expected[] = {
        {L"Fades", 3}, {L"Movement", 13}, {L"Objects", 1}, {L"Stylized", 1}, {L"Wipes", 12}};
    ASSERT_EQ(categories->GetMenuItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
        CString name;
        // The categories are submenus and are looked up by position. The entries inside them have
        // command ids, and a lookup by command on the top menu also searches the submenus.
        categories->GetMenuString(static_cast<UINT>(i), name, MF_BYPOSITION);
        EXPECT_EQ(name, CString(expected[i].name));
        ASSERT_NE(categories->GetSubMenu(i), nullptr);
        EXPECT_EQ(categories->GetSubMenu(i)->GetMenuItemCount(), expected[i].count);
    }
    CString name;
    categories->GetMenuString(34031, name, MF_BYCOMMAND);
    EXPECT_EQ(name, CString(L"Cube Rotate"));
    EXPECT_EQ(UndoCount(), 0u) << "dismissed";
    EXPECT_EQ(Page().GetTypeLabel().GetText(), CString(L"Type:"));
}

TEST_F(TransitionPageTest, AnotherTypeIsOneCommandAndTheSameTypeNone) {
    EXPECT_EQ(Caption(), CString(L"Fade"));
    // The command id is 34003 plus the transition type, so this picks type 10, the one already
    // set, and no command is made.
    Choose(34003 + 10);
    EXPECT_EQ(UndoCount(), 0u) << "the type already set";
    Choose(34003 + 13);
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(begin->GetTransitionType(), 13);
    // The pane was bound to the beginning half alone, yet the half on the first clip changes with
    // it in the same command.
    EXPECT_EQ(end->GetTransitionType(), 13) << "the partner follows";
    EXPECT_EQ(Caption(), CString(L"Fade to Black"));
    History().Undo();
    PumpMessages();
    EXPECT_EQ(begin->GetTransitionType(), 10);
    EXPECT_EQ(Caption(), CString(L"Fade")) << "back through kind 12";
}

TEST_F(TransitionPageTest, ATypeOutsideTheTableShowsNoCaptionAndAnyChoiceChangesIt) {
    // Set behind the page's back. The empty bind that follows is needed because the same id would
    // otherwise count as the same selection, and the old caption would stay.
    begin->SetTransitionType(31);
    Bind({});
    Bind({begin});
    EXPECT_EQ(Caption(), CString());
    // 34003 plus 0 is type 0. It differs from 31, so the choice is carried out although the page
    // had no caption for the old type.
    Choose(34003);
    EXPECT_EQ(begin->GetTransitionType(), 0);
    EXPECT_EQ(Caption(), CString(L"Slide Left"));
}

TEST_F(TransitionPageTest, CloseRemovesTheTransitionAndThePaneRebinds) {
    Click(Page().GetCloseButton());
    EXPECT_EQ(second->GetPropertyController()->GetTransitionAt(CTransitionProperty::kBegin),
              nullptr);
    EXPECT_EQ(UndoCount(), 1u);
    // The bound property no longer exists after the command, so the pane must have dropped the
    // page without the test binding anything.
    EXPECT_FALSE(Shown(Page()));
}

} // namespace
