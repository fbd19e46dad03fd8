/*
 * Plays scripted mouse drags from a pane window to a frame window and checks the feedback window,
 * the cursors, the drop target's events and the formats the data source accepts. Drag stores a
 * script and calls DoDragDrop, which runs it while the drag is in progress. The target registered
 * on the frame passes events on as messages, which FrameWnd uses to show and move the feedback
 * window, or gives them to callbacks when a test sets these. The manager singleton connects the
 * parts: it holds the item rectangle, the render object and the current feedback window, so SetUp
 * fills it before a drag and TearDown destroys it.
 */
#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WindowClass.h"
#include "settings/DragDropWnd.h"
#include "settings/EnsureWindowClassRegistered.h"
#include "settings/OleDataSourceEx.h"
#include "settings/OleDropSourceEx.h"
#include "settings/OleDropTargetEx.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using rf::mfc::test::Button;

// The two windows do not overlap, so moving between kOnPane and kOnFrame really leaves one and
// enters the other. All of these are screen coordinates: kOnFrame (400, 300) is (100, 100) in the
// frame, whose corner is at (300, 200).
constexpr RECT kPaneRect{0, 0, 200, 200};
constexpr RECT kFrameRect{300, 200, 700, 500};
constexpr POINT kOnPane{50, 50};
constexpr POINT kOnFrame{400, 300};
// WindowPixel reports red in the high byte, so this colour is expected as 0xC8281E (200, 40, 30),
// the reverse of the byte order in a COLORREF.
constexpr COLORREF kPictureColor = RGB(200, 40, 30);

// Paints its drag picture in one colour and remembers the arguments.
class SolidRender : public IDragDropRender {
public:
    void DrawDragImage(CDC* dc, BOOL single, int count) override {
        dc->FillSolidRect(0, 0, 60, 40, kPictureColor);
        calls.push_back({single, count});
    }
    // A window may paint more than once, so the tests look at the last entry and not at the number
    // of entries.
    std::vector<std::pair<BOOL, int>> calls;
};

// The main frame's part of a drag: a forwarded enter shows the feedback window, a forwarded
// over moves it to the cursor; it accepts copies of the payload.
class FrameWnd : public RecordingWnd {
public:
    // Returned for enter, over and drop alike, so it is both the effect offered during the drag
    // and the one reported for the drop.
    DROPEFFECT answer = DROPEFFECT_COPY;
    // Copies of the message data. They let a test look at the events after the drag, when the
    // sender's structure behind lParam can no longer be relied on.
    std::vector<DropTargetMessageData> records;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgForwardedDragEnter || message == kMsgForwardedDragOver ||
            message == kMsgForwardedDrop) {
            // The forwarded messages return before the base class sees them, so they have to be
            // logged here.
            log.push_back({message, wParam, lParam});
            records.push_back(*reinterpret_cast<const DropTargetMessageData*>(lParam));
            CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
            // The arguments are kind 2 and count 3, which reach the render object as not single,
            // 3. m_pDragWnd is used only after ShowDragWindow has succeeded, because it stays null
            // when no window could be made.
            if (message == kMsgForwardedDragEnter && manager->ShowDragWindow(this, 2, 3))
                manager->m_pDragWnd->ShowWindow(SW_SHOW);
            if (message == kMsgForwardedDragOver) {
                // The event carries a client point while the feedback window is placed on the
                // screen: (100, 100) becomes (400, 300).
                POINT screen{records.back().x, records.back().y};
                ClientToScreen(&screen);
                manager->MoveDragWindow(screen);
            }
            return static_cast<LRESULT>(answer);
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

class DragFeedbackTest : public WindowTest {
protected:
    // The frame must exist before the target can register on it. The pane takes the focus last,
    // which lets the tests see whether the feedback window steals it.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(pane.CreatePopup(kPaneRect));
        ASSERT_TRUE(frame.CreatePopup(kFrameRect));
        target.m_bForwardAsMessages = 1;
        ASSERT_TRUE(target.Register(&frame));
        CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
        manager->m_rcItem = CRect(0, 0, 60, 40);
        manager->m_pRender = &render;
        pane.SetFocus();
    }
    // The target is revoked while the frame's window still exists, and the manager goes before the
    // fixture's render object that it points to.
    void TearDown() override {
        target.Revoke();
        CDragDropWndManager::DestroyInstance();
        WindowTest::TearDown();
    }
    // A drag from the pane with the editor's data object and drop source.
    DROPEFFECT Drag(std::function<void()> script) {
        // The source and the drop source live on the stack, which is enough because DoDragDrop
        // returns only when the drag is over.
        COleDataSourceEx source;
        const std::int32_t payload[] = {2, 3, 4, 5, 6};
        // The block is not freed here: CacheGlobalData hands it over to the data source.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(payload));
        std::memcpy(GlobalLock(block), payload, sizeof(payload));
        GlobalUnlock(block);
        source.CacheGlobalData(static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP")),
                               block);
        // The button has to be down and the script stored before DoDragDrop starts, since the call
        // blocks until the script has ended the drag.
        rf::mfc::test::PressMouse(Button::Left, kOnPane);
        rf::mfc::test::DuringNextDrag(std::move(script));
        COleDropSourceEx dropSource;
        return source.DoDragDrop(DROPEFFECT_COPY, nullptr, &dropSource);
    }
    // Null means that there is no feedback window at the moment. A handle saved earlier can still
    // be tested with IsWindow after the window is gone.
    HWND FeedbackWindow() const {
        const auto& wnd = CDragDropWndManager::GetInstance()->m_pDragWnd;
        return wnd ? wnd->GetSafeHwnd() : nullptr;
    }

    SolidRender render;
    RecordingWnd pane;
    FrameWnd frame;
    COleDropTargetEx target;
};

TEST_F(DragFeedbackTest, ADroppedDragShowsTheFeedbackAtTheCursorAndRemovesItAtTheDrop) {
    HWND during = nullptr;
    RECT at{};
    HCURSOR cursor = nullptr;
    HWND focus = nullptr;
    DWORD pixel = 0;
    // Window, cursor, focus and pixel are read before the release, because the drop destroys the
    // feedback window.
    const DROPEFFECT effect = Drag([&] {
        rf::mfc::test::MoveMouse(kOnFrame);
        during = FeedbackWindow();
        GetWindowRect(during, &at);
        cursor = GetCursor();
        focus = GetFocus();
        pixel = rf::mfc::test::WindowPixel(during, 5, 5);
        rf::mfc::test::ReleaseMouse(Button::Left, kOnFrame);
    });
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    ASSERT_NE(during, nullptr);
    // Centred on the cursor: 400 - 60 / 2, 300 - 40 / 2.
    EXPECT_EQ(at.left, 370);
    EXPECT_EQ(at.top, 280);
    EXPECT_EQ(at.right - at.left, 60);
    EXPECT_EQ(cursor, LoadCursor(nullptr, MAKEINTRESOURCE(kDragCopyCursorId)));
    EXPECT_EQ(focus, pane.GetSafeHwnd());
    EXPECT_FALSE(IsWindow(during));
    EXPECT_EQ(FeedbackWindow(), nullptr);
    EXPECT_EQ(
        frame.Only({kMsgForwardedDragEnter, kMsgForwardedDragOver, kMsgForwardedDrop}),
        (std::vector<UINT>{kMsgForwardedDragEnter, kMsgForwardedDragOver, kMsgForwardedDrop}));
    // Enter and over carry the key state and the client point; the drop carries the effects.
    ASSERT_EQ(frame.records.size(), 3u);
    // Index 0 is the enter and index 2 the drop. The point is kOnFrame less the frame's corner:
    // 400 - 300 and 300 - 200.
    EXPECT_EQ(frame.records[0].keyState, MK_LBUTTON);
    EXPECT_EQ(frame.records[0].x, 100);
    EXPECT_EQ(frame.records[0].y, 100);
    EXPECT_EQ(frame.records[2].keyState, 0u);
    EXPECT_EQ(frame.records[2].defaultEffect, DROPEFFECT_COPY);
    EXPECT_EQ(frame.records[2].allowedEffects, DROPEFFECT_COPY);
    // The picture was painted by the item: kind 2 is the list view's, so not single.
    ASSERT_FALSE(render.calls.empty());
    EXPECT_EQ(render.calls.back(), (std::pair<BOOL, int>{FALSE, 3}));
    // The mask drops the top byte, which is not part of the colour.
    EXPECT_EQ(pixel & 0xFFFFFFu, 0xC8281Eu);
}

TEST_F(DragFeedbackTest, EscapeOrTheRightButtonCancelsAndRemovesTheFeedbackAtOnce) {
    struct Case {
        const char* label;
        std::function<void()> cancel;
    };
    const Case cases[] = {
        {"escape", [] { rf::mfc::test::PressKey(VK_ESCAPE); }},
        {"right button", [] { rf::mfc::test::PressMouse(Button::Right, kOnFrame); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The frame serves both cases, so messages of the first would otherwise count in the
        // second.
        frame.log.clear();
        HWND during = nullptr;
        bool goneAtOnce = false;
        const DROPEFFECT effect = Drag([&] {
            rf::mfc::test::MoveMouse(kOnFrame);
            during = FeedbackWindow();
            c.cancel();
            // Checked inside the script, right after the cancel and before DoDragDrop returns. A
            // window removed only at the end of the drag would fail here.
            goneAtOnce = !IsWindow(during) && FeedbackWindow() == nullptr;
        });
        // Drag leaves the left button pressed and one case adds the right one; both are released
        // so that the next case starts with no button down.
        rf::mfc::test::ReleaseMouse(Button::Right, kOnFrame);
        rf::mfc::test::ReleaseMouse(Button::Left, kOnFrame);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        EXPECT_NE(during, nullptr);
        EXPECT_TRUE(goneAtOnce);
        EXPECT_EQ(frame.Count(kMsgForwardedDrop), 0);
    }
}

// Calls the manager directly, without a drag. Kind 3 with count 1 is painted as single, unlike
// kind 2 with count 3 in a forwarded enter.
TEST_F(DragFeedbackTest, TheFeedbackWindowIsTopmostHalfTransparentAndPaintedByTheItem) {
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    ASSERT_TRUE(manager->ShowDragWindow(&frame, 3, 1));
    const HWND feedback = FeedbackWindow();
    ASSERT_NE(feedback, nullptr);
    EXPECT_TRUE(IsWindowVisible(feedback));
    EXPECT_EQ(GetFocus(), pane.GetSafeHwnd());
    CWnd* wnd = CWnd::FromHandle(feedback);
    // The mask limits the comparison to the three bits of interest, so other extended styles do
    // not matter.
    EXPECT_EQ(wnd->GetExStyle() & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED),
              WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED);
    EXPECT_EQ(wnd->GetStyle() & (WS_POPUP | WS_CHILD), WS_POPUP);
    EXPECT_EQ(wnd->GetOwner(), &frame);
    BYTE alpha = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(feedback, nullptr, &alpha, nullptr));
    // 123 of 255 is about 48 percent opacity.
    EXPECT_EQ(alpha, 123);
    // The surface holds the item's picture; the window system applies the alpha.
    EXPECT_EQ(rf::mfc::test::WindowPixel(feedback, 10, 10) & 0xFFFFFFu, 0xC8281Eu);
    EXPECT_EQ(render.calls.back(), (std::pair<BOOL, int>{TRUE, 1}));
    // One window per drag: a second show neither makes another nor moves the first.
    RECT before{};
    GetWindowRect(feedback, &before);
    EXPECT_TRUE(manager->ShowDragWindow(&frame, 3, 1));
    EXPECT_EQ(FeedbackWindow(), feedback);
    RECT after{};
    GetWindowRect(feedback, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    manager->DestroyDragWindow();
    EXPECT_FALSE(IsWindow(feedback));
}

// A failed show must leave nothing behind that blocks the next one. DestroyDragWindow is also
// called when there is no window, and the pointer stays null.
TEST_F(DragFeedbackTest, WithoutARenderObjectNoWindowIsMadeAndTheNextDragTriesAgain) {
    CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    manager->m_pRender = nullptr;
    EXPECT_FALSE(manager->ShowDragWindow(&frame, 1, 1));
    EXPECT_EQ(FeedbackWindow(), nullptr);
    manager->DestroyDragWindow();
    EXPECT_EQ(manager->m_pDragWnd, nullptr);
    manager->m_pRender = &render;
    EXPECT_TRUE(manager->ShowDragWindow(&frame, 1, 1));
    EXPECT_NE(FeedbackWindow(), nullptr);
}

// GiveFeedback is called directly, with the started flag set by hand. S_OK is expected even where
// the cursor is left alone; DRAGDROP_S_USEDEFAULTCURSORS would let OLE put its own cursor there.
TEST_F(DragFeedbackTest, CursorsFollowTheEffectOnlyOnceTheDragHasStarted) {
    COleDropSourceEx source;
    const HCURSOR marker = LoadCursor(nullptr, IDC_HAND);
    struct Case {
        DROPEFFECT effect;
        BOOL started;
        HCURSOR expected; // null: left as it was
        SCODE result;
    };
    const HCURSOR copy = LoadCursor(nullptr, MAKEINTRESOURCE(kDragCopyCursorId));
    const Case cases[] = {
        {DROPEFFECT_COPY, FALSE, nullptr, S_OK},
        {DROPEFFECT_NONE, TRUE, LoadCursor(nullptr, IDC_NO), S_OK},
        {DROPEFFECT_COPY, TRUE, copy, S_OK},
        {DROPEFFECT_MOVE, TRUE, copy, S_OK},
        {DROPEFFECT_LINK, TRUE, nullptr, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        // The hand is none of the cursors under test, so finding it afterwards proves that the
        // call did not touch the cursor.
        SetCursor(marker);
        source.m_bDragStarted = c.started;
        EXPECT_EQ(source.GiveFeedback(c.effect), c.result);
        EXPECT_EQ(GetCursor(), c.expected ? c.expected : marker);
    }
}

// With the left button held the drag goes on and the window stays. A key state of 0 means the
// button was released; as the drag has not started yet, this gives a cancel and not a drop.
TEST_F(DragFeedbackTest, AReleaseBeforeTheDragStartedCancelsAndStillRemovesTheWindow) {
    CDragDropWndManager::GetInstance()->ShowDragWindow(&frame, 1, 1);
    COleDropSourceEx source;
    EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_NE(FeedbackWindow(), nullptr);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
    EXPECT_EQ(FeedbackWindow(), nullptr);
}

// --- drop targets with callbacks ---------------------------------------------------------------

std::vector<std::string> g_calls;

// The callbacks are plain function pointers and cannot capture anything, so they write to the
// global g_calls. A test that uses them has to clear it first.
DROPEFFECT Enter(CWnd*, COleDataObject*, DWORD, CPoint) {
    g_calls.push_back("enter");
    return DROPEFFECT_COPY;
}
DROPEFFECT Over(CWnd*, COleDataObject*, DWORD, CPoint) {
    g_calls.push_back("over");
    return DROPEFFECT_COPY;
}
// Reports the point in client coordinates and accepts the offered effect only if the drag carries
// the editor's payload, so the result of the drag also proves that the data arrived.
DROPEFFECT DropEx(CWnd*, COleDataObject* data, DROPEFFECT effect, DROPEFFECT, CPoint point) {
    g_calls.push_back("dropex " + std::to_string(point.x) + "," + std::to_string(point.y));
    const bool payload =
        data->IsDataAvailable(static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"RF_DRAGDROP")));
    return payload ? effect : DROPEFFECT_NONE;
}
void Leave(CWnd*) {
    g_calls.push_back("leave");
}

TEST_F(DragFeedbackTest, CallbacksTakeTheEventsBeforeForwardingAndNothingScrolls) {
    target.m_pfnDragEnter = Enter;
    target.m_pfnDragOver = Over;
    target.m_pfnDropEx = DropEx;
    target.m_pfnDragLeave = Leave;
    g_calls.clear();
    // The first move gives enter and over, the way back to the unregistered pane gives leave, and
    // the third move gives enter and over again. The release at (410, 320) is a drop at (410 -
    // 300, 320 - 200) = (110, 120), with no leave after it.
    EXPECT_EQ(Drag([] {
                  rf::mfc::test::MoveMouse(kOnFrame);
                  rf::mfc::test::MoveMouse(kOnPane);
                  rf::mfc::test::MoveMouse(POINT{410, 320});
                  rf::mfc::test::ReleaseMouse(Button::Left, POINT{410, 320});
              }),
              DROPEFFECT_COPY);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"enter", "over", "leave", "enter", "over",
                                                 "dropex 110,120"}));
    // Forwarding is still switched on from SetUp, so the zero shows that a callback takes the
    // event in place of the message.
    EXPECT_EQ(frame.Count(kMsgForwardedDragEnter), 0);
    EXPECT_EQ(target.OnDragScroll(&frame, MK_LBUTTON, CPoint(1, 1)), DROPEFFECT_NONE);
}

TEST_F(DragFeedbackTest, SetDataKeepsOnlyRegisteredFormatsWithinBoundsAndNeverOffersThem) {
    COleDataSourceEx source;
    const auto format = [](const wchar_t* name) {
        return static_cast<CLIPFORMAT>(RegisterClipboardFormat(name));
    };
    // Makes a movable block of the given size with arbitrary content; whoever holds the medium in
    // the end has to free it.
    const auto block = [](SIZE_T size) {
        HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, size);
        std::memset(GlobalLock(b), 7, size);
        GlobalUnlock(b);
        return b;
    };
    struct Case {
        const char* label;
        CLIPFORMAT format;
        DWORD tymed;
        SIZE_T size;
        HRESULT expected;
    };
    // One case is accepted and each of the others breaks a single condition. The last is one byte
    // over the limit.
    const Case cases[] = {
        {"predefined format", static_cast<CLIPFORMAT>(CF_UNICODETEXT), TYMED_HGLOBAL, 8,
         DV_E_FORMATETC},
        {"registered on a block", format(L"Shell Drop Hint"), TYMED_HGLOBAL, 8, S_OK},
        {"file medium", format(L"Shell Other"), TYMED_FILE, 8, DV_E_FORMATETC},
        {"stream medium", format(L"Shell Stream"), TYMED_ISTREAM, 8, DV_E_TYMED},
        {"too large", format(L"Shell Big"), TYMED_HGLOBAL, COleDataSourceEx::kMaxSetDataBytes + 1,
         E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FORMATETC etc{c.format, nullptr, DVASPECT_CONTENT, -1, c.tymed};
        STGMEDIUM medium{c.tymed, c.tymed == TYMED_ISTREAM ? nullptr : block(c.size), nullptr};
        // FALSE leaves the medium with the caller, accepted or not, which is why it is released
        // right after.
        EXPECT_EQ(source.SetData(&etc, &medium, FALSE), c.expected);
        ReleaseStgMedium(&medium);
    }
    EXPECT_EQ(source.GetSetDataCount(), 1u);
    // Taken over with release: the medium is emptied.
    FORMATETC etc{format(L"Shell Released"), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{TYMED_HGLOBAL, block(4), nullptr};
    EXPECT_EQ(source.SetData(&etc, &medium, TRUE), S_OK);
    EXPECT_EQ(medium.hGlobal, nullptr);
    // At most eight formats.
    for (int i = 0; i < 10; ++i) {
        // Two formats are already held, so the first six of these ten fill the eight places and
        // the last four are refused.
        FORMATETC more{format((L"Shell More " + std::to_wstring(i)).c_str()), nullptr,
                       DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM m{TYMED_HGLOBAL, block(4), nullptr};
        source.SetData(&more, &m, TRUE);
        // Frees the blocks of the refused formats, which still belong to the caller; where the
        // source took the block, the handle is already null.
        ReleaseStgMedium(&m);
    }
    EXPECT_EQ(source.GetSetDataCount(), COleDataSourceEx::kMaxSetDataFormats);
    // A drop target sees none of them.
    bool offered = true;
    target.m_pfnDragEnter = Enter;
    target.m_pfnDragOver = Over;
    g_calls.clear();
    // Static, so that the lambda can reach it without a capture and still convert to a function
    // pointer. It is only compared with null later, as the data object need not outlive the drag.
    static COleDataObject* seen = nullptr;
    target.m_pfnDropEx = [](CWnd*, COleDataObject* data, DROPEFFECT effect, DROPEFFECT, CPoint) {
        seen = data;
        return data->IsDataAvailable(
                   static_cast<CLIPFORMAT>(RegisterClipboardFormat(L"Shell Drop Hint")))
                   ? effect
                   : DROPEFFECT_NONE;
    };
    // Drag is not used here because it makes a source of its own; this drag needs the source that
    // holds the formats set above.
    rf::mfc::test::PressMouse(Button::Left, kOnPane);
    rf::mfc::test::DuringNextDrag([] {
        rf::mfc::test::MoveMouse(kOnFrame);
        rf::mfc::test::ReleaseMouse(Button::Left, kOnFrame);
    });
    offered = source.DoDragDrop(DROPEFFECT_COPY) != DROPEFFECT_NONE;
    // Shows that the drop callback ran, so the missing effect comes from the format not being
    // offered and not from a drop that never happened.
    EXPECT_NE(seen, nullptr);
    EXPECT_FALSE(offered);
}

TEST_F(DragFeedbackTest, TheWindowClassIsRegisteredOnceWithTheEditorsLook) {
    EXPECT_TRUE(EnsureWindowClassRegistered(L"KestraTestDragClass"));
    // Registering the same name twice with RegisterClass would fail, so the helper has to report
    // success for a class that already exists.
    EXPECT_TRUE(EnsureWindowClassRegistered(L"KestraTestDragClass"));
    WNDCLASS wc{};
    ASSERT_TRUE(GetClassInfo(nullptr, L"KestraTestDragClass", &wc));
    EXPECT_EQ(wc.style, CS_DBLCLKS);
    // A small integer in hbrBackground is a system colour index plus one and not a brush handle,
    // so 16 selects index 15.
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(16)));
    EXPECT_EQ(wc.hCursor, LoadCursor(nullptr, IDC_ARROW));
}

} // namespace
