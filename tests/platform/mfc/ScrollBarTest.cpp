/*
 * Checks how scroll positions are clamped and how scroll state travels between the free scroll
 * functions, CScrollBar and a window's own bars. ApplyScrollInfo is tested alone; the skinned bar
 * reuses it to answer the set message, so the free functions can be watched working through
 * messages. The remaining tests use the standard control and the bars of a plain window. The
 * expected positions follow one rule: the last position is the maximum minus the page plus one, or
 * the maximum itself when there is no page.
 */
#include "platform/mfc/ScrollBar.h"

#include "platform/mfc/WindowClass.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

using namespace rf::mfc;

namespace {

// A program's own scroll-bar class: it answers the SBM_* messages itself.
class SkinnedScrollBar : public RecordingWnd {
public:
    std::vector<UINT> sizes;
    SCROLLINFO state{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == SBM_SETSCROLLINFO) {
            const auto* info = reinterpret_cast<LPCSCROLLINFO>(lParam);
            // Both messages record the size the sender filled in, so the test can check it for
            // reads as well as writes.
            sizes.push_back(info->cbSize);
            ApplyScrollInfo(state, *info);
            // The answer is the position after clamping, not the one that was asked for.
            return state.nPos;
        }
        if (message == SBM_GETSCROLLINFO) {
            auto* info = reinterpret_cast<LPSCROLLINFO>(lParam);
            sizes.push_back(info->cbSize);
            // Only fields named in the mask are written; the caller's other fields stay as they
            // were.
            if (info->fMask & SIF_POS)
                info->nPos = state.nPos;
            if (info->fMask & SIF_RANGE)
                info->nMin = state.nMin, info->nMax = state.nMax;
            return TRUE;
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

TEST(ScrollInfoTest, ThePageAndPositionStayWithinTheRange) {
    struct Case {
        const char* what;
        SCROLLINFO change;
        int pos;
        UINT page;
    };
    const Case cases[] = {
        {"a position inside", {28, SIF_ALL, 0, 99, 10, 50, 0}, 50, 10},
        {"a position past the last page", {28, SIF_ALL, 0, 99, 10, 95, 0}, 90, 10},
        {"a position before the start", {28, SIF_ALL, 10, 99, 0, -5, 0}, 10, 0},
        {"a page larger than the range", {28, SIF_ALL, 0, 9, 50, 3, 0}, 0, 10},
        {"only the position, while the page fills the range",
         {28, SIF_POS, 500, 0, 99, 20, 0},
         0,
         10},
    };
    // The state is carried from case to case, so their order matters. The last case sets only the
    // position and relies on the range 0 to 9 and the page of 10 left by the case before: 9 - 10 +
    // 1 = 0, so 20 becomes 0. Its 500, 0 and 99 are not named in the mask and must be ignored.
    SCROLLINFO state{28, 0, 0, 0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ApplyScrollInfo(state, c.change);
        EXPECT_EQ(state.nPos, c.pos);
        EXPECT_EQ(state.nPage, c.page);
    }
}

class ScrollBarTest : public WindowTest {};

TEST_F(ScrollBarTest, TheFrameworkCallsReachAProgramsOwnScrollBarThroughItsMessages) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreatePopup(RECT{0, 0, 300, 200}));
    SkinnedScrollBar bar;
    ASSERT_TRUE(bar.Create(AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), L"", WS_VISIBLE,
                           RECT{0, 0, 16, 200}, &parent, 9));
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 1000, 100, 950, 0};
    // The last position is 1000 - 100 + 1 = 901, so 950 is cut to it.
    EXPECT_EQ(SetScrollInfo(bar.m_hWnd, SB_CTL, &si, TRUE), 901);
    EXPECT_EQ(GetScrollPos(bar.m_hWnd, SB_CTL), 901);
    // The previous position is expected back. The bar answers a set message with the new one, 10,
    // so 901 cannot be that answer.
    EXPECT_EQ(SetScrollPos(bar.m_hWnd, SB_CTL, 10, TRUE), 901);
    int lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(bar.m_hWnd, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1000);
    // With no sizes recorded, the loop below would pass without having checked anything.
    ASSERT_FALSE(bar.sizes.empty());
    for (UINT size : bar.sizes)
        EXPECT_EQ(size, 28u);
}

TEST_F(ScrollBarTest, TheStandardControlAndAWindowsOwnBarsKeepTheirState) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreatePopup(RECT{0, 0, 300, 200}));
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | SBS_VERT, RECT{0, 0, 16, 200}, &parent, 9));
    bar.SetScrollRange(0, 50);
    // The call returns the old position, 0. There is no page, so 70 is cut to the maximum, 50.
    EXPECT_EQ(bar.SetScrollPos(70), 0);
    EXPECT_EQ(bar.GetScrollPos(), 50);
    // The odd starting values show what the call writes: the page of 99 must survive, because
    // SIF_PAGE is not asked for.
    SCROLLINFO got{sizeof(SCROLLINFO), 0, -1, -1, 99, -1, 0};
    EXPECT_FALSE(bar.GetScrollInfo(&got, 0));
    EXPECT_TRUE(bar.GetScrollInfo(&got, SIF_RANGE | SIF_POS));
    EXPECT_EQ(got.nMax, 50);
    EXPECT_EQ(got.nPage, 99u);

    SCROLLINFO own{sizeof(SCROLLINFO), SIF_ALL, 0, 200, 50, 180, 0};
    // 200 - 50 + 1 = 151. The horizontal bar has a state of its own and stays at 0.
    EXPECT_EQ(SetScrollInfo(parent.m_hWnd, SB_VERT, &own, TRUE), 151);
    EXPECT_EQ(GetScrollPos(parent.m_hWnd, SB_HORZ), 0);
    EXPECT_EQ(GetScrollPos(parent.m_hWnd, SB_VERT), 151);
}

TEST_F(ScrollBarTest, TheBarsInfoComesThroughItsMessageAndArrowsDisableTheBar) {
    RecordingWnd parent;
    ASSERT_TRUE(parent.CreatePopup(RECT{100, 50, 400, 250}));
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, RECT{10, 20, 210, 37}, &parent, 5));
    SCROLLINFO range{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 25, 50, 0};
    bar.SetScrollInfo(&range);
    SCROLLBARINFO info{};
    // SCROLLBARINFO takes 60 bytes; a size that does not match is refused.
    info.cbSize = 56;
    EXPECT_FALSE(bar.GetScrollBarInfo(&info));
    info.cbSize = sizeof(SCROLLBARINFO);
    ASSERT_TRUE(bar.GetScrollBarInfo(&info));
    // The bar was placed in its parent's client coordinates but reports itself in screen
    // coordinates.
    CRect screen(10, 20, 210, 37);
    parent.ClientToScreen(&screen);
    EXPECT_EQ(CRect(info.rcScrollBar), screen);
    // 200 pixels for 100 units with a page of 25: a 50-pixel thumb travelling 150 pixels over 75
    // positions, so position 50 puts it at 100.
    EXPECT_EQ(info.xyThumbTop, 100);
    EXPECT_EQ(info.xyThumbBottom, 150);
    EXPECT_EQ(info.rgstate[0], 0u);
    // Naming just one arrow is enough to disable the whole control.
    EXPECT_TRUE(bar.EnableScrollBar(ESB_DISABLE_LTUP));
    EXPECT_FALSE(bar.IsWindowEnabled());
    // The structure is a snapshot, so it has to be fetched again to show the new state.
    ASSERT_TRUE(bar.GetScrollBarInfo(&info));
    EXPECT_EQ(info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE, STATE_SYSTEM_UNAVAILABLE);
    EXPECT_TRUE(bar.EnableScrollBar(ESB_ENABLE_BOTH));
    EXPECT_TRUE(bar.IsWindowEnabled());
}
