// The link control: its colours by state, the command a click sends its parent, the address a
// click opens (only through the opener), and the tooltip under a resting mouse.
#include "controls/HyperLink.h"

#include "tests/controls/ControlFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Three different colours, so that CurrentColor tells exactly which state the link is in.
constexpr COLORREF kLink = RGB(0x23, 0x70, 0xC1);
constexpr COLORREF kVisited = RGB(0x80, 0x40, 0xA0);
constexpr COLORREF kHover = RGB(0x37, 0xA6, 0xD5);

class HyperLinkTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The opener is shared by all links. This one records the address instead of starting a
        // browser, and returns true.
        CHyperLink::SetOpener([this](std::wstring_view address) {
            opened.emplace_back(address);
            return true;
        });
        ASSERT_TRUE(link.Create(&parent, CRect(10, 10, 210, 30), 32851));
        link.SetColors(kLink, kVisited, kHover);
        link.SetBackgroundColor(RGB(0x1E, 0x25, 0x2B));
        link.SetLinkText(L"Open your file in a browser.");
    }
    void TearDown() override {
        // The recorder holds a pointer to this fixture, so it has to be removed before the fixture
        // is destroyed.
        CHyperLink::SetOpener(nullptr);
        ControlTest::TearDown();
    }
    // STN_CLICKED, as the parent hears a click on a notifying static.
    int Commands() const {
        int n = 0;
        // Each matching message adds 1. The low word has to be the id given to Create and the high
        // word the notification code, so other commands are not counted.
        for (const Received& r : parent.log)
            n += r.message == WM_COMMAND && LOWORD(r.wParam) == 32851 &&
                 HIWORD(r.wParam) == STN_CLICKED;
        return n;
    }

    CHyperLink link;
    std::vector<std::wstring> opened;
};

TEST_F(HyperLinkTest, AClickTellsTheParentOpensTheAddressAndTurnsVisited) {
    EXPECT_EQ(link.GetLinkText(), CString(L"Open your file in a browser."));
    EXPECT_EQ(link.CurrentColor(), kLink);
    link.SetAddress(L"https://example.org/video/1");
    Click(Screen(link, 20, 10), Screen(link, 20, 10));
    EXPECT_EQ(Commands(), 1);
    EXPECT_EQ(opened, std::vector<std::wstring>{L"https://example.org/video/1"});
    EXPECT_TRUE(link.IsVisited());
    // The point is far outside the 200 by 20 link, so the hover state cannot decide the colour
    // that is read next.
    Hover(Screen(link, 500, 500));
    EXPECT_EQ(link.CurrentColor(), kVisited);
}

TEST_F(HyperLinkTest, WithoutAnAddressTheClickIsTheParentsAlone) {
    // No address was set, so the opener must stay unused while the command is still sent.
    Click(Screen(link, 20, 10), Screen(link, 20, 10));
    EXPECT_EQ(Commands(), 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(HyperLinkTest, UnderTheMouseItTakesTheHoverColourAndShowsItsTooltip) {
    link.SetTooltip(L"Show file in the file manager.");
    Hover(Screen(link, 20, 10));
    EXPECT_TRUE(link.IsHot());
    EXPECT_EQ(link.CurrentColor(), kHover);
    EXPECT_EQ(link.TipWindow().GetText(), CString(L"Show file in the file manager."));
    // Moving away has to undo all three effects: the hot state, the hover colour and the visible
    // tooltip.
    Hover(Screen(link, 400, 300));
    EXPECT_FALSE(link.IsHot());
    EXPECT_EQ(link.CurrentColor(), kLink);
    EXPECT_FALSE(link.TipWindow().IsWindowVisible());
}

} // namespace
