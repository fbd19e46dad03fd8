/*
 * Checks the window layer from the outside: a test creates windows, drives them through calls,
 * posted and sent messages, a manual clock or simulated mouse input, and then compares the
 * messages logged, the geometry or the pixels. Posted messages wait until the test pumps or runs a
 * loop, whereas sent ones are answered at once or, from another thread, when the window's thread
 * serves them. Several tests depend on that difference and on joining workers at the right moment.
 * Some look beneath the handles at the Qt widget and the drawing surface of a window. The last
 * test is about the heap and uses no window.
 */
#include "platform/mfc/Wnd.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/detail/TimerService.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/HeapChurn.h"

#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

using namespace rf::mfc;

namespace {

// In screen coordinates, 200 wide and 150 high. Expected positions of children follow from its
// corner: a child at (10, 20) lies at (110, 120) on the screen.
constexpr RECT kRect{100, 100, 300, 250};

// Paints its client area red through a memory DC, the double-buffered way.
class BufferedWnd : public RecordingWnd {
public:
    // Read at each paint, so a test can change it and invalidate the window to see a second paint
    // take effect.
    COLORREF color = RGB(255, 0, 0);

protected:
    // TRUE claims the background is erased, so whatever colour shows up was put there by OnPaint.
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override {
        // Its construction and destruction bracket the painting, which validates the update
        // region; without it the window would stay invalid and be asked to paint again.
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap bitmap;
        // Made compatible with the window's DC and not with the memory DC, which in GDI starts out
        // with a monochrome bitmap of one pixel.
        bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
        CBitmap* old = memory.SelectObject(&bitmap);
        memory.FillSolidRect(&client, color);
        dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
        // The bitmap is destroyed before the memory DC, being declared after it, and a bitmap must
        // not be deleted while it is selected.
        memory.SelectObject(old);
    }
};

class MappedWnd : public RecordingWnd {
public:
    // The sum shows that both parameters arrived and that the result went back to the sender.
    LRESULT OnPrivate(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }
    DECLARE_MESSAGE_MAP()
};

// The second name is the base class, whose handling takes over for messages that have no entry
// here.
BEGIN_MESSAGE_MAP(MappedWnd, RecordingWnd)
ON_WM_PAINT()
ON_MESSAGE(WM_USER + 2, OnPrivate)
END_MESSAGE_MAP()

} // namespace

TEST_F(WindowTest, CreationSendsNcCreateCreateSizeAndMoveInOrder) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    EXPECT_TRUE(IsWindow(wnd.m_hWnd));
    // The move comes before the size, and the window is shown last.
    const std::vector<UINT> expected{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,
                                     WM_MOVE,     WM_SIZE,       WM_SHOWWINDOW};
    EXPECT_EQ(wnd.Only({WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_MOVE, WM_SIZE, WM_SHOWWINDOW}),
              expected);
    const Received* size = wnd.Last(WM_SIZE);
    ASSERT_NE(size, nullptr);
    // WM_SIZE packs the client size into lParam, width in the low word and height in the high
    // word: 300 - 100 = 200 and 250 - 100 = 150.
    EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(size->lParam)), 200);
    EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(size->lParam)), 150);
    EXPECT_TRUE(wnd.IsWindowVisible());
}

TEST_F(WindowTest, TheUpdateRegionHoldsEachInvalidRectangleAndNothingBetween) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    rf::mfc::test::PumpMessages();
    // Creating and showing the window leaves it invalid, so it is validated first; otherwise the
    // gap between the two strips would be part of the region.
    wnd.ValidateRect(nullptr);
    const RECT left{10, 0, 20, 150}, right{150, 0, 160, 150};
    wnd.InvalidateRect(&left, FALSE);
    wnd.InvalidateRect(&right, FALSE);
    CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    // The point at x = 80 lies in the gap from 20 to 150. A region kept as one bounding rectangle
    // would contain it.
    EXPECT_EQ(wnd.GetUpdateRgn(&region), COMPLEXREGION);
    EXPECT_TRUE(region.PtInRegion(15, 100));
    EXPECT_TRUE(region.PtInRegion(155, 100));
    EXPECT_FALSE(region.PtInRegion(80, 100));

    // Too small a buffer gives the size needed; the rectangles come left to right.
    const int size = region.GetRegionData(nullptr, 0);
    // In the Windows layout this is a header of 32 bytes and two rectangles of 16, so 64 bytes.
    ASSERT_EQ(size, int(sizeof(RGNDATAHEADER) + 2 * sizeof(RECT)));
    EXPECT_EQ(region.GetRegionData(nullptr, size - 1), size);
    std::vector<char> bytes(static_cast<size_t>(size));
    auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
    ASSERT_EQ(region.GetRegionData(data, size), size);
    EXPECT_EQ(data->rdh.iType, RDH_RECTANGLES);
    ASSERT_EQ(data->rdh.nCount, 2u);
    // The bound spans both strips, from the left edge of one to the right edge of the other, gap
    // included.
    EXPECT_EQ(CRect(data->rdh.rcBound), CRect(10, 0, 160, 150));
    const auto* rects = reinterpret_cast<const RECT*>(bytes.data() + sizeof(RGNDATAHEADER));
    EXPECT_EQ(CRect(rects[0]), CRect(left));
    EXPECT_EQ(CRect(rects[1]), CRect(right));

    // Painting empties it.
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.GetUpdateRgn(&region), NULLREGION);
    EXPECT_EQ(::GetRegionData(nullptr, 0, nullptr), 0u);
    EXPECT_EQ(::GetUpdateRgn(wnd.GetSafeHwnd(), nullptr, FALSE), ERROR);
}

TEST_F(WindowTest, CreateFailsWhenOnCreateAnswersMinusOne) {
    class Refusing : public RecordingWnd {
        int OnCreate(LPCREATESTRUCT) override { return -1; }
    } wnd;
    EXPECT_FALSE(wnd.CreatePopup(kRect));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    // The window had got as far as WM_NCCREATE, so the refusal must still take it down with
    // exactly one WM_NCDESTROY.
    EXPECT_EQ(wnd.Count(WM_NCDESTROY), 1);
}

TEST_F(WindowTest, ChildCreateAddsWsChildAndIsFoundById) {
    RecordingWnd parent, child;
    ASSERT_TRUE(parent.CreatePopup(kRect));
    // The style deliberately leaves out WS_CHILD, which Create has to add.
    ASSERT_TRUE(child.Create(nullptr, L"child", WS_VISIBLE, CRect(10, 20, 60, 50), &parent, 42));
    EXPECT_TRUE(child.GetStyle() & WS_CHILD);
    EXPECT_EQ(parent.GetDlgItem(42), &child);
    EXPECT_EQ(child.GetDlgCtrlID(), 42);
    EXPECT_EQ(child.GetParent(), &parent);
    CRect rc;
    child.GetWindowRect(&rc);
    // The child's rectangle moved by the parent's corner at (100, 100): 10 + 100 = 110, 20 + 100 =
    // 120, 60 + 100 = 160 and 50 + 100 = 150.
    EXPECT_EQ(rc, CRect(110, 120, 160, 150));
    POINT pt{0, 0};
    child.ClientToScreen(&pt);
    EXPECT_EQ(pt.x, 110);
    EXPECT_EQ(pt.y, 120);
}

TEST_F(WindowTest, IsChildFollowsChildWindowsOnly) {
    RecordingWnd parent, child, grandchild, owned;
    ASSERT_TRUE(parent.CreatePopup(kRect));
    ASSERT_TRUE(child.Create(nullptr, L"child", WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 1));
    ASSERT_TRUE(
        grandchild.Create(nullptr, L"grandchild", WS_VISIBLE, CRect(0, 0, 9, 9), &child, 2));
    // For a WS_POPUP window the parent argument names an owner, so this one must not count as a
    // child further down.
    ASSERT_TRUE(owned.CreateEx(0, AfxRegisterWndClass(0), L"owned", WS_POPUP, kRect, &parent, 0));
    const HWND p = parent.GetSafeHwnd(), c = child.GetSafeHwnd(), g = grandchild.GetSafeHwnd();
    EXPECT_TRUE(::IsChild(p, c));
    EXPECT_TRUE(::IsChild(p, g));
    EXPECT_TRUE(::IsChild(c, g));
    EXPECT_FALSE(::IsChild(g, c));
    // A window is not its own child.
    EXPECT_FALSE(::IsChild(p, p));
    EXPECT_FALSE(::IsChild(p, owned.GetSafeHwnd()));
    EXPECT_FALSE(::IsChild(nullptr, c));
    EXPECT_FALSE(::IsChild(p, nullptr));
}

TEST_F(WindowTest, DestroyGoesParentFirstForDestroyAndChildFirstForNcDestroy) {
    std::vector<std::pair<char, UINT>> order;
    class Logged : public CWnd {
    public:
        // Both windows write to one vector, so the order between parent and child can be compared
        // and not just the order within each.
        Logged(char n, std::vector<std::pair<char, UINT>>& o) : name(n), out(o) {}
        char name;
        std::vector<std::pair<char, UINT>>& out;
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            if (m == WM_DESTROY || m == WM_NCDESTROY)
                out.push_back({name, m});
            return CWnd::WindowProc(m, w, l);
        }
    } parent('p', order), child('c', order);
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"", WS_POPUP, kRect, nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, L"", 0, CRect(0, 0, 10, 10), &parent, 1));
    // Kept aside because destroying the parent also clears the child's m_hWnd.
    const HWND childHandle = child.m_hWnd;
    ASSERT_TRUE(parent.DestroyWindow());
    const std::vector<std::pair<char, UINT>> expected{
        {'p', WM_DESTROY}, {'c', WM_DESTROY}, {'c', WM_NCDESTROY}, {'p', WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(childHandle));
    EXPECT_EQ(parent.m_hWnd, nullptr);
    EXPECT_EQ(child.m_hWnd, nullptr);
}

TEST_F(WindowTest, CallsOnADestroyedWindowFailHarmlessly) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    // The object's own handle is null after the destruction, so the old value is needed to make
    // calls on a window that is gone.
    const HWND stale = wnd.m_hWnd;
    wnd.DestroyWindow();
    RECT rc{};
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(PostMessage(stale, WM_APP, 0, 0));
    EXPECT_EQ(SendMessage(stale, WM_APP, 0, 0), 0);
    EXPECT_FALSE(GetClientRect(stale, &rc));
    EXPECT_EQ(SetTimer(stale, 1, 10, nullptr), 0u);
    EXPECT_FALSE(ShowWindow(stale, SW_SHOW));
    EXPECT_EQ(CWnd::FromHandle(stale), nullptr);
}

TEST_F(WindowTest, MessagePostedBeforeDestructionIsDropped) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    ASSERT_TRUE(wnd.PostMessage(WM_APP + 7));
    wnd.DestroyWindow();
    // Taken after the destruction, whose own messages are logged as well. From here on the log
    // must not grow.
    const size_t logged = wnd.log.size();
    test::PumpMessages();
    EXPECT_EQ(wnd.log.size(), logged);
    EXPECT_EQ(wnd.Count(WM_APP + 7), 0);
}

TEST_F(WindowTest, PostedMessagesArriveFirstInFirstOut) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    for (WPARAM i = 0; i < 50; ++i)
        ASSERT_TRUE(wnd.PostMessage(WM_APP, i));
    // Four threads post their own sequences at the same time.
    std::vector<std::thread> threads;
    for (WPARAM t = 1; t <= 4; ++t)
        threads.emplace_back([&wnd, t] {
            // The thread number travels in wParam and the position in the sequence in lParam,
            // which lets the check below tell the senders apart.
            for (LPARAM i = 0; i < 100; ++i)
                ::PostMessage(wnd.m_hWnd, WM_APP + 1, t, i);
        });
    // Nothing is pumped until the threads have finished, so the queue has to hold the 50 messages
    // and the 400 of the threads together.
    for (std::thread& t : threads)
        t.join();
    test::PumpMessages();
    std::vector<WPARAM> own;
    // The next position expected from each thread, indexed by thread number 1 to 4, with entry 0
    // left over. How the threads interleave is open; within one thread the order must hold.
    std::vector<LPARAM> next(5, 0);
    for (const Received& r : wnd.log) {
        if (r.message == WM_APP)
            own.push_back(r.wParam);
        if (r.message == WM_APP + 1) {
            EXPECT_EQ(r.lParam, next[r.wParam]) << "thread " << r.wParam;
            next[r.wParam] = r.lParam + 1;
        }
    }
    ASSERT_EQ(own.size(), 50u);
    for (WPARAM i = 0; i < 50; ++i)
        EXPECT_EQ(own[i], i);
    for (WPARAM t = 1; t <= 4; ++t)
        EXPECT_EQ(next[t], 100);
}

TEST_F(WindowTest, SendFromAWorkerIsServedByTheModalLoopWithoutDeadlock) {
    class ModalWnd : public RecordingWnd {
    protected:
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            if (m == WM_APP + 26)
                return 42;
            // Ends the loop and keeps the window, where the default handling of WM_CLOSE would
            // destroy it. The message is logged by hand because the base class does not get to see
            // it.
            if (m == WM_CLOSE) {
                log.push_back({m, w, l});
                EndModalLoop(2);
                return 0;
            }
            return RecordingWnd::WindowProc(m, w, l);
        }
    } wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    const HWND hwnd = wnd.m_hWnd;
    std::atomic<LRESULT> answer{0};
    std::thread loader([hwnd, &answer] {
        ::SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Loading"));
        answer = ::SendMessage(hwnd, WM_APP + 26, 0, 0);
        ::SendMessage(hwnd, WM_CLOSE, 0, 0);
    });
    // The loop runs before the join: each send of the worker blocks until this thread serves it,
    // so joining first would leave the two waiting for each other.
    const int result = wnd.RunModalLoop();
    loader.join();
    // The value given to EndModalLoop comes back out of RunModalLoop.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(answer.load(), 42);
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text.str(), L"Loading");
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(WindowTest, AWaitServingSentMessagesLetsAWorkerSendUntilItEnds) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    const HWND hwnd = wnd.m_hWnd;
    std::atomic<bool> ended{false};
    std::thread worker([hwnd, &ended] {
        for (WPARAM i = 0; i < 20; ++i)
            ::SendMessage(hwnd, WM_APP + 3, i, 0);
        ended = true;
    });
    // Posted messages wait for the event loop; only the sends are served in the wait.
    wnd.PostMessage(WM_APP + 4);
    // The worker has to finish its 20 sends while this call serves them; a join in its place would
    // never return.
    WaitServingSentMessages([&] { return ended.load(); });
    worker.join();
    EXPECT_EQ(wnd.Count(WM_APP + 3), 20);
    EXPECT_EQ(wnd.Count(WM_APP + 4), 0);
    test::PumpMessages();
    EXPECT_EQ(wnd.Count(WM_APP + 4), 1);
}

TEST_F(WindowTest, AnApplicationWindowKeepsItsOwnerButHasNoTransientParent) {
    RecordingWnd owner;
    ASSERT_TRUE(owner.CreatePopup(kRect));
    CWnd owned;
    ASSERT_TRUE(owned.CreateEx(0, AfxRegisterWndClass(0), L"owned", WS_POPUP, kRect, &owner, 0));
    // The widget pointer stays valid across the style changes, so the checks follow one widget as
    // its parent is taken away and given back.
    const QWidget* widget = detail::WndAccess::State(&owned).widget;
    EXPECT_EQ(widget->parentWidget(), detail::WndAccess::State(&owner).widget.data());
    owned.ShowWindow(SW_SHOW);
    owned.ModifyStyleEx(0, WS_EX_APPWINDOW);
    EXPECT_EQ(widget->parentWidget(), nullptr);
    EXPECT_TRUE(widget->isWindow());
    // Qt hides a widget when its parent changes, so the window has to be shown again as part of
    // the style change.
    EXPECT_TRUE(owned.IsWindowVisible());
    EXPECT_EQ(owned.GetOwner(), &owner);
    owned.ModifyStyleEx(WS_EX_APPWINDOW, 0);
    EXPECT_EQ(widget->parentWidget(), detail::WndAccess::State(&owner).widget.data());
    // Made as one, it has none from the start; it still goes with its owner.
    CWnd appWindow;
    ASSERT_TRUE(appWindow.CreateEx(WS_EX_APPWINDOW, AfxRegisterWndClass(0), L"app", WS_POPUP, kRect,
                                   &owner, 0));
    EXPECT_EQ(detail::WndAccess::State(&appWindow).widget->parentWidget(), nullptr);
    // The handles are copied first, since the objects lose theirs when the owner takes both
    // windows down with it.
    const HWND handles[] = {appWindow.m_hWnd, owned.m_hWnd};
    owner.DestroyWindow();
    for (const HWND handle : handles)
        EXPECT_FALSE(::IsWindow(handle));
}

TEST_F(WindowTest, SendFromAWorkerToADestroyedWindowReturnsAtOnce) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    const HWND stale = wnd.m_hWnd;
    wnd.DestroyWindow();
    // Starts at -1, so that the 0 expected below can only have come from SendMessage.
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&] { answer = ::SendMessage(stale, WM_APP, 0, 0); });
    // This thread serves no messages while it joins, so the send has to return without its help.
    worker.join();
    EXPECT_EQ(answer.load(), 0);
}

TEST_F(WindowTest, TimersFireEachPeriodPerWindowAndIdUntilKilled) {
    RecordingWnd a, b;
    ASSERT_TRUE(a.CreatePopup(kRect));
    ASSERT_TRUE(b.CreatePopup(kRect));
    // A timer is identified by window and id together: both windows use id 1 and must not disturb
    // each other.
    EXPECT_EQ(a.SetTimer(1, 100), 1u);
    EXPECT_EQ(a.SetTimer(2, 250), 2u);
    EXPECT_EQ(b.SetTimer(1, 1000), 1u);
    // 100 ms steps: timer 1 of a fires at 100, 200, ..., timer 2 at 250 and 500.
    for (int i = 0; i < 5; ++i)
        test::AdvanceClock(100);
    auto count = [](const RecordingWnd& w, WPARAM id) {
        int n = 0;
        for (const Received& r : w.log)
            n += r.message == WM_TIMER && r.wParam == id;
        return n;
    };
    EXPECT_EQ(count(a, 1), 5);
    // The steps of 100 ms reach 250 only at 300, yet the next firing is due at 500 and not at 550:
    // the period counts from the due time.
    EXPECT_EQ(count(a, 2), 2);
    EXPECT_EQ(count(b, 1), 0);
    EXPECT_TRUE(a.KillTimer(1));
    // The second call finds no such timer any more and says so.
    EXPECT_FALSE(a.KillTimer(1));
    // One step from 500 to 1000 ms. Timer 2 is due twice in it, at 750 and 1000, which takes it
    // from 2 to 4, and the timer of b fires for the first time at 1000.
    test::AdvanceClock(500);
    EXPECT_EQ(count(a, 1), 5);
    EXPECT_EQ(count(a, 2), 4);
    EXPECT_EQ(count(b, 1), 1);
}

TEST_F(WindowTest, KillTimerTakesBackAWaitingTimerMessage) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    wnd.SetTimer(7, 50);
    // The real clock must not add a firing of its own. The 60 ms below lie past the first due time
    // at 50 and before the second at 100.
    rf::mfc::test::UseManualClock(true);
    // Due, queued, then killed before the queue is served.
    rf::mfc::detail::TimerService::Instance().Advance(60);
    wnd.KillTimer(7);
    test::PumpMessages();
    EXPECT_EQ(wnd.Count(WM_TIMER), 0);
}

TEST_F(WindowTest, DoubleBufferedPaintShowsInTheWindow) {
    BufferedWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    wnd.UpdateWindow();
    // The pixel is read as ARGB, so opaque red is 0xFFFF0000, while a COLORREF keeps red in its
    // lowest byte.
    EXPECT_EQ(test::WindowPixel(wnd.m_hWnd, 10, 10), 0xFFFF0000u);
    // The last pixel of the client area of 200 by 150, so the copy has to reach both far edges.
    EXPECT_EQ(test::WindowPixel(wnd.m_hWnd, 199, 149), 0xFFFF0000u);
    wnd.color = RGB(0, 0, 255);
    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    EXPECT_EQ(test::WindowPixel(wnd.m_hWnd, 100, 70), 0xFF0000FFu);
    EXPECT_GE(wnd.Count(WM_PAINT), 2);
}

TEST_F(WindowTest, AChildMadeHiddenStaysHiddenWhenItsParentIsShown) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreatePopup(kRect));
    // The parent is shown after its child exists, as a window that makes its children in
    // WM_CREATE is.
    RecordingWnd middle;
    ASSERT_TRUE(middle.Create(nullptr, L"", WS_CHILD, CRect(0, 0, 200, 150), &parent, 1));
    RecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD, CRect(10, 10, 60, 60), &middle, 2));
    // Shown, hidden and shown again, because Qt shows the children along with a parent unless they
    // were hidden explicitly.
    middle.ShowWindow(SW_SHOW);
    middle.ShowWindow(SW_HIDE);
    middle.ShowWindow(SW_SHOW);
    EXPECT_FALSE(child.IsWindowVisible());
    // The window's visible style and the widget's state are two things, and both have to agree
    // that the child is hidden.
    EXPECT_FALSE(detail::WndAccess::State(&child).widget->isVisible()) << "on the screen too";
    child.ShowWindow(SW_SHOW);
    EXPECT_TRUE(detail::WndAccess::State(&child).widget->isVisible());
}

TEST_F(WindowTest, ALockedWindowAndItsChildrenPaintOnlyWhenTheLockGoes) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreatePopup(kRect));
    RecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 1));
    RecordingWnd other;
    ASSERT_TRUE(other.CreatePopup(kRect));
    // Paints whatever creation left invalid, so that the counts taken next are a firm starting
    // point.
    parent.UpdateWindow();
    child.UpdateWindow();
    const int parentPaints = parent.Count(WM_PAINT);
    const int childPaints = child.Count(WM_PAINT);

    ASSERT_TRUE(parent.LockWindowUpdate());
    EXPECT_FALSE(other.LockWindowUpdate()) << "one locked window at a time";
    parent.Invalidate();
    child.Invalidate();
    // UpdateWindow normally paints an invalid window before it returns, so unchanged counts show
    // that the lock held the paint back.
    parent.UpdateWindow();
    child.UpdateWindow();
    EXPECT_EQ(parent.Count(WM_PAINT), parentPaints);
    EXPECT_EQ(child.Count(WM_PAINT), childPaints);

    parent.UnlockWindowUpdate();
    // Nothing is invalidated again here: the paint comes from the invalid area that was kept
    // during the lock.
    parent.UpdateWindow();
    child.UpdateWindow();
    EXPECT_GT(parent.Count(WM_PAINT), parentPaints);
    EXPECT_GT(child.Count(WM_PAINT), childPaints);
    // The refusal above was due to the other lock alone, so this must work once that lock is gone.
    EXPECT_TRUE(other.LockWindowUpdate());
    other.UnlockWindowUpdate();
}

TEST_F(WindowTest, AWindowMakesItsSurfaceWhenFirstDrawnAndKeepsWhatWasDrawnAcrossAResize) {
    RecordingWnd hidden;
    // WS_POPUP without WS_VISIBLE leaves the window hidden, which keeps a paint from making the
    // surface early.
    ASSERT_TRUE(hidden.CreatePopup(kRect, CS_DBLCLKS, WS_POPUP));
    RecordingWnd child;
    ASSERT_TRUE(child.CreateEx(0, AfxRegisterWndClass(0, nullptr, CreateSolidBrush(RGB(0, 128, 0))),
                               L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 50}, &hidden, 1));
    hidden.MoveWindow(0, 0, 120, 90);
    test::PumpMessages();
    // Returns a reference into the window's state, so each call looks at the surface as it is at
    // that moment.
    const auto surface = [](CWnd& w) -> const QImage& {
        return detail::WndAccess::State(&w).surface;
    };
    EXPECT_TRUE(surface(hidden).isNull()) << "never drawn";
    EXPECT_TRUE(surface(child).isNull()) << "its parent never shown";

    CDC* dc = hidden.GetDC();
    ASSERT_NE(dc, nullptr);
    dc->FillSolidRect(0, 0, 10, 10, RGB(255, 0, 0));
    hidden.ReleaseDC(dc);
    ASSERT_FALSE(surface(hidden).isNull());
    // The surface takes the size after the move, 120 by 90, and not that of kRect.
    EXPECT_EQ(surface(hidden).size(), QSize(120, 90));
    hidden.MoveWindow(0, 0, 160, 100);
    EXPECT_EQ(surface(hidden).size(), QSize(160, 100));
    EXPECT_EQ(surface(hidden).pixel(5, 5), 0xFFFF0000u) << "kept across the resize";
    // Drawing on the parent makes no surface for the child.
    EXPECT_TRUE(surface(child).isNull());

    hidden.ShowWindow(SW_SHOW);
    hidden.UpdateWindow();
    // The child has no paint handler of its own; the green comes from the brush of its window
    // class.
    EXPECT_EQ(test::WindowPixel(child.m_hWnd, 5, 5), 0xFF008000u) << "painted once shown";
    EXPECT_EQ(surface(child).size(), QSize(50, 50));
}

TEST_F(WindowTest, ClassBackgroundErasesWhenThePaintHandlerDoesNot) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0, nullptr, CreateSolidBrush(RGB(0, 128, 0))),
                             L"", WS_POPUP | WS_VISIBLE, kRect, nullptr, 0));
    wnd.UpdateWindow();
    // The brush is RGB(0, 128, 0), and 128 is 0x80, hence 0xFF008000 as an opaque pixel.
    EXPECT_EQ(test::WindowPixel(wnd.m_hWnd, 5, 5), 0xFF008000u);
    EXPECT_GE(wnd.Count(WM_ERASEBKGND), 1);
}

TEST_F(WindowTest, WindowTextGoesThroughTheTextMessages) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    wnd.SetWindowText(L"Kestra");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text.str(), L"Kestra");
    // The length leaves out the terminating null.
    EXPECT_EQ(wnd.GetWindowTextLength(), 6);
    EXPECT_EQ(wnd.Count(WM_SETTEXT), 1);
    wchar_t small[4];
    // Room for four characters means three and the terminating null, and the return value counts
    // the three that were copied.
    EXPECT_EQ(wnd.GetWindowText(small, 4), 3);
    EXPECT_STREQ(small, L"Kes");
}

TEST_F(WindowTest, MoveAndShowSendTheirMessages) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect, CS_DBLCLKS, WS_POPUP));
    EXPECT_FALSE(wnd.IsWindowVisible());
    // Creation has already logged a move and a size, which must not be mixed with those of the
    // call under test.
    wnd.log.clear();
    wnd.MoveWindow(10, 20, 50, 40);
    const std::vector<UINT> moved{WM_NCCALCSIZE, WM_MOVE, WM_SIZE};
    EXPECT_EQ(wnd.Only({WM_NCCALCSIZE, WM_MOVE, WM_SIZE}), moved);
    CRect rc;
    wnd.GetWindowRect(&rc);
    // MoveWindow takes a width and a height, so the far corner is 10 + 50 = 60 and 20 + 40 = 60.
    EXPECT_EQ(rc, CRect(10, 20, 60, 60));
    wnd.log.clear();
    // The zeros for position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE, hence no
    // WM_SIZE below.
    wnd.SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    EXPECT_TRUE(wnd.IsWindowVisible());
    EXPECT_EQ(wnd.Count(WM_SHOWWINDOW), 1);
    EXPECT_EQ(wnd.Count(WM_SIZE), 0);
    wnd.ShowWindow(SW_HIDE);
    EXPECT_FALSE(wnd.IsWindowVisible());
}

TEST_F(WindowTest, DefaultCloseDestroysTheWindow) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    // Nothing here handles WM_CLOSE, so it falls through to the default, which destroys the window
    // before the send returns.
    wnd.SendMessage(WM_CLOSE);
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(wnd.Count(WM_DESTROY), 1);
}

TEST_F(WindowTest, PreTranslateMessageSeesPostedMessagesFirst) {
    class Swallowing : public RecordingWnd {
    public:
        int seen = 0;
        // TRUE swallows the message before it is dispatched. The messages are posted to the child,
        // so the parent sees them on their way to another window.
        BOOL PreTranslateMessage(MSG* msg) override {
            if (msg->message == WM_APP + 3) {
                ++seen;
                return TRUE;
            }
            return FALSE;
        }
    } parent;
    RecordingWnd child;
    ASSERT_TRUE(parent.CreatePopup(kRect));
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 5));
    CWinApp app;
    child.PostMessage(WM_APP + 3);
    child.PostMessage(WM_APP + 4);
    test::PumpMessages();
    EXPECT_EQ(parent.seen, 1);
    EXPECT_EQ(child.Count(WM_APP + 3), 0);
    EXPECT_EQ(child.Count(WM_APP + 4), 1);
}

TEST_F(WindowTest, MessageMapEntriesRouteRegisteredMessages) {
    MappedWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    EXPECT_EQ(wnd.SendMessage(WM_USER + 2, 40, 2), 42);
    // Messages without an entry take the ordinary course.
    EXPECT_EQ(wnd.SendMessage(WM_USER + 3, 40, 2), 0);
}

TEST_F(WindowTest, WindowShapeIsOwnedByTheWindowAndClipsItsPainting) {
    BufferedWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect));
    // A triangle over the left half: (0, 0), (100, 0), (0, 150).
    const POINT triangle[] = {{0, 0}, {100, 0}, {0, 150}};
    CRgn shape;
    ASSERT_TRUE(shape.CreatePolygonRgn(triangle, 3, WINDING));
    // Kept to test the ownership: the plain handle can still be used after the region has passed
    // to the window.
    const HRGN handle = shape;
    ASSERT_TRUE(SetWindowRgn(wnd.m_hWnd, handle, TRUE));
    // The window owns it now: deleting fails and leaves the shape alone.
    EXPECT_FALSE(DeleteObject(handle));
    CRgn copy;
    // GetWindowRgn copies into a region that already exists, so an empty one is made first.
    copy.CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(GetWindowRgn(wnd.m_hWnd, copy), ERROR);
    // (10, 10) is inside the triangle, as 10/100 + 10/150 is less than 1, while (150, 100) is
    // beyond its right corner at x = 100.
    EXPECT_TRUE(copy.PtInRegion(10, 10));
    EXPECT_FALSE(copy.PtInRegion(150, 100));
    wnd.UpdateWindow();
    EXPECT_EQ(test::WindowPixel(wnd.m_hWnd, 10, 10), 0xFFFF0000u);
    // OnPaint fills the full client area, so a pixel still at 0 was cut off by the shape.
    EXPECT_EQ(test::WindowPixel(wnd.m_hWnd, 150, 100), 0u);
}

TEST_F(WindowTest, AWindowThatDeletesItselfAfterNcDestroyLeavesNothingBehind) {
    class SelfDeleting : public CWnd {
    public:
        // The flag lives in the test and not in the object, so it can be read after the object has
        // deleted itself.
        explicit SelfDeleting(bool& gone) : m_gone(gone) {}
        ~SelfDeleting() override { m_gone = true; }

    protected:
        void OnLButtonUp(UINT, CPoint) override { DestroyWindow(); }
        // The last call a window makes on its object during destruction, which is why the delete
        // belongs here and not in the mouse handler, where DestroyWindow still has to return.
        void PostNcDestroy() override { delete this; }

    private:
        bool& m_gone;
    };
    bool gone = false;
    // Holds the object until creation has succeeded; after the release a second owner would delete
    // it twice.
    auto owned = std::make_unique<SelfDeleting>(gone);
    ASSERT_TRUE(owned->CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, kRect, nullptr, 0));
    const HWND hwnd = owned.release()->m_hWnd; // from here the window owns itself
    // (150, 150) is inside kRect on the screen, so press and release both go to this window, and
    // the release makes it destroy itself.
    test::PressMouse(test::Button::Left, POINT{150, 150}, 100);
    test::ReleaseMouse(test::Button::Left, POINT{150, 150}, 110);
    test::PumpMessages();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, RunCallsOnIdleWhenTheQueueEmptiesAndEndsOnQuit) {
    class IdleApp : public CWinApp {
    public:
        std::vector<LONG> counts;
        int quitCode = 0;
        // The count starts at 0 and rises with each further call in the same idle period. TRUE
        // asks for another call, FALSE lets the loop wait for messages.
        BOOL OnIdle(LONG count) override {
            counts.push_back(count);
            // Asks for one more call, then quits.
            if (count == 0)
                return TRUE;
            PostQuitMessage(quitCode);
            return FALSE;
        }
    } app;
    app.quitCode = 5;
    // Run returns the code that was given to PostQuitMessage.
    EXPECT_EQ(app.Run(), 5);
    ASSERT_GE(app.counts.size(), 2u);
    EXPECT_EQ(app.counts[0], 0);
    EXPECT_EQ(app.counts[1], 1);
}

TEST_F(WindowTest, ThreadMessagesReachTheApplication) {
    class ThreadApp : public CWinApp {
    public:
        std::vector<UINT> seen;
        void OnThreadMessage(MSG* msg) override { seen.push_back(msg->message); }
    } app;
    std::thread worker([&] { EXPECT_TRUE(PostThreadMessage(app.m_nThreadID, WM_APP + 9, 0, 0)); });
    // Joined before the main thread posts its own message, which fixes the order expected at the
    // end.
    worker.join();
    EXPECT_FALSE(PostThreadMessage(app.m_nThreadID + 12345, WM_APP + 9, 0, 0));
    // A window-less post from the main thread is a thread message too.
    EXPECT_TRUE(PostMessage(nullptr, WM_APP + 10, 0, 0));
    test::PumpMessages();
    EXPECT_EQ(app.seen, (std::vector<UINT>{WM_APP + 9, WM_APP + 10}));
}

TEST_F(WindowTest, MaximiseFillsTheWorkAreaAndRestoreReturns) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect, CS_DBLCLKS, WS_POPUP | WS_VISIBLE | WS_THICKFRAME));
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    wnd.ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(wnd.IsZoomed());
    CRect rc;
    wnd.GetWindowRect(&rc);
    // The maximised window matches the work area exactly, with no frame reaching past its edges.
    EXPECT_EQ(rc, CRect(work));
    EXPECT_EQ(wnd.Last(WM_SIZE)->wParam, SIZE_MAXIMIZED);
    wnd.ShowWindow(SW_RESTORE);
    EXPECT_FALSE(wnd.IsZoomed());
    wnd.GetWindowRect(&rc);
    // The old rectangle has to be remembered when maximising, because the window's own rectangle
    // has been overwritten by then.
    EXPECT_EQ(rc, CRect(kRect));
    EXPECT_EQ(wnd.Last(WM_SIZE)->wParam, SIZE_RESTORED);
}

TEST_F(WindowTest, PlacementKeepsTheRestoredRectangleWhileMaximised) {
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect, CS_DBLCLKS, WS_POPUP | WS_VISIBLE | WS_THICKFRAME));
    wnd.ShowWindow(SW_SHOWMAXIMIZED);
    WINDOWPLACEMENT placement{};
    EXPECT_FALSE(GetWindowPlacement(wnd.m_hWnd, &placement)); // length not set
    placement.length = sizeof(WINDOWPLACEMENT);
    ASSERT_TRUE(GetWindowPlacement(wnd.m_hWnd, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The window itself fills the work area now; the placement still reports where it goes back
    // to.
    EXPECT_EQ(CRect(placement.rcNormalPosition), CRect(kRect));
    // Changing both the state and the rectangle in one call has to end the maximised state and put
    // the window at the new place, not the old one.
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = RECT{20, 30, 220, 130};
    ASSERT_TRUE(SetWindowPlacement(wnd.m_hWnd, &placement));
    EXPECT_FALSE(wnd.IsZoomed());
    CRect rc;
    wnd.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(20, 30, 220, 130));
}

TEST_F(WindowTest, DeferredMovesHappenTogetherAtTheEnd) {
    RecordingWnd parent, a, b;
    ASSERT_TRUE(parent.CreatePopup(kRect));
    ASSERT_TRUE(a.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 1));
    ASSERT_TRUE(b.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 2));
    HDWP batch = BeginDeferWindowPos(2);
    // Each call returns the handle to use from then on, and null on failure, so a single check
    // after the last one covers the batch.
    batch = DeferWindowPos(batch, a.m_hWnd, nullptr, 5, 5, 20, 20, SWP_NOZORDER);
    batch = DeferWindowPos(batch, b.m_hWnd, nullptr, 50, 5, 30, 20, SWP_NOZORDER);
    ASSERT_NE(batch, nullptr);
    CRect rc;
    a.GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 10); // nothing moved yet
    ASSERT_TRUE(EndDeferWindowPos(batch));
    a.GetWindowRect(&rc);
    // Positions are relative to the parent at (100, 100): 5 + 100 = 105 and, with a width of 20,
    // 125. The second child runs from 150 to 180.
    EXPECT_EQ(rc, CRect(105, 105, 125, 125));
    b.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(150, 105, 180, 125));
    // The first call has used up the batch, so its handle is no longer valid.
    EXPECT_FALSE(EndDeferWindowPos(batch));
}

TEST_F(WindowTest, MinimumTrackingSizeComesFromGetMinMaxInfo) {
    class Limited : public RecordingWnd {
        void OnGetMinMaxInfo(MINMAXINFO* info) override { info->ptMinTrackSize = POINT{150, 100}; }
    } wnd;
    ASSERT_TRUE(wnd.CreatePopup(kRect, CS_DBLCLKS, WS_POPUP | WS_VISIBLE | WS_THICKFRAME));
    // The limits are asked for once while the window is created.
    EXPECT_EQ(wnd.Count(WM_GETMINMAXINFO), 1);
    // Placing the window by a call is not limited, as on Windows.
    wnd.MoveWindow(0, 0, 80, 60);
    CRect rc;
    wnd.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 80, 60));
}

// Frame buffers freed on decoding threads must not stay resident: the application sets the heap
// up before any thread starts.
TEST_F(WindowTest, TheApplicationsHeapGivesBackTheLargeBlocksItFrees) {
    // The limit is 1 MiB, 1048576 bytes, so a small remainder is accepted while a large block that
    // stays behind is not.
    EXPECT_LT(rftest::HeldAfterALargeBlockIsFreed(), std::size_t(1) << 20);
}
