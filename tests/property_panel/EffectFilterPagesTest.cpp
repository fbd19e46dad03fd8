// The effect filters' pages inside the pane: the blur-type and direction buttons, the slider
// rows and their values, the float page's tolerance, and the values a commit keeps.
#include "FilterPageFixture.h"
#include "platform/mfc/DC.h"
#include "property_panel/PropertyAdjustmentLayerBlurPages.h"
#include "property_panel/PropertyAdjustmentLayerDirectionPages.h"
#include "property_panel/PropertyAdjustmentLayerEffectSliderPages.h"

#include <type_traits>

namespace {

using Blur = CAdjustmentLayerBlurSettings;
using Blurr = CAdjustmentLayerBlurrSettings;
using LCE = CAdjustmentLayerLCESettings;
using Sharpen = CAdjustmentLayerSharpenSettings;
using Vibrance = CAdjustmentLayerVibranceSettings;
using Vignette = CAdjustmentLayerVignetteSettings;
using Mirror = CAdjustmentLayerMirrorSettings;
using ColorFence = CAdjustmentLayerColorFenceSettings;
using Season = CAdjustmentLayerSeasonSettings;
using Shake = CAdjustmentLayerShakeSettings;
using Pane = CAdjustmentLayerPaneSettings;
using BlurPage = CPropertyAdjustmentLayerBlurSettingsWnd;
using BlurrPage = CPropertyAdjustmentLayerBlurrSettingsWnd;
using LCEPage = CPropertyAdjustmentLayerLCESettingsWnd;
using SharpenPage = CPropertyAdjustmentLayerSharpenSettingsWnd;
using VibrancePage = CPropertyAdjustmentLayerVibranceSettingsWnd;
using VignettePage = CPropertyAdjustmentLayerVignetteSettingsWnd;
using MirrorPage = CPropertyAdjustmentLayerMirrorSettingsWnd;
using ColorFencePage = CPropertyAdjustmentLayerColorFenceSettingsWnd;
using SeasonPage = CPropertyAdjustmentLayerSeasonSettingsWnd;
using ShakePage = CPropertyAdjustmentLayerShakeSettingsWnd;
using PanePage = CPropertyAdjustmentLayerPaneSettingsWnd;

// A child's rectangle in its parent's client coordinates.
CRect PlaceOf(CWnd& child) {
    // GetWindowRect answers in screen coordinates, so both corners are mapped back through the
    // parent before they can be compared with layout numbers.
    CRect rect;
    child.GetWindowRect(&rect);
    child.GetParent()->ScreenToClient(&rect);
    return rect;
}

// Runs on the fixture's default table, the program's own, so the pages driven here are the real
// ones. The two templates below take a page and its record as a pair: both must fit the sub id,
// because the fixture dereferences its casts without a check.
class EffectFilterPagesTest : public FilterPageTest<> {
protected:
    // The blur-type flows, the same on both blur pages.
    template <class Page, class Record>
    void CheckBlurTypeChoice(int subId);
    // The record committed by a slider release equals the one before with only the page's
    // values written; one undo puts the record back; the reset commits the class defaults.
    template <class Page, class Record>
    void CheckKeptValues(int subId, std::function<void(Record&)> hidden,
                         std::function<CKestraFancySlider&(Page&)> slider,
                         std::function<void(Record&, int)> write);

    // Start of the clip added last by CheckKeptValues. It grows by 10 before each use while a clip
    // lasts 5, so three calls in one test place clips at 10, 20 and 30 and none overlap.
    int m_clipFrom = 0;
};

// Walks one filter through choosing, undoing, redoing and dragging, then binds a second one with
// an odd type. The steps build on each other: the undo counts and the expected values hold only in
// this order.
template <class Page, class Record>
void EffectFilterPagesTest::CheckBlurTypeChoice(int subId) {
    const auto filter = AddFilter<Record>(*AddClip(0), subId);
    Bind({filter});
    Page& page = PageOf<Page>();
    CThemedButton& gaussian = *page.GetGaussianButton();
    CThemedButton& directional = *page.GetDirectionalButton();
    CKestraFancySlider& angle = *page.GetAngleSlider();
    // Only the blur background page has an info text, so the call is compiled for that page alone.
    // The other page gets 0 each time, which makes the later comparisons hold trivially there.
    const auto infoTop = [&]() -> int {
        if constexpr (std::is_same_v<Page, BlurrPage>)
            return PlaceOf(page.GetInfoText()).top;
        return 0;
    };
    // Measured while the angle row is hidden; the later positions are judged against this one.
    const int gaussianInfoTop = infoTop();
    EXPECT_TRUE(gaussian.IsChecked());
    EXPECT_FALSE(directional.IsChecked());
    EXPECT_FALSE(Visible(angle));

    ClickOn(gaussian);
    EXPECT_EQ(UndoCount(), 0u) << "the type chosen already";
    EXPECT_TRUE(gaussian.IsChecked());

    // The sliders are moved without a release, so nothing is committed yet. The click that follows
    // has to gather type 1, radius 35 and angle 90 into a single undo step.
    page.GetStrengthSlider()->SetPos(35, false);
    angle.SetPos(90, false);
    ClickOn(directional);
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Committed<Record>(*filter).BlurType, 1);
    EXPECT_EQ(Committed<Record>(*filter).Radius, 35);
    EXPECT_EQ(Committed<Record>(*filter).Angle, 90);
    EXPECT_TRUE(directional.IsChecked());
    EXPECT_FALSE(gaussian.IsChecked());
    EXPECT_TRUE(Visible(angle));
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    if constexpr (std::is_same_v<Page, BlurrPage>) {
        // 29 is what one slider row adds to a page, the same step that gives four rows the height
        // 50 + 4 * 29.
        EXPECT_EQ(infoTop(), gaussianInfoTop + 29) << "the text follows the angle row";
    }
    ClickOn(directional);
    EXPECT_EQ(UndoCount(), 1u);

    // Going back is a second step. The angle stays 90 in the record, so choosing the direction
    // again would find it where the user left it.
    ClickOn(gaussian);
    ASSERT_EQ(UndoCount(), 2u);
    EXPECT_EQ(Committed<Record>(*filter).BlurType, 0);
    EXPECT_EQ(Committed<Record>(*filter).Angle, 90) << "the hidden angle is committed as well";
    EXPECT_FALSE(Visible(angle));
    EXPECT_EQ(infoTop(), gaussianInfoTop);

    // The first undo leaves the state after the directional click, the second the one before it.
    // The page has to reload both times, or the buttons and the angle row would still show the
    // newer type.
    History().Undo();
    EXPECT_EQ(page.GetBlurType(), 1);
    EXPECT_TRUE(directional.IsChecked());
    EXPECT_FALSE(gaussian.IsChecked());
    EXPECT_TRUE(Visible(angle));
    History().Undo();
    EXPECT_EQ(page.GetBlurType(), 0);
    EXPECT_TRUE(gaussian.IsChecked());
    // The strength goes back to 20 together with the type, since the 35 was committed by the same
    // click.
    EXPECT_EQ(page.GetStrengthSlider()->GetPos(), 20);
    EXPECT_FALSE(Visible(angle));
    EXPECT_FALSE(Visible(page.GetUndoButton()));
    // One redo restores all three values at once, because the step holds a whole record and not
    // only the type.
    History().Redo();
    EXPECT_TRUE(directional.IsChecked());
    EXPECT_EQ(page.GetStrengthSlider()->GetPos(), 35);
    EXPECT_EQ(angle.GetPos(), 90);

    // A drag previews without touching the Undo button; the release shows it.
    History().Undo();
    // The undo has to come first: with the directional type still in force the button would be
    // showing already and the drag would prove nothing.
    ASSERT_FALSE(Visible(page.GetUndoButton()));
    Drag(*page.GetStrengthSlider(), 60, false);
    // Compared with the slider's own position and not with 60, since the pointer travels in pixels
    // and need not land exactly on the value asked for.
    EXPECT_EQ(Live<Record>(*filter).Radius, page.GetStrengthSlider()->GetPos());
    EXPECT_NE(Live<Record>(*filter).Radius, 20);
    EXPECT_FALSE(Visible(page.GetUndoButton()));
    // The first drag never let go, so this one presses again, moves on and releases; only the
    // release may bring up the Undo button.
    Drag(*page.GetStrengthSlider(), 70);
    EXPECT_TRUE(Visible(page.GetUndoButton()));

    // A stored type that is neither checks no button and is written back as it stands.
    const auto odd = AddFilter<Record>(*AddClip(10), subId, [](Record& r) { r.BlurType = 5; });
    // The new selection replaces the old one, and the same page object now shows the second
    // filter.
    Bind({odd});
    EXPECT_FALSE(gaussian.IsChecked());
    EXPECT_FALSE(directional.IsChecked());
    EXPECT_EQ(page.GetBlurType(), 5);
    EXPECT_FALSE(page.IsDefault());
    // The release message is sent straight to the page, which commits without any mouse movement.
    // A page that worked out the type from its buttons would write 0 or 1 here and lose the 5.
    page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    EXPECT_EQ(Committed<Record>(*odd).BlurType, 5);

    // The reset is the way out of the odd type: it commits 0, and with that the Gaussian button is
    // checked again.
    page.ResetToDefaults();
    EXPECT_EQ(Committed<Record>(*odd).BlurType, 0);
    EXPECT_TRUE(gaussian.IsChecked());
    EXPECT_FALSE(Visible(angle));
}

// The hidden callback must set values that differ from the class defaults, or a page that builds a
// fresh record on commit would pass unnoticed. The slider callback picks the row to drag, and
// write repeats on the expected record what the page should do.
template <class Page, class Record>
void EffectFilterPagesTest::CheckKeptValues(int subId, std::function<void(Record&)> hidden,
                                            std::function<CKestraFancySlider&(Page&)> slider,
                                            std::function<void(Record&, int)> write) {
    const auto filter = AddFilter<Record>(*AddClip(m_clipFrom += 10), subId, hidden);
    Bind({filter});
    Page& page = PageOf<Page>();
    // Holds the record itself, not a copy. If the page wrote into it in place, it would change
    // along with the filter and the comparison after the commit would fail.
    const auto before = filter->GetSettings();
    // Counted afresh because one test calls this several times and the history keeps the steps of
    // the earlier calls.
    const size_t steps = UndoCount();
    // The distances are small so that the narrowest range suffices: the shake slider runs from 1
    // to 5 and starts at 2, so the two drags ask for 4 and then 5.
    Drag(slider(page), slider(page).GetPos() + 2, false);
    // A copy, so that write touches only the expectation and leaves the filter's own record alone.
    Record expected = *std::dynamic_pointer_cast<Record>(before);
    write(expected, slider(page).GetPos());
    EXPECT_TRUE(Live<Record>(*filter).Equals(expected)) << "the preview keeps them";
    Drag(slider(page), slider(page).GetPos() + 1);
    // Written again because the thumb has moved on since the preview; the other fields still come
    // from the record before the drags.
    write(expected, slider(page).GetPos());
    // Two drags make one step, as the first was never released.
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_TRUE(Committed<Record>(*filter).Equals(expected));
    EXPECT_TRUE(Live<Record>(*filter).Equals(expected));
    EXPECT_FALSE(filter->GetSettings()->Equals(*before));

    // The undo returns to the record before the first drag, skipping the previewed value in
    // between.
    History().Undo();
    EXPECT_TRUE(filter->GetSettings()->Equals(*before)) << "one step back";
    // Unlike a commit, the reset does not spare the hidden values: the record must equal a freshly
    // made one in every field that Equals compares.
    page.ResetToDefaults();
    EXPECT_TRUE(filter->GetSettings()->Equals(Record{})) << "the reset commits the defaults";
}

} // namespace

// Looks at the pages as they stand after the pane is created, with nothing bound, so the values
// expected are those each page starts with.
TEST_F(EffectFilterPagesTest, EachPageHasItsIdTypeHeightAndSliders) {
    struct Row {
        int minimum, maximum, defaultValue;
    };
    // Serves the pages that hand out their rows by index; pages with named sliders build their
    // list by hand in the table.
    const auto sliders = [&](auto& page, size_t n) {
        std::vector<CKestraFancySlider*> list;
        for (size_t i = 0; i < n; ++i)
            list.push_back(page.GetSlider(i));
        return list;
    };
    const struct {
        UINT id;
        int type;
        // The sums follow the layout: 29 for each slider row, 58 for two, and the height of a
        // button row, 34 on the blur pages and 22 on the direction pages. The angle row counts
        // even though the Gaussian type hides it.
        int height;
        std::function<std::vector<CKestraFancySlider*>()> sliders;
        std::vector<Row> rows;
        // Top of the first slider in the page. Without buttons it is 40; below a button row it is
        // the row's bottom plus 5, so 74 + 5 = 79 on the blur pages and 62 + 5 = 67 on the mirror
        // page. The page without sliders never reads it.
        int firstTop;
    } cases[] = {
        {368,
         9,
         50 + 58 + 34,
         [&] {
             return std::vector{PageOf<BlurPage>().GetStrengthSlider(),
                                PageOf<BlurPage>().GetAngleSlider()};
         },
         {{1, 100, 20}, {0, 360, 0}},
         79},
        {370,
         11,
         50 + 58,
         [&] {
             return std::vector{PageOf<LCEPage>().GetBrightenSlider(),
                                PageOf<LCEPage>().GetDarkenSlider()};
         },
         {{0, 100, 0}, {0, 100, 0}},
         40},
        {371,
         12,
         50 + 4 * 29,
         [&] { return sliders(PageOf<SharpenPage>(), 4); },
         {{1, 100, 70}, {1, 20, 3}, {1, 100, 50}, {1, 100, 1}},
         40},
        {372,
         13,
         50 + 4 * 29,
         [&] { return sliders(PageOf<VibrancePage>(), 4); },
         {{-100, 100, 0}, {-100, 100, 0}, {-100, 100, 0}, {-100, 100, 0}},
         40},
        {373,
         14,
         50 + 3 * 29,
         [&] { return sliders(PageOf<VignettePage>(), 3); },
         {{1, 100, 50}, {1, 100, 50}, {1, 100, 50}},
         40},
        {34064,
         23,
         22 + 50 + 29,
         [&] { return std::vector{PageOf<MirrorPage>().GetAxisSlider()}; },
         {{-100, 100, 0}},
         67},
        {34065,
         24,
         50 + 29,
         [&] { return sliders(PageOf<ColorFencePage>(), 1); },
         {{1, 100, 50}},
         40},
        {34066, 25, 22 + 50, [] { return std::vector<CKestraFancySlider*>{}; }, {}, 0},
        {34072, 29, 50 + 29, [&] { return sliders(PageOf<ShakePage>(), 1); }, {{1, 5, 2}}, 40},
        {34073, 30, 50 + 29, [&] { return sliders(PageOf<PanePage>(), 1); }, {{1, 100, 50}}, 40},
        {417,
         31,
         70 + 34 + 50 + 58,
         [&] {
             return std::vector{PageOf<BlurrPage>().GetStrengthSlider(),
                                PageOf<BlurrPage>().GetAngleSlider()};
         },
         {{1, 100, 20}, {0, 360, 0}},
         79},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto* page = dynamic_cast<CPropertyAdjustmentLayerSettings*>(pane.FindPage(c.type));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetDlgCtrlID(), static_cast<int>(c.id));
        EXPECT_EQ(page->GetContentHeight(), c.height);
        EXPECT_EQ(page->GetLayoutHeight(), c.height);
        EXPECT_TRUE(page->IsDefault());
        const std::vector<CKestraFancySlider*> list = c.sliders();
        // Has to stop the test when the sizes differ, since the loop below indexes the expected
        // rows by the page's list.
        ASSERT_EQ(list.size(), c.rows.size());
        // Carries the expected top from row to row: the bottom of one slider plus a gap of 5. The
        // height of a slider is thus taken from the control itself.
        int y = c.firstTop;
        for (size_t i = 0; i < list.size(); ++i) {
            ASSERT_NE(list[i], nullptr);
            EXPECT_EQ(list[i]->Renderer().GetMinimum(), c.rows[i].minimum);
            EXPECT_EQ(list[i]->Renderer().GetMaximum(), c.rows[i].maximum);
            EXPECT_EQ(list[i]->GetDefaultValue(), float(c.rows[i].defaultValue));
            const CRect rect = PlaceOf(*list[i]);
            EXPECT_EQ(rect.left, 30);
            EXPECT_EQ(rect.Width(), 260);
            EXPECT_EQ(rect.top, y);
            y = rect.bottom + 5;
        }
    }
    EXPECT_EQ(PageOf<LCEPage>().GetDarkenSlider()->GetDlgCtrlID(), 7778);
}

TEST_F(EffectFilterPagesTest, TheBlurTypeButtonsCarryIconsAndTipsAndStandInOneRow) {
    // The two pages are different classes, and a braced list needs one element type, hence the
    // casts to the common base.
    for (CPropertyAdjustmentLayerSettings* page :
         {static_cast<CPropertyAdjustmentLayerSettings*>(&PageOf<BlurPage>()),
          static_cast<CPropertyAdjustmentLayerSettings*>(&PageOf<BlurrPage>())}) {
        SCOPED_TRACE(page->GetType());
        const struct {
            UINT id;
            CRect place;
            const wchar_t* label;
        } buttons[] = {{7779, CRect(8, 40, 150, 74), L"Gaussian Blur"},
                       {7780, CRect(156, 40, 296, 74), L"Directional Blur"}};
        for (const auto& b : buttons) {
            auto* button = dynamic_cast<CThemedButton*>(page->GetDlgItem(b.id));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(PlaceOf(*button), b.place);
            // The mask keeps only the bits that hold the button's kind and drops the other style
            // flags. These are push buttons although they show a lasting choice; the mirror page
            // uses radio buttons for the same purpose.
            EXPECT_EQ(button->GetButtonStyle() & BS_TYPEMASK, UINT(BS_PUSHBUTTON));
            EXPECT_EQ(button->GetTheme(), CThemedButton::kDarkTheme);
            // Only the presence of an icon is tested; the number appears in the failure text to
            // tell which button lacks one.
            EXPECT_NE(button->GetIcon(), nullptr) << "icon " << (b.id == 7779 ? 380 : 381);
            EXPECT_EQ(button->GetIconSize(), CSize(16, 16));
            CString caption;
            button->GetWindowText(caption);
            EXPECT_EQ(caption, CString(b.label));
            EXPECT_EQ(button->GetTooltip(), CString(b.label));
            EXPECT_EQ(button->GetFont(), CUITheme::FontTahoma12);
        }
    }
    auto& blurr = PageOf<BlurrPage>();
    EXPECT_EQ(blurr.GetInfoText().GetDlgCtrlID(), 34057);
    EXPECT_EQ(blurr.GetInfoText().GetTextFont(), CUITheme::FontTahoma15);
    // The text is placed relative to the angle slider, so its top is read from the control and
    // only the offsets are fixed.
    const int angleTop = PlaceOf(*blurr.GetAngleSlider()).top;
    EXPECT_EQ(PlaceOf(blurr.GetInfoText()), CRect(20, angleTop + 5, 260, angleTop + 80))
        << "below the angle row until the first load";
}

TEST_F(EffectFilterPagesTest, BlurChoosesItsTypeOnceAndUndoMovesTheButtons) {
    CheckBlurTypeChoice<BlurPage, Blur>(CFilterPropertyBlur::kSubId);
}

// The same walk as for the other blur page, but here the position of the info text is really
// compared each time the angle row comes or goes.
TEST_F(EffectFilterPagesTest, BlurBackgroundChoosesItsTypeOnceAndMovesItsText) {
    CheckBlurTypeChoice<BlurrPage, Blurr>(CFilterPropertyBlurr::kSubId);
}

TEST_F(EffectFilterPagesTest, GlowtuneShowsWholePercentsAndJudgesItsDefaultsWithinItsTolerance) {
    // The defaults are 0.25 and 0, judged on the stored floats and not on the slider positions:
    // 0.254 also shows 25 but is no default. The tolerance is a millionth, with the limit itself
    // included. As a float, 0.250001 lies about 1.01 millionths above 0.25 and so falls outside.
    // The last row gives 12.5 and 87.5 percent exactly, which become 13 and 88.
    const struct {
        float brightening, darkening;
        int brighten, darken;
        bool atDefaults;
    } cases[] = {
        {0.25f, 0.0f, 25, 0, true},
        {0.254f, 0.0f, 25, 0, false},
        {0.2500009f, 0.000001f, 25, 0, true},
        {0.250001f, 0.0f, 25, 0, false},
        {0.25f, 0.0000011f, 25, 0, false},
        {0.125f, 0.875f, 13, 88, false}, // halves round away from zero
    };
    auto& page = PageOf<LCEPage>();
    // Moves on by 10 for each case, so every filter gets a clip of its own.
    int from = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brightening);
        const auto filter =
            AddFilter<LCE>(*AddClip(from += 10), CFilterPropertyLCE::kSubId, [&](LCE& r) {
                r.Brightening = c.brightening;
                r.Darkening = c.darkening;
            });
        Bind({filter});
        EXPECT_EQ(page.GetBrightenSlider()->GetPos(), c.brighten);
        EXPECT_EQ(page.GetDarkenSlider()->GetPos(), c.darken);
        EXPECT_EQ(page.IsDefault(), c.atDefaults);
        // The button is the mirror image of IsDefault after a load, so a difference too small for
        // the sliders to show still offers the undo.
        EXPECT_EQ(Visible(page.GetUndoButton()), !c.atDefaults);
    }
    // The filter of the last case is still bound and takes the new value. The expected float comes
    // from the same division by 100, which is why an exact comparison works.
    page.GetBrightenSlider()->SetPos(37, false);
    page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    EXPECT_EQ(
        Live<LCE>(*std::dynamic_pointer_cast<CFilterProperty>(page.GetProperties()[0])).Brightening,
        37.0f / 100.0f);
}

TEST_F(EffectFilterPagesTest, ValuesThePageDoesNotShowSurviveACommit) {
    // Page and record are named because they cannot be deduced from lambdas passed as
    // std::function. The slider lambdas spell out their reference return type; without it they
    // would try to return the control by value.
    CheckKeptValues<LCEPage, LCE>(
        CFilterPropertyLCE::kSubId,
        [](LCE& r) {
            r.DizedUvualizerValues = {0.1f, -0.2f, 0.3f, 0.4f, 0.5f};
        },
        [](LCEPage& p) -> CKestraFancySlider& { return *p.GetDarkenSlider(); },
        [](LCE& r, int position) { r.Darkening = float(position) / 100.0f; });
    // Progress and Frequency have no slider on this page, so a commit has to carry them over from
    // the bound record.
    CheckKeptValues<ShakePage, Shake>(
        CFilterPropertyShake::kSubId,
        [](Shake& r) {
            r.Progress = 0.375;
            r.Frequency = 1500;
        },
        [](ShakePage& p) -> CKestraFancySlider& { return *p.GetSlider(0); },
        [](Shake& r, int position) { r.Degree = position; });
    // Here the slider writes Width, so the 20 set beforehand is only its starting position; the
    // values that must survive are Progress and Frequency.
    CheckKeptValues<PanePage, Pane>(
        CFilterPropertyPane::kSubId,
        [](Pane& r) {
            r.Progress = 0.5;
            r.Frequency = 700;
            r.Width = 20;
        },
        [](PanePage& p) -> CKestraFancySlider& { return *p.GetSlider(0); },
        [](Pane& r, int position) { r.Width = position; });
}

TEST_F(EffectFilterPagesTest, EverySliderWritesItsOwnValue) {
    // Binds a new filter of the given kind, moves all the sliders silently and commits them with
    // one release. The positions must be as many as the sliders, as they are indexed together. The
    // caller gets the live record.
    const auto commit = [&](CPropertyAdjustmentLayerSettings& page, int subId,
                            const std::vector<CKestraFancySlider*>& sliders,
                            const std::vector<int>& positions) {
        std::shared_ptr<CFilterProperty> filter;
        // The record type has to be known at compile time, hence one branch per kind. Whatever is
        // not named falls to the colour fence, so a new kind needs its own branch.
        if (subId == CFilterPropertySharpen::kSubId)
            filter = AddFilter<Sharpen>(*AddClip(0), subId);
        else if (subId == CFilterPropertyVibrance::kSubId)
            filter = AddFilter<Vibrance>(*AddClip(10), subId);
        else if (subId == CFilterPropertyVignette::kSubId)
            filter = AddFilter<Vignette>(*AddClip(20), subId);
        else
            filter = AddFilter<ColorFence>(*AddClip(30), subId);
        Bind({filter});
        for (size_t i = 0; i < sliders.size(); ++i)
            sliders[i]->SetPos(positions[i], false);
        page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
        return filter->GetSettings();
    };
    auto& sharpen = PageOf<SharpenPage>();
    const auto s = std::dynamic_pointer_cast<Sharpen>(commit(
        sharpen, CFilterPropertySharpen::kSubId,
        {sharpen.GetSlider(0), sharpen.GetSlider(1), sharpen.GetSlider(2), sharpen.GetSlider(3)},
        {60, 12, 40, 7}));
    // The four numbers all differ, so two sliders writing each other's field would show up. The
    // same holds for the pages below.
    EXPECT_EQ(std::vector({s->Strength, s->Radius, s->Detail, s->Threshold}),
              std::vector({60, 12, 40, 7}));
    auto& vibrance = PageOf<VibrancePage>();
    const auto v =
        std::dynamic_pointer_cast<Vibrance>(commit(vibrance, CFilterPropertyVibrance::kSubId,
                                                   {vibrance.GetSlider(0), vibrance.GetSlider(1),
                                                    vibrance.GetSlider(2), vibrance.GetSlider(3)},
                                                   {-80, 30, -5, 90}));
    EXPECT_EQ(std::vector({v->Vibrance, v->Saturation, v->Hue, v->Lightness}),
              std::vector({-80, 30, -5, 90}));
    auto& vignette = PageOf<VignettePage>();
    // 1 and 100 are the two ends of the range and must come through unchanged.
    const auto g = std::dynamic_pointer_cast<Vignette>(commit(
        vignette, CFilterPropertyVignette::kSubId,
        {vignette.GetSlider(0), vignette.GetSlider(1), vignette.GetSlider(2)}, {1, 100, 33}));
    EXPECT_EQ(std::vector({g->Strength, g->Distance, g->Shape}), std::vector({1, 100, 33}));
    auto& fence = PageOf<ColorFencePage>();
    const auto f = std::dynamic_pointer_cast<ColorFence>(
        commit(fence, CFilterPropertyColorFence::kSubId, {fence.GetSlider(0)}, {50}));
    // The release commits the value that was there already; the button depends on the value being
    // the default, not on whether a commit took place.
    EXPECT_EQ(f->Degree, 50);
    EXPECT_FALSE(Visible(fence.GetUndoButton())) << "50 is the default degree";
}

// The slider runs from 1 to 20, so the stored 35 is shown as 20. The drag towards 30 cannot get
// past the end either, and its release replaces the 35 in the record with 20.
TEST_F(EffectFilterPagesTest, TheSharpenRadiusStopsAtTwenty) {
    const auto filter = AddFilter<Sharpen>(*AddClip(0), CFilterPropertySharpen::kSubId,
                                           [](Sharpen& r) { r.Radius = 35; });
    Bind({filter});
    auto& page = PageOf<SharpenPage>();
    EXPECT_EQ(page.GetSlider(1)->GetPos(), 20);
    EXPECT_FALSE(page.IsDefault());
    Drag(*page.GetSlider(1), 30);
    EXPECT_EQ(page.GetSlider(1)->GetPos(), 20);
    EXPECT_EQ(Committed<Sharpen>(*filter).Radius, 20);
}

TEST_F(EffectFilterPagesTest, MirrorTellsItsDirectionByTheHorizontalMark) {
    const auto filter = AddFilter<Mirror>(*AddClip(0), CFilterPropertyMirror::kSubId);
    Bind({filter});
    auto& page = PageOf<MirrorPage>();
    CThemedButton& horizontal = page.GetHorizontalButton();
    CThemedButton& vertical = page.GetVerticalButton();
    EXPECT_EQ(horizontal.GetDlgCtrlID(), 33941);
    EXPECT_EQ(vertical.GetDlgCtrlID(), 33942);
    // Both buttons are 22 high, from 40 to 62, which is the 22 in this page's height.
    EXPECT_EQ(PlaceOf(horizontal), CRect(28, 40, 128, 62));
    EXPECT_EQ(PlaceOf(vertical), CRect(192, 40, 282, 62));
    EXPECT_EQ(horizontal.GetButtonStyle() & BS_TYPEMASK, UINT(BS_RADIOBUTTON));
    EXPECT_EQ(horizontal.GetFont(), CUITheme::FontArial14);
    EXPECT_TRUE(horizontal.IsChecked());
    EXPECT_FALSE(vertical.IsChecked());

    ClickOn(vertical);
    // The fixture's clock moves on by a second before every press, so these are two separate
    // clicks.
    ClickOn(vertical);
    ASSERT_EQ(UndoCount(), 1u) << "the second click does nothing";
    EXPECT_EQ(Committed<Mirror>(*filter).Horizontal, 0);
    EXPECT_TRUE(vertical.IsChecked());
    EXPECT_FALSE(horizontal.IsChecked());
    EXPECT_TRUE(Visible(page.GetUndoButton()));

    // A slider preview has to carry the chosen direction along; building the record from the axis
    // alone would turn the mirror back to horizontal.
    Drag(*page.GetAxisSlider(), 40, false);
    EXPECT_EQ(Live<Mirror>(*filter).Horizontal, 0);
    EXPECT_EQ(Live<Mirror>(*filter).Axis, page.GetAxisSlider()->GetPos());
    Drag(*page.GetAxisSlider(), 50);
    EXPECT_EQ(UndoCount(), 2u);

    // The steps are undone in reverse, first the axis and then the direction. The redo after them
    // brings back the direction only, so the axis still reads 0.
    History().Undo();
    History().Undo();
    EXPECT_TRUE(horizontal.IsChecked());
    EXPECT_FALSE(vertical.IsChecked());
    History().Redo();
    EXPECT_TRUE(vertical.IsChecked());
    EXPECT_EQ(page.GetAxisSlider()->GetPos(), 0);

    page.ResetToDefaults();
    EXPECT_EQ(Committed<Mirror>(*filter).Axis, 0);
    EXPECT_EQ(Committed<Mirror>(*filter).Horizontal, 1);
    EXPECT_TRUE(horizontal.IsChecked());
    EXPECT_FALSE(Visible(page.GetUndoButton()));
}

TEST_F(EffectFilterPagesTest, AMirrorAxisBeyondTheRangeIsClampedOnTheSliderOnly) {
    // 150 lies beyond the range and is shown as 100, while -100 is exactly its end and is shown as
    // it is. Loading alone never writes the shown value back, so the record keeps its own in both
    // cases.
    for (const int axis : {150, -100}) {
        SCOPED_TRACE(axis);
        const auto filter =
            AddFilter<Mirror>(*AddClip(axis > 0 ? 0 : 10), CFilterPropertyMirror::kSubId,
                              [&](Mirror& r) { r.Axis = axis; });
        Bind({filter});
        auto& page = PageOf<MirrorPage>();
        EXPECT_EQ(page.GetAxisSlider()->GetPos(), std::clamp(axis, -100, 100));
        EXPECT_EQ(Live<Mirror>(*filter).Axis, axis);
        EXPECT_FALSE(page.IsDefault());
    }
}

TEST_F(EffectFilterPagesTest, FourSeasonsKeepsItsDirectionInItsFlag) {
    auto& page = PageOf<SeasonPage>();
    // The flag starts as horizontal, but the buttons are marked only by a load, so for now the two
    // do not agree.
    EXPECT_EQ(page.GetHorizontalFlag(), 1);
    EXPECT_FALSE(page.GetHorizontalButton().IsChecked()) << "no mark before the first load";
    EXPECT_FALSE(page.GetVerticalButton().IsChecked());
    EXPECT_EQ(page.GetHorizontalButton().GetDlgCtrlID(), 34068);
    EXPECT_EQ(page.GetVerticalButton().GetDlgCtrlID(), 34067);

    const struct {
        float vertical;
        // The record stores a float, and the direction turns vertical only from 1.0 on: 0.999 is
        // still horizontal. IsDefault follows the direction and not the stored number, so 0.5
        // counts as default too.
        bool horizontal;
    } cases[] = {{0.0f, true}, {0.5f, true}, {0.999f, true}, {1.0f, false}, {2.0f, false}};
    int from = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertical);
        const auto filter = AddFilter<Season>(*AddClip(from += 10), CFilterPropertySeason::kSubId,
                                              [&](Season& r) { r.Vertical = c.vertical; });
        Bind({filter});
        EXPECT_EQ(page.GetHorizontalFlag(), c.horizontal ? 1 : 0);
        EXPECT_EQ(page.GetHorizontalButton().IsChecked(), c.horizontal);
        EXPECT_EQ(page.GetVerticalButton().IsChecked(), !c.horizontal);
        EXPECT_EQ(page.IsDefault(), c.horizontal);
    }

    // Starts at 100, clear of the clips from 10 to 50 used by the cases above.
    const auto filter = AddFilter<Season>(*AddClip(100), CFilterPropertySeason::kSubId);
    Bind({filter});
    const size_t steps = UndoCount();
    // This page has nothing for a slider release to commit, so the message must leave no undo
    // step.
    EXPECT_EQ(page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0), 0) << "no slider of its own";
    EXPECT_EQ(UndoCount(), steps);
    ClickOn(page.GetVerticalButton());
    ClickOn(page.GetVerticalButton());
    ASSERT_EQ(UndoCount(), steps + 1);
    // A commit writes exactly 1.0, the smallest value read back as vertical.
    EXPECT_EQ(Committed<Season>(*filter).Vertical, 1.0f);
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    History().Undo();
    EXPECT_EQ(page.GetHorizontalFlag(), 1);
    EXPECT_TRUE(page.GetHorizontalButton().IsChecked());
    EXPECT_FALSE(page.GetVerticalButton().IsChecked());
    EXPECT_FALSE(Visible(page.GetUndoButton()));
}

TEST_F(EffectFilterPagesTest, TheDirectionPagesColourTheirButtonsOnly) {
    // A memory context stands in for the one Windows passes when a button paints, so the colours
    // the page sets can be read back.
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    for (CDirectionSettingsPage* page :
         {static_cast<CDirectionSettingsPage*>(&PageOf<MirrorPage>()),
          static_cast<CDirectionSettingsPage*>(&PageOf<SeasonPage>())}) {
        SCOPED_TRACE(page->GetType());
        // An arbitrary colour to begin with, set again for each page, so that the expected one
        // cannot be left over from the page before.
        dc.SetTextColor(RGB(1, 2, 3));
        const auto hdc = reinterpret_cast<WPARAM>(dc.GetSafeHdc());
        const auto button = reinterpret_cast<LPARAM>(page->GetHorizontalButton().GetSafeHwnd());
        // The message carries the device context in wParam and the control's window in lParam, and
        // its answer is the brush for the background, which must not be null.
        const LRESULT buttons = page->SendMessage(WM_CTLCOLORBTN, hdc, button);
        EXPECT_NE(buttons, 0);
        EXPECT_EQ(dc.GetTextColor(), CUITheme::GetColor089());
        EXPECT_EQ(dc.GetBkColor(), CUITheme::GetColor086());
        // Other kinds get the window's default answer.
        EXPECT_NE(page->SendMessage(WM_CTLCOLORSTATIC, hdc, button), buttons);
        // The context still held the button colour from the message before, so this passes only
        // because the default handling sets a text colour of its own.
        EXPECT_NE(dc.GetTextColor(), CUITheme::GetColor089());
    }
}
