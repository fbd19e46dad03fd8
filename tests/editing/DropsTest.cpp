#include "TimelineEditTestSupport.h"
#include "app/AppShellServices.h"
#include "document/AdvanceLibraryStore.h"
#include "document/AlignmentManager.h"
#include "document/DragKinds.h"
#include "document/OverlayLibraryStore.h"
#include "document/TAnnotationBasic.h"
#include "document/TOverlay.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "platform/mfc/ModalAnswers.h"
#include "settings/CanvasOptions.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace rf::mfc;

// The shell as the document sees it: imports go straight into the document's media bin.
class ImportingShell : public IAppShellServices {
public:
    // The import is handed in as a callback, so the shell needs to know nothing of the fixture
    // that owns it.
    explicit ImportingShell(std::function<void(const std::string&)> import)
        : m_import(std::move(import)) {}
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override {
        // Holds the arguments of the latest call only, in parameter order, while the imported
        // paths add up until a test clears them.
        flags = {itemFlag, rememberFolder, checkDrives};
        for (const CString& path : paths) {
            // Recorded before the callback runs, so the path is listed whatever the import makes
            // of it.
            imported.push_back(path);
            m_import(path.ToUtf8());
        }
    }
    CString GetThemeSoundFolder() const override { return CString(); }
    // Counted so that the prompt tests can tell whether the canvas was redrawn.
    void RefreshCanvasDisplayArea() override { ++refreshes; }

    std::vector<CString> imported;
    std::array<int, 3> flags{};
    int refreshes = 0;

private:
    std::function<void(const std::string&)> m_import;
};

class DropsTest : public TimelineEditTest {
protected:
    void SetUp() override {
        TimelineEditTest::SetUp();
        CTimeline::GetInstance().SetZoomLevel(40); // 100 pixels a second
        // Set before the imports so that the videos are four seconds long. The expected spans come
        // from this: two items dropped at 10 s lie at 10 to 14 and 14 to 18 s.
        videoProber.seconds = 4.0;
        first = Import("first.mp4");
        second = Import("second.mp4");
        SetAppShellServices(&shell);
        Layout();
    }
    void TearDown() override {
        // The shell is a member of the fixture, so the global pointer to it has to go before the
        // fixture does. The overlay store is a singleton and would carry its descriptors into the
        // next test.
        SetAppShellServices(nullptr);
        COverlayLibraryStore::DestroyInstance();
        TimelineEditTest::TearDown();
    }

    void Layout() { document.LayoutOnTrack(RECT{0, 0, 100000, 1000}); }
    // The timeline point over the track at the time.
    POINT Over(int position, CTimeStamp t) const {
        // Taken from the last lay-out, so call Layout after adding or removing tracks.
        const CRect row = At(position)->GetTrackRect();
        return POINT{CTimeline::GetInstance().GetCurrentUnit().TimeToPixel(t),
                     (row.top + row.bottom) / 2};
    }
    POINT Over(int position, int seconds) const { return Over(position, Sec(seconds)); }
    std::vector<std::int32_t> MediaPayload() const {
        // The payload is the kind, the number of entries and then the entries, here the ids of the
        // two videos.
        return {kDragKindMediaThumbnails, 2, first->GetId(), second->GetId()};
    }
    std::vector<std::string> Begins() {
        std::vector<std::string> begins;
        for (const auto& ghost : document.GetDropPreviewElements())
            begins.push_back(Show(ghost->GetBegin()));
        return begins;
    }
    // The clips of a track as "begin-end" seconds.
    std::string Clips(int position) const {
        // A space follows each clip, the last one included, which is why the expected texts end
        // with a space.
        std::string text;
        for (const auto& clip : At(position)->GetChildren())
            text += Show(clip->GetBegin()) + "-" + Show(clip->GetEnd()) + " ";
        return text;
    }
    // An enter and two steps over the track at the time: the first always aims at the drop
    // row, the second at the track.
    void DragOnto(int position, CTimeStamp t, unsigned keys = 0) {
        // Begins a drag of its own. The one before must have been left or dropped, because a
        // second enter adds no ghosts.
        document.BeginLibraryDrag(MediaPayload());
        document.DragLibraryOver(keys, Over(position, t));
        document.DragLibraryOver(keys, Over(position, t));
    }
    // Needs at least one ghost, as front on an empty list is undefined.
    CTimeStamp Begin() { return document.GetDropPreviewElements().front()->GetBegin(); }

    ImportingShell shell{
        [this](const std::string& path) { Import(path.substr(path.rfind('/') + 1)); }};
    CMediaInfo* first = nullptr;
    CMediaInfo* second = nullptr;
};

TEST_F(DropsTest, TheDragProtocolAimsFollowsAndCommitsOneAdd) {
    // Covers 9 to 12 s, so the ghosts at 10 to 18 s cannot go on this track.
    const auto blocker = AddVideo(Sec(9), Sec(12)); // on position 3
    Layout();
    const std::string before = Model();
    document.BeginLibraryDrag(MediaPayload());
    EXPECT_EQ(document.IsDropPreviewShown(), 1);
    ASSERT_EQ(document.GetDropPreviewElements().size(), 2u);
    for (const auto& ghost : document.GetDropPreviewElements()) {
        EXPECT_EQ(ghost->IsSelected(), 1);
        EXPECT_EQ(ghost->GetParent(), nullptr) << "a ghost belongs to no track";
    }
    document.BeginLibraryDrag(MediaPayload());
    EXPECT_EQ(document.GetDropPreviewElements().size(), 2u) << "a second enter adds nothing";

    // The first step aims at the drop row, which shows the name of the track to come.
    observer.Take();
    // The pointer is already over track 2, but the first step aims at the drop row wherever it is.
    // The announced name is Track 4 because three tracks exist.
    document.DragLibraryOver(0, Over(2, 10));
    EXPECT_EQ(document.FindDropTargetTrack(), At(0));
    EXPECT_EQ(At(0)->GetName(), CString(L"Track 4"));
    EXPECT_EQ(Begins(), (std::vector<std::string>{"10:0", "14:0"}));
    const auto kinds = Kinds(observer.Take());
    EXPECT_EQ(kinds, (std::vector<int>{40, 49, 25})) << "title, ghosts, layout";
    // The second ghost begins at 14 s and lasts four seconds, which gives 18 s.
    EXPECT_EQ(document.GetEnd(), Sec(18)) << "the ghosts stretch the timeline";

    // Over a free track: it becomes the target and the drop row's name goes.
    document.DragLibraryOver(0, Over(2, 10));
    EXPECT_EQ(document.FindDropTargetTrack(), At(2));
    EXPECT_TRUE(At(0)->GetName().IsEmpty());
    EXPECT_EQ(document.GetDropPreviewElements().front()->GetParent(), At(2).get());
    // Over a track whose clips the ghosts would overlap, and over a locked one: no change.
    document.DragLibraryOver(0, Over(3, 10));
    EXPECT_EQ(document.FindDropTargetTrack(), At(2));
    At(1)->SetEnabled(0);
    document.DragLibraryOver(0, Over(1, 10));
    EXPECT_EQ(document.FindDropTargetTrack(), At(2));
    // Put back before the lock is tried, so that each refusal has a single cause.
    At(1)->SetEnabled(1);
    At(1)->SetLocked(1);
    document.DragLibraryOver(0, Over(1, 10));
    EXPECT_EQ(document.FindDropTargetTrack(), At(2));
    At(1)->SetLocked(0);

    document.DropLibraryDrag();
    // The model was saved before the drag began and the history was empty then, so the enter and
    // the steps must not have recorded anything themselves.
    ExpectOneStepSince(before, 0);
    EXPECT_EQ(Clips(2), "10:0-14:0 14:0-18:0 ");
    EXPECT_TRUE(document.GetDropPreviewElements().empty());
    EXPECT_EQ(document.FindDropTargetTrack(), nullptr);
    EXPECT_EQ(document.IsDropPreviewShown(), 0);
    // Still position 3, so the drop added no track above it.
    EXPECT_EQ(blocker->GetParent(), At(3).get());
}

TEST_F(DropsTest, ADropOnTheDropRowMakesTheTrackItsNameAnnounced) {
    const std::string before = Model();
    document.BeginLibraryDrag(MediaPayload());
    // One step is enough, as the first one aims at the drop row.
    document.DragLibraryOver(0, Over(0, 2));
    EXPECT_EQ(At(0)->GetName(), CString(L"Track 4"));
    const int tracks = document.GetChildCount();
    document.DropLibraryDrag();
    ExpectOneStepSince(before, 0);
    // The new track goes in right below the drop row, at position 1, and takes over the name shown
    // there.
    ASSERT_EQ(document.GetChildCount(), tracks + 1);
    EXPECT_EQ(At(1)->GetName(), CString(L"Track 4"));
    EXPECT_EQ(Clips(1), "2:0-6:0 6:0-10:0 ");
    EXPECT_TRUE(At(0)->GetName().IsEmpty()) << "the drop row is empty again";
    EXPECT_EQ(At(0)->GetChildCount(), 0);
}

TEST_F(DropsTest, GhostsStayWhereTheyWereWhenTheTargetIsBusyThere) {
    AddStill(*At(2), Sec(20), Sec(22));
    Layout();
    DragOnto(2, Sec(10));
    ASSERT_EQ(document.FindDropTargetTrack(), At(2));
    EXPECT_EQ(Begins(), (std::vector<std::string>{"10:0", "14:0"}));
    // At 17 s the ghosts would cover 17 to 25 s and hit the clip at 20 to 22 s, so they keep their
    // last free place.
    document.DragLibraryOver(0, Over(2, 17));
    EXPECT_EQ(Begins(), (std::vector<std::string>{"10:0", "14:0"}));
    // From 23 s on the track is free again, and the ghosts jump past the clip.
    document.DragLibraryOver(0, Over(2, 23));
    EXPECT_EQ(Begins(), (std::vector<std::string>{"23:0", "27:0"}));
}

TEST_F(DropsTest, GhostsSnapToEdgesNearbyUnlessCtrlIsHeld) {
    // Snap points at 30 s (an end) and 44 s (a begin), on another track than the target.
    AddStill(*At(3), Sec(26), Sec(30));
    AddStill(*At(3), Sec(44), Sec(46));
    Layout();
    // Three frames are 10 pixels, near enough to snap. The two ghosts are eight seconds long
    // together, so a begin at 36:3 puts their end at 44:3; the end snaps to 44 s and pulls the
    // begin to 36:0. At 35 s the end is at 43 s, a full 100 pixels from the nearest point.
    const struct {
        CTimeStamp at;
        unsigned keys;
        CTimeStamp begin;
    } cases[] = {
        {Sec(30, 3), 0, Sec(30)},                                // begin 10 pixels after 30 s
        {Sec(30, 3), CAlignmentManager::kNoSnapKey, Sec(30, 3)}, // Ctrl: no snapping
        {Sec(29, 27), 0, Sec(30)},                               // 10 pixels before
        {Sec(35), 0, Sec(35)},                                   // nothing near
        {Sec(36, 3), 0, Sec(36)},                                // the end 10 pixels after 44 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.at) + (c.keys ? " with Ctrl" : ""));
        DragOnto(2, c.at, c.keys);
        EXPECT_EQ(Show(Begin()), Show(c.begin));
        // Without leaving, the next round's enter would find ghosts already there and add none.
        document.LeaveLibraryDrag();
        EXPECT_TRUE(document.GetDropPreviewElements().empty());
        EXPECT_EQ(document.FindDropTargetTrack(), nullptr);
        EXPECT_EQ(document.IsDropPreviewShown(), 0);
    }
    EXPECT_EQ(UndoCount(), 0u) << "leaving records nothing";
}

TEST_F(DropsTest, GhostsComeOnlyFromKnownItems) {
    // 999 is an id that no item of the media bin has, so it yields an empty ghost list.
    for (const int id : {first->GetId(), 999}) {
        document.BeginLibraryDrag({kDragKindMediaList, 1, id});
        EXPECT_EQ(document.GetDropPreviewElements().size(), id == 999 ? 0u : 1u) << id;
        document.LeaveLibraryDrag();
    }
    // A drag without ghosts commits nothing.
    ExpectNoStep([&] {
        document.BeginLibraryDrag({kDragKindMediaList, 1, 999});
        // The steps and the drop must cope with an empty ghost list; the history stays as it was.
        document.DragLibraryOver(0, Over(2, 1));
        document.DropLibraryDrag();
    });

    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before the descriptors are loaded.
    for (int id = 1; id <= 2; ++id)
        std::ofstream(folder.path + "/overlay" + std::to_string(id) + ".json")
            << "{\"id\": " << id
            << ", \"blend_mode\": 3, \"category\": 1, \"caption_key\": \"IDS_NONE\", "
               "\"default_caption\": \"Overlay\", \"preview_video\": \"p.mp4\", "
               "\"preview_thumbnail\": \"none.png\", \"preview_video_duration\": 75, "
               "\"element_video\": \"e.mp4\", \"element_video_duration\": 90}";
    COverlayLibraryStore::Instance()->LoadDescriptors(CString(folder.path.c_str()));
    COverlayLibraryStore::Instance()->ApplyCategory(0);
    // The first two kinds of list differ in their first entry: a known one makes a single ghost
    // even with more entries behind it, while 5 and 99 name nothing and make none.
    const struct {
        int kind;
        std::vector<std::int32_t> entries;
        bool made;
    } cases[] = {
        {kDragKindOverlay, {1, 0}, true},
        {kDragKindOverlay, {5}, false},
        {kDragKindAnnotation, {CAnnotationItem::kMosaicType, 99}, true},
        {kDragKindAnnotation, {99}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.entries.front());
        std::vector<std::int32_t> payload{c.kind, static_cast<std::int32_t>(c.entries.size())};
        payload.insert(payload.end(), c.entries.begin(), c.entries.end());
        document.BeginLibraryDrag(payload);
        const auto& ghosts = document.GetDropPreviewElements();
        // A wrong count has to end the test here, because ghosts[0] is read below.
        ASSERT_EQ(ghosts.size(), c.made ? 1u : 0u) << "only the first entry counts";
        if (c.made && c.kind == kDragKindOverlay) {
            EXPECT_TRUE(std::dynamic_pointer_cast<CTOverlay>(ghosts[0]));
        }
        if (c.made && c.kind == kDragKindAnnotation) {
            EXPECT_TRUE(std::dynamic_pointer_cast<CTAnnotationBasic>(ghosts[0]));
        }
        document.LeaveLibraryDrag();
    }
}

TEST_F(DropsTest, DroppedFilesImportOnlyTheNewOnesAndWalkUpPastBusyOrLockedTracks) {
    const CString known = first->GetPath();
    CompareMediaBin(false);
    // The drop aims at position 3 at 5 s and needs eight free seconds. From there the search goes
    // up to 2 and then 1, passing over tracks that are busy, locked or disabled; when none is
    // left, a new track is made.
    const struct {
        const char* name;
        std::vector<int> busy;   // positions with a clip over 5 s to 13 s
        std::vector<int> locked; // positions locked
        std::vector<int> off;    // positions disabled
        int lands;               // -1: a new track
    } cases[] = {
        {"free", {}, {}, {}, 3},
        {"busy", {3}, {}, {}, 2},
        {"busy, then locked", {3}, {2}, {}, 1},
        {"busy, then disabled", {3}, {}, {2}, 1},
        {"everything taken", {3, 2}, {1}, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 1; i <= 3; ++i) {
            while (At(i)->GetChildCount() > 0)
                At(i)->RemoveChildAt(0);
            At(i)->SetLocked(0);
            At(i)->SetEnabled(1);
        }
        // Cuts the document back to the drop row and three tracks.
        while (document.GetChildCount() > 4)
            document.RemoveChildAt(1);
        for (int i : c.busy)
            AddStill(*At(i), Sec(6), Sec(7));
        for (int i : c.locked)
            At(i)->SetLocked(1);
        for (int i : c.off)
            At(i)->SetEnabled(0);
        Layout();
        // Cleared after the preparation, so the history holds nothing but the drop.
        CCommandHistory::Destroy();
        shell.imported.clear();
        // The case name makes the file name different in each round, so the file is new to the
        // media bin every time.
        const CString fresh = CString(folder.File(std::string(c.name) + ".mp4"));
        const int tracks = document.GetChildCount();
        ExpectOneStep([&] { document.DropMediaOnTimeline({known, fresh}, Over(3, 5)); });
        EXPECT_EQ(shell.imported, std::vector<CString>{fresh}) << "only the new file";
        EXPECT_EQ(shell.flags, (std::array<int, 3>{1, 0, 1})) << "added as items, drives checked";
        // A new track lands at position 1, directly below the drop row.
        const int at = c.lands < 0 ? 1 : c.lands;
        EXPECT_EQ(document.GetChildCount(), c.lands < 0 ? tracks + 1 : tracks);
        // The known file and the fresh one follow each other in the order given, four seconds
        // each.
        EXPECT_EQ(Clips(at), "5:0-9:0 9:0-13:0 ") << "on " << at;
        CCommandHistory::Instance().Undo();
    }
}

TEST_F(DropsTest, AddAtPlayheadTakesTheLowestFreeTrack) {
    first->m_selected = 1;
    second->m_selected = 1;
    CMediaInfo* unloaded = Import("unloaded.mp4");
    unloaded->m_selected = 1;
    // Selected like the other two but not loaded, so it must be left out; with it the row would
    // hold three clips.
    unloaded->SetLoadState(MediaLoadState::Missing);
    document.SetPlayheadTime(Sec(10));
    // The two loaded items need 10 to 18 s, and the clip at 12 to 13 s blocks that. The search
    // starts at the bottom track and goes up, and a locked track is passed over like a busy one.
    const struct {
        const char* name;
        std::vector<int> busy;
        std::vector<int> locked;
        int lands;
    } cases[] = {
        {"bottom free", {}, {}, 3},
        {"bottom busy", {3}, {}, 2},
        {"bottom busy, next locked", {3}, {2}, 1},
        {"all busy", {3, 2, 1}, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 1; i <= 3; ++i) {
            while (At(i)->GetChildCount() > 0)
                At(i)->RemoveChildAt(0);
            At(i)->SetLocked(0);
        }
        while (document.GetChildCount() > 4)
            document.RemoveChildAt(1);
        for (int i : c.busy)
            AddStill(*At(i), Sec(12), Sec(13));
        for (int i : c.locked)
            At(i)->SetLocked(1);
        CCommandHistory::Destroy();
        const int tracks = document.GetChildCount();
        ExpectOneStep([&] { document.AddMediaAtPlayhead(); });
        const int at = c.lands < 0 ? 1 : c.lands;
        EXPECT_EQ(document.GetChildCount(), c.lands < 0 ? tracks + 1 : tracks);
        EXPECT_EQ(Clips(at), "10:0-14:0 14:0-18:0 ") << "the two loaded items, on " << at;
        CCommandHistory::Instance().Undo();
    }
}

// The resolution prompt, answered by a script inside the message box's modal loop.
class ResolutionPromptTest : public DropsTest {
protected:
    // NoAndDoNotAsk ticks the check box before it presses No; Escape uses the keyboard and touches
    // no button.
    enum class Answer { Yes, No, NoAndDoNotAsk, Escape };

    // Queues the answer for the next box; shown tells whether a box came.
    void Script(Answer answer) {
        // The callback runs later, inside the box's modal loop, when Script has long returned; the
        // answer is therefore captured by value.
        test::AnswerNextDialog([this, answer](HWND hwnd) {
            ++shown;
            test::PumpMessages();
            auto* box = dynamic_cast<CCustomMsgBox*>(CWnd::FromHandle(hwnd));
            // Some other window came up. It is told to close, so that its modal loop can end and
            // the test fails instead of hanging.
            if (!box) {
                ADD_FAILURE() << "not the message box";
                ::SendMessage(hwnd, WM_CLOSE, 0, 0);
                return;
            }
            // Read before the answer is given, because the answer closes the box.
            text = box->m_strText;
            buttons = box->m_nButtonSet;
            // Has to come before the button, as pressing No ends the box and with it the chance to
            // tick.
            if (answer == Answer::NoAndDoNotAsk)
                Click(box->ShowAgainBox());
            if (answer == Answer::Escape) {
                test::PressKey(VK_ESCAPE);
                test::ReleaseKey(VK_ESCAPE);
                test::PumpMessages();
            } else {
                Click(*box->ButtonOf(answer == Answer::Yes ? IDYES : IDNO));
            }
            // The last resort against a hanging test: an answer that did not close the box is
            // reported and the modal loop is ended by force.
            if (box->ContinueModal()) {
                ADD_FAILURE() << "the box was still open";
                box->EndDialog(IDCANCEL);
            }
        });
    }
    void Click(const CWnd& window) {
        CRect rect;
        window.GetWindowRect(&rect);
        // The middle of the window in screen coordinates, which keeps clear of borders.
        const POINT at{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        test::MoveMouse(at, clock += 100);
        // The clock has to move forward with each event. The second before the press sets two
        // clicks in a row further apart than the usual double-click time of half a second.
        test::PressMouse(test::Button::Left, at, clock += 1000);
        test::ReleaseMouse(test::Button::Left, at, clock += 10);
        test::PumpMessages();
    }
    CCanvasDefaults Options() const {
        CCanvasDefaults values;
        WithOptionsGroup<CCanvasOptions>(&COptions::GetCanvasOptions,
                                         [&](CCanvasOptions& group) { values = group; });
        return values;
    }
    CString Size() const {
        CString text;
        text.Format(L"%dx%d", document.GetCanvasSettings().width,
                    document.GetCanvasSettings().height);
        return text;
    }
    // A new media-bin video of that picture.
    CString NewVideo(int width, int height, int rotation = 0) {
        // The prober has to be set before the import, and it keeps these values for later imports.
        videoProber.width = width;
        videoProber.height = height;
        videoProber.rotation = rotation;
        // The counter gives v1.mp4, v2.mp4 and so on, so the file is not yet in the media bin. A
        // failed import gives an empty path.
        CMediaInfo* item = Import("v" + std::to_string(++files) + ".mp4");
        return item ? item->GetPath() : CString();
    }
    // The path is already in the media bin through NewVideo, so the drop has nothing to import.
    void Drop(const CString& path) { document.DropMediaOnTimeline({path}, Over(3, 0)); }

    int shown = 0;
    CString text;
    // -1 until a box has been seen, so a missing box cannot pass for a button set.
    int buttons = -1;
    DWORD clock = 500000;
    int files = 0;
};

TEST_F(ResolutionPromptTest, YesNoEscapeAndDoNotAskAgain) {
    // The canvas starts at 1920x1080 and the video is 1280x720, so the sizes differ in all four
    // cases. Only Yes changes the canvas; Escape counts as No, and only the ticked box stops
    // further asking.
    const struct {
        const char* name;
        Answer answer;
        const wchar_t* canvas;
        int remembered;
        int ask;
    } cases[] = {
        {"Yes", Answer::Yes, L"1280x720", 1, 1},
        {"No", Answer::No, L"1920x1080", 0, 1},
        {"Escape", Answer::Escape, L"1920x1080", 0, 1},
        {"No, do not ask again", Answer::NoAndDoNotAsk, L"1920x1080", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrack();
        CCommandHistory::Destroy();
        // Both options are set again in each round, because an answer overwrites them.
        WithOptionsGroup<CCanvasOptions>(&COptions::GetCanvasOptions, [](CCanvasOptions& group) {
            group.showMatchDimMsgBox = 1;
            group.matchMediaDim = 1;
        });
        document.GetCanvasSettings().width = 1920;
        document.GetCanvasSettings().height = 1080;
        shown = 0;
        shell.refreshes = 0;
        // Queued before the drop, which does not return until the box is closed.
        Script(c.answer);
        // Imported outside the measured step, so only the drop itself is counted.
        const CString path = NewVideo(1280, 720);
        // The added clip and the changed canvas must form one step, or the single undo below would
        // restore just one of them.
        ExpectOneStep([&] { Drop(path); });
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(buttons, CCustomMsgBox::kYesNo);
        // Compares the first 38 characters only; the rest of the message is left open.
        EXPECT_EQ(text.Left(38), CString(L"The resolution of your media does not "));
        CCommandHistory::Instance().Undo();
        EXPECT_EQ(Size(), CString(L"1920x1080")) << "undo of the add restores the canvas";
        // The redo has to bring back the chosen size along with the clip, 1280x720 after Yes.
        CCommandHistory::Instance().Redo();
        EXPECT_EQ(Size(), CString(c.canvas));
        EXPECT_EQ(Options().matchMediaDim, c.remembered);
        EXPECT_EQ(Options().showMatchDimMsgBox, c.ask);
        EXPECT_EQ(shell.refreshes > 0, c.answer == Answer::Yes) << "the canvas is redrawn";
        test::ClearAnswers();
    }

    // Not asked any more: the remembered No keeps the canvas.
    ClearTrack();
    shown = 0;
    // A Yes is waiting, so a box that did appear would change the canvas to 640x480 and fail both
    // checks.
    Script(Answer::Yes);
    Drop(NewVideo(640, 480));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(Size(), CString(L"1920x1080"));
    test::ClearAnswers();
}

TEST_F(ResolutionPromptTest, OnlyTheFirstVideoOnAnEmptyTimelineOfAnotherSizeAsks) {
    // A quarter turn makes 1920x1080 into 1080x1920, so the turned video asks although its stored
    // size equals the canvas. The 1280x720 video would ask as well, but the timeline already has a
    // clip.
    const struct {
        const char* name;
        int width, height, rotation;
        bool empty;
        bool asks;
        const wchar_t* canvas;
    } cases[] = {
        {"same size", 1920, 1080, 0, true, false, L"1920x1080"},
        {"turned a quarter", 1920, 1080, 90, true, true, L"1080x1920"},
        {"timeline not empty", 1280, 720, 0, false, false, L"1920x1080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrack();
        // Set again in each round, since a Yes changes the canvas.
        document.GetCanvasSettings().width = 1920;
        document.GetCanvasSettings().height = 1080;
        // Lies on track 1 at 30 s, away from the drop on track 3 at 0 s: it makes the timeline
        // non-empty without blocking the drop.
        if (!c.empty)
            AddStill(*At(1), Sec(30), Sec(31));
        shown = 0;
        Script(Answer::Yes);
        Drop(NewVideo(c.width, c.height, c.rotation));
        EXPECT_EQ(shown, c.asks ? 1 : 0);
        EXPECT_EQ(Size(), CString(c.canvas));
        // Where no box came the answer is still queued and would otherwise go to the next dialog.
        test::ClearAnswers();
        while (At(1)->GetChildCount() > 0)
            At(1)->RemoveChildAt(0);
    }
    // A still picture never asks.
    ClearTrack();
    shown = 0;
    Script(Answer::Yes);
    // Calls the prompt directly, so the still picture itself is what keeps the box away.
    document.PromptMatchResolution(AddStill(*At(1), Sec(0), Sec(1)));
    EXPECT_EQ(shown, 0);
    test::ClearAnswers();
}

} // namespace
