// The library page frame, the mode bar, the item grid with its hover previews and drags, and the
// Animations tab: geometry as tables, previews against a recording fake player and against
// clips written by the engine's test-media writer.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AnimationLibraryStore.h"
#include "document/DragKinds.h"
#include "document/LibraryItemStore.h"
#include "engine_api/Engine.h"
#include "engine_api/PlayOptions.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "library/AnimationLibraryWnd.h"
#include "library/LibraryItemsWnd.h"
#include "library/ModeSwitchBar.h"
#include "library/TabPageItemBaseWnd.h"
#include "platform/mfc/DragDrop.h"
#include "platform/win/Clock.h"
#include "platform/win/TextConversion.h"
#include "settings/DragDropWnd.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/library/DragRecordingTarget.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace mt = rf::mfc::test;

namespace {

// The parent popup's place on the screen. It is not (0, 0), so client and screen coordinates
// differ, and code that mixes them up gives visibly different results.
constexpr POINT kGridOrigin{40, 30};

// Reads one pixel as a COLORREF. The window pixel has red in bits 16 to 23 while a COLORREF keeps
// red in the low byte, so the channels are repacked and alpha is dropped: 0xFF102030 becomes
// RGB(0x10, 0x20, 0x30), which is 0x00302010.
COLORREF ShownPixel(HWND hwnd, int x, int y) {
    const DWORD argb = mt::WindowPixel(hwnd, x, y);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

// Packs x into the low word and y into the high word, the layout mouse messages use for their
// lParam.
LPARAM PointAt(int x, int y) {
    return MAKELPARAM(x, y);
}

// A clock for the preview loops: each wait counts as one sleep and lasts until the test steps
// the clock to its deadline (or the loop is stopped), so a test moves one sleep at a time.
class SteppedClock final : public IClock {
public:
    // Takes the lock because a preview loop reads the time on its own thread while the test thread
    // moves it.
    std::chrono::nanoseconds Now() const override {
        std::lock_guard hold(m_lock);
        return m_now;
    }
    // The caller holds its own mutex on entry, so the lock order here is the caller's mutex first,
    // then m_lock. A deadline already reached returns at once and is not counted as a sleep.
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds deadline) override {
        {
            std::lock_guard hold(m_lock);
            if (m_now >= deadline)
                return;
            // The sleep is registered while the caller's mutex is still held. Step needs that
            // mutex to notify, so it cannot slip in between this bookkeeping and the wait below,
            // and no wake-up is lost.
            ++m_sleeps;
            m_wake = &wake;
            m_wakeLock = lock.mutex();
            m_deadline = deadline;
            ++m_asleep;
            m_changed.notify_all();
        }
        // Waits once without a predicate, so a step, a stop or a spurious wake-up all return. The
        // caller has to check its own stop flag and the time again.
        wake.wait(lock);
        std::lock_guard hold(m_lock);
        --m_asleep;
    }
    // Does not block: it moves the time to the deadline itself. The maximum keeps the time from
    // running backwards when the deadline has already passed.
    void SleepUntil(std::chrono::nanoseconds deadline) override {
        std::lock_guard hold(m_lock);
        m_now = std::max(m_now, deadline);
    }
    // Blocks until the count of sleeps begun reaches n (a failure after ten seconds).
    void WaitForSleeps(int n) {
        // The count runs from the clock's creation and is never reset, so a test that has seen one
        // sleep waits for 2 to see the next. The failure is not fatal and the test goes on.
        std::unique_lock hold(m_lock);
        if (!m_changed.wait_for(hold, std::chrono::seconds(10), [&] { return m_sleeps >= n; }))
            ADD_FAILURE() << "no more than " << m_sleeps << " sleeps, waited for " << n;
    }
    // Blocks until a loop is in a sleep (a failure after ten seconds).
    void WaitForASleeper() {
        // Looks at the sleeps still open instead of the total, for tests where quick starts and
        // stops leave the number of sleeps unknown.
        std::unique_lock hold(m_lock);
        if (!m_changed.wait_for(hold, std::chrono::seconds(10), [&] { return m_asleep > 0; }))
            ADD_FAILURE() << "no loop sleeps";
    }
    // Ends the last sleep begun: the time moves to its deadline.
    void Step() {
        // The waiter's pointers are copied under m_lock, and its mutex is taken only after m_lock
        // is released. Holding both would reverse the order used in WaitUntil and could deadlock.
        // The loop that slept last must still exist, because the pointers are kept after its sleep
        // ends.
        std::condition_variable* wake = nullptr;
        std::mutex* wakeLock = nullptr;
        {
            std::lock_guard hold(m_lock);
            // With the time at 0 and a deadline of 30 ms the time becomes 30 ms. Before the first
            // sleep the deadline is 0 and there is no waiter, so a step changes nothing.
            m_now = std::max(m_now, m_deadline);
            wake = m_wake;
            wakeLock = m_wakeLock;
        }
        if (wake) {
            std::lock_guard hold(*wakeLock);
            wake->notify_all();
        }
    }

private:
    // Mutable because the const Now() has to lock it. It guards every field below.
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::chrono::nanoseconds m_now{0};
    std::chrono::nanoseconds m_deadline{0};
    // Borrowed from the last caller of WaitUntil and not owned. Both are null until the first
    // sleep is registered.
    std::condition_variable* m_wake = nullptr;
    std::mutex* m_wakeLock = nullptr;
    // Sleeps begun since the clock was made. It only grows.
    int m_sleeps = 0;
    int m_asleep = 0; // sleeps begun and not ended
};

// A player service that writes down what it is asked and notices interleaved streams.
class RecordingPlayer final : public QorVE::QorVEPlayerService {
public:
    // The option is cast without a check, so callers must pass a single-play option. The size,
    // format and mode kept are those of the latest call.
    bool Open(QorVE::IQorVEUnknown* option) override {
        std::lock_guard hold(m_lock);
        const auto* single = static_cast<QorVE::options::QorVESinglePlayOption*>(option);
        // A second open before a close means two preview loops share the player at the same time.
        // The flag stays set, so a test can check it once at its end.
        if (m_open)
            interleaved = true;
        m_open = true;
        calls.push_back("open " + WideToUtf8(single->GetSourcePath()));
        width = single->GetWidth();
        height = single->GetHeight();
        format = single->GetFormatCode();
        mode = single->GetMode();
        return false;
    }
    // Recorded even when nothing is open, so a surplus close shows up in the call list.
    void Close() override {
        std::lock_guard hold(m_lock);
        m_open = false;
        calls.push_back("close");
    }
    // Counts only seeks to the very start. A null position or any other position succeeds without
    // being counted.
    bool Seek(const QorVE::VETimeStamp* position) override {
        std::lock_guard hold(m_lock);
        if (position && position->seconds == 0 && position->frames == 0)
            ++rewinds;
        return true;
    }
    // Never delivers a frame, so a preview loop on this player rewinds and sleeps without showing
    // anything.
    bool NextFrame(QorVE::EngineSampleRecord*) override { return false; }
    void SetPlayEnd(const QorVE::VETimeStamp*) override {}
    bool DecodeSingleFrame(LPCWSTR, QorVE::VETimeStamp, int, SIZE*,
                           QorVE::QorVEMediaSample**) override {
        return false;
    }
    QorVE::VETimeStamp GetDuration() override { return {}; }
    bool ReadVideoSample(QorVE::EngineSampleRecord*) override { return false; }
    bool ReadSoundSample(QorVE::EngineSampleRecord*) override { return false; }
    bool ReadVideoFrameSet(QorVE::EngineFrameSetRecord*) override { return false; }
    bool ReadAudioSample(QorVE::EngineFrameSetRecord*) override { return false; }

    // Returns a copy made under the lock, because a preview thread may still be appending to the
    // list.
    std::vector<std::string> Calls() {
        std::lock_guard hold(m_lock);
        return calls;
    }

    // These public fields have no lock of their own for readers. Tests read them directly only
    // after WaitForPreviewEnd, when no loop writes any more.
    std::vector<std::string> calls;
    bool interleaved = false;
    int rewinds = 0;
    int width = 0, height = 0, format = 0, mode = 0;

private:
    std::mutex m_lock;
    // True between an open and the next close; guarded by m_lock.
    bool m_open = false;
};

// An items window over a store of plain items, one per path.
class TestItemsWnd : public CLibraryItemsWnd {
public:
    TestItemsWnd(CLibraryItemStore* store, std::vector<CString> paths)
        : CLibraryItemsWnd(store, 4001), m_paths(std::move(paths)) {}

    // The preview frames that reached the window, and the item indexes they named.
    std::vector<WPARAM> frameIndexes;

protected:
    // Notes the frame message and then still passes it to the base class, so the window under test
    // behaves as it would without the recording.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kMsgLibraryPreviewFrame)
            frameIndexes.push_back(wParam);
        return CLibraryItemsWnd::WindowProc(message, wParam, lParam);
    }

    // Fills the store with one item per path. The index given to an item equals its position in
    // the store, which is why the index in a frame message can be compared with the item that was
    // hovered.
    void BuildStoreItems() override {
        GetStore()->SetOwnerWindow(this);
        int index = 0;
        for (const CString& path : m_paths) {
            auto item = std::make_unique<CRFMiniVideoPreviewCtrl>(
                GetStore()->GetPlayer(), this, index, CRFMiniVideoPreviewCtrl::kCategoryAnimation);
            item->SetPreviewPath(path);
            // The caption carries the index, so item 2 is called "Item 2"; the tooltip test relies
            // on this text.
            item->SetCaption(CString(L"Item ") + CString(std::to_wstring(index).c_str()));
            GetStore()->AddItem(std::move(item));
            ++index;
        }
    }

private:
    std::vector<CString> m_paths;
};

// Numbers the paths from 0: Paths(2) gives /nowhere/clip0.mp4 and /nowhere/clip1.mp4. Tests that
// only look at geometry do not need the files to exist.
std::vector<CString> Paths(int count, const wchar_t* stem = L"/nowhere/clip") {
    std::vector<CString> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(CString(stem) + CString(std::to_wstring(i).c_str()) + L".mp4");
    return paths;
}

class LibraryGridTest : public WindowTest {
protected:
    // The DPI is fixed at 96 before any window exists, so the pixel numbers in the tests hold on
    // every screen. The colour table and the DIB factory also come before the first window. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        WindowTest::SetUp();
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::FillColorTable();
        CreateDIBFactory();
        ASSERT_TRUE(parent.CreatePopup(
            RECT{kGridOrigin.x, kGridOrigin.y, kGridOrigin.x + 700, kGridOrigin.y + 700}));
    }
    // A test may have destroyed the window or the store already, so the handle is checked first.
    // The window object goes before the store because it was built on a raw pointer to it.
    void TearDown() override {
        if (window && window->GetSafeHwnd())
            window->DestroyWindow();
        window.reset();
        store.reset();
        WindowTest::TearDown();
    }

    // A grid of count items in a client of that size, at the parent's origin.
    void MakeGrid(int count, int width, int height, std::vector<CString> paths = {}) {
        // Given paths decide the number of items, and count is used only when there are none. A
        // second call replaces both store and window, so a caller that loops destroys the old
        // window first.
        store = std::make_unique<CLibraryItemStore>();
        window = std::make_unique<TestItemsWnd>(store.get(), paths.empty() ? Paths(count) : paths);
        ASSERT_TRUE(window->Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                   CRect(0, 0, width, height), &parent, 4000));
        window->MoveWindow(0, 0, width, height, TRUE);
    }
    CRect ItemRect(int i) const { return store->GetItem(i)->GetItemRect(); }
    // Sent as a scroll bar control would send it, with the code in the low word and the bar's
    // handle as lParam. The message is handled before the call returns, so the position can be
    // checked at once.
    void Scroll(UINT code) {
        window->SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0),
                            reinterpret_cast<LPARAM>(window->GetScrollControl().GetSafeHwnd()));
    }
    // The delta goes into the high word and keeps its sign there. Negative values scroll down, and
    // 120 is one notch.
    void Wheel(short delta) {
        window->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), PointAt(0, 0));
    }
    // A point ten pixels inside the item's present rectangle. The rectangle moves with scrolling,
    // so the point is computed afresh on each call.
    POINT Inside(int i) const {
        const CRect r = ItemRect(i);
        return POINT{r.left + 10, r.top + 10};
    }
    // Sends the hover message directly, so no test waits for the system's hover time.
    void Hover(int i) {
        const POINT p = Inside(i);
        window->SendMessage(WM_MOUSEHOVER, 0, PointAt(p.x, p.y));
    }
    void MoveTo(int i) {
        const POINT p = Inside(i);
        window->SendMessage(WM_MOUSEMOVE, 0, PointAt(p.x, p.y));
    }

    // Declared in the order parent, store, window, so that destruction runs the other way and the
    // window never outlives what it points to.
    RecordingWnd parent;
    std::unique_ptr<CLibraryItemStore> store;
    std::unique_ptr<TestItemsWnd> window;
};

} // namespace

// --- mode bar --------------------------------------------------------------------------------

TEST_F(LibraryGridTest, ModeBarCellsShareTheWidthRoundedAndClippedAtTheRight) {
    struct Case {
        int width;
        int buttons;
        // The right edge of each cell. Left edges need no column of their own, because each cell
        // must begin where the one before it ended.
        std::vector<int> rights;
    };
    const Case cases[] = {
        {100, 3, {33, 66, 99}},              // 33.33 + 0.5 truncated: 1 pixel stays uncovered
        {100, 4, {25, 50, 75, 100}},         // exact
        {100, 6, {17, 34, 51, 68, 85, 100}}, // 17 each: the last cell is clipped
        {10, 3, {3, 6, 9}},
        {0, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CModeSwitchBar bar;
        for (int i = 0; i < c.buttons; ++i)
            bar.AddButton(10 + i, L"Mode", [](CWnd*, unsigned) {});
        ASSERT_TRUE(bar.Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                               CRect(0, 0, c.width, 30), &parent, 34074));
        bar.MoveWindow(0, 0, c.width, 30, TRUE);
        // A cell is width / buttons + 0.5, truncated. For 100 and 6 that is 17.17, so 17; six of
        // them would end at 102 and the last is cut to 100. For width 0 it is 0, so the cells are
        // empty but still placed.
        std::vector<int> rights;
        int left = 0;
        for (const auto& button : bar.GetButtons()) {
            EXPECT_EQ(button->rect.left, left);
            // One pixel stays free above and below the cells, so a bar 30 high has cells from 1 to
            // 29.
            EXPECT_EQ(button->rect.top, 1);
            EXPECT_EQ(button->rect.bottom, 29);
            rights.push_back(button->rect.right);
            left = button->rect.right;
        }
        EXPECT_EQ(rights, c.rights);
        bar.DestroyWindow();
    }
}

TEST_F(LibraryGridTest, ModeBarClicksRunTheCallbackOfANewCurrentButtonOnly) {
    std::vector<std::pair<CWnd*, unsigned>> calls;
    CModeSwitchBar bar;
    // The first button added is the current one until a click or SetCurrentButton changes it.
    for (int id : {7, 8, 9})
        bar.AddButton(id, L"In", [&calls](CWnd* p, unsigned i) { calls.emplace_back(p, i); });
    ASSERT_TRUE(bar.Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                           CRect(0, 0, 100, 30), &parent, 34074));
    bar.MoveWindow(0, 0, 100, 30, TRUE);
    bar.AddButton(10, L"Late", [&calls](CWnd* p, unsigned i) { calls.emplace_back(p, i); });
    EXPECT_TRUE(bar.GetButtons().back()->rect.IsRectEmpty()) << "laid out at the next WM_SIZE";

    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(10, 10));
    EXPECT_TRUE(calls.empty()) << "the current button";
    // The three cells end at 33, 66 and 99, and right edges are exclusive, so x = 99 lies past the
    // last one. The late button has no area yet and cannot be hit either.
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(99, 10));
    EXPECT_TRUE(calls.empty()) << "beside every button";
    // x = 70 falls into the third cell, 66 to 99, whose button has id 9 and index 2. The callback
    // gets the bar's parent and the id, not the index.
    bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, PointAt(70, 10));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, &parent);
    EXPECT_EQ(calls[0].second, 9u);
    EXPECT_EQ(bar.GetCurrentIndex(), 2u);

    bar.SetCurrentButton(42);
    EXPECT_EQ(bar.GetCurrentIndex(), 2u) << "no button has that id";
    bar.SetCurrentButton(8);
    EXPECT_EQ(bar.GetCurrentIndex(), 1u);
    EXPECT_EQ(calls.size(), 1u) << "setting the current button runs no callback";
    // The current button is underlined in the accent colour at its bottom.
    EXPECT_EQ(ShownPixel(bar.GetSafeHwnd(), 50, 27), CUITheme::GetColor016());
    EXPECT_EQ(ShownPixel(bar.GetSafeHwnd(), 10, 27), CUITheme::GetColor040());
    bar.DestroyWindow();
}

// --- page frame ------------------------------------------------------------------------------

namespace {

// A page without children that keeps each client rectangle it is asked to lay out, so a test can
// see when layout ran and with what size.
class ProbePage : public CTabPageItemBaseWnd {
public:
    void Refresh() override { RedrawNow(); }
    void LayoutChildren(const RECT& client) override { layouts.push_back(client); }
    std::vector<CRect> layouts;
};

} // namespace

TEST_F(LibraryGridTest, APageDrawsItsHeaderAndLaysOutEveryClientEvenAnEmptyOne) {
    ProbePage page;
    ASSERT_TRUE(page.Create(nullptr, L"Animations", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 300),
                            &parent, 3027));
    page.MoveWindow(0, 0, 200, 300, TRUE);
    ASSERT_FALSE(page.layouts.empty());
    EXPECT_EQ(page.layouts.back(), CRect(0, 0, 200, 300));
    // The header covers rows 0 to 33: the band down to 32 and the line in row 33. The page's own
    // background follows below it.
    EXPECT_EQ(page.GetHeaderHeight(), 34);
    EXPECT_EQ(ShownPixel(page.GetSafeHwnd(), 2, 2), CUITheme::GetColor041());
    EXPECT_EQ(ShownPixel(page.GetSafeHwnd(), 2, 33), CUITheme::GetColor027()) << "the header line";
    EXPECT_EQ(ShownPixel(page.GetSafeHwnd(), 2, 200), CUITheme::GetColor040());
    page.MoveWindow(0, 0, 200, 0, TRUE);
    // A client without height must still reach LayoutChildren; otherwise the children would keep
    // the places of the former size.
    EXPECT_EQ(page.layouts.back(), CRect(0, 0, 200, 0));
    page.DestroyWindow();
}

TEST_F(LibraryGridTest, ALongTitleEndsInAnEllipsisInsideTheHeader) {
    ProbePage page;
    ASSERT_TRUE(page.Create(nullptr, L"Animations of every kind that a project could ask for",
                            WS_CHILD | WS_VISIBLE, CRect(0, 0, 120, 100), &parent, 3027));
    page.MoveWindow(0, 0, 120, 100, TRUE);
    const HWND hwnd = page.GetSafeHwnd();
    const COLORREF band = CUITheme::GetColor041();
    // The rightmost column with text in it holds only the low dots of the ellipsis.
    int column = -1;
    // The inner break leaves only the loop over y, so the outer condition on column ends the
    // search. Rows stop at 32 because the header line in row 33 differs from the band and would
    // count as text.
    for (int x = 119; x >= 0 && column < 0; --x)
        for (int y = 0; y < 33; ++y)
            if (ShownPixel(hwnd, x, y) != band) {
                column = x;
                break;
            }
    ASSERT_GT(column, 90) << "the title fills the header up to its end";
    // Both start outside the rows 0 to 32, so the first text pixel found replaces them.
    int top = 100, bottom = -1;
    // Looks at two columns because a smoothed dot can spread over more than one.
    for (int x = column - 1; x <= column; ++x)
        for (int y = 0; y < 33; ++y)
            if (ShownPixel(hwnd, x, y) != band) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_LE(bottom - top, 3) << "a dot, not a letter";
    EXPECT_GT(top, 17) << "at the baseline, below the middle of the band";
    page.DestroyWindow();
}

// --- grid geometry ---------------------------------------------------------------------------

TEST_F(LibraryGridTest, TheGridLaysOutColumnsGapsAndTheScrollBarByTheClient) {
    struct Case {
        int width, height;
        int columns, rows;
        bool barShown;
        // Items 0, 1 and 8 of nine. Rows are 100 pixels apart and start at 10, so item 8 in two
        // columns is in row 4, from 410 to 500, and 10 more pixels below make the content height
        // of 510.
        CRect first, second, last;
    };
    // The bar's 17 pixels are taken off before the columns are counted, whether the bar is shown
    // or not. A width of 100 gives 83 / 120 = 0, which is raised to one column. For 500 the gap is
    // 20 / 3 = 6, so the second cell starts at 6 + 120 + 6 = 132.
    const Case cases[] = {
        // (300 - 17) / 120 = 2 columns, 5 rows, content 510; the gap is (300 - 240) / 3.
        {300, 520, 2, 5, false, {20, 10, 140, 100}, {160, 10, 280, 100}, {20, 410, 140, 500}},
        // Taller content: the bar takes 17 pixels, the gap is (283 - 240) / 3.
        {300, 400, 2, 5, true, {14, 10, 134, 100}, {148, 10, 268, 100}, {14, 410, 134, 500}},
        // Narrower than a cell and the bar: one column all the same, no gap.
        {100, 400, 1, 9, true, {0, 10, 120, 100}, {0, 110, 120, 200}, {0, 810, 120, 900}},
        // Four columns: the free 20 pixels are divided by 3 all the same.
        {500, 400, 4, 3, false, {6, 10, 126, 100}, {132, 10, 252, 100}, {6, 210, 126, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        MakeGrid(9, c.width, c.height);
        EXPECT_EQ(store->GetColumns(), c.columns);
        EXPECT_EQ(store->GetRows(), c.rows);
        EXPECT_EQ(window->IsScrollBarShown(), c.barShown);
        EXPECT_EQ(window->GetScrollPosition(), 0);
        EXPECT_EQ(ItemRect(0), c.first);
        EXPECT_EQ(ItemRect(1), c.second);
        EXPECT_EQ(ItemRect(8), c.last);
        const CRFMiniVideoPreviewCtrl& item = *store->GetItem(0);
        // The thumbnail is 120 by 70 at the top of the cell. Two pixels stay free below it, and
        // the caption fills the remaining 18.
        EXPECT_EQ(item.GetThumbnailRect(), CRect(c.first.left, 10, c.first.right, 80));
        EXPECT_EQ(item.GetCaptionRect(), CRect(c.first.left, 82, c.first.right, 100));
        // Destroyed here because the next round's MakeGrid replaces the store this window works
        // on.
        window->DestroyWindow();
    }
}

TEST_F(LibraryGridTest, WheelNotchesScrollTwentyPixelsAndStopAtTheEndOfTheContent) {
    MakeGrid(9, 300, 400); // content 510: the largest position is 110
    Wheel(-100);
    EXPECT_EQ(window->GetScrollPosition(), 0) << "less than a notch";
    // Two whole notches of 20 pixels each; the items' rectangles move up by the same 40.
    Wheel(-240);
    EXPECT_EQ(window->GetScrollPosition(), 40);
    EXPECT_EQ(ItemRect(0).top, 10 - 40);
    Wheel(120);
    EXPECT_EQ(window->GetScrollPosition(), 20);
    // Ten notches from 20 would lead to 220, so this runs into the limit of 510 - 400 = 110.
    for (int i = 0; i < 10; ++i)
        Wheel(-120);
    EXPECT_EQ(window->GetScrollPosition(), 110) << "content height - client height";
    Scroll(SB_PAGEUP);
    EXPECT_EQ(window->GetScrollPosition(), 0);
    Scroll(SB_BOTTOM);
    EXPECT_EQ(window->GetScrollPosition(), 110);
    Scroll(SB_LINEDOWN);
    EXPECT_EQ(window->GetScrollPosition(), 110);
    // A taller client leaves less to scroll, and one that holds everything none.
    window->MoveWindow(0, 0, 300, 450, TRUE);
    // The limit is now 510 - 450 = 60, and the old position of 110 is pulled back to it. Left
    // alone it would show empty space below the last row.
    EXPECT_EQ(window->GetScrollPosition(), 60);
    window->MoveWindow(0, 0, 300, 600, TRUE);
    EXPECT_FALSE(window->IsScrollBarShown());
    EXPECT_EQ(window->GetScrollPosition(), 0);
}

TEST_F(LibraryGridTest, TheHitTestHighlightsOnlyTheItemUnderThePoint) {
    MakeGrid(3, 300, 520);
    int index = -1;
    // A hit test also changes state: it highlights the item it finds, and a miss takes the
    // highlight away again.
    EXPECT_TRUE(store->HitTest(Inside(1), &index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(store->GetItem(1)->IsHighlighted(), 1);
    // The first cell starts at (20, 10), so (5, 5) lies in the margin.
    EXPECT_FALSE(store->HitTest(POINT{5, 5}, &index));
    EXPECT_EQ(store->GetItem(1)->IsHighlighted(), 0);
    EXPECT_EQ(store->GetTooltipText(2), L"Item 2");
    // Three items have the indexes 0 to 2. An index past the end gives an empty text.
    EXPECT_EQ(store->GetTooltipText(3), L"");
    store->StartPreviewAt(-1); // ignored
    store->StopPreviewAt(9);
}

// --- hover previews --------------------------------------------------------------------------

TEST_F(LibraryGridTest, HoveringAnotherItemStopsTheFirstPreviewBeforeTheSecondOpens) {
    SteppedClock clock;
    // Installed before any preview can start. It is declared after the clock and so is undone
    // before the clock goes. The window and the store belong to the fixture and outlive both, so
    // the loops must have ended when the test returns.
    CClockOverride useClock(clock);
    RecordingPlayer player;
    MakeGrid(3, 300, 520, Paths(3, L"/clips/a"));
    // The fake replaces the store's player before the first hover, so no preview opens a clip in
    // the real engine.
    store->GetPlayer()->service = &player;

    Hover(0);
    clock.WaitForSleeps(1); // the loop rewinds and pauses: the fake has no frames
    EXPECT_EQ(window->GetHoveredIndex(), 0);
    EXPECT_EQ(store->GetItem(0)->IsPlaying(), 1);
    // A hover on the item already playing starts nothing new, as the single open of a0 in the call
    // list shows.
    Hover(0);
    MoveTo(1); // stops the first preview; the hover message starts the next
    // The item counts as stopped as soon as the move is handled, even if its loop's thread still
    // has to finish. The close of a0 before the open of a1 shows that the second loop waited for
    // it.
    EXPECT_EQ(store->GetItem(0)->IsPlaying(), 0);
    Hover(1);
    clock.WaitForSleeps(2);
    window->SendMessage(WM_MOUSELEAVE, 0, 0);
    // Joins both loops before the player's fields are read without a lock.
    for (const auto& item : store->GetItems())
        item->WaitForPreviewEnd(); // without moving the clock: a stop ends the sleep at once
    EXPECT_EQ(window->GetHoveredIndex(), -1);
    EXPECT_EQ(player.Calls(), (std::vector<std::string>{"open /clips/a0.mp4", "close",
                                                        "open /clips/a1.mp4", "close"}));
    EXPECT_FALSE(player.interleaved);
    // At least one rewind from each of the two loops. The exact number depends on timing.
    EXPECT_GE(player.rewinds, 2);
    EXPECT_EQ(player.width, 120);
    EXPECT_EQ(player.height, 70);
    EXPECT_EQ(player.format, 21);
    EXPECT_EQ(player.mode, 1);
}

TEST_F(LibraryGridTest, AStartRightAfterAStopWaitsForTheOldLoopAndNeverRevivesIt) {
    SteppedClock clock;
    CClockOverride useClock(clock);
    RecordingPlayer player;
    MakeGrid(1, 300, 520, Paths(1, L"/clips/b"));
    store->GetPlayer()->service = &player;
    CRFMiniVideoPreviewCtrl& item = *store->GetItem(0);
    // Each round leaves a loop that has been told to stop but may not have ended, so the next
    // start meets it at varying moments.
    for (int round = 0; round < 20; ++round) {
        item.StartPreview();
        item.StartPreview(); // a second start while it plays changes nothing
        item.StopPreview();
    }
    item.StartPreview(); // every earlier loop has ended when this returns
    // The new loop's sleep may have begun before this line as well as after it.
    clock.WaitForASleeper();
    item.StopPreview();
    item.WaitForPreviewEnd();
    EXPECT_FALSE(player.interleaved);
    const std::vector<std::string> calls = player.Calls();
    ASSERT_FALSE(calls.empty());
    // Only the alternation is checked, not the length: even entries open and odd ones close. Two
    // opens in a row would mean two loops at once.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], i % 2 ? "close" : "open /clips/b0.mp4") << i;
}

TEST_F(LibraryGridTest, DestroyingAStoreWhileAnItemPlaysEndsTheLoopFirst) {
    SteppedClock clock;
    CClockOverride useClock(clock);
    RecordingPlayer player;
    MakeGrid(2, 300, 520);
    store->GetPlayer()->service = &player;
    Hover(1);
    clock.WaitForSleeps(1);
    // Only the window handle goes here. The C++ object stays in the fixture, so the item's pointer
    // to its owner remains valid while the store shuts down.
    window->DestroyWindow();
    // Destroying the store has to stop the loop and wait for it. The close must already be in the
    // list when this returns, although the clock never reached the loop's deadline.
    store.reset(); // without a step of the clock
    EXPECT_EQ(player.Calls().back(), "close");
}

TEST_F(LibraryGridTest, AnItemWithoutAnOwnerWindowOrAClipIsNeverStarted) {
    RecordingPlayer player;
    CLibraryItemStore own;
    own.GetPlayer()->service = &player;
    // The first item has a clip but no owner window, the second an owner but no clip; lacking
    // either one is enough to refuse the start. Both are declared after the store whose player
    // they use, so they are destroyed before it.
    CRFMiniVideoPreviewCtrl orphan(own.GetPlayer(), nullptr, 0, 3);
    orphan.SetPreviewPath(L"/clips/c.mp4");
    orphan.StartPreview();
    CRFMiniVideoPreviewCtrl silent(own.GetPlayer(), &parent, 1, 3);
    silent.StartPreview();
    EXPECT_EQ(orphan.IsPlaying(), 0);
    EXPECT_EQ(silent.IsPlaying(), 0);
    EXPECT_TRUE(player.Calls().empty());
}

namespace {

// Clips written by the engine's test writer, shared by the tests below.
class GeneratedClips {
public:
    // Fatal assertions cannot be used in a constructor, so a failure is kept as text and each test
    // asserts that Failure() is empty before it uses a path.
    GeneratedClips() {
        rf::testmedia::MediaSpec spec;
        spec.withSound = false;
        spec.frameCount = 30;
        std::string reason;
        for (const char* name : {"a.mp4", "b.mp4"})
            if (!rf::testmedia::WriteMedia(m_folder.File(name), spec, &reason))
                m_failure = reason;
    }
    CString Path(const char* name) const {
        return CString(Utf8ToWide(m_folder.File(name)).c_str());
    }
    const std::string& Failure() const { return m_failure; }

private:
    TempFolder m_folder;
    std::string m_failure;
};

} // namespace

TEST_F(LibraryGridTest, AHoveredItemPlaysItsClipIntoTheWindowAndLoops) {
    GeneratedClips clips;
    ASSERT_TRUE(clips.Failure().empty()) << clips.Failure();
    SteppedClock clock;
    CClockOverride useClock(clock);
    MakeGrid(2, 300, 520, {clips.Path("a.mp4"), clips.Path("b.mp4")});
    parent.log.clear();
    Hover(1);
    // The first sleep comes after the first frame was handed over, so the current frame can be
    // read without a race.
    clock.WaitForSleeps(1); // the first frame is posted, the loop sleeps 30 ms
    const CDIBPtr frame = store->GetItem(1)->GetCurrentFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetWidth(), 120) << "the engine delivers the thumbnail's size";
    EXPECT_EQ(frame->GetHeight(), 70);
    // The loop is let through one sleep at a time. Each step ends sleep i - 1, and the wait for
    // sleep i makes sure the new deadline is registered before the next step uses it.
    for (int i = 2; i <= 40; ++i) { // past the clip's 30 frames: it rewinds and plays again
        clock.Step();
        clock.WaitForSleeps(i);
    }
    EXPECT_TRUE(store->GetItem(1)->GetCurrentFrame());
    window->SendMessage(WM_MOUSELEAVE, 0, 0);
    store->GetItem(1)->WaitForPreviewEnd();
    // The frames came to the items window as message 1324 with the item's index.
    mt::PumpMessages();
    EXPECT_GE(window->frameIndexes.size(), 31u);
    // The number of entries naming item 1 equals the number of all entries, so no frame was sent
    // under another index.
    EXPECT_EQ(std::count(window->frameIndexes.begin(), window->frameIndexes.end(), WPARAM(1)),
              static_cast<std::ptrdiff_t>(window->frameIndexes.size()));
}

TEST_F(LibraryGridTest, AMissingClipShowsOnlyTheCellBackgroundWhileHovered) {
    SteppedClock clock;
    CClockOverride useClock(clock);
    MakeGrid(1, 300, 520, {CString(L"/nowhere/missing.mp4")});
    CRFMiniVideoPreviewCtrl& item = *store->GetItem(0);
    CDIBPtr thumbnail = GetDIBFactory()->GetDIB(120, 70, 32, 0, nullptr, nullptr, FALSE, 0);
    ASSERT_TRUE(thumbnail);
    std::memset(thumbnail->GetBits(), 0xFF, thumbnail->GetImageSize()); // white, opaque
    item.SetThumbnail(thumbnail);
    const CRect r = item.GetThumbnailRect();
    EXPECT_EQ(ShownPixel(window->GetSafeHwnd(), r.left + 40, r.top + 30), RGB(255, 255, 255));
    Hover(0);
    // Once the loop sleeps it has tried the file and got no frame, so what is drawn next is the
    // state of a playing item without a picture.
    clock.WaitForSleeps(1);
    window->Invalidate(TRUE);
    EXPECT_EQ(ShownPixel(window->GetSafeHwnd(), r.left + 40, r.top + 30), CUITheme::GetColor067());
    // The bottom edge is exclusive, so this row is the first below the thumbnail, in the two free
    // pixels above the caption.
    EXPECT_EQ(ShownPixel(window->GetSafeHwnd(), r.left + 40, r.bottom), CUITheme::GetColor125())
        << "the animation strip";
    window->SendMessage(WM_MOUSELEAVE, 0, 0);
    item.WaitForPreviewEnd();
    window->Invalidate(TRUE);
    // The thumbnail was only hidden while the item played, and it returns once the preview has
    // ended.
    EXPECT_EQ(ShownPixel(window->GetSafeHwnd(), r.left + 40, r.top + 30), RGB(255, 255, 255));
}

TEST_F(LibraryGridTest, APreviewDialogKeepsPlayingWhileATilePlaysAndStops) {
    GeneratedClips clips;
    ASSERT_TRUE(clips.Failure().empty()) << clips.Failure();
    QorVE::QorVEPlayerService* dialog =
        QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)->GetPlayerService();
    QorVE::options::QorVESinglePlayOption* option = QorVE::CreateSinglePlayOption();
    option->SetSourcePath(clips.Path("a.mp4"));
    option->SetStreams(QorVE::options::kStreamsVideo);
    ASSERT_TRUE(dialog->Open(option));
    // The test gives up its reference right after opening. The player goes on delivering frames
    // below without it.
    option->Release();
    QorVE::EngineSampleRecord record;
    // One frame is read first, so the clip is known to be playing before the tile starts.
    ASSERT_TRUE(dialog->NextFrame(&record));

    SteppedClock clock;
    {
        // The inner scope ends the clock override only after the tile's loop, window and store are
        // gone. The dialog's later reads then run without the stepped clock.
        CClockOverride useClock(clock);
        MakeGrid(1, 300, 520, {clips.Path("b.mp4")});
        Hover(0);
        clock.WaitForSleeps(1);
        ASSERT_TRUE(store->GetItem(0)->GetCurrentFrame());
        window->SendMessage(WM_MOUSELEAVE, 0, 0);
        store->GetItem(0)->WaitForPreviewEnd();
        window->DestroyWindow();
        store.reset();
    }
    // Stopping the tile and destroying its store must not close the dialog's clip. The six frames
    // read in all stay well within its 30.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(dialog->NextFrame(&record)) << "the dialog's clip is still open";
    dialog->Close();
}

// --- drags -----------------------------------------------------------------------------------

TEST_F(LibraryGridTest, DraggingAnAnimationCarriesItsIdAndHoldsItInTheDragManager) {
    // The animation store is shared by the whole process. It is dropped before and after the test,
    // so that no items or highlights pass from one test to another.
    CAnimationLibraryStore::DestroyInstance();
    CAnimationLibraryWnd page;
    ASSERT_TRUE(page.Create(nullptr, L"Animations", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                            CRect(0, 0, 300, 600), &parent, 3027));
    page.MoveWindow(0, 0, 300, 600, TRUE);
    CAnimationLibrarySubWnd* items = page.GetItemsWnd();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetDlgCtrlID(), 3028);
    EXPECT_EQ(items->GetScrollControl().GetDlgCtrlID(), 3029);
    CLibraryItemStore* animations = CAnimationLibraryStore::Instance();
    ASSERT_EQ(animations->GetItemCount(), 9);
    EXPECT_EQ(animations->GetRows(), 5) << "two columns";
    EXPECT_EQ(animations->GetTooltipText(8), L"Scale to Fit");
    EXPECT_EQ(animations->GetTooltipText(4), L"Tilt Left");

    RecordingWnd target;
    ASSERT_TRUE(target.CreatePopup(RECT{500, 500, 600, 600}));
    DragRecordingTarget drop;
    ASSERT_TRUE(drop.Register(&target));
    // Set up before the mouse moves, because the drag begins and ends while the messages are
    // pumped below, and the test has no chance to step in.
    mt::AnswerNextDrag(target.GetSafeHwnd(), POINT{550, 550});

    // From empty space onto "Restore" with the button held: the drag starts at once.
    const CRect restore = animations->GetItem(1)->GetItemRect();
    // x = 2 is in the margin left of the first column, so the press itself hits no item. The drag
    // has to start from the move onto item 1.
    POINT empty{2, 40}, over{restore.left + 20, restore.top + 20};
    // The rectangles are in the items window's client coordinates, while the mouse helpers take
    // screen points.
    items->ClientToScreen(&empty);
    items->ClientToScreen(&over);
    mt::MoveMouse(empty, 1000);
    mt::PressMouse(mt::Button::Left, empty, 1010);
    mt::MoveMouse(over, 1020);
    mt::PumpMessages();

    ASSERT_EQ(drop.seen.size(), 1u);
    // The payload names the drag kind first, and the last two values match the dragged item 1. The
    // entries below show what the drag manager held while the drag was under way.
    EXPECT_EQ(drop.seen[0].payload, (std::vector<int32_t>{kDragKindAnimation, 1, 1}));
    EXPECT_EQ(drop.seen[0].dragging, 1);
    EXPECT_EQ(drop.seen[0].kind, 8);
    EXPECT_EQ(drop.seen[0].id, 1);
    const CDragDropWndManager* manager = CDragDropWndManager::GetInstance();
    // Once the drag is over the manager is back at rest. The item id returns to -1 and not to 0,
    // because 0 is the index of a real item.
    EXPECT_EQ(manager->m_bDragging, 0);
    EXPECT_EQ(manager->m_nKind, 0);
    EXPECT_EQ(manager->m_nItemId, -1);
    EXPECT_EQ(animations->GetItem(1)->IsHighlighted(), 0);
    // Releases the button so that the simulated mouse is not left pressed for later tests.
    mt::ReleaseMouse(mt::Button::Left, over, 1030);
    drop.Revoke();
    // The page goes before the store, because its items window shows the store's items.
    page.DestroyWindow();
    CAnimationLibraryStore::DestroyInstance();
}
