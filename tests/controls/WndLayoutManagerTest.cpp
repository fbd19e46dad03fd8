// The layout manager's registry side: the frame placement restored and stored, and the pane sizes
// read scaled and written back at 96 DPI.
#include "controls/WndLayoutManager.h"

#include "controls/DpiScale.h"
#include "document/AppServices.h"
#include "platform/mfc/WinUser.h"
#include "shell/FallbackRegKey.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The layout manager is one shared instance and the screen DPI is a global setting, so both are
// reset before and after each test; otherwise sizes or a scale left by one test would reach the
// next. Each test gets a new 400 by 300 popup that can be sized and maximised.
class WndLayoutManagerTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        CDpiScale::SetScreenDpi(96, 96);
        CWndLayoutManager::DeleteInstance();
        ASSERT_TRUE(window.CreatePopup(CRect(40, 30, 440, 330), CS_DBLCLKS,
                                       WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX));
    }
    void TearDown() override {
        window.DestroyWindow();
        CWndLayoutManager::DeleteInstance();
        CDpiScale::SetScreenDpi(96, 96);
        WindowTest::TearDown();
    }
    // Takes raw bytes and a free length so that a test can also write a value that is no whole
    // placement. The assertion inside leaves only this helper when it fails; the calling test
    // carries on.
    static void Store(const void* data, DWORD size) {
        CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
        ASSERT_EQ(key.SetBinary(kFramePlacementValue, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    static WINDOWPLACEMENT Placement(UINT show, const RECT& normal) {
        WINDOWPLACEMENT p{};
        // Win32 expects the length field to be filled in before the structure is handed to it.
        p.length = sizeof(WINDOWPLACEMENT);
        p.showCmd = show;
        p.ptMinPosition = POINT{-1, -1};
        p.ptMaxPosition = POINT{-1, -1};
        p.rcNormalPosition = normal;
        return p;
    }
    // Gives false, with out unchanged, when the value is missing or is not exactly one placement
    // long, so a caller must assert the result before it reads out.
    static bool Stored(WINDOWPLACEMENT& out) {
        const CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
        DWORD size = 0;
        const auto data = key.QueryValueAlloc(kFramePlacementValue, &size);
        if (!data || size != sizeof(WINDOWPLACEMENT))
            return false;
        std::memcpy(&out, data.get(), sizeof(WINDOWPLACEMENT));
        return true;
    }
    CRect WindowRect() const {
        CRect r;
        window.GetWindowRect(&r);
        return r;
    }
    // The primary monitor has its top left corner at (0, 0), so this point finds it; the flag
    // covers the case where no monitor holds the point.
    static CRect WorkArea() {
        MONITORINFO info{};
        // GetMonitorInfo fails when cbSize is not set first.
        info.cbSize = sizeof(MONITORINFO);
        GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
        return info.rcWork;
    }

    AppFolders folders;
    RecordingWnd window;
};

TEST_F(WndLayoutManagerTest, AMissingOrMaximisedPlacementOpensMaximised) {
    // This test has stored nothing so far, so this is the case without a value.
    EXPECT_EQ(CWndLayoutManager::GetInstance()->RestoreFramePlacement(&window), SW_SHOWMAXIMIZED);
    EXPECT_TRUE(window.IsZoomed());

    // Leaves the maximised state of the first call, so that the second IsZoomed check depends on
    // the stored value alone.
    window.ShowWindow(SW_RESTORE);
    const WINDOWPLACEMENT maximised = Placement(SW_SHOWMAXIMIZED, RECT{10, 20, 310, 220});
    Store(&maximised, sizeof(maximised));
    EXPECT_EQ(CWndLayoutManager::GetInstance()->RestoreFramePlacement(&window), SW_SHOWMAXIMIZED);
    EXPECT_TRUE(window.IsZoomed());
}

// A value that is not exactly one placement long is not read at all.
TEST_F(WndLayoutManagerTest, AValueOfAnyOtherLengthCountsAsMissing) {
    // A WINDOWPLACEMENT takes 44 bytes: 43 and 45 miss it by one, 88 is exactly two of them, 12
    // stops after showCmd and 0 is an empty value.
    for (const DWORD size : {0u, 12u, 43u, 45u, 88u}) {
        SCOPED_TRACE(size);
        window.ShowWindow(SW_RESTORE);
        window.SetWindowPos(nullptr, 40, 30, 400, 300, SWP_NOZORDER);
        // The extra byte keeps data() a usable pointer when size is 0.
        std::vector<BYTE> bytes(size + 1, 0);
        // The bytes describe a normal window, so a manager that read them in spite of the length
        // would return SW_SHOWNORMAL and fail the check.
        const WINDOWPLACEMENT normal = Placement(SW_SHOWNORMAL, RECT{10, 20, 310, 220});
        // Copies at most one placement; for 45 and 88 the bytes behind it stay zero.
        std::memcpy(bytes.data(), &normal, std::min<size_t>(size, sizeof(normal)));
        Store(bytes.data(), size);
        EXPECT_EQ(CWndLayoutManager::GetInstance()->RestoreFramePlacement(&window),
                  SW_SHOWMAXIMIZED);
        EXPECT_TRUE(window.IsZoomed());
    }
}

TEST_F(WndLayoutManagerTest, HiddenAndMinimisedPlacementsOpenNormal) {
    const struct {
        UINT stored;
        int shown;
    } cases[] = {{SW_HIDE, SW_SHOWNORMAL},
                 {SW_SHOWNORMAL, SW_SHOWNORMAL},
                 {SW_SHOWMINIMIZED, SW_SHOWNORMAL},
                 {SW_MINIMIZE, SW_SHOWNORMAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Starts from maximised, so the checks below fail if the call leaves the window as it was.
        window.ShowWindow(SW_SHOWMAXIMIZED);
        const RECT normal{60, 70, 460, 370};
        const WINDOWPLACEMENT stored = Placement(c.stored, normal);
        Store(&stored, sizeof(stored));
        EXPECT_EQ(CWndLayoutManager::GetInstance()->RestoreFramePlacement(&window), c.shown);
        EXPECT_FALSE(window.IsZoomed());
        EXPECT_FALSE(window.IsIconic());
        EXPECT_TRUE(window.IsWindowVisible());
        EXPECT_EQ(WindowRect(), CRect(normal));
    }
}

// A stored rectangle that lies on no monitor (the monitor it was on went) comes onto the nearest
// work area, shrunk when it is larger.
TEST_F(WndLayoutManagerTest, APlacementOnNoMonitorComesOntoTheWorkArea) {
    // The cases are built from the real work area, so they hold on any screen size. With a work
    // area of (0, 0)-(1920, 1040) the first one stores (6920, 5040)-(7320, 5340) and expects
    // (1520, 740)-(1920, 1040), while the second moves only sideways, from left -9000 to 0, and
    // keeps its top at 10.
    const CRect work = WorkArea();
    ASSERT_FALSE(work.IsRectEmpty());
    const struct {
        CRect stored;
        CRect shown;
    } cases[] = {
        // Far right and below: pushed back inside, size kept.
        {CRect(work.right + 5000, work.bottom + 4000, work.right + 5400, work.bottom + 4300),
         CRect(work.right - 400, work.bottom - 300, work.right, work.bottom)},
        // Far left: pushed right.
        {CRect(work.left - 9000, work.top + 10, work.left - 8700, work.top + 210),
         CRect(work.left, work.top + 10, work.left + 300, work.top + 210)},
        // Larger than the work area: it fills it.
        {CRect(work.left - 20000, work.top - 20000, work.left - 20000 + work.Width() + 500,
               work.top - 20000 + work.Height() + 500),
         work},
        // Partly on the monitor: left as it is.
        {CRect(work.right - 100, work.bottom - 100, work.right + 300, work.bottom + 200),
         CRect(work.right - 100, work.bottom - 100, work.right + 300, work.bottom + 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.left);
        const WINDOWPLACEMENT stored = Placement(SW_SHOWNORMAL, c.stored);
        Store(&stored, sizeof(stored));
        EXPECT_EQ(CWndLayoutManager::GetInstance()->RestoreFramePlacement(&window), SW_SHOWNORMAL);
        EXPECT_EQ(WindowRect(), c.shown);
    }
}

// Follows one window through three saves: normal, maximised, and normal again at another place.
TEST_F(WndLayoutManagerTest, TheSavedPlacementIsTheWindowsOwnInWorkAreaCoordinates) {
    window.ShowWindow(SW_SHOWNORMAL);
    window.SetWindowPos(nullptr, 50, 60, 600, 400, SWP_NOZORDER);
    CWndLayoutManager::GetInstance()->SaveFramePlacement(&window);
    WINDOWPLACEMENT saved{};
    ASSERT_TRUE(Stored(saved));
    const CRect work = WorkArea();
    // WorkArea gives only the work rectangle, so the monitor is asked again for its full one.
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    CRect expected(50, 60, 650, 460);
    // Placement coordinates count from the work area's corner, not the monitor's. With a 48 pixel
    // bar along the top, a window at screen top 60 is stored with top 60 - 48 = 12; with the bar
    // at the bottom nothing shifts.
    expected.OffsetRect(info.rcMonitor.left - work.left, info.rcMonitor.top - work.top);
    EXPECT_EQ(saved.length, sizeof(WINDOWPLACEMENT));
    EXPECT_EQ(saved.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    EXPECT_EQ(CRect(saved.rcNormalPosition), expected);

    // Maximised: the normal position is the rectangle it restores to, and the next start opens
    // it maximised.
    window.ShowWindow(SW_SHOWMAXIMIZED);
    CWndLayoutManager::GetInstance()->SaveFramePlacement(&window);
    ASSERT_TRUE(Stored(saved));
    EXPECT_EQ(saved.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(CRect(saved.rcNormalPosition), expected);
    // Without this the window would still be maximised, and the next call could pass without doing
    // anything.
    window.ShowWindow(SW_RESTORE);
    EXPECT_EQ(CWndLayoutManager::GetInstance()->RestoreFramePlacement(&window), SW_SHOWMAXIMIZED);

    // Restored and stored again: the next start opens it where it was.
    window.ShowWindow(SW_RESTORE);
    window.SetWindowPos(nullptr, 70, 80, 500, 300, SWP_NOZORDER);
    CWndLayoutManager::GetInstance()->SaveFramePlacement(&window);
    // Moves the window away first, so that only the stored placement can bring it back to (70, 80)
    // with its size of 500 by 300.
    window.SetWindowPos(nullptr, 0, 0, 200, 200, SWP_NOZORDER);
    EXPECT_EQ(CWndLayoutManager::GetInstance()->RestoreFramePlacement(&window), SW_SHOWNORMAL);
    EXPECT_EQ(WindowRect(), CRect(70, 80, 570, 380));
}

// The stored values are sizes at 96 DPI, while the manager's members hold screen pixels after
// loading. A stored edit height of 300 loads as 450 at 144 DPI; the drag adds 90, and 540 / 1.5 is
// stored as 360.
TEST_F(WndLayoutManagerTest, SizesAreReadScaledAndWrittenBackAt96Dpi) {
    const struct {
        int dpi;
        bool stored;
        // In each row library is tabs plus 296 at 96 DPI, then scaled: (200 + 296) * 1.5 = 744 at
        // 144 DPI. The default edit height of 343 becomes 514.5 there and is cut to 514.
        int edit, tabs, library; // scaled
        DWORD savedEdit, savedTabs;
    } cases[] = {
        {96, false, 343, 160, 456, 403, 160},
        // 514 + 90 = 604 screen pixels are 402.7 at 96 DPI: truncated.
        {144, false, 514, 240, 684, 402, 160},
        {96, true, 300, 200, 496, 360, 200},
        {144, true, 450, 300, 744, 360, 200},
        {192, true, 600, 400, 992, 360, 200},
    };
    for (const auto& c : cases) {
        // Makes one number of both inputs: 1441 is 144 DPI with stored values, 960 is 96 DPI
        // without.
        SCOPED_TRACE(c.dpi * 10 + c.stored);
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        {
            CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
            if (c.stored) {
                key.SetDword(kEditHeightValue, 300);
                key.SetDword(kTabTitleWidthValue, 200);
            } else {
                // The row before has saved both values, so they must be deleted for the defaults
                // to show. In the first row there may be nothing to delete, so the result is not
                // checked.
                RegDeleteValueW(key.GetWriteKey(), kEditHeightValue);
                RegDeleteValueW(key.GetWriteKey(), kTabTitleWidthValue);
            }
        }
        // A new instance, made after the DPI and the registry are set, carries no sizes over from
        // the row before.
        CWndLayoutManager::DeleteInstance();
        CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
        sizes->LoadLayoutSizes();
        EXPECT_EQ(sizes->m_editHeight, c.edit);
        EXPECT_EQ(sizes->m_tabTitleWidth, c.tabs);
        EXPECT_EQ(sizes->m_libraryWidth, c.library);
        EXPECT_EQ(sizes->EditHeightFor(0), c.edit);
        EXPECT_EQ(sizes->LibraryWidthFor(1), c.library);

        // A splitter drag made the edit pane 60 screen pixels taller: stored without the scale.
        const double factor = c.dpi / 96.0;
        sizes->m_editHeight += static_cast<int>(60 * factor);
        sizes->SaveLayoutSizes();
        const CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
        EXPECT_EQ(key.GetDword(kEditHeightValue, 0), c.savedEdit);
        EXPECT_EQ(key.GetDword(kTabTitleWidthValue, 0), c.savedTabs);
        // Saving also leaves the 96 DPI value in the member, 402 instead of 604 in the second row,
        // so after a save it must not be taken for screen pixels.
        EXPECT_EQ(sizes->m_editHeight, static_cast<int>(c.savedEdit));
    }
}

} // namespace
