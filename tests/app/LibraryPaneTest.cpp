/*
 * Drives the library pane with simulated mouse input and checks the tab strip, the pages beside
 * it, the overflow pop-up, the splitter and the tips. The fixture sets up scale, theme, options
 * and layout widths first, then Make builds the pane inside a frame that logs its messages. A
 * press travels through the strip to the tab items; the outcome is read back from item flags,
 * painted pixels and the messages logged by the frame. Options, layout manager and hook
 * configuration are shared program state, so the fixture resets them around each test.
 */
#include "app/LibraryMessages.h"
#include "app/LibraryWnd.h"
#include "app/TabPage.h"
#include "app/TabPageTitle.h"
#include "app/TabPageTitlePopupWnd.h"
#include "controls/DpiScale.h"
#include "controls/PopupMouseHook.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "document/AppServices.h"
#include "document/Observable.h"
#include "library/AdvanceLibraryWnd.h"
#include "library/AnimationLibraryWnd.h"
#include "library/AudioEffectLibraryWnd.h"
#include "library/AudioRecorderWnd.h"
#include "library/BehaviorLibraryWnd.h"
#include "library/CaptionLibraryWnd.h"
#include "library/ImageFilterLibraryWnd.h"
#include "library/MediaBinWnd.h"
#include "library/OverlayLibraryWnd.h"
#include "library/TabPageItem.h"
#include "library/TabPageItemContainerWnd.h"
#include "library/TransitionLibraryWnd.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace rf::mfc;

namespace {

// The frame's client area starts here on the screen.
constexpr POINT kFrameOrigin{40, 40};
// The library pane's width: the strip's 160 and the page area's 296.
constexpr int kPaneWidth = 457;

// Tests call Make themselves, so that options, widths and scale can be changed before the pane
// exists. Page, Strip and Item dereference the pane without a check and are valid only after Make.
class LibraryPaneTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // With the manual clock, time passes when a test advances it, so tip delays are checked
        // without waiting.
        test::UseManualClock(true);
        CDpiScale::SetScreenDpi(96, 96);
        // The colour table and fonts are filled before any pane is made; the tests compare painted
        // pixels and item fonts with these same values.
        CUITheme::FillColorTable();
        CUITheme::CreateFonts();
        options =
            std::make_unique<COptions>(CString(L"Software\\Qor Systems\\Kestra Reelforge\\40"));
        // SetOptions gets a plain pointer while the fixture keeps the ownership, so TearDown
        // clears it before the object is freed.
        SetOptions(options.get());
        // Comes after SetOptions, because it writes into the options object installed there.
        SetShowPages(1);
        GetPopupHookConfig() = PopupHookConfig{};
        InitPopupHookConfig();
        // Deleting the instance makes the next GetInstance start afresh, without widths a previous
        // test dragged. The library width includes the strip: 160 + 296 = 456, and the pane's
        // separator column makes it 457.
        CWndLayoutManager::DeleteInstance();
        CWndLayoutManager::GetInstance()->m_tabTitleWidth = 160;
        CWndLayoutManager::GetInstance()->m_libraryWidth = 160 + 296;
        ASSERT_TRUE(frame.CreatePopup(RECT{kFrameOrigin.x, kFrameOrigin.y, 1000, 760}));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override {
        // The pane goes first, while the frame, options and layout manager it works with still
        // exist. Deleting null is harmless when a test never called Make.
        delete pane;
        pane = nullptr;
        UninstallPopupMouseHook();
        GetPopupHookConfig() = PopupHookConfig{};
        SetMainFrameTipWindow(nullptr);
        CWndLayoutManager::DeleteInstance();
        app.m_pMainWnd = nullptr;
        SetOptions(nullptr);
        options.reset();
        test::UseManualClock(false);
        WindowTest::TearDown();
        // Repeated here because a failed ASSERT can leave a test before its own line that restores
        // 96 dpi.
        CDpiScale::SetScreenDpi(96, 96);
    }

    // Sets whether the library starts expanded (1) or collapsed to its strip (0). Call it before
    // Make to choose the starting state.
    static void SetShowPages(int show) {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& o) {
            o.showTabpageContainer = show;
        });
    }
    // The pane at the frame's top-left corner, as tall as the strip should be.
    void Make(int height, int width = kPaneWidth) {
        // The test owns the returned pane. A test that calls Make again must delete the old pane
        // first, because the pointer is overwritten.
        pane = CreateLibraryPane(&frame);
        ASSERT_NE(pane, nullptr);
        // Sizing the pane lays out the strip and the pages; the pump lets messages still waiting
        // be handled before the test looks.
        pane->MoveWindow(0, 0, width, height, TRUE);
        test::PumpMessages();
    }
    CTabPage& Page() const { return *pane->GetTabPage(); }
    CTabPageTitle& Strip() const { return *Page().GetStrip(); }
    CTabPageItem& Item(int index) const {
        // An index out of range throws instead of reading past the items.
        return *Page().GetItems().at(static_cast<size_t>(index));
    }
    // A client point of the strip on the screen.
    POINT OnStrip(int x, int y) const {
        POINT p{x, y};
        Strip().ClientToScreen(&p);
        return p;
    }
    POINT TabCentre(int index) const {
        // Meant for tabs that have a place in the strip. Tab 0 at 96 dpi is (0, 0, 160, 42), which
        // gives the point (70, 21). The rectangle of a hidden tab is empty or, while the pop-up is
        // open, in the pop-up's coordinates.
        const CRect r = Item(index).m_rect;
        return OnStrip(r.CenterPoint().x - 10, r.CenterPoint().y);
    }
    POINT MoreCentre() const {
        const CRect r = Strip().GetMoreItem()->m_rect;
        return OnStrip(r.CenterPoint().x, r.CenterPoint().y);
    }
    void Press(POINT p) {
        // Presses are at least a second apart, so two separate clicks are not taken for a double
        // click; moves and releases advance the time by just 10.
        test::PressMouse(test::Button::Left, p, clock += 1000);
        test::PumpMessages();
    }
    void Move(POINT p) {
        test::MoveMouse(p, clock += 10);
        test::PumpMessages();
    }
    void Release(POINT p) {
        test::ReleaseMouse(test::Button::Left, p, clock += 10);
        test::PumpMessages();
    }
    void Click(POINT p) {
        Press(p);
        Release(p);
    }
    // What the frame was sent of one message, as wParam or lParam values.
    std::vector<long long> Sent(UINT message, bool wParam = true) const {
        // The log keeps growing during a test, so the result holds the values since the start or
        // since the last frame.log.clear(), in order of arrival.
        std::vector<long long> values;
        for (const Received& r : frame.log)
            if (r.message == message)
                values.push_back(wParam ? static_cast<long long>(r.wParam)
                                        : static_cast<long long>(r.lParam));
        return values;
    }
    // The titles of the strip's tabs that have a place, in order, with their rectangles.
    std::vector<std::pair<std::wstring, CRect>> Placed() const {
        std::vector<std::pair<std::wstring, CRect>> out;
        for (const CTabPageItem* item : Page().GetItems())
            if (item->m_visible)
                out.emplace_back(std::wstring(item->m_title.GetString()), item->m_rect);
        return out;
    }
    static std::vector<std::wstring> Titles(const std::vector<CTabPageItem*>& items) {
        std::vector<std::wstring> out;
        for (const CTabPageItem* item : items)
            out.emplace_back(item->m_title.GetString());
        return out;
    }
    // Titles of the tabs without a place in the strip, in item order. m_visible concerns the tab's
    // place, not whether its page is shown.
    std::vector<std::wstring> Hidden() const {
        std::vector<CTabPageItem*> hidden;
        for (CTabPageItem* item : Page().GetItems())
            if (!item->m_visible)
                hidden.push_back(item);
        return Titles(hidden);
    }
    // Index of the highlighted tab, or -1 when the library is collapsed. Compare Current, which
    // names the page held by the container and keeps its value through a collapse.
    int Selected() const {
        for (const CTabPageItem* item : Page().GetItems())
            if (item->m_selected)
                return item->m_index;
        return -1;
    }
    int Current() const {
        for (const CTabPageItem* item : Page().GetItems())
            if (item->m_current)
                return item->m_index;
        return -1;
    }
    static COLORREF Pixel(HWND hwnd, int x, int y) {
        // Drops the alpha byte and rebuilds a COLORREF so the result compares directly with theme
        // colours: 0xFF102030 becomes RGB(0x10, 0x20, 0x30).
        const DWORD argb = test::WindowPixel(hwnd, x, y);
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    }

    AppFolders folders;
    CWinApp app{L"test_app"};
    std::unique_ptr<COptions> options;
    // Stands in for the main frame and logs what the pane sends it; it does not act on the
    // messages, so a collapse shows up as a logged request.
    RecordingWnd frame;
    CLibraryWnd* pane = nullptr;
    // Time stamp for the simulated mouse input. It only ever grows, and it is separate from the
    // manual clock that drives the tips.
    DWORD clock = 100000;
};

// A Captions page that counts its reloads, redraws and closing calls.
class CountingCaptionPage : public CCaptionLibraryWnd {
public:
    // Neither override calls the base class, so counting loads no content and paints nothing.
    void ReloadContent() override { ++refreshes; }
    void Refresh() override { ++redraws; }
    int refreshes = 0;
    int redraws = 0;
};

// Listed in the order of the items' m_index, which is how the tests look them up.
const wchar_t* const kTitles[] = {
    L"Media",      L"Captions",  L"Audio Recorder", L"Transitions", L"Audio Effects",
    L"Animations", L"Behaviors", L"Filters",        L"Overlays",    L"Advanced Effects"};

} // namespace

// --- the tab page and its items

TEST_F(LibraryPaneTest, TabPageMakesTheTenPagesInTheContainer) {
    // Ten tabs of 42 need 420 pixels, so at 500 every tab has a place and "More" stays hidden.
    Make(500);
    EXPECT_EQ(Page().GetDlgCtrlID(), 2003);
    EXPECT_EQ(Strip().GetDlgCtrlID(), 2004);
    EXPECT_TRUE(Strip().GetStyle() & WS_CHILD);
    CTabPageItemContainerWnd* container = Page().GetContainer();
    EXPECT_EQ(container->GetDlgCtrlID(), 2048);
    // Rows follow the strip's order, which is not the order of the control ids: the recorder has
    // 2052 and the transitions after it 2051. The class check is a function for each row because
    // dynamic_cast needs its type at compile time.
    const struct {
        int id;
        UINT control;
        const wchar_t* tip;
        bool (*isClass)(CWnd*);
    } rows[] = {
        {1, 2049, L"Media (M)", [](CWnd* w) { return dynamic_cast<CMediaBinWnd*>(w) != nullptr; }},
        {2, 2050, L"Captions (C)",
         [](CWnd* w) { return dynamic_cast<CCaptionLibraryWnd*>(w) != nullptr; }},
        {3, 2052, L"Audio Recorder (R)",
         [](CWnd* w) { return dynamic_cast<CAudioRecorderWnd*>(w) != nullptr; }},
        {4, 2051, L"Transitions (T)",
         [](CWnd* w) { return dynamic_cast<CTransitionLibraryWnd*>(w) != nullptr; }},
        {5, 2053, L"Audio Effects (D)",
         [](CWnd* w) { return dynamic_cast<CAudioEffectLibraryWnd*>(w) != nullptr; }},
        {6, 3027, L"Animations (A)",
         [](CWnd* w) { return dynamic_cast<CAnimationLibraryWnd*>(w) != nullptr; }},
        {7, 3037, L"Behaviors (B)",
         [](CWnd* w) { return dynamic_cast<CBehaviorLibraryWnd*>(w) != nullptr; }},
        {8, 2089, L"Filters (F)",
         [](CWnd* w) { return dynamic_cast<CImageFilterLibraryWnd*>(w) != nullptr; }},
        {9, 34034, L"Overlays (O)",
         [](CWnd* w) { return dynamic_cast<COverlayLibraryWnd*>(w) != nullptr; }},
        {10, 34036, L"Advanced Effects (E)",
         [](CWnd* w) { return dynamic_cast<CAdvanceLibraryWnd*>(w) != nullptr; }},
    };
    // Must hold before the loop, which indexes the items and the rows up to 9.
    ASSERT_EQ(Page().GetItems().size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const CTabPageItem& item = Item(i);
        EXPECT_EQ(item.m_index, i);
        EXPECT_EQ(item.m_id, rows[i].id);
        EXPECT_EQ(item.m_title, CString(kTitles[i]));
        EXPECT_EQ(item.m_tipTitle, CString(rows[i].tip));
        EXPECT_FALSE(item.m_tipBody.IsEmpty());
        EXPECT_EQ(item.m_owner, Page().GetSafeHwnd());
        ASSERT_TRUE(item.m_page);
        EXPECT_TRUE(rows[i].isClass(item.m_page.get()));
        EXPECT_EQ(item.m_page->GetDlgCtrlID(), static_cast<int>(rows[i].control));
        EXPECT_EQ(item.m_page->GetParent(), container);
        EXPECT_EQ(item.m_font, CUITheme::FontTahoma15);
    }
    EXPECT_EQ(Item(0).m_tipBody,
              CString(L"Use the Media Bin to open media and add it to your project."));
    // The pages are shown, so the first is selected and in the container.
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(container->m_currentItem, &Item(0));
    EXPECT_TRUE(Item(0).m_page->IsWindowVisible());
    CRect page, area;
    // Both rectangles are in screen coordinates, so they can be compared without conversion.
    Item(0).m_page->GetWindowRect(&page);
    container->GetWindowRect(&area);
    EXPECT_EQ(page, area) << "the page covers the container";
}

TEST_F(LibraryPaneTest, HiddenPagesStartWithNothingSelectedAndOnlyTheStrip) {
    SetShowPages(0);
    Make(500);
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Current(), -1);
    EXPECT_EQ(Page().GetContainer()->m_currentItem, nullptr);
    EXPECT_FALSE(Page().GetContainer()->IsWindowVisible());
    EXPECT_TRUE(Strip().IsWindowVisible());
}

TEST_F(LibraryPaneTest, ItemRectanglesCentreTheIconAndFollowItWithTheText) {
    CThemeImage icon;
    icon.SetSize(24, 24);
    // The icon's margin is half the height left over, used on its left as well as above: (42 - 24)
    // / 2 = 9 puts it at 9 to 33. The text starts one more margin along, at 33 + 9 = 42, and stays
    // 2 inside the tab's other edges. The icon itself keeps its 24 pixels at 192 dpi.
    struct {
        int dpi;
        CRect tab, iconRect, textRect;
    } cases[] = {
        {96, CRect(0, 0, 160, 42), CRect(9, 9, 33, 33), CRect(42, 2, 158, 40)},
        {96, CRect(10, 84, 170, 126), CRect(19, 93, 43, 117), CRect(52, 86, 168, 124)},
        // Sy(42) = 84, so the margin is 30; Sx(2) = Sy(2) = 4.
        {192, CRect(0, 0, 320, 84), CRect(30, 30, 54, 54), CRect(84, 4, 316, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CTabPageItem item(1);
        item.m_icon = &icon;
        item.SetRect(c.tab);
        EXPECT_EQ(item.m_rect, c.tab);
        EXPECT_EQ(item.m_iconRect, c.iconRect);
        EXPECT_EQ(item.m_textRect, c.textRect);
        // An empty rectangle means the tab has no place, and it must clear the icon and text
        // rectangles too, or they would keep their old positions.
        item.SetRect(CRect());
        EXPECT_TRUE(item.m_rect.IsRectEmpty());
        EXPECT_TRUE(item.m_iconRect.IsRectEmpty());
        EXPECT_TRUE(item.m_textRect.IsRectEmpty());
    }
    // Two frames stacked: one frame is 24 x 24 again.
    CDpiScale::SetScreenDpi(96, 96);
    // With two states stacked vertically, one frame is 48 / 2 = 24 high and the margin is 9 again.
    // Taking the whole image would give (42 - 48) / 2 = -3.
    icon.SetSize(24, 48);
    icon.SetStateCount(2);
    icon.SetHorizontal(0);
    CTabPageItem item(2);
    item.m_icon = &icon;
    item.SetRect(CRect(0, 0, 160, 42));
    EXPECT_EQ(item.m_iconRect, CRect(9, 9, 33, 33));
    // No icon at all: the text still starts after the icon's place.
    CTabPageItem bare(3);
    bare.SetRect(CRect(0, 0, 160, 42));
    EXPECT_EQ(bare.m_textRect.left, 42);
}

TEST_F(LibraryPaneTest, AccentColoursFollowThePageTable) {
    // Ids run from 1 to 10. The ids 0 and 11, just outside on either side, fall back to a common
    // colour. The colour numbers do not follow the ids: page 7 takes 130.
    const std::pair<int, COLORREF> cases[] = {
        {1, CUITheme::GetColor120()},  {2, CUITheme::GetColor121()}, {3, CUITheme::GetColor122()},
        {4, CUITheme::GetColor123()},  {5, CUITheme::GetColor124()}, {6, CUITheme::GetColor125()},
        {7, CUITheme::GetColor130()},  {8, CUITheme::GetColor126()}, {9, CUITheme::GetColor128()},
        {10, CUITheme::GetColor129()}, {0, CUITheme::GetColor035()}, {11, CUITheme::GetColor035()},
    };
    for (const auto& [id, colour] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CTabPageItem(id).GetAccentColor(), colour);
    }
}

TEST_F(LibraryPaneTest, SelectedTabShowsItsAccentBarAndHoverOnlyItsBackground) {
    Make(500);
    const HWND strip = Strip().GetSafeHwnd();
    // Tab 0 is selected: accent bar 4 wide ending 1 before the right edge.
    EXPECT_EQ(Pixel(strip, 156, 20), CUITheme::GetColor120());
    // The bar covers x 155 to 158 of the 160 wide tab. Checking 154 and 159 as well fixes both of
    // its ends.
    EXPECT_EQ(Pixel(strip, 155, 20), CUITheme::GetColor120());
    EXPECT_EQ(Pixel(strip, 154, 20), CUITheme::GetColor032());
    EXPECT_EQ(Pixel(strip, 159, 20), CUITheme::GetColor027()) << "the strip's border";
    // Row 41 is the last row of tab 0, which covers 0 to 41; y 60 lies in tab 1.
    EXPECT_EQ(Pixel(strip, 5, 41), CUITheme::GetColor034()) << "the line under the selected tab";
    EXPECT_EQ(Pixel(strip, 5, 60), CUITheme::GetColor030());
    Move(OnStrip(5, 60));
    EXPECT_EQ(Item(1).m_hover, 1);
    EXPECT_EQ(Pixel(strip, 5, 60), CUITheme::GetColor031());
    EXPECT_EQ(Pixel(strip, 156, 60), CUITheme::GetColor031()) << "no accent bar for hover";
    // Below the last tab the strip's own background.
    EXPECT_EQ(Pixel(strip, 5, 460), CUITheme::GetColor029());
}

// --- the overflow layout

TEST_F(LibraryPaneTest, OverflowLayoutsAtSeveralHeights) {
    // "More" is 26 high at 96 dpi and sits at the bottom. Ten tabs fit exactly in 10 * 42 = 420.
    // One pixel less and "More" starts at 419 - 26 = 393, which leaves room for 393 / 42 = 9 whole
    // tabs. At 300 it starts at 274 and 6 tabs fit.
    struct Case {
        int dpi;
        int height;
        // Tabs 0 to n - 1 have a place, one under the other; the "More" item's top or -1.
        int placed;
        int moreTop;
        std::vector<std::wstring> popup;
    } cases[] = {
        {96, 420, 10, -1, {}},
        {96, 419, 9, 393, {L"Advanced Effects"}},
        {96, 300, 6, 274, {L"Behaviors", L"Filters", L"Overlays", L"Advanced Effects"}},
        {96,
         200,
         4,
         174,
         {L"Audio Effects", L"Animations", L"Behaviors", L"Filters", L"Overlays",
          L"Advanced Effects"}},
        {96,
         100,
         1,
         74,
         {L"Captions", L"Audio Recorder", L"Transitions", L"Audio Effects", L"Animations",
          L"Behaviors", L"Filters", L"Overlays", L"Advanced Effects"}},
        // Twice the pixels: tabs 84 high, "More" 52.
        {192, 840, 10, -1, {}},
        {192, 839, 9, 787, {L"Advanced Effects"}},
        {192, 600, 6, 548, {L"Behaviors", L"Filters", L"Overlays", L"Advanced Effects"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.height << " high");
        // Set before Make, so the pane is laid out at this scale from the start.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        const int tab = c.dpi == 96 ? 42 : 84;
        Make(c.height);
        CRect strip;
        Strip().GetClientRect(&strip);
        // The expected numbers assume the strip is as tall as the pane, so a difference here ends
        // the test before the tabs are compared.
        ASSERT_EQ(strip.Height(), c.height);
        // This check comes before the pop-up is opened, because opening it gives the hidden tabs
        // rectangles in the pop-up's own coordinates.
        for (const CTabPageItem* item : Page().GetItems()) {
            SCOPED_TRACE(item->m_index);
            if (item->m_index < c.placed) {
                EXPECT_EQ(item->m_visible, 1);
                EXPECT_EQ(item->m_rect,
                          CRect(0, item->m_index * tab, strip.right, (item->m_index + 1) * tab))
                    << "over the splitter band too";
            } else {
                EXPECT_EQ(item->m_visible, 0);
                EXPECT_TRUE(item->m_rect.IsRectEmpty());
            }
        }
        const CTabPageMoreItem* more = Strip().GetMoreItem();
        EXPECT_EQ(more->m_visible, c.moreTop >= 0 ? 1 : 0);
        if (c.moreTop >= 0) {
            EXPECT_EQ(more->m_rect, CRect(0, c.moreTop, strip.right, c.height));
        }
        EXPECT_EQ(Hidden(), c.popup);
        if (c.moreTop >= 0) {
            // The pop-up lists exactly the hidden tabs, one tab high each.
            Click(MoreCentre());
            CTabPageTitlePopupWnd* popup = Strip().GetPopup();
            ASSERT_TRUE(popup && popup->GetSafeHwnd());
            EXPECT_EQ(Titles(popup->m_items), c.popup);
            CRect w;
            popup->GetWindowRect(&w);
            EXPECT_EQ(w.Height(), static_cast<int>(c.popup.size()) * tab);
            // The second click closes the pop-up again, so the pane is deleted with none open.
            Click(MoreCentre());
            EXPECT_EQ(Strip().GetPopup(), nullptr);
        }
        delete pane;
        pane = nullptr;
    }
    CDpiScale::SetScreenDpi(96, 96);
}

TEST_F(LibraryPaneTest, ChoosingInThePopupKeepsTheChosenTabAboveMore) {
    // At 300 high, tabs 0 to 5 have a place and 6 to 9 are in the pop-up.
    Make(300);
    Click(MoreCentre());
    CTabPageTitlePopupWnd* popup = Strip().GetPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetSafeHwnd());
    EXPECT_EQ(
        Titles(popup->m_items),
        (std::vector<std::wstring>{L"Behaviors", L"Filters", L"Overlays", L"Advanced Effects"}));
    CRect w;
    popup->GetWindowRect(&w);
    const POINT moreOnScreen = OnStrip(160, 274);
    // The pop-up starts at the strip's right edge and 10 above the top of "More". It is 160 wide
    // and 4 * 42 = 168 high, one row for each hidden tab.
    EXPECT_EQ(w, CRect(moreOnScreen.x, moreOnScreen.y - 10, moreOnScreen.x + 160,
                       moreOnScreen.y - 10 + 168));
    // Overlays is the third row of the pop-up.
    const CRect overlays = Item(8).m_rect;
    // The third row starts at 2 * 42 = 84. The left edge is 10, not 0, because the arrow takes up
    // the first 10 pixels.
    EXPECT_EQ(overlays, CRect(10, 84, 160, 126)) << "in the pop-up's coordinates";
    POINT p{overlays.CenterPoint().x, overlays.CenterPoint().y};
    popup->ClientToScreen(&p);
    Click(p);
    EXPECT_EQ(Strip().GetPopup(), nullptr) << "a choice closes the pop-up";
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_EQ(Selected(), 8);
    EXPECT_EQ(Current(), 8);
    // The chosen tab takes the last place, right above "More": 274 - 42 = 232. Five tabs remain
    // before it and end at 5 * 42 = 210, so a gap of 22 is left.
    std::vector<std::pair<int, int>> placed;
    for (const CTabPageItem* item : Page().GetItems())
        if (item->m_visible)
            placed.emplace_back(item->m_index, item->m_rect.top);
    EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{
                          {0, 0}, {1, 42}, {2, 84}, {3, 126}, {4, 168}, {8, 232}}));
    // Animations had the place that Overlays took, so it moves to the pop-up's list.
    EXPECT_EQ(Hidden(), (std::vector<std::wstring>{L"Animations", L"Behaviors", L"Filters",
                                                   L"Advanced Effects"}));
    EXPECT_TRUE(Item(8).m_page->IsWindowVisible());
    EXPECT_FALSE(Item(0).m_page->IsWindowVisible()) << "the previous page is hidden";
    // The pages were shown already: no 1259 is posted.
    EXPECT_TRUE(Sent(WM_SHOW_LIBRARY_PAGES).empty());
}

TEST_F(LibraryPaneTest, ChoosingInThePopupOfACollapsedLibraryExpandsIt) {
    SetShowPages(0);
    Make(300);
    Click(MoreCentre());
    ASSERT_NE(Strip().GetPopup(), nullptr);
    // The message is sent directly instead of clicking a row; its wParam is the item's index, so 9
    // is Advanced Effects.
    Strip().SendMessage(WM_TAB_POPUP_ITEM_CHOSEN, 9, 0);
    test::PumpMessages();
    EXPECT_EQ(Selected(), 9);
    // With the pages hidden, a choice must also ask the frame to show them, once.
    EXPECT_EQ(Sent(WM_SHOW_LIBRARY_PAGES), std::vector<long long>{1});
}

TEST_F(LibraryPaneTest, PopupRegionIsABoxWithAnArrowAtMore) {
    CRect body;
    // The outline leaves the body's left edge at y 10, reaches the arrow's tip at (0, 20) and
    // returns at y 30. The window opens 10 above "More", so the tip points 10 below the top of
    // "More".
    const auto points = CTabPageTitlePopupWnd::RegionPoints(CRect(0, 0, 160, 168), body);
    const std::vector<std::pair<int, int>> expected = {{10, 0},   {10, 10},   {0, 20}, {10, 30},
                                                       {10, 168}, {160, 168}, {160, 0}};
    std::vector<std::pair<int, int>> got;
    for (const POINT& p : points)
        got.emplace_back(p.x, p.y);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(body, CRect(10, 0, 160, 168));
    // At 144 dpi the arrow's 10, 20 and 30 become 15, 30 and 45.
    CDpiScale::SetScreenDpi(144, 144);
    const auto scaled = CTabPageTitlePopupWnd::RegionPoints(CRect(0, 0, 240, 252), body);
    EXPECT_EQ(scaled[1].y, 15);
    EXPECT_EQ(scaled[2].x, 0);
    EXPECT_EQ(scaled[2].y, 30);
    EXPECT_EQ(scaled[3].y, 45);
    EXPECT_EQ(body.left, 15);
    CDpiScale::SetScreenDpi(96, 96);

    Make(300);
    Click(MoreCentre());
    CTabPageTitlePopupWnd* popup = Strip().GetPopup();
    ASSERT_TRUE(popup && popup->GetSafeHwnd());
    EXPECT_TRUE(popup->GetExStyle() & WS_EX_TOPMOST);
    EXPECT_TRUE(popup->GetExStyle() & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(popup->IsWindowVisible());
    CRgn shape;
    // GetWindowRgn copies into a region that must already exist, hence the empty one.
    shape.CreateRectRgn(0, 0, 0, 0);
    // ERROR would mean that the window has no region, and the point checks below would say
    // nothing.
    ASSERT_NE(GetWindowRgn(popup->GetSafeHwnd(), static_cast<HRGN>(shape.m_hObject)), ERROR);
    // Points are relative to the window's corner. Left of x 10 just the arrow belongs to the
    // window, so (2, 20) is inside while (5, 100) is not.
    EXPECT_TRUE(shape.PtInRegion(2, 20)) << "near the arrow's tip";
    EXPECT_FALSE(shape.PtInRegion(2, 5)) << "above the arrow";
    EXPECT_FALSE(shape.PtInRegion(5, 100)) << "below the arrow";
    EXPECT_TRUE(shape.PtInRegion(80, 100)) << "the body";
}

// --- the pop-up's life

TEST_F(LibraryPaneTest, PopupOpensWithoutActivationAndClosesOnASecondClickOnMore) {
    Make(300);
    const HWND strip = Strip().GetSafeHwnd();
    EXPECT_EQ(Pixel(strip, 5, 274), CUITheme::GetColor027()) << "the line over More";
    EXPECT_EQ(Pixel(strip, 5, 290), CUITheme::GetColor029());
    Move(OnStrip(5, 290));
    EXPECT_EQ(Strip().GetMoreItem()->m_hover, 1);
    EXPECT_EQ(Pixel(strip, 5, 290), CUITheme::GetColor031());
    Press(OnStrip(5, 290));
    EXPECT_EQ(Strip().GetMoreItem()->m_pressed, 1);
    EXPECT_EQ(Pixel(strip, 5, 290), CUITheme::GetColor032());
    // Released off "More": nothing opens.
    Move(OnStrip(5, 100));
    // Moving off "More" cancels the press, so the release that follows must neither open the
    // pop-up nor choose the tab under the mouse.
    EXPECT_EQ(Strip().GetMoreItem()->m_pressed, 0);
    Release(OnStrip(5, 100));
    EXPECT_EQ(Strip().GetPopup(), nullptr);
    EXPECT_EQ(Selected(), 0);
    CWnd* focusBefore = nullptr;
    Click(MoreCentre());
    focusBefore = CWnd::GetFocus();
    ASSERT_NE(Strip().GetPopup(), nullptr);
    EXPECT_EQ(focusBefore, &Strip()) << "the strip keeps the focus the press gave it";
    EXPECT_TRUE(GetPopupHookConfig().installed);
    // The hook's target is the strip, which owns the pop-up, and not the pop-up window itself.
    EXPECT_EQ(GetPopupHookConfig().target, Strip().GetSafeHwnd());
    // "More" lies outside the pop-up, so this press could close it as an outside press and the
    // release could then open it again. The click as a whole must leave it closed.
    Click(MoreCentre());
    EXPECT_EQ(Strip().GetPopup(), nullptr);
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_EQ(Selected(), 0) << "nothing chosen";
}

TEST_F(LibraryPaneTest, PressOutsideOrFocusLossClosesThePopup) {
    Make(300);
    const struct {
        const char* name;
        bool focusLoss;
    } cases[] = {{"press in the frame", false}, {"focus leaves the program", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Click(MoreCentre());
        ASSERT_NE(Strip().GetPopup(), nullptr);
        // A press inside the pop-up does not close it, nor does a release away from the tab.
        CRect w;
        Strip().GetPopup()->GetWindowRect(&w);
        // The point lies in the last row, so the press lands on a tab. Moving out before the
        // release must cancel that press without a choice.
        Press(POINT{w.right - 5, w.bottom - 3});
        Move(POINT{w.right + 60, w.bottom + 40});
        Release(POINT{w.right + 60, w.bottom + 40});
        ASSERT_NE(Strip().GetPopup(), nullptr);
        for (const CTabPageItem* item : Strip().GetPopup()->m_items)
            EXPECT_EQ(item->m_pressed, 0);
        if (c.focusLoss) {
            test::DeactivateApplication();
            test::PumpMessages();
        } else {
            // The pane is 457 wide, so x 800 is on the bare frame, outside strip and pages.
            Click(POINT{kFrameOrigin.x + 800, kFrameOrigin.y + 500});
        }
        EXPECT_EQ(Strip().GetPopup(), nullptr);
        EXPECT_FALSE(GetPopupHookConfig().installed);
        EXPECT_EQ(Selected(), 0);
    }
}

// --- presses, releases and clicks

TEST_F(LibraryPaneTest, ClickingTheSelectedTabCollapsesAndAgainExpandsThroughTheFrame) {
    Make(500);
    // Clicking the selected tab is a toggle: it clears the selection and sends the frame 0 as a
    // request to hide the pages. The next click on it selects it again and sends 1.
    Click(TabCentre(0));
    EXPECT_EQ(Selected(), -1);
    EXPECT_EQ(Current(), 0) << "the page stays current in the hidden container";
    EXPECT_EQ(Sent(WM_SHOW_LIBRARY_PAGES), std::vector<long long>{0});
    Click(TabCentre(0));
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(Sent(WM_SHOW_LIBRARY_PAGES), (std::vector<long long>{0, 1}));
    EXPECT_TRUE(Item(0).m_page->IsWindowVisible()) << "the same page";
    // Another tab: its page replaces the first and the library expands.
    Click(TabCentre(3));
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(Current(), 3);
    EXPECT_FALSE(Item(0).m_page->IsWindowVisible());
    EXPECT_TRUE(Item(3).m_page->IsWindowVisible());
    // A click on another tab sends 1 again, although the click before it had already asked for the
    // pages. The log is not cleared, so the earlier values are still in the list.
    EXPECT_EQ(Sent(WM_SHOW_LIBRARY_PAGES), (std::vector<long long>{0, 1, 1}));
    EXPECT_EQ(Item(3).m_pressed, 0);
    EXPECT_EQ(Strip().m_pressing, 0);
}

TEST_F(LibraryPaneTest, PressOnOneTabAndReleaseOnAnotherDoesNothing) {
    Make(500);
    // A tab is chosen on release, and only if the mouse is still over the tab that was pressed.
    // The pressed mark follows the mouse off the tab and back, but no other tab takes it over.
    Press(TabCentre(2));
    EXPECT_EQ(Item(2).m_pressed, 1);
    Move(TabCentre(4));
    EXPECT_EQ(Item(2).m_pressed, 0) << "off the pressed tab";
    EXPECT_EQ(Item(4).m_pressed, 0);
    Move(TabCentre(2));
    EXPECT_EQ(Item(2).m_pressed, 1) << "back on it";
    Move(TabCentre(4));
    Release(TabCentre(4));
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Current(), 0);
    EXPECT_TRUE(Sent(WM_SHOW_LIBRARY_PAGES).empty());
    for (const CTabPageItem* item : Page().GetItems())
        EXPECT_EQ(item->m_pressed, 0);
    EXPECT_EQ(Strip().m_pressing, 0);
}

TEST_F(LibraryPaneTest, DoubleClickTogglesOnce) {
    Make(500);
    // If both clicks counted, the tab would collapse and expand again, and the frame would have
    // received 0 and then 1.
    test::DoubleClick(test::Button::Left, TabCentre(0), clock += 1000);
    test::PumpMessages();
    EXPECT_EQ(Sent(WM_SHOW_LIBRARY_PAGES), std::vector<long long>{0});
    EXPECT_EQ(Selected(), -1);
    test::DoubleClick(test::Button::Left, TabCentre(5), clock += 1000);
    test::PumpMessages();
    EXPECT_EQ(Sent(WM_SHOW_LIBRARY_PAGES), (std::vector<long long>{0, 1}));
    EXPECT_EQ(Selected(), 5);
    // The second click of a double click never reaches the strip.
    MSG second{Strip().GetSafeHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, 0, 0, {}};
    // True means the message is consumed here and not dispatched; the plain press below must pass
    // through.
    EXPECT_TRUE(Strip().PreTranslateMessage(&second));
    MSG press{Strip().GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, {}};
    EXPECT_FALSE(Strip().PreTranslateMessage(&press));
}

// --- the splitter

TEST_F(LibraryPaneTest, SplitterKeepsTheStripBetweenItsLimits) {
    Make(500);
    // The cases build on each other, each starting at the width the one before left: 160, 45, 160,
    // 140 and back to 160. The strip stays between 45 and 160 however far the mouse goes.
    const struct {
        const char* name;
        int toX;
        int width;
        long long dx;
    } cases[] = {
        {"far left", -400, 45, 45 - 160},
        {"far right", 900, 160, 160 - 45},
        {"20 narrower", 138, 140, -20},
        {"20 wider", 158, 160, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRect client;
        Strip().GetClientRect(&client);
        // The grip is 2 pixels inside the strip's right edge. At y 450 it is below the last tab,
        // which ends at 420. From x 158 a drag to 138 gives 160 - 20 = 140.
        const POINT band = OnStrip(client.right - 2, 450);
        frame.log.clear();
        Press(band);
        ASSERT_TRUE(Strip().IsDragging());
        Move(OnStrip(c.toX, 450));
        Release(OnStrip(c.toX, 450));
        EXPECT_FALSE(Strip().IsDragging());
        // A whole drag sends a single message, with the change of width in lParam and 0 in wParam.
        // The change is the one applied after limiting: far left gives 45 - 160 = -115, not the
        // mouse's own distance.
        EXPECT_EQ(Sent(WM_LIBRARY_WIDTH_CHANGED, false), std::vector<long long>{c.dx});
        EXPECT_EQ(Sent(WM_LIBRARY_WIDTH_CHANGED), std::vector<long long>{0});
        Strip().GetClientRect(&client);
        EXPECT_EQ(client.Width(), c.width);
        CRect container;
        Page().GetContainer()->GetWindowRect(&container);
        CRect strip;
        Strip().GetWindowRect(&strip);
        EXPECT_EQ(container.left, strip.right) << "the pages start where the strip ends";
        // The new width is also kept in the layout manager, which supplies the strip's width for
        // later layouts.
        EXPECT_EQ(CWndLayoutManager::GetInstance()->m_tabTitleWidth, c.width);
        EXPECT_EQ(Selected(), 0) << "a drag chooses no tab";
    }
}

// --- tips, the pane and its observer

TEST_F(LibraryPaneTest, RestingOnATabShowsItsTipBesideTheStrip) {
    CTipWindow tip;
    ASSERT_TRUE(tip.Create(&frame));
    // Installed before the mouse reaches a tab, since the strip's tips go to this window.
    SetMainFrameTipWindow(&tip);
    Make(500);
    Move(TabCentre(2));
    // After 5 units the texts are set but the window still waits for its delay; the next advance
    // of 1500 takes it past that.
    test::AdvanceClock(5);
    test::PumpMessages();
    EXPECT_EQ(tip.GetTitle(), CString(L"Audio Recorder (R)"));
    EXPECT_EQ(tip.GetText(),
              CString(L"Use the Audio Recorder tab to record audio and add it to your project."));
    EXPECT_TRUE(tip.IsShowPending()) << "shown after its delay";
    test::AdvanceClock(1500);
    test::PumpMessages();
    ASSERT_TRUE(tip.IsWindowVisible());
    CRect w, strip;
    tip.GetWindowRect(&w);
    Strip().GetWindowRect(&strip);
    EXPECT_EQ(w.left, strip.right);
    // The tip lines up with the tab's top: tab 2 starts at 2 * 42 = 84.
    EXPECT_EQ(w.top, strip.top + 84);
    test::AdvanceClock(3000);
    test::PumpMessages();
    EXPECT_FALSE(tip.IsWindowVisible()) << "hidden after its display time";
    tip.DestroyWindow();
}

TEST_F(LibraryPaneTest, PaneFramesTheTabPageWithASeparatorColumn) {
    for (const int dpi : {96, 120, 192}) {
        SCOPED_TRACE(dpi);
        CDpiScale::SetScreenDpi(dpi, dpi);
        Make(300, 500);
        // The column scales in whole pixels: 1 at 96 and still 1 at 120, then 2 at 192. The tab
        // page gets the rest of the 500.
        const int column = CDpiScale::ScaleXByStep(1);
        EXPECT_EQ(column, dpi == 192 ? 2 : 1);
        CRect page;
        Page().GetWindowRect(&page);
        pane->ScreenToClient(&page);
        EXPECT_EQ(page, CRect(0, 0, 500 - column, 300));
        // x 499 and 500 - column are the column's last and first pixels; they differ at 192 dpi,
        // where it is 2 wide.
        EXPECT_EQ(Pixel(pane->GetSafeHwnd(), 499, 150), CUITheme::GetColor027());
        EXPECT_EQ(Pixel(pane->GetSafeHwnd(), 500 - column, 150), CUITheme::GetColor027());
        EXPECT_FALSE(pane->IsSplitterEnabled());
        delete pane;
        pane = nullptr;
    }
    CDpiScale::SetScreenDpi(96, 96);
}

TEST_F(LibraryPaneTest, CaptionTextChangesRefreshTheCaptionsPageOnly) {
    Make(500);
    auto counting = std::make_unique<CountingCaptionPage>();
    // Takes the control id of the Captions page it replaces and has the same parent, so it stands
    // in the container as the real one did.
    ASSERT_TRUE(counting->Create(nullptr, L"", WS_CHILD, CRect(), Page().GetContainer(), 2050));
    // Taken before the move below, after which the item owns the page and counting is empty.
    CountingCaptionPage* captions = counting.get();
    Item(1).m_page = std::move(counting);
    CObserverNotificationData data;
    // Kind 1 is the caption text change. It appears twice among other kinds, which matches the two
    // reloads expected.
    for (const int kind : {1, 2, 39, 0, 1}) {
        data.kind = kind;
        EXPECT_EQ(pane->Notify(nullptr, &data), 0);
    }
    EXPECT_EQ(captions->refreshes, 2) << "even while another page is shown";
    // The argument is the page's id, not its index: 2 is Captions at index 1. The unknown id 42 is
    // ignored.
    pane->RefreshPage(2);
    EXPECT_EQ(captions->refreshes, 3);
    pane->RefreshPage(42);
    EXPECT_EQ(captions->refreshes, 3);
    pane->RedrawPage(2);
    EXPECT_EQ(captions->redraws, 1);
    EXPECT_EQ(captions->refreshes, 3) << "a redraw reloads nothing";
    // Stopping the recorder without a recording changes nothing.
    pane->StopAudioRecording();
    auto* recorder = dynamic_cast<CAudioRecorderWnd*>(Item(2).m_page.get());
    ASSERT_NE(recorder, nullptr);
    EXPECT_FALSE(recorder->IsRecording());
}

TEST_F(LibraryPaneTest, PageCommandsAndTheMediaImportSelectTabs) {
    SetShowPages(0);
    Make(500);
    // SelectTab takes an id as well, so 4 selects index 3. It returns true when the selection
    // changed, and false for the tab already selected or an unknown id.
    EXPECT_TRUE(pane->SelectTab(4));
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(Current(), 3);
    EXPECT_FALSE(pane->SelectTab(4)) << "already selected";
    EXPECT_FALSE(pane->SelectTab(99));
    pane->SelectFirstTab();
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(Current(), 0);
    EXPECT_TRUE(Sent(WM_SHOW_LIBRARY_PAGES).empty()) << "the import does not expand";
}

TEST_F(LibraryPaneTest, StripAndPagesTakeTheLayoutManagersWidths) {
    // Set before Make, in place of the fixture's 160 and 456. The library width counts from the
    // pane's left edge, so the pages get 400 - 120 = 280, although the pane is 600 wide.
    CWndLayoutManager::GetInstance()->m_tabTitleWidth = 120;
    CWndLayoutManager::GetInstance()->m_libraryWidth = 400;
    Make(500, 600);
    CRect strip, container;
    Strip().GetWindowRect(&strip);
    Page().GetContainer()->GetWindowRect(&container);
    Page().ScreenToClient(&strip);
    Page().ScreenToClient(&container);
    EXPECT_EQ(strip, CRect(0, 0, 120, 500));
    EXPECT_EQ(container, CRect(120, 0, 400, 500)) << "its width is the manager's, not the pane's";
    EXPECT_TRUE(Page().GetContainer()->IsWindowVisible());
    // Hidden pages: only the strip shows, whatever page is current.
    SetShowPages(0);
    // Changing the option does not move anything by itself; the new size makes the pane lay itself
    // out again. 121 is the strip's 120 and the separator column.
    pane->MoveWindow(0, 0, 121, 500, TRUE);
    test::PumpMessages();
    EXPECT_FALSE(Page().GetContainer()->IsWindowVisible());
    EXPECT_TRUE(Strip().IsWindowVisible());
    EXPECT_EQ(Current(), 0);
}
