// The Captions page offscreen, on documents the tests build: which captions it lists and in what
// order, the rows' boxes, the scroll range and the selected row brought into view, clicks on
// rows, the add and remove buttons with their undo steps, the buttons' tips and the painting.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CharacterInfo.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/MediaInfoManager.h"
#include "document/NotificationKinds.h"
#include "document/ParagraphInfo.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextInfo.h"
#include "document/TimelineItems.h"
#include "editing/AppShellServices.h"
#include "editing/CommandHistory.h"
#include "library/CaptionLibraryWnd.h"
#include "platform/mfc/ScrollBar.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "settings/TipWindowText.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/settings/DialogFixture.h"
#include "tests/settings/LanguageFile.h"
#include "tests/timeline_view/RecordingTrackView.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Takes the place of the application shell. Only the caption pane refreshes are kept, each with
// its force argument, so a test can check both how many came and with what value.
class CaptionRecordingShell : public IAppShellServices {
public:
    void ImportMediaFiles(const std::vector<CString>&, int, int, int) override {}
    CString GetThemeSoundFolder() const override { return L""; }
    void RefreshCanvasDisplayArea() override {}
    void RefreshCaptionPane(int force) override { refreshes.push_back(force); }
    std::vector<int> refreshes;
};

// Keeps the kind of each notification in order of arrival, so a test can compare a whole sequence
// and not just whether one kind came.
class KindRecorder : public CObserver {
public:
    int Notify(CObservable*, CObserverNotificationData* data) override {
        kinds.push_back(data->kind);
        return 0;
    }
    // Hands over the log and leaves it empty. Tests call it just before an action to drop what
    // their setup caused, then again to see only what the action sent.
    std::vector<int> Take() { return std::exchange(kinds, {}); }
    std::vector<int> kinds;
};

// Frames count in the given rate, so Sec(3, 10, 25) is 3 + 10/25 = 3.4 s while Sec(3, 10) is 3 +
// 10/30 s.
CTimeStamp Sec(int seconds, int frames = 0, int rate = 30) {
    return CTimeStamp(seconds, frames, 0, rate);
}

// Gives each test a document with the drop row at index 0 and three tracks at 1 to 3, registered
// as the current one, with a recording view, observer, shell and tip window around it. The page is
// not made here but by Open, so a test can first set the scale, the language or the captions.
class CaptionLibraryTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        InstallElementFactories();
        // The command history is one object for the process. It is dropped here and in TearDown so
        // that no undo step outlives the document it belongs to.
        CCommandHistory::Destroy();
        document = std::make_unique<CTDocument>();
        document->NewDocument(); // the drop row and one track
        for (int i = 0; i < 2; ++i)
            document->AddChild(CreateTrackElement(document.get(), 0));
        document->RenumberDefaultTrackNames();
        SetCurrentDocument(document.get());
        document->SetView(&view);
        document->Register(&observer);
        app.m_pMainWnd = &tipOwner;
        SetMainFrameTipWindow(&tip);
        SetAppShellServices(&shell);
        ASSERT_TRUE(parent.CreatePopup(RECT{0, 0, 800, 800}));
    }
    void TearDown() override {
        // A test may have destroyed the page already or never opened it, so both the object and
        // its window are checked. The page goes before its parent window and before the document
        // whose captions it lists.
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        page.reset();
        if (parent.GetSafeHwnd())
            parent.DestroyWindow();
        CCommandHistory::Destroy();
        // The view is detached and the document freed here by hand. Left to the destructors, the
        // members would go in reverse order of declaration, the view and the observer before the
        // document that points to them.
        document->SetView(nullptr);
        SetCurrentDocument(nullptr);
        // The workers are stopped before the document goes, so none is still running while it is
        // taken apart.
        if (document->GetMediaInfoManager())
            document->GetMediaInfoManager()->StopWorkers();
        document.reset();
        SetAppShellServices(nullptr);
        SetMainFrameTipWindow(nullptr);
        app.m_pMainWnd = nullptr;
        SetMultiLanguage(nullptr);
        DialogTest::TearDown();
    }

    // The page with a list of width x listHeight (header 34 above, bar 30 below), rebuilt.
    void Open(int width = 400, int listHeight = 600) {
        // Only the first call makes the page. A later one resizes and reloads the same window,
        // which keeps its scroll position and measurements for the list to deal with.
        if (!page) {
            page = std::make_unique<CCaptionLibraryWnd>();
            // The 10 x 10 size is only a start, since the move below sets the real one. A failed
            // ASSERT leaves Open alone, not the test that called it.
            ASSERT_TRUE(page->Create(nullptr, L"Captions", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                     CRect(0, 0, 10, 10), &parent, 2050));
        }
        page->MoveWindow(0, 0, width, listHeight + 64, TRUE);
        Reload();
    }
    // The captions' shown parts as the frame works them out, then the rows again.
    void Reload() {
        document->UpdateCaptionVisibility();
        page->ReloadContent();
    }
    // Valid only after Open, since it goes through the page without a check.
    CCaptionLibrarySubWnd& List() { return *page->GetList(); }
    // Positions count the drop row as 0, so the tracks are 1 to 3. The result is null if the child
    // there is not a track.
    std::shared_ptr<CTTrack> Track(int position) const {
        return std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(position));
    }
    // A caption as a project read gives it: neither selected nor being edited.
    std::shared_ptr<CTCaption> Add(int track, CTimeStamp from, CTimeStamp to,
                                   const std::wstring& text = L"") {
        // The track and the caller share ownership, so a test can still look at a caption after it
        // has been removed from the document.
        auto caption = std::make_shared<CTCaption>(Track(track).get(), document.get());
        caption->SetBegin(from);
        caption->SetEnd(to);
        // An empty text is not set at all, which leaves the caption as constructed and gives the
        // tests their blank rows. Other texts get the line end that closes their paragraph.
        if (!text.empty())
            caption->GetTextInfo().SetText(CString((text + L"\r\n").c_str()));
        caption->SetSelected(0);
        caption->SetNewMark(0);
        Track(track)->AddChild(caption);
        return caption;
    }
    // Coordinates are in the list's client area. SendMessage returns only after the handler has
    // run, so the effects can be checked on the next line.
    void Press(int x, int y) { List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    void Scroll(UINT code) { List().SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), 0); }
    CTimeStamp Playhead() const { return document->GetPlayhead()->GetTime(); }
    static size_t UndoCount() { return CCommandHistory::Instance().GetUndoCount(); }
    // Counts captions throughout the document, hidden and disabled ones too, unlike the list's
    // rows.
    int CaptionCount() const {
        CTContainer::ElementList all;
        document->CollectByType(all, kElementCaption, 0);
        return static_cast<int>(all.size());
    }

    CWinApp app{L"test_library"};
    std::unique_ptr<CTDocument> document;
    std::unique_ptr<CCaptionLibraryWnd> page;
    CaptionRecordingShell shell;
    RecordingTrackView view;
    KindRecorder observer;
    RecordingWnd parent;
};

// --- rows

TEST_F(CaptionLibraryTest, RowsFollowTheShownStartAcrossTracksAndRatesWithoutHiddenOrDisabled) {
    const auto five = Add(1, Sec(5), Sec(6), L"five");
    const auto covered = Add(3, Sec(5), Sec(5, 20), L"under five"); // wholly under "five"
    const auto two = Add(3, Sec(2, 15), Sec(4), L"two");
    const auto three = Add(2, Sec(3, 10, 25), Sec(4, 0, 25), L"three at 25"); // 3.4 s
    const auto off = Add(2, Sec(8), Sec(9), L"disabled");
    off->SetEnabled(0);
    // Shown from where the caption above it ends.
    const auto later = Add(2, Sec(5, 10), Sec(7), L"from six");
    Open();
    // The order is by shown start: 2.5 s, 3.4 s, 5 s and 6 s, which is neither the order of adding
    // nor that of the tracks. The last begins at 5 s 10 frames but lies under "five" until 6 s, so
    // it is listed at 6 s.
    const CCaptionLibrarySubWnd::Rows expected{two, three, five, later};
    EXPECT_EQ(List().GetRows(), expected);
    EXPECT_EQ(later->GetListTime(), Sec(6));
    EXPECT_EQ(covered->IsListed(), 0);
}

TEST_F(CaptionLibraryTest, ABlankRowIsFortyTwoHighAndTheNextStartsTenBelow) {
    // At 96 dpi the numbers are the plain ones: the first text box runs from 20 to 62, the next
    // from 72 to 114, and the content ends at 124. At 144 dpi the same sums must hold with each
    // part scaled.
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        UseScale(dpi);
        const auto blank = Add(1, Sec(1), Sec(2));
        const auto next = Add(1, Sec(3), Sec(4));
        Open(400, 600);
        const auto x = [](int v) { return CDpiScale::ScaleXByStep(v); };
        const auto y = [](int v) { return CDpiScale::ScaleYByStep(v); };
        // At 96 dpi this is 400 - 17 - 9 = 374, the right edge shared by both text boxes.
        const int right = 400 - x(17) - x(9);
        EXPECT_EQ(blank->GetListTextRect(), CRect(x(87), y(20), right, y(20) + y(36) + y(6)));
        EXPECT_EQ(blank->GetListTimeRect(), CRect(x(11), y(20), x(11) + x(72), y(20) + y(19)));
        const int second = blank->GetListTextRect().bottom + y(10);
        EXPECT_EQ(next->GetListTextRect(), CRect(x(87), second, right, second + y(42)));
        EXPECT_EQ(List().GetContentHeight(), next->GetListTextRect().bottom + y(10));
        EXPECT_EQ(List().GetMeasureFont().lfHeight, CDpiScale::ScaleX(14));
        // Index 0 twice, because the second caption moves down to 0 once the first is gone. The
        // next scale then starts with an empty track.
        Track(1)->RemoveChildAt(0);
        Track(1)->RemoveChildAt(0);
        // The measuring font follows the scale the list was made at.
        page->DestroyWindow();
        page.reset();
    }
}

TEST_F(CaptionLibraryTest, LongStyledTextIsMeasuredOverSeveralLinesInsideItsBox) {
    const auto first = Add(1, Sec(0), Sec(1), L"short");
    const auto styled =
        Add(1, Sec(2), Sec(3),
            L"A long caption that wraps over several lines of the narrow list, bold in places");
    int from = 1, to = 6;
    styled->GetTextInfo().ApplyAttributeRange(1, from, to);
    Open(300, 600);
    const CRect box = styled->GetListTextRect();
    // Paragraphs are numbered from 1 but characters from 0, so the last character is at the count
    // less one.
    const CParagraphInfo& paragraph = *styled->GetTextInfo().ParagraphAt(1);
    const RECT head = paragraph.CharacterAt(0)->GetListBox();
    const RECT tail = paragraph.CharacterAt(paragraph.GetCount() - 1)->GetListBox();
    // The text keeps 13 from the box's left and right sides and 6 from its top. The loop below
    // checks the right side for each character, since a line that wraps too late would show only
    // there.
    EXPECT_EQ(head.left, box.left + 13);
    EXPECT_EQ(head.top, box.top + 6);
    EXPECT_GT(tail.top, head.bottom) << "the text wraps";
    for (int i = 0; i < paragraph.GetCount(); ++i)
        EXPECT_LE(paragraph.CharacterAt(i)->GetListBox().right, box.right - 13) << i;
    // The measured height, 6 below the text, 6 below that the box.
    EXPECT_EQ(box.Height(), (tail.bottom - head.top) + 12);
    EXPECT_GE(tail.top - head.top, 2 * (head.bottom - head.top)) << "three lines at least";
    // A one-line caption keeps the least height.
    EXPECT_EQ(first->GetListTextRect().Height(), 42);
}

// Each row's boxes and where its characters were measured, in list order.
struct RowLayout {
    const CTCaption* caption = nullptr;
    CString text;
    CRect textRect, timeRect;
    std::vector<CRect> characters;
    // The caption's address is compared along with the boxes, so two rows that changed places are
    // a difference even if their boxes match.
    bool operator==(const RowLayout&) const = default;
};

// Copies the boxes out of the captions. A reload writes new boxes into the same captions, so only
// a copy can be compared with the layout after a rebuild.
std::vector<RowLayout> LayoutOf(const CCaptionLibrarySubWnd& list) {
    std::vector<RowLayout> rows;
    for (const auto& caption : list.GetRows()) {
        RowLayout row{caption.get(),
                      caption->GetCaptionText(),
                      caption->GetListTextRect(),
                      caption->GetListTimeRect(),
                      {}};
        const CTextInfo& text = caption->GetTextInfo();
        for (int p = 1; p <= text.GetParagraphCount(); ++p)
            for (int i = 0; i < text.ParagraphAt(p)->GetCount(); ++i)
                row.characters.emplace_back(text.ParagraphAt(p)->CharacterAt(i)->GetListBox());
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST_F(CaptionLibraryTest, AnEditOfOneCaptionAmongHundredsMeasuresOnlyItsRowAsAFullRebuildWould) {
    constexpr int kCount = 300;
    std::vector<std::shared_ptr<CTCaption>> captions;
    // Each caption lasts 20 frames and starts a second after the one before, so none covers
    // another although they are spread over three tracks. All 300 are therefore listed, caption i
    // as row i.
    for (int i = 0; i < kCount; ++i)
        captions.push_back(Add(1 + i % 3, Sec(i), Sec(i, 20), L"caption " + std::to_wstring(i)));
    Open(300, 600);
    ASSERT_EQ(List().GetRows().size(), size_t(kCount));
    EXPECT_EQ(List().GetRowsMeasured(), kCount);
    // With the texts and the width unchanged, the heights measured before are used again. The
    // counter covers only the latest reload, so it falls from 300 to 0.
    Reload();
    EXPECT_EQ(List().GetRowsMeasured(), 0) << "nothing changed";

    // The four edits reach the text by different routes: a whole text assigned, a character
    // removed at the caret, a style put on a range, and a character inserted. The list has to
    // notice each of them without being told which row changed.
    const auto longer = [](CTCaption& caption) {
        CTextInfo wide;
        wide.SetText(L"a caption long enough to wrap over two lines or more of the list\r\n");
        caption.GetTextInfo().Assign(wide);
    };
    const auto backspace = [](CTCaption& caption) {
        caption.GetTextInfo().SetCaret(1, 4);
        caption.GetTextInfo().Backspace();
    };
    const auto bold = [](CTCaption& caption) {
        int first = 1, last = 7;
        caption.GetTextInfo().ApplyAttributeRange(kCaptionAttributeBold, first, last);
    };
    const auto typed = [](CTCaption& caption) {
        CCharacterInfo prototype(nullptr);
        prototype.SetText(L"W");
        caption.GetTextInfo().SetCaret(1, 1);
        caption.GetTextInfo().InsertCharacter(prototype);
    };
    const struct {
        const char* name;
        int caption;
        std::function<void(CTCaption&)> edit;
    } edits[] = {{"a longer text, every later row moves", 10, longer},
                 {"a character taken out", 150, backspace},
                 {"a bold range", 299, bold},
                 {"a character typed", 0, typed}};
    // The edits add up, since each case keeps the changes of those before it. Each one touches a
    // different caption, among them the first and the last, so exactly one row is out of date at
    // each reload.
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.edit(*captions[static_cast<size_t>(edit.caption)]);
        Reload();
        EXPECT_EQ(List().GetRowsMeasured(), 1);
        const std::vector<RowLayout> updated = LayoutOf(List());
        // Clearing throws away the kept measurements, so the next reload measures all 300 rows.
        // That layout is the reference for the one just updated in part, and it also leaves the
        // list fully measured for the next case.
        List().ClearRows();
        Reload();
        EXPECT_EQ(List().GetRowsMeasured(), kCount) << "the full rebuild measures every row";
        EXPECT_EQ(updated, LayoutOf(List()));
    }
    EXPECT_GT(captions[10]->GetListTextRect().Height(), 42) << "the longer text wraps";

    // A caption moved later changes the order and the places, and measures nothing.
    captions[20]->SetBegin(Sec(400));
    captions[20]->SetEnd(Sec(400, 20));
    Reload();
    EXPECT_EQ(List().GetRowsMeasured(), 0);
    // 400 s lies past the last caption's start at 299 s, so the row goes from place 20 to the end
    // and the rows between move up by one.
    EXPECT_EQ(List().GetRows().back(), captions[20]);
    const std::vector<RowLayout> moved = LayoutOf(List());
    List().ClearRows();
    Reload();
    EXPECT_EQ(moved, LayoutOf(List()));
}

TEST_F(CaptionLibraryTest, AnEmptyDocumentListsNothingAndHidesTheBar) {
    Open();
    EXPECT_TRUE(List().GetRows().empty());
    EXPECT_FALSE(List().IsScrollBarShown());
    EXPECT_FALSE(List().GetScrollControl().IsWindowVisible());
    EXPECT_EQ(List().GetScrollPosition(), 0);
    // Captions that all go leave the bar hidden again.
    for (int i = 0; i < 20; ++i)
        Add(1, Sec(2 * i), Sec(2 * i + 1));
    Reload();
    // Twenty rows need 20 + 20 x 52 = 1060, more than the 600 shown.
    EXPECT_TRUE(List().IsScrollBarShown());
    // Scrolls away from the top first, so that the check for position 0 below proves the emptied
    // list went back by itself.
    Scroll(SB_BOTTOM);
    while (Track(1)->GetChildCount() > 0)
        Track(1)->RemoveChildAt(0);
    Reload();
    EXPECT_TRUE(List().GetRows().empty());
    EXPECT_FALSE(List().IsScrollBarShown());
    EXPECT_EQ(List().GetScrollPosition(), 0);
}

TEST_F(CaptionLibraryTest, TheRangeCoversTheRowsAndTheSelectedRowComesIntoViewFromEitherSide) {
    std::vector<std::shared_ptr<CTCaption>> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(Add(1, Sec(2 * i), Sec(2 * i + 1)));
    Open(400, 300);
    // Twelve rows of 42 and 10 below the first's 20: 20 + 12 x 52.
    ASSERT_EQ(List().GetContentHeight(), 644);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    List().GetScrollControl().GetScrollInfo(&info, SIF_ALL);
    EXPECT_EQ(info.nMax, 644);
    // The page is the height of the view, so the furthest position is 644 - 300 = 344.
    EXPECT_EQ(info.nPage, 300u);
    EXPECT_TRUE(List().IsScrollBarShown());
    EXPECT_EQ(List().GetScrollPosition(), 0);

    // Below the view: its bottom and gap end the view.
    rows[9]->SetSelected(1);
    Reload();
    EXPECT_EQ(List().GetScrollPosition(), rows[9]->GetListTextRect().bottom + 10 - 300);
    // Row 9 starts at 20 + 9 x 52 = 488 and ends at 530. With the gap of 10 below it and 300 for
    // the view, that gives 530 + 10 - 300 = 240.
    EXPECT_EQ(List().GetScrollPosition(), 240);
    List().GetScrollControl().GetScrollInfo(&info, SIF_ALL);
    EXPECT_EQ(info.nPos, 240);

    // Above the view: its top starts the view.
    rows[9]->SetSelected(0);
    rows[1]->SetSelected(1);
    // Goes to the end at 344, so that row 1, whose top is at 20 + 52 = 72, is above the view when
    // the reload looks for the selected row.
    Scroll(SB_BOTTOM);
    ASSERT_EQ(List().GetScrollPosition(), 344);
    Reload();
    EXPECT_EQ(List().GetScrollPosition(), rows[1]->GetListTextRect().top);

    // Lines of 20, a notch of the wheel is one line, the page is the view, clamped at both ends.
    Scroll(SB_TOP);
    EXPECT_EQ(List().GetScrollPosition(), 0);
    Scroll(SB_LINEDOWN);
    EXPECT_EQ(List().GetScrollPosition(), 20);
    // The wheel's distance is the signed high word of WPARAM, so -120 is one notch towards the
    // user and scrolls down. The cast to WORD keeps the sign bits from spilling out of those 16
    // bits.
    List().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(List().GetScrollPosition(), 40);
    // The first page goes from 40 to 340, the second would reach 640 and stops at 344.
    Scroll(SB_PAGEDOWN);
    Scroll(SB_PAGEDOWN);
    EXPECT_EQ(List().GetScrollPosition(), 344);
    Scroll(SB_LINEUP);
    EXPECT_EQ(List().GetScrollPosition(), 324);

    // A taller list needs no bar and starts at the top.
    page->MoveWindow(0, 0, 400, 700 + 64, TRUE);
    // The view of 700 now holds all 644, so the position has to fall from 324 to 0 with the resize
    // alone, without a reload.
    EXPECT_FALSE(List().IsScrollBarShown());
    EXPECT_EQ(List().GetScrollPosition(), 0);
}

// --- clicks

TEST_F(CaptionLibraryTest, ClickingATextOrATimeBoxSelectsMovesThePlayheadAndStartsEditing) {
    const auto a = Add(1, Sec(1), Sec(2), L"first");
    const auto b = Add(2, Sec(4, 12), Sec(6), L"second");
    const auto other = Add(3, Sec(10), Sec(11), L"not in the list's way");
    // Selected before the clicks although it is on another track, so the first click has to clear
    // a selection outside the row it hits.
    other->SetSelected(1);
    Open();
    const struct {
        const char* name;
        std::shared_ptr<CTCaption> row;
        int x; // in the text box or in the time box
        int joined;
    } cases[] = {
        {"text box", b, 200, 1},
        {"time box", a, 40, 1},
        {"handles apart", b, 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Joined, the click must bring both handles to the row's time. Apart, they must stay at
        // the 0 and 20 s set below, values that no row starts at, so a handle that moved shows up.
        document->SetPlayheadCoupling(c.joined ? CTDocument::kCoupledAll : 0);
        document->GetLeftHandle()->SetTime(Sec(0));
        document->GetRightHandle()->SetTime(Sec(20));
        observer.Take();
        // The row's time box gives the height for both kinds of click, because the two boxes of a
        // row start at the same top. An x of 40 falls in the time box, from 11 to 83, and 200 in
        // the text box, which starts at 87.
        Press(c.x, c.row->GetListTimeRect().top + 5);
        EXPECT_TRUE(c.row->IsSelected());
        EXPECT_EQ(a->IsSelected() + b->IsSelected() + other->IsSelected(), 1) << "only the row";
        EXPECT_EQ(Playhead(), c.row->GetListTime());
        EXPECT_EQ(document->GetLeftHandle()->GetTime(), c.joined ? c.row->GetListTime() : Sec(0));
        EXPECT_EQ(document->GetRightHandle()->GetTime(), c.joined ? c.row->GetListTime() : Sec(20));
        // The order counts as well: the two notices that editing begins come before the change of
        // selection.
        EXPECT_EQ(observer.Take(),
                  (std::vector<int>{kNotifyCaptionEditBegins, kNotifyTimelineCaptionEditBegins,
                                    kNotifySelectionChanged}));
        EXPECT_TRUE(shell.refreshes.empty());
    }
}

TEST_F(CaptionLibraryTest, ALockedRowOrAMissDeselectsOnlyWhileASelectedCaptionIsEdited) {
    const auto free = Add(1, Sec(1), Sec(2), L"free");
    const auto locked = Add(2, Sec(4), Sec(5), L"locked");
    Track(2)->SetLocked(1);
    Open();
    const int lockedY = locked->GetListTextRect().top + 5;
    // Four below the box is within the gap of 10 that separates it from the next row, so the press
    // hits neither.
    const int gapY = free->GetListTextRect().bottom + 4;
    const struct {
        const char* name;
        int x, y;
        int edited; // the free caption selected and being edited
    } cases[] = {
        {"a locked row while editing", 200, lockedY, 1},
        {"a miss while editing", 200, gapY, 1},
        {"left of the boxes while editing", 5, lockedY, 1},
        {"a locked row, nothing edited", 200, lockedY, 0},
        {"a miss, nothing edited", 200, gapY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because a case with editing ends with the caption deselected.
        free->SetSelected(1);
        free->SetNewMark(c.edited);
        shell.refreshes.clear();
        view.invalidated.clear();
        observer.Take();
        Press(c.x, c.y);
        EXPECT_FALSE(locked->IsSelected());
        // Only a caption that is being edited loses its selection. One that is merely selected
        // keeps it, and then neither the caption pane nor the timeline is refreshed.
        EXPECT_EQ(free->IsSelected(), c.edited ? 0 : 1);
        EXPECT_EQ(shell.refreshes, c.edited ? std::vector<int>{1} : std::vector<int>{});
        EXPECT_EQ(view.invalidated.size(), c.edited ? 1u : 0u);
        // Guards the index below, since a case without editing leaves the list of invalidated
        // areas empty.
        if (!view.invalidated.empty()) {
            EXPECT_TRUE(CRect(view.invalidated[0]).IsRectEmpty()) << "the whole timeline";
        }
        EXPECT_TRUE(observer.Take().empty()) << "no editing starts";
    }
}

// --- add and remove

TEST_F(CaptionLibraryTest, AddPutsACaptionBehindTheEditedOneOrAtThePlayheadOnAUsableTrack) {
    const struct {
        const char* name;
        int edited;       // a caption on the third track, [2 s, 8 s), is being edited
        int lockEdited;   // its track locked
        int lockSecond;   // the second track (index 1) locked
        int removeSecond; // no track but the drop row
        int track;        // where the new caption lands (-1 a new track)
        CTimeStamp begin, playhead;
    } cases[] = {
        {"at the playhead on the second track", 0, 0, 0, 0, 1, Sec(3), Sec(3)},
        {"behind the edited caption", 1, 0, 0, 0, 3, Sec(8), Sec(8)},
        {"a locked edited caption falls back", 1, 1, 0, 0, 1, Sec(3), Sec(3)},
        {"a locked second track gives a new one", 0, 0, 1, 0, -1, Sec(3), Sec(3)},
        {"no second track gives a new one", 0, 0, 0, 1, -1, Sec(3), Sec(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is no longer current and has no view by the time it is replaced. Each case
        // starts from a new one, since locks and removed tracks would otherwise carry over into
        // the next.
        SetCurrentDocument(nullptr);
        document->SetView(nullptr);
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        for (int i = 0; i < 2; ++i)
            document->AddChild(CreateTrackElement(document.get(), 0));
        SetCurrentDocument(document.get());
        std::shared_ptr<CTCaption> edited;
        if (c.edited) {
            // The edited caption covers the playhead's 3 s. A new caption that begins at 8 s was
            // therefore placed by the edited caption's end, and one at 3 s by the playhead.
            edited = Add(3, Sec(2), Sec(8), L"edited");
            edited->SetSelected(1);
            edited->SetNewMark(1);
            Track(3)->SetLocked(c.lockEdited);
        }
        if (c.lockSecond)
            Track(1)->SetLocked(1);
        if (c.removeSecond)
            while (document->GetChildCount() > 1)
                document->RemoveChildAt(1);
        document->SetPlayheadTime(Sec(3));
        Open();
        const int tracks = document->GetChildCount();
        // Remembers the tracks by address, so that a new one can be told from them wherever it was
        // inserted.
        std::vector<CTElement*> before;
        for (int i = 0; i < tracks; ++i)
            before.push_back(document->GetChildAt(i).get());
        const size_t steps = UndoCount();
        page->SendMessage(WM_COMMAND, MAKEWPARAM(kCaptionLibraryAddButtonId, BN_CLICKED), 0);
        EXPECT_EQ(UndoCount(), steps + 1);
        EXPECT_EQ(document->GetChildCount(), tracks + (c.track < 0 ? 1 : 0));
        CTCaption* made = nullptr;
        CTContainer::ElementList all;
        document->CollectByType(all, kElementCaption, 0);
        // Leaves out the edited caption, the only one there before, so what remains is the caption
        // the button made.
        for (const auto& element : all)
            if (element.get() != edited.get())
                made = dynamic_cast<CTCaption*>(element.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetBegin(), c.begin);
        EXPECT_EQ(Playhead(), c.playhead);
        if (c.track > 0) {
            EXPECT_EQ(made->GetParent(), Track(c.track).get());
        } else {
            EXPECT_EQ(std::count(before.begin(), before.end(), made->GetParent()), 0)
                << "on a track of its own";
        }
        // One undo must take back both the caption and the track made for it, as the two count as
        // a single step.
        CCommandHistory::Instance().Undo();
        EXPECT_EQ(CaptionCount(), c.edited ? 1 : 0);
        EXPECT_EQ(document->GetChildCount(), tracks);
        // The next case replaces the document, so the page is dropped here and Open makes another
        // one for it.
        page->DestroyWindow();
        page.reset();
    }
}

TEST_F(CaptionLibraryTest, RemoveTakesTheSelectedCaptionsInOneStepAndNothingWithoutASelection) {
    const auto kept = Add(1, Sec(1), Sec(2), L"kept");
    const auto gone = Add(2, Sec(3), Sec(4), L"gone");
    const auto also = Add(3, Sec(5), Sec(6), L"also gone");
    Open();
    const auto remove = [&] {
        page->SendMessage(WM_COMMAND, MAKEWPARAM(kCaptionLibraryRemoveButtonId, BN_CLICKED), 0);
    };
    // The count is taken before the first press and serves both checks: no step without a
    // selection, then one step for two captions on different tracks.
    size_t steps = UndoCount();
    remove();
    EXPECT_EQ(UndoCount(), steps) << "nothing selected records nothing";
    EXPECT_EQ(CaptionCount(), 3);

    gone->SetSelected(1);
    also->SetSelected(1);
    remove();
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(CaptionCount(), 1);
    EXPECT_EQ(kept->GetParent(), Track(1).get());
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(CaptionCount(), 3);
    // Each caption has to return to the track it came from, and as the same object, since the
    // test's own pointers are used to check it.
    EXPECT_EQ(gone->GetParent(), Track(2).get());
    EXPECT_EQ(also->GetParent(), Track(3).get());
}

// --- the page

TEST_F(CaptionLibraryTest, ThePagePlacesItsButtonsInTheBarAndTheListBetweenHeaderAndBar) {
    Open(400, 500);
    const int height = 564;
    EXPECT_EQ(page->GetBottomBarRect(), CRect(0, height - 30, 400, height));
    EXPECT_EQ(page->GetAddButton().GetDlgCtrlID(), 2103);
    EXPECT_EQ(page->GetRemoveButton().GetDlgCtrlID(), 2104);
    EXPECT_EQ(List().GetDlgCtrlID(), 2107);
    EXPECT_EQ(List().GetScrollControl().GetDlgCtrlID(), 2105);
    // The buttons are squares measured from the frame height of the remove button. Both sizes are
    // worked out from it here, so the expected places follow the button and not a fixed number.
    const int side = page->GetRemoveButton().GetFrameHeight() + 8;
    // GetWindowRect gives screen coordinates, which are turned into the page's own to compare them
    // with the layout.
    const auto placed = [&](CWnd& child) {
        CRect r;
        child.GetWindowRect(&r);
        page->ScreenToClient(&r);
        return r;
    };
    const int top = height - 30 + (30 - side) / 2;
    // The remove button ends 10 from the right edge and the add button 8 to the left of it, hence
    // the 18 = 10 + 8 in the add button's place.
    EXPECT_EQ(placed(page->GetRemoveButton()), CRect(400 - side - 10, top, 390, top + side));
    EXPECT_EQ(placed(page->GetAddButton()),
              CRect(400 - 2 * side - 18, top, 400 - side - 18, top + side));
    EXPECT_EQ(placed(List()), CRect(0, 34, 400, height - 30));
    EXPECT_EQ(page->GetAddButton().GetText(), CString(L"Add Caption (Shift+C)"));
    EXPECT_EQ(page->GetRemoveButton().GetText(), CString(L"Remove Caption"));
    // Has the page paint at once, so that the pixels read below are there. The bar's first row has
    // a colour of its own, different from the one further down.
    page->UpdateWindow();
    EXPECT_EQ(Pixel(*page, 5, height - 30), CUITheme::GetColor027());
    EXPECT_EQ(Pixel(*page, 5, height - 10), CUITheme::GetColor042());
}

TEST_F(CaptionLibraryTest, TheButtonsTipsShowAndHideAndTheirTextIsNeverAFormat) {
    // The texts hold percent sequences on purpose. Used as a format, %s and %d would call for
    // arguments that nobody passes and 100% would be an incomplete one, so the tips must show them
    // unchanged.
    const TestLanguageFile language("[LibraryCaption]\nIDS_LIBRARY_CAPTION_ADD=Add %s%n 100%\n"
                                    "IDS_LIBRARY_CAPTION_REMOVE=Remove %d\n");
    // Set before the page exists, so whenever the page looks up its texts they come from this
    // file.
    SetMultiLanguage(language.Module());
    Open();
    const struct {
        CWnd* button;
        const wchar_t* tip;
    } cases[] = {
        {&page->GetAddButton(), L"Add %s%n 100% (Shift+C)"},
        {&page->GetRemoveButton(), L"Remove %d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.tip).ToUtf8());
        // WPARAM carries the address of the button's object, by which the page picks the text. The
        // add button's tip also gets the shortcut put after the translated text.
        EXPECT_EQ(page->SendMessage(WM_RFBUTTON_HOVER, reinterpret_cast<WPARAM>(c.button), 0), 1);
        EXPECT_EQ(tip.GetText(), CString(c.tip));
        EXPECT_TRUE(tip.GetTitle().IsEmpty());
        EXPECT_TRUE(tip.IsShowPending()) << "shown after its delay";
        EXPECT_EQ(page->SendMessage(WM_RFBUTTON_LEAVE, 0, 0), 1);
        EXPECT_FALSE(tip.IsShowPending());
        EXPECT_FALSE(tip.IsWindowVisible());
    }
    // An address that is none of the buttons shows nothing.
    tip.SetTipText(L"", L"");
    // The message still counts as handled and returns 1, but no tip is scheduled for an address
    // the page does not know.
    EXPECT_EQ(page->SendMessage(WM_RFBUTTON_HOVER, reinterpret_cast<WPARAM>(&parent), 0), 1);
    EXPECT_FALSE(tip.IsShowPending());
}

TEST_F(CaptionLibraryTest, SelectionQueryNotifiesOnlyForASelectedRowAndClearingEmptiesTheList) {
    const auto listed = Add(1, Sec(1), Sec(2), L"listed");
    // Same times as "listed" but on the next track, so it is covered completely and gets no row.
    const auto covered = Add(2, Sec(1), Sec(2), L"covered");
    Open();
    observer.Take();
    EXPECT_EQ(page->NotifySelection(), 0);
    covered->SetSelected(1);
    EXPECT_EQ(page->NotifySelection(), 0) << "a caption the list does not show";
    EXPECT_TRUE(observer.Take().empty());
    listed->SetSelected(1);
    EXPECT_EQ(page->NotifySelection(), 1);
    const std::vector<int> kinds = observer.Take();
    // Makes sure the two entries read below exist. More may follow them, which this test leaves
    // open.
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], kNotifyAnimationStateChanged);
    EXPECT_EQ(kinds[1], kNotifyTimelineAnimationStateChanged);
    page->ClearContent();
    EXPECT_TRUE(List().GetRows().empty());
    // The caption is still selected in the document, so the 0 shows that the query goes by the
    // list's rows and not by the document.
    EXPECT_EQ(page->NotifySelection(), 0);
}

TEST_F(CaptionLibraryTest, RowsPaintInTheirStateColoursMovedUpByTheScroll) {
    const auto plain = Add(1, Sec(1), Sec(2), L"Plain caption");
    const auto edited = Add(1, Sec(3), Sec(4), L"Edited caption");
    edited->SetSelected(1);
    edited->SetNewMark(1);
    const auto blank = Add(1, Sec(5), Sec(6));
    // These bring the list to 13 rows, at least 20 + 13 x 52 = 696 high, so that a view of 300 can
    // scroll. They start at 10 s and so come after the three rows under test.
    for (int i = 0; i < 10; ++i)
        Add(2, Sec(10 + i), Sec(10 + i, 20), L"more");
    Open(400, 300);
    List().UpdateWindow();
    // A point just inside the box's corner, away from its edge and from the text.
    const auto inside = [](const CRect& r) { return CPoint(r.left + 3, r.top + 2); };
    // The edited row came into view at the top: the bar is shown and the list not scrolled.
    ASSERT_EQ(List().GetScrollPosition(), 0);
    const CPoint time = inside(plain->GetListTimeRect());
    EXPECT_EQ(Pixel(List(), time.x, time.y), CUITheme::GetColor096());
    const CPoint marked = inside(edited->GetListTimeRect());
    EXPECT_EQ(Pixel(List(), marked.x, marked.y), CUITheme::GetColor121());
    EXPECT_EQ(Pixel(List(), edited->GetListTextRect().left, edited->GetListTextRect().top + 10),
              CUITheme::GetColor121())
        << "the frame";
    // The blank caption is used because no letter can lie on the sampled point, so the pixel shows
    // the fill of the box.
    const CRect text = blank->GetListTextRect();
    EXPECT_EQ(Pixel(List(), text.right - 4, text.bottom - 4), CUITheme::GetColor097());
    // Five below the box is the middle of the gap between two rows, where the list's own
    // background shows.
    EXPECT_EQ(Pixel(List(), 40, plain->GetListTextRect().bottom + 5), CUITheme::GetColor040());

    Scroll(SB_LINEDOWN);
    List().UpdateWindow();
    const CPoint moved = inside(edited->GetListTimeRect());
    // The boxes stay in the coordinates of the whole content when the list scrolls, so the painted
    // place is the box's y less the position of 20.
    EXPECT_EQ(Pixel(List(), moved.x, moved.y - 20), CUITheme::GetColor121());
    EXPECT_EQ(edited->GetListScrollY(), 20);
}

} // namespace
