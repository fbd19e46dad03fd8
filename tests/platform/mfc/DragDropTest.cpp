/*
 * Runs drag and drop from the source's side and the target's, and compares the order of events
 * with the data and points that came with them. RecordingTarget is registered on a popup window
 * and logs enter, over, leave and drop; RecordingSource logs what the drag loop asks it.
 * DoDragDrop returns once the drag is over, so whatever steers it must be set up beforehand: the
 * simpler tests name the window and point to drop on, while DragLoopTest queues a script of mouse
 * and key input. Files and drags from outside skip the source and go straight to the window.
 */
#include "platform/mfc/DragDrop.h"

#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <cstring>
#include <string>

namespace {

constexpr RECT kTargetRect{300, 200, 500, 400};

struct DropSeen {
    std::string event;
    CPoint point;
    std::vector<int32_t> payload;
    std::vector<std::wstring> files;
};

// Accepts the editor's own payload and file lists with a copy, as the track viewer does.
class RecordingTarget : public COleDropTarget {
public:
    explicit RecordingTarget(UINT format) : m_format(format) {}
    std::vector<DropSeen> seen;
    bool accept = true;

    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
        return Record("enter", data, point);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint point) override {
        return Record("over", data, point);
    }
    void OnDragLeave(CWnd*) override {
        seen.push_back({"leave", {}, {}, {}});
        // Leaving brings no point with it, so the cursor is read at this moment for the test that
        // asks where the drag went.
        GetCursorPos(&cursorAtLeave);
    }
    POINT cursorAtLeave{-1, -1};
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
        // The returned effect is not needed here, since the effect was settled while hovering; the
        // call is made for the log entry.
        Record("drop", data, point);
        return effect == DROPEFFECT_COPY;
    }

private:
    // Reads both formats on each event, so a test can check that the data is available while
    // hovering as well as at the drop. A format that the data lacks leaves its list empty, and
    // with both empty the drag is refused even when accept is set.
    DROPEFFECT Record(const char* event, COleDataObject* data, CPoint point) {
        DropSeen s{event, point, {}, {}};
        if (HGLOBAL block = data->GetGlobalData(static_cast<CLIPFORMAT>(m_format))) {
            const auto* p = static_cast<const int32_t*>(GlobalLock(block));
            // The block's size gives the count, and leftover bytes that do not fill a number are
            // dropped: 16 bytes give 4 numbers.
            s.payload.assign(p, p + GlobalSize(block) / sizeof(int32_t));
            GlobalUnlock(block);
            // The block handed out belongs to this caller, so each event frees the one it got.
            GlobalFree(block);
        }
        if (HGLOBAL block = data->GetGlobalData(CF_HDROP)) {
            auto drop = reinterpret_cast<HDROP>(block);
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // The length comes back without the terminator that the second call writes, so one
                // more place is added and then popped: "/x.png" needs 7 and ends as 6.
                std::wstring name(DragQueryFile(drop, i, nullptr, 0) + 1, L'\0');
                DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size()));
                name.pop_back();
                s.files.push_back(name);
            }
            // Frees the file list's block, so no GlobalFree follows as it does for the payload.
            DragFinish(drop);
        }
        // Worked out before s is moved into the log, after which its lists can no longer be relied
        // on.
        const bool known = !s.payload.empty() || !s.files.empty();
        seen.push_back(std::move(s));
        return accept && known ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    UINT m_format;
};

std::vector<std::string> Events(const RecordingTarget& t) {
    std::vector<std::string> names;
    for (const DropSeen& s : t.seen)
        names.push_back(s.event);
    return names;
}

class DragDropTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(window.CreatePopup(kTargetRect));
        // Registration needs the window to exist, so this comes after its creation.
        ASSERT_TRUE(target.Register(&window));
    }
    void TearDown() override {
        // Done before the base teardown, while the window can still be unregistered.
        target.Revoke();
        WindowTest::TearDown();
    }
    DROPEFFECT DragPayload(const std::vector<int32_t>& payload, POINT screen) {
        COleDataSource source;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, payload.size() * sizeof(int32_t));
        std::memcpy(GlobalLock(block), payload.data(), payload.size() * sizeof(int32_t));
        GlobalUnlock(block);
        // The source takes over the block here, so this function does not free it.
        source.CacheGlobalData(static_cast<CLIPFORMAT>(format), block);
        // Has to come before DoDragDrop, which runs the whole drag before it returns.
        rf::mfc::test::AnswerNextDrag(window.m_hWnd, screen);
        return source.DoDragDrop(DROPEFFECT_COPY);
    }
    // Declared ahead of target, because members are initialised in this order and target's
    // initialiser reads it.
    const UINT format = RegisterClipboardFormat(L"RF_DRAGDROP");
    RecordingWnd window;
    RecordingTarget target{format};
};

} // namespace

TEST_F(DragDropTest, AnInProcessDragCarriesThePayloadBytesToTheTargetWithItsPoint) {
    // kind 3, two items, ids 17 and 40000
    const std::vector<int32_t> payload{3, 2, 17, 40000};
    EXPECT_EQ(DragPayload(payload, POINT{kTargetRect.left + 50, kTargetRect.top + 40}),
              DROPEFFECT_COPY);
    ASSERT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "drop"}));
    for (const DropSeen& s : target.seen) {
        SCOPED_TRACE(s.event);
        EXPECT_EQ(s.payload, payload);
        // The target sees client coordinates: the screen point (350, 240) less the window's corner
        // (300, 200) is (50, 40).
        EXPECT_EQ(s.point, CPoint(50, 40));
        EXPECT_TRUE(s.files.empty());
    }
}

TEST_F(DragDropTest, ARefusedDragEndsWithoutADropAndWithNoEffect) {
    target.accept = false;
    EXPECT_EQ(DragPayload({1, 1, 5}, POINT{kTargetRect.left + 5, kTargetRect.top + 5}),
              DROPEFFECT_NONE);
    // The point is inside the window, but the refusal while hovering turns the release into a
    // leave.
    EXPECT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "leave"}));
}

TEST_F(DragDropTest, FilesFromTheDesktopArriveAsAFileList) {
    const std::vector<std::wstring> paths{L"/home/ed/clips/take 1.mp4",
                                          L"/media/\u00e9t\u00e9.wav"};
    EXPECT_EQ(rf::mfc::test::DropFilesOn(window.m_hWnd,
                                         POINT{kTargetRect.left + 10, kTargetRect.top + 90}, paths),
              DROPEFFECT_COPY);
    ASSERT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.seen.back().files, paths);
    EXPECT_EQ(target.seen.back().point, CPoint(10, 90));
    EXPECT_TRUE(target.seen.back().payload.empty());
}

TEST_F(DragDropTest, DragQueryFileCountsMeasuresAndCutsNames) {
    HDROP drop = CreateDropFiles({L"/a/long-name.mov", L"/b"}, POINT{7, 9});
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    // The length of the first name without its terminator: 3 for "/a/" and 13 for the rest.
    EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 16u);
    wchar_t shortBuffer[6];
    // A buffer of 6 takes 5 characters and the terminator, and the count returned leaves the
    // terminator out.
    EXPECT_EQ(DragQueryFile(drop, 0, shortBuffer, 6), 5u);
    EXPECT_STREQ(shortBuffer, L"/a/lo");
    EXPECT_EQ(DragQueryFile(drop, 2, shortBuffer, 6), 0u);
    POINT pt{};
    EXPECT_TRUE(DragQueryPoint(drop, &pt));
    EXPECT_EQ(pt.x, 7);
    EXPECT_EQ(pt.y, 9);
    DragFinish(drop);
}

TEST_F(DragDropTest, AWindowWithoutARegisteredTargetTakesNoDrop) {
    // The teardown revokes once more, so Revoke has to cope with a target that is no longer
    // registered.
    target.Revoke();
    EXPECT_EQ(rf::mfc::test::DropFilesOn(
                  window.m_hWnd, POINT{kTargetRect.left + 1, kTargetRect.top + 1}, {L"/x.png"}),
              DROPEFFECT_NONE);
    EXPECT_TRUE(target.seen.empty());
}

namespace {

// Writes down what the loop asks and tells; answers as the base does.
class RecordingSource : public COleDropSource {
public:
    SCODE QueryContinueDrag(BOOL escape, DWORD keys) override {
        // The base makes the decision and this class passes it on unchanged, so the log shows the
        // default behaviour.
        const SCODE verdict = COleDropSource::QueryContinueDrag(escape, keys);
        verdicts.push_back(verdict);
        return verdict;
    }
    SCODE GiveFeedback(DROPEFFECT effect) override {
        effects.push_back(effect);
        return COleDropSource::GiveFeedback(effect);
    }
    std::vector<SCODE> verdicts;
    std::vector<DROPEFFECT> effects;
};

class DragLoopTest : public DragDropTest {
protected:
    void SetUp() override {
        DragDropTest::SetUp();
        // The pane the drag starts from: no drop target of its own.
        ASSERT_TRUE(pane.CreatePopup(RECT{0, 0, 200, 200}));
    }
    RecordingWnd pane;
    // The payload is cached as in DragPayload, but here the script's input decides how the drag
    // ends. The script must end it by a release or a cancel, unless dropSource refuses to begin.
    DROPEFFECT Drag(COleDropSource* dropSource, std::function<void()> script) {
        COleDataSource source;
        const std::vector<int32_t> payload{3, 1, 9};
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, payload.size() * sizeof(int32_t));
        std::memcpy(GlobalLock(block), payload.data(), payload.size() * sizeof(int32_t));
        GlobalUnlock(block);
        source.CacheGlobalData(static_cast<CLIPFORMAT>(format), block);
        // The drag starts from a press outside the target, as a pane's drag does.
        rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, kOutside);
        // Queued now and run from inside DoDragDrop, so locals the script refers to are still
        // alive then.
        rf::mfc::test::DuringNextDrag(std::move(script));
        return source.DoDragDrop(DROPEFFECT_COPY, nullptr, dropSource);
    }
    // Lies on the pane and off the target, whose left edge is at 300. kInside is (330, 230), which
    // the target sees as (30, 30).
    static constexpr POINT kOutside{100, 100};
    static constexpr POINT kInside{kTargetRect.left + 30, kTargetRect.top + 30};
};

using rf::mfc::test::Button;

TEST_F(DragLoopTest, ReleasingTheButtonOverAnAcceptingTargetDrops) {
    RecordingSource dropSource;
    std::vector<HCURSOR> cursors;
    const DROPEFFECT effect = Drag(&dropSource, [&] {
        rf::mfc::test::MoveMouse(kOutside);
        cursors.push_back(GetCursor());
        rf::mfc::test::MoveMouse(kInside);
        cursors.push_back(GetCursor());
        rf::mfc::test::ReleaseMouse(Button::Left, kInside);
    });
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.seen.back().point, CPoint(30, 30));
    // One verdict for each input: the two moves continue and the release drops. Feedback was given
    // for the moves alone, with no effect outside the target and a copy inside.
    EXPECT_EQ(dropSource.verdicts, (std::vector<SCODE>{S_OK, S_OK, DRAGDROP_S_DROP}));
    EXPECT_EQ(dropSource.effects, (std::vector<DROPEFFECT>{DROPEFFECT_NONE, DROPEFFECT_COPY}));
    // The default cursors: "no" outside any target, the arrow over one that takes the copy.
    EXPECT_EQ(cursors,
              (std::vector<HCURSOR>{LoadCursor(nullptr, IDC_NO), LoadCursor(nullptr, IDC_ARROW)}));
}

TEST_F(DragLoopTest, EscapeOrTheRightButtonCancelsWithALeaveAndNoDrop) {
    struct Case {
        const char* label;
        std::function<void()> cancel;
    };
    const Case cases[] = {
        {"escape", [] { rf::mfc::test::PressKey(VK_ESCAPE); }},
        {"right button", [] { rf::mfc::test::PressMouse(Button::Right, kInside); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases share the fixture's target, so the events of the first must not count for the
        // second.
        target.seen.clear();
        window.SetFocus();
        RecordingSource dropSource;
        const DROPEFFECT effect = Drag(&dropSource, [&] {
            rf::mfc::test::MoveMouse(kInside);
            c.cancel();
            // Input after the end reaches the windows again, not the drag.
            rf::mfc::test::ReleaseMouse(Button::Left, kInside);
        });
        // Lets go of the button that the second case pressed, so it is not still held once the
        // test moves on.
        rf::mfc::test::ReleaseMouse(Button::Right, kInside);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        EXPECT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "leave"}));
        EXPECT_EQ(dropSource.verdicts.back(), DRAGDROP_S_CANCEL);
        // Cancelling through the base also resets its started flag.
        EXPECT_FALSE(dropSource.m_bDragStarted);
    }
}

TEST_F(DragLoopTest, ADropSourceThatDoesNotBeginEndsTheDragBeforeItStarts) {
    class Refusing : public COleDropSource {
        BOOL OnBeginDrag(CWnd*) override { return FALSE; }
    } dropSource;
    bool ran = false;
    EXPECT_EQ(Drag(&dropSource, [&] { ran = true; }), DROPEFFECT_NONE);
    EXPECT_FALSE(ran);
    // The refused drag did not use up its script, so it is cleared here; otherwise the next drag
    // would run it with a reference to a local that is gone.
    rf::mfc::test::DuringNextDrag(nullptr);
    EXPECT_TRUE(target.seen.empty());
}

TEST_F(DragLoopTest, TheBaseSourceCancelsAReleaseBeforeTheDragStarted) {
    COleDropSource dropSource;
    // No loop runs in this test, so the flag decides the answers. Before the start a held button
    // continues, and a release cancels because there is nothing to drop yet.
    EXPECT_EQ(dropSource.QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(dropSource.QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
    EXPECT_EQ(dropSource.GiveFeedback(DROPEFFECT_COPY), S_OK);
    // Set by hand in place of the loop. The same release now means a drop, and feedback asks for
    // the default cursors.
    dropSource.m_bDragStarted = TRUE;
    EXPECT_EQ(dropSource.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(dropSource.QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    // Escape wins even with the button still held, and it clears the flag again.
    EXPECT_EQ(dropSource.QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_FALSE(dropSource.m_bDragStarted);
}

} // namespace

// A target that asks on leave where the cursor is (the track area, leaving toward the title
// column) gets the point the drag went to, though the drag takes the mouse events.
TEST_F(DragLoopTest, TheCursorFollowsTheDragSoThatALeaveKnowsWhereItWent) {
    RecordingSource dropSource;
    Drag(&dropSource, [&] {
        rf::mfc::test::MoveMouse(kInside);
        rf::mfc::test::MoveMouse(kOutside);
        rf::mfc::test::ReleaseMouse(Button::Left, kOutside);
    });
    EXPECT_EQ(Events(target), (std::vector<std::string>{"enter", "over", "leave"}));
    // The cursor read inside OnDragLeave is already at the new point, not at the last one over the
    // target.
    EXPECT_EQ(CPoint(target.cursorAtLeave), CPoint(kOutside));
    // A drag from outside: each event's point.
    rf::mfc::test::ExternalDrag drag;
    // Twelve bytes make three numbers. Their values do not matter, since the target accepts a
    // payload that is not empty.
    drag.SetFormat(static_cast<CLIPFORMAT>(format), std::vector<char>(12, 1));
    const POINT at{kTargetRect.left + 50, kTargetRect.top + 60};
    EXPECT_EQ(drag.Enter(window.m_hWnd, at), DROPEFFECT_COPY);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(CPoint(cursor), CPoint(at));
    EXPECT_EQ(target.seen.back().point, CPoint(50, 60));
    // Ends the outside drag, so the target is not left in the middle of one when it is revoked.
    drag.Leave(window.m_hWnd);
}
