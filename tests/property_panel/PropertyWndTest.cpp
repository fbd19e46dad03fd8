// The properties pane over pages that write down what it asks of them: rebinding, the runs of
// one type, the routing of notifications, the stack's scrolling and width, and the page base's
// header buttons and title.
#include "property_panel/PropertyWnd.h"

#include "PropertyPanelFixture.h"
#include "document/NotificationKinds.h"
#include "platform/mfc/MainThreadCall.h"
#include "properties/PropertyTypes.h"

#include <thread>

namespace {

class TestPage : public CPropertySubWnd {
public:
    // The flags are set before the page's window exists. A button whose flag is 0 gets no window
    // at all, which the header button test checks through a null handle.
    TestPage(CPropertyWnd* pane, int type, int close, int undo) : CPropertySubWnd(pane, type) {
        m_hasClose = close;
        m_hasUndo = undo;
    }
    bool SetProperties(const PropertyList& properties) override {
        // Counted before the base runs, so a call with an empty list counts too. The tests use
        // this to tell a clearing rebind from one that was skipped.
        ++setCalls;
        // The base returns false for an empty list and has cleared the title by then. Returning
        // here keeps the title empty instead of writing it again.
        if (!CPropertySubWnd::SetProperties(properties))
            return false;
        SetWindowText(L"A page");
        return true;
    }
    void OnModelChanged(const CObserverNotificationData& data) override {
        kinds.push_back(data.kind);
        // Recorded in step with kinds, so entry n of both vectors describes the same notification.
        onMainThread.push_back(IsMainThread());
    }
    bool IsDefault() override { return atDefaults; }

    int setCalls = 0;
    std::vector<int> kinds;
    std::vector<bool> onMainThread;
    bool atDefaults = true;
};

// The type and flags are template arguments because the table row takes the maker by address. Each
// combination becomes its own function with nothing to capture.
template <int Type, int Close, int Undo>
std::unique_ptr<CPropertySubWnd> Make(CPropertyWnd* pane) {
    return std::make_unique<TestPage>(pane, Type, Close, Undo);
}
template <int Height>
int Rows() {
    // Scaled at the time of the call, not when the table is built, so a pane made after a DPI
    // change gets the new height: 200 becomes 300 at 144 DPI.
    return CDpiScale::ScaleY(Height);
}

constexpr int kBlurType = 9;

// The scrolling numbers below rest on these heights. Image, animation and blur add up to 200 + 150
// + 150 = 500, which is 100 more than the 400 pixel pane. Image and animation alone make 350 and
// fit.
const std::vector<PropertyPageRow> kTable{
    {362, kImagePropertyType, &Make<kImagePropertyType, 0, 1>, &Rows<200>},
    {33943, kAnimationPropertyType, &Make<kAnimationPropertyType, 1, 0>, &Rows<150>},
    {368, kBlurType, &Make<kBlurType, 1, 1>, &Rows<150>},
    {34050, kClipSpeedType, &Make<kClipSpeedType, 1, 1>, &Rows<100>},
};

class PropertyWndTest : public PropertyPanelTest {
protected:
    void SetUp() override {
        PropertyPanelTest::SetUp();
        ASSERT_TRUE(pane.Create(L"KestraRFProperty", &host, CRect(0, 0, 320, 400), 2112,
                                WS_CHILD | WS_VISIBLE));
        rf::mfc::test::PumpMessages();
    }
    // Use it just with types that have a row in kTable: FindPage returns null for others, and the
    // cast relies on the rows making TestPage objects.
    TestPage& Page(int type) { return *static_cast<TestPage*>(pane.FindPage(type)); }
    // Calls the pane directly, with no document in between. The data is a copy that ends with this
    // call.
    void Deliver(CObserverNotificationData data) { pane.OnModelChanged(nullptr, &data); }
    std::shared_ptr<CTObject> Property(int type, int id) {
        auto property = std::make_shared<FakeProperty>(type, id);
        // Keeps the property alive for the rest of the test, whoever else holds it.
        made.push_back(property);
        return property;
    }
    // Image, two animations and a blur filter: 500 pixels of pages.
    std::vector<std::shared_ptr<CTObject>> MixedList() {
        // Each call makes new objects with the same four ids, so two calls give lists that differ
        // by pointer but not by id.
        return {Property(kImagePropertyType, 1001), Property(kAnimationPropertyType, 1002),
                Property(kAnimationPropertyType, 1003), Property(kBlurType, 1004)};
    }
    CRect PlaceOf(CWnd& page) {
        CRect rect;
        page.GetWindowRect(&rect);
        // Converted to the pane's client area, so a page scrolled up has a negative top.
        pane.ScreenToClient(&rect);
        return rect;
    }
    // Reads the window's own style bit. IsWindowVisible would also depend on the parents being
    // visible.
    bool Visible(CWnd& window) const { return (window.GetStyle() & WS_VISIBLE) != 0; }
    // The delta travels in the high word and is signed. A negative one scrolls towards the end of
    // the content.
    void Wheel(short delta) { pane.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0); }
    void Resize(int height) { pane.MoveWindow(0, 0, 320, height, TRUE); }

    CPropertyWnd pane{kTable};
    std::vector<std::shared_ptr<CTObject>> made;
};

} // namespace

TEST_F(PropertyWndTest, StartsWithTheHelpTextAndEveryPageHidden) {
    EXPECT_EQ(pane.GetPageCount(), kTable.size());
    EXPECT_TRUE(Visible(pane.GetDefaultText()));
    EXPECT_EQ(pane.GetDefaultText().GetDlgCtrlID(), 65535);
    EXPECT_FALSE(Visible(pane.GetScrollBar()));
    EXPECT_EQ(pane.GetScrollBar().GetDlgCtrlID(), 2060);
    CString text;
    pane.GetDefaultText().GetWindowText(text);
    EXPECT_EQ(text, CString(L"Click media or effects on the Timeline or Display Area to show their "
                            L"properties."));
    // A type without a row in the table has no page, and asking for it gives null.
    EXPECT_EQ(pane.FindPage(kAnnotationPropertyType), nullptr);
}

TEST_F(PropertyWndTest, AMixedListShowsOnePagePerRunInOrderAndHidesTheRest) {
    Deliver(Selection(MixedList()));
    const std::vector<CPropertySubWnd*> shown{&Page(kImagePropertyType),
                                              &Page(kAnimationPropertyType), &Page(kBlurType)};
    EXPECT_EQ(pane.GetShownPages(), shown);
    // The two animations stand next to each other, so they form one run and reach their page
    // together in a single list.
    EXPECT_EQ(Page(kAnimationPropertyType).GetProperties().size(), 2u);
    EXPECT_FALSE(Visible(Page(kClipSpeedType)));
    EXPECT_FALSE(Visible(pane.GetDefaultText()));
    // Stacked without gaps from the top, the bar taking its width off every page.
    int y = 0;
    for (CPropertySubWnd* page : shown) {
        EXPECT_TRUE(Visible(*page));
        // The pages end at x = 303, where the scroll bar begins. Their tops come out as 0, 200 and
        // 350, and the last one reaches 500, past the 400 pixel client area.
        EXPECT_EQ(PlaceOf(*page), CRect(1, y, 1 + 302, y + page->GetLayoutHeight()));
        y += page->GetLayoutHeight();
    }
}

TEST_F(PropertyWndTest, ATypeInTwoRunsIsPlacedOnceWhereItFirstStandsWithTheLaterRun) {
    const auto later = Property(kImagePropertyType, 1009);
    Deliver(Selection(
        {Property(kImagePropertyType, 1001), Property(kAnimationPropertyType, 1002), later}));
    const std::vector<CPropertySubWnd*> shown{&Page(kImagePropertyType),
                                              &Page(kAnimationPropertyType)};
    EXPECT_EQ(pane.GetShownPages(), shown);
    // The image page is bound once per run and the second list replaces the first, so it holds
    // property 1009 and no longer 1001. Its place in the stack still comes from the first run.
    ASSERT_EQ(Page(kImagePropertyType).GetProperties().size(), 1u);
    EXPECT_EQ(Page(kImagePropertyType).GetProperties().front(), later);
    // 350 pixels in 400: nothing to scroll, and the stack ends where the content does.
    EXPECT_FALSE(Visible(pane.GetScrollBar()));
    EXPECT_EQ(PlaceOf(Page(kAnimationPropertyType)).bottom, 350);
}

TEST_F(PropertyWndTest, TheSameIdsInTheSameOrderChangeNothingAndTheForceFlagRebuilds) {
    Deliver(Selection(MixedList()));
    // Scrolls away from the top first, so that a needless rebuild would show up as an offset put
    // back to 0.
    Wheel(-120);
    ASSERT_EQ(pane.GetScrollOffset(), 20);
    const int calls = Page(kImagePropertyType).setCalls;
    // New objects with the old ids count as the same selection.
    Deliver(Selection(MixedList()));
    EXPECT_EQ(Page(kImagePropertyType).setCalls, calls);
    EXPECT_EQ(pane.GetScrollOffset(), 20);
    EXPECT_EQ(PlaceOf(Page(kImagePropertyType)).top, -20);

    // The last argument is the force flag. With it the same ids are bound again, and the rebuild
    // returns the stack to the top.
    Deliver(Selection(MixedList(), nullptr, 1));
    EXPECT_EQ(Page(kImagePropertyType).setCalls, calls + 1);
    EXPECT_EQ(pane.GetScrollOffset(), 0);
    EXPECT_EQ(PlaceOf(Page(kImagePropertyType)).top, 0);

    // Another id, or another length, is another selection.
    auto list = MixedList();
    // Index 3 is the blur filter. Changing its id alone is enough to rebind the image page as
    // well, since the list is compared as a whole.
    list[3] = Property(kBlurType, 1044);
    Deliver(Selection(list));
    EXPECT_EQ(Page(kImagePropertyType).setCalls, calls + 2);
    list.pop_back();
    Deliver(Selection(list));
    EXPECT_EQ(pane.GetShownPages().size(), 2u);
    // A page that drops out of the selection is emptied too, not just hidden.
    EXPECT_FALSE(Page(kBlurType).HasProperties());
}

TEST_F(PropertyWndTest, AnEmptyRebindClearsWhatIsShownAndOverTheHelpTextDoesNothing) {
    CTObject clip;
    const auto calls = [&] { return Page(kImagePropertyType).setCalls; };
    // This rebind is skipped, and its clip is not remembered either. Otherwise the next empty
    // rebind would find a current clip and clear the pages.
    Deliver(Selection({}, &clip));
    Deliver(Selection({}));
    CObserverNotificationData reset;
    reset.kind = kNotifyDocumentReplaced;
    Deliver(reset);
    EXPECT_EQ(calls(), 0) << "nothing shown and no clip current";

    Deliver(Selection(MixedList(), &clip));
    ASSERT_EQ(calls(), 1);
    // Counts as a call on the image page because clearing hands it an empty list. The clip passed
    // here stays current although no page is shown.
    Deliver(Selection({}, &clip));
    EXPECT_EQ(calls(), 2);
    EXPECT_TRUE(pane.GetShownPages().empty());
    EXPECT_TRUE(Visible(pane.GetDefaultText()));
    EXPECT_FALSE(Visible(Page(kImagePropertyType)));
    EXPECT_FALSE(Visible(pane.GetScrollBar()));
    // The clip is still current, so the next empty rebind clears again; then nothing is.
    Deliver(Selection({}));
    EXPECT_EQ(calls(), 3);
    Deliver(Selection({}));
    EXPECT_EQ(calls(), 3);
}

TEST_F(PropertyWndTest, NotificationsReachThePageOfTheirTypeBoundOrNot) {
    const struct {
        int kind;
        int value;
        std::vector<int> pages;
    } cases[] = {
        {kNotifyImagePropertyChanged, 0, {kImagePropertyType}},
        {kNotifyRefreshAtPlayhead, 0, {kImagePropertyType}},
        {kNotifyCanvasToolChanged, 0, {kImagePropertyType}},
        {kNotifyClipSpeedChanged, 0, {kClipSpeedType}},
        {kNotifyEasingChanged, 0, {kAnimationPropertyType}},
        {kNotifyTransitionPropertyChanged, 0, {kClipSpeedType}},
        {kNotifyFilterSettingChanged, kBlurType, {kBlurType}},
        {kNotifyFilterSettingChanged, 30, {}},
        {kNotifyPropertiesChanged, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Emptied before each case so that the comparison below sees just the current kind.
        for (const PropertyPageRow& row : kTable)
            Page(row.type).kinds.clear();
        CObserverNotificationData data;
        data.kind = c.kind;
        data.value = c.value;
        Deliver(data);
        for (const PropertyPageRow& row : kTable) {
            const bool wanted =
                std::find(c.pages.begin(), c.pages.end(), row.type) != c.pages.end();
            // The whole vector is compared, so a notification delivered twice fails as surely as
            // one that went to the wrong page.
            EXPECT_EQ(Page(row.type).kinds, wanted ? std::vector<int>{c.kind} : std::vector<int>{})
                << "page " << row.type;
        }
    }
    // No selection was ever bound in this test, so the blur page received its notification while
    // empty.
    EXPECT_FALSE(Page(kBlurType).HasProperties());
}

TEST_F(PropertyWndTest, KindEightFromAPlaybackThreadOnlyPosts) {
    std::thread player([this] {
        // The data lives on the thread's stack and is gone after the join. The later delivery
        // can't rest on its address.
        CObserverNotificationData data;
        data.kind = kNotifyRefreshAtPlayhead;
        pane.OnModelChanged(nullptr, &data);
    });
    // Joining first means the check below neither races with the thread nor passes merely because
    // the thread had not run yet.
    player.join();
    EXPECT_TRUE(Page(kImagePropertyType).kinds.empty()) << "nothing ran on the other thread";
    rf::mfc::test::PumpMessages();
    EXPECT_EQ(Page(kImagePropertyType).kinds, std::vector<int>{kNotifyRefreshAtPlayhead});
    EXPECT_EQ(Page(kImagePropertyType).onMainThread, std::vector<bool>{true});
}

TEST_F(PropertyWndTest, TallerContentShowsTheBarAndTheWheelMovesByLines) {
    Deliver(Selection(MixedList()));
    ASSERT_TRUE(Visible(pane.GetScrollBar()));
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    pane.GetScrollBar().GetScrollInfo(&info, SIF_ALL);
    EXPECT_EQ(info.nMin, 0);
    // The range is the content height and the page size the client height. The offset can
    // therefore go no further than 500 - 400 = 100.
    EXPECT_EQ(info.nMax, 500);
    EXPECT_EQ(info.nPage, 400u);
    CRect bar;
    pane.GetScrollBar().GetWindowRect(&bar);
    pane.ScreenToClient(&bar);
    EXPECT_EQ(bar, CRect(303, 0, 320, 400));

    // One notch is a delta of 120 and moves 20 pixels.
    Wheel(-120);
    EXPECT_EQ(pane.GetScrollOffset(), 20);
    // 119 / 120 gives no whole notch, so the offset stays at 20.
    Wheel(119);
    EXPECT_EQ(pane.GetScrollOffset(), 20) << "less than a notch";
    Wheel(120);
    EXPECT_EQ(pane.GetScrollOffset(), 0);
    Wheel(-240);
    EXPECT_EQ(pane.GetScrollOffset(), 40);
    // Five more turns of two notches would reach 40 + 5 * 40 = 240.
    for (int i = 0; i < 5; ++i)
        Wheel(-240);
    EXPECT_EQ(pane.GetScrollOffset(), 100) << "clamped to content - client";
    // The blur page ends at 500 in the content, so at offset 100 its bottom meets the pane's.
    EXPECT_EQ(PlaceOf(Page(kBlurType)).bottom, 400);
    pane.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(pane.GetScrollOffset(), 0);
    // The thumb position is the high word of the parameter and is taken as the pixel offset.
    pane.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 70), 0);
    EXPECT_EQ(pane.GetScrollOffset(), 70);

    // A taller pane needs no bar: the offset goes and the pages widen.
    Resize(600);
    EXPECT_FALSE(Visible(pane.GetScrollBar()));
    EXPECT_FALSE(pane.GetScrollBar().IsWindowEnabled());
    EXPECT_EQ(pane.GetScrollOffset(), 0);
    EXPECT_EQ(PlaceOf(Page(kImagePropertyType)), CRect(1, 0, 320, 200));
    // Shorter again: the bottom is content - client.
    Resize(450);
    // 500 - 450 leaves 50 pixels to scroll.
    pane.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(pane.GetScrollOffset(), 50);
}

TEST_F(PropertyWndTest, PagesFollowTheScaleInWidthAndHeight) {
    // The scale is shared by the whole process. It is set before the pane is created and put back
    // at the end, as later tests count in pixels at 96 DPI.
    CDpiScale::SetScreenDpi(144, 144);
    CPropertyWnd scaled(kTable);
    ASSERT_TRUE(scaled.Create(L"KestraRFProperty", &host, CRect(0, 0, 480, 2000), 2113,
                              WS_CHILD | WS_VISIBLE));
    CObserverNotificationData data = Selection(MixedList());
    scaled.OnModelChanged(nullptr, &data);
    CRect rect;
    scaled.FindPage(kImagePropertyType)->GetWindowRect(&rect);
    scaled.ScreenToClient(&rect);
    // At 1.5 times, 320 becomes 480 and 200 becomes 300. The pane is 2000 high so that no bar
    // takes width from the page.
    EXPECT_EQ(rect, CRect(CDpiScale::ScaleX(1), 0, 480, 300)) << "up to X(320), Y(200) high";
    scaled.DestroyWindow();
    CDpiScale::SetScreenDpi(96, 96);
}

// --- the page base

TEST_F(PropertyWndTest, HeaderButtonsStandAtTheRightWithAndWithoutClose) {
    TestPage& image = Page(kImagePropertyType); // Undo only
    TestPage& speed = Page(kClipSpeedType);     // Close and Undo
    TestPage& animation = Page(kAnimationPropertyType);
    EXPECT_EQ(image.GetCloseButton().GetSafeHwnd(), nullptr);
    EXPECT_EQ(animation.GetUndoButton().GetSafeHwnd(), nullptr);
    // 319 is the width a page has in a 320 pixel pane without the bar. The buttons are 30 wide and
    // end one pixel before the right edge, so the first spans 288 to 318.
    image.MoveWindow(0, 0, 319, 200, TRUE);
    speed.MoveWindow(0, 0, 319, 100, TRUE);
    const auto place = [](CWnd& button) {
        CRect rect;
        button.GetWindowRect(&rect);
        button.GetParent()->ScreenToClient(&rect);
        return rect;
    };
    EXPECT_EQ(place(speed.GetCloseButton()), CRect(288, 2, 318, 28));
    EXPECT_EQ(place(speed.GetUndoButton()), CRect(258, 2, 288, 28));
    // Without a Close button, Undo takes the rightmost place instead of leaving a gap.
    EXPECT_EQ(place(image.GetUndoButton()), CRect(288, 2, 318, 28));
    EXPECT_EQ(speed.GetCloseButton().GetDlgCtrlID(), 315);
    EXPECT_EQ(speed.GetUndoButton().GetDlgCtrlID(), 34039);
    EXPECT_TRUE(Visible(speed.GetCloseButton()));
    EXPECT_FALSE(Visible(speed.GetUndoButton())) << "hidden at creation";
    EXPECT_EQ(speed.GetCloseButton().GetText(), CString(L"Close"));
    EXPECT_EQ(speed.GetUndoButton().GetText(), CString(L"Undo"));
}

TEST_F(PropertyWndTest, UndoFollowsIsDefaultAndAnEmptyListClearsTheTitle) {
    TestPage& page = Page(kBlurType);
    page.atDefaults = false;
    page.UpdateUndoButton();
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    // A second update with the same state must leave the button shown, which rules out an
    // implementation that toggles it.
    page.UpdateUndoButton();
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    page.atDefaults = true;
    page.UpdateUndoButton();
    EXPECT_FALSE(Visible(page.GetUndoButton()));

    EXPECT_TRUE(page.SetProperties({std::make_shared<FakeProperty>(kBlurType, 7)}));
    EXPECT_TRUE(page.HasProperties());
    CString title;
    page.GetWindowText(title);
    EXPECT_EQ(title, CString(L"A page"));
    // The same page now gets no properties: the list it held is dropped and its title goes with
    // it.
    EXPECT_FALSE(page.SetProperties({}));
    EXPECT_FALSE(page.HasProperties());
    page.GetWindowText(title);
    EXPECT_TRUE(title.IsEmpty());
}

TEST_F(PropertyWndTest, ThePageDrawsItsBandSeparatorsAndTitle) {
    Deliver(Selection(MixedList()));
    TestPage& page = Page(kAnimationPropertyType);
    // Paints at once, so the pixels read below are drawn already.
    page.UpdateWindow();
    const auto pixel = [&](int x, int y) {
        const DWORD argb = rf::mfc::test::WindowPixel(page.GetSafeHwnd(), x, y);
        // The pixel comes as ARGB with red in bits 16 to 23, while RGB keeps red in the lowest
        // byte. The channels are therefore taken apart and put together again.
        return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    };
    // The header is 30 rows high: a dark separator at row 0 and at row 29, the band between them,
    // and the page's own background below.
    EXPECT_EQ(pixel(5, 0), RGB(0x09, 0x0D, 0x10));
    EXPECT_EQ(pixel(5, 15), RGB(0x2A, 0x33, 0x3A));
    EXPECT_EQ(pixel(5, 29), RGB(0x09, 0x0D, 0x10));
    EXPECT_EQ(pixel(5, 60), RGB(0x1E, 0x25, 0x2B));
    // Some white of the title between the margins, none outside them.
    int white = 0;
    for (int x = 40; x < 262; ++x)
        for (int y = 5; y < 25; ++y)
            white += GetRValue(pixel(x, y)) > 0xC0;
    EXPECT_GT(white, 10);
    for (int y = 5; y < 25; ++y)
        EXPECT_NE(pixel(20, y), RGB(0xFF, 0xFF, 0xFF));
}
