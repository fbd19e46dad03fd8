// The filter page base driven through the four slider pages inside the pane, over a document
// with clips that carry filters: preview and commit, several clips, loading, clamping, reset,
// Close and the reload on the document's filter notifications.
#include "FilterPageFixture.h"
#include "document/NotificationKinds.h"
#include "properties/PropertyLayer.h"
#include "property_panel/PropertyAdjustmentLayerSliderPages.h"
#include "property_panel/PropertyWnd.h"

namespace {

using Emboss = CAdjustmentLayerEmbossSettings;
using HueShift = CAdjustmentLayerHueShiftSettings;
using Mosaic = CAdjustmentLayerPartialMosaicSettings;
using Morphology = CAdjustmentLayerMorphologySettings;
using EmbossPage = CPropertyAdjustmentLayerEmbossSettingsWnd;
using HueShiftPage = CPropertyAdjustmentLayerHueShiftSettingsWnd;
using MosaicPage = CPropertyAdjustmentLayerPartialMosaicSettingsWnd;
using MorphologyPage = CPropertyAdjustmentLayerMorphologySettingsWnd;

// The emboss page, counting its loads and the previews it is asked for.
class CountingEmbossPage : public EmbossPage {
public:
    using EmbossPage::EmbossPage;
    // Counts first and then hands on to the real page, so the behaviour under test stays the
    // program's own.
    void LoadSettings(const SettingsPtr& settings) override {
        ++loads;
        EmbossPage::LoadSettings(settings);
    }
    // Counts from the creation of the page, so a test that wants an exact number takes a reading
    // first and compares against it.
    int loads = 0;
    int previews = 0;

protected:
    // Reached when a slider reports a live change. The count therefore shows whether moving a
    // slider from code is mistaken for a drag by the user.
    LRESULT OnLiveValueChanged(WPARAM wParam, LPARAM lParam) override {
        ++previews;
        return EmbossPage::OnLiveValueChanged(wParam, lParam);
    }
};

// Matches the signature of a table row's make function, through which the pane creates its pages.
std::unique_ptr<CPropertySubWnd> MakeCountingEmboss(CPropertyWnd* pane) {
    return std::make_unique<CountingEmbossPage>(pane);
}

// Copies the program's table and swaps the maker of the emboss row only. The type stays the same,
// so the pane finds the counting page wherever it looks for the emboss page.
std::vector<PropertyPageRow> CountingTable() {
    std::vector<PropertyPageRow> table = PropertyPageTable();
    for (PropertyPageRow& row : table)
        if (row.type == EmbossPage::kType)
            row.make = &MakeCountingEmboss;
    return table;
}

// The fixture calls the table function for a member declared before the pane, so the pane already
// has the counting page when it is created.
class FilterPagesTest : public FilterPageTest<&CountingTable> {
protected:
};

} // namespace

TEST_F(FilterPagesTest, EachPageHasItsIdTypeHeightAndSliders) {
    const struct {
        UINT id;
        int type;
        // Takes an index instead of returning a list, so that the test can also ask for the row
        // after the last.
        std::function<CKestraFancySlider*(size_t)> slider;
        std::vector<std::array<int, 3>> sliders; // minimum, maximum, default
    } cases[] = {
        {34060,
         19,
         [&](size_t i) { return PageOf<MosaicPage>().GetSlider(i); },
         {{0, 50, 25}, {0, 50, 25}, {1, 100, 50}}},
        {34061,
         20,
         [&](size_t i) { return PageOf<CountingEmbossPage>().GetSlider(i); },
         {{0, 90, 15}, {0, 360, 0}, {1, 15, 15}}},
        {34062, 21, [&](size_t i) { return PageOf<HueShiftPage>().GetSlider(i); }, {{0, 100, 95}}},
        {34063,
         22,
         [&](size_t i) { return PageOf<MorphologyPage>().GetSlider(i); },
         {{1, 100, 14}, {1, 100, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto* page = dynamic_cast<CPropertyAdjustmentLayerSettings*>(pane.FindPage(c.type));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetDlgCtrlID(), static_cast<int>(c.id));
        const int rows = static_cast<int>(c.sliders.size());
        // Three rows give 50 + 87 = 137, a single one 79.
        EXPECT_EQ(page->GetContentHeight(), 50 + rows * 29);
        EXPECT_EQ(page->GetLayoutHeight(), 50 + rows * 29);
        EXPECT_TRUE(page->IsDefault());
        // One past the last row answers null, which lets a caller find the end.
        EXPECT_EQ(c.slider(c.sliders.size()), nullptr);
        // Expected top of the next slider: 40 for the first, then the bottom of the previous one
        // plus 5.
        int y = 40;
        for (size_t i = 0; i < c.sliders.size(); ++i) {
            CKestraFancySlider* slider = c.slider(i);
            ASSERT_NE(slider, nullptr);
            const auto& [minimum, maximum, defaultValue] = c.sliders[i];
            // All rows share one control id, so a page cannot tell its sliders apart by it.
            EXPECT_EQ(slider->GetDlgCtrlID(), 7777);
            EXPECT_EQ(slider->Renderer().GetMinimum(), minimum);
            EXPECT_EQ(slider->Renderer().GetMaximum(), maximum);
            EXPECT_EQ(slider->GetDefaultValue(), float(defaultValue));
            CRect rect;
            slider->GetWindowRect(&rect);
            page->ScreenToClient(&rect);
            EXPECT_EQ(rect.left, 30);
            EXPECT_EQ(rect.Width(), 260);
            EXPECT_EQ(rect.top, y);
            y = rect.bottom + 5;
        }
    }
    EXPECT_EQ(PageOf<HueShiftPage>().GetSlider(0)->Renderer().GetGradientType(), 8);
}

TEST_F(FilterPagesTest, ADragPreviewsAndItsReleaseIsOneStepBackToTheStateBeforeIt) {
    const auto clip = AddClip(0);
    const auto filter = AddFilter<Emboss>(*clip, CFilterPropertyEmboss::kSubId);
    Bind({filter});
    auto& page = PageOf<CountingEmbossPage>();
    ASSERT_TRUE(Visible(page));
    EXPECT_EQ(Title(page), CString(L"Emboss"));
    EXPECT_FALSE(Visible(page.GetUndoButton()));
    Settle();

    // The button stays down, so this is a preview only: the live record follows the thumb while
    // the committed one, the history and the modified flag stay as they were.
    Drag(*page.GetSlider(0), 40, false);
    EXPECT_GT(page.previews, 0);
    EXPECT_EQ(UndoCount(), 0u) << "a preview is no step";
    EXPECT_EQ(Live<Emboss>(*filter).Elevation, page.GetSlider(0)->GetPos());
    EXPECT_NE(Live<Emboss>(*filter).Elevation, 15);
    EXPECT_EQ(Committed<Emboss>(*filter).Elevation, 15);
    EXPECT_EQ(document.IsModified(), 0);
    // On this page the Undo button already appears during the preview; the blur pages wait for the
    // release.
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    const std::vector<int> kinds = Kinds();
    // A preview announces a general change of properties, not the filter setting notification,
    // which is the one that makes a page reload.
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kNotifyPropertiesChanged), kinds.end());
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), kNotifyFilterSettingChanged), kinds.end());

    // Starts from where the preview left the thumb and lets go, which turns the whole movement
    // into one step.
    Drag(*page.GetSlider(0), 60);
    const int dragged = page.GetSlider(0)->GetPos();
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Committed<Emboss>(*filter).Elevation, dragged);
    EXPECT_EQ(Live<Emboss>(*filter).Elevation, dragged);
    EXPECT_EQ(Live<Emboss>(*filter).Weight, 15) << "every slider is written";

    // The step goes back to the last committed record with its 15, not to the value previewed
    // around 40.
    History().Undo();
    EXPECT_EQ(Live<Emboss>(*filter).Elevation, 15) << "the value before the drag";
    EXPECT_EQ(page.GetSlider(0)->GetPos(), 15);
    EXPECT_FALSE(Visible(page.GetUndoButton()));
    History().Redo();
    EXPECT_EQ(page.GetSlider(0)->GetPos(), dragged);
    EXPECT_TRUE(Visible(page.GetUndoButton()));
}

TEST_F(FilterPagesTest, TwoClipsShareOneCommitAndOneUndoRestoresEach) {
    const auto first = AddFilter<Emboss>(*AddClip(0), CFilterPropertyEmboss::kSubId,
                                         [](Emboss& e) { e.Weight = 5; });
    // Two different weights, so that it shows whose values the page takes and whether the undo
    // gives each clip its own back.
    const auto second = AddFilter<Emboss>(*AddClip(10), CFilterPropertyEmboss::kSubId,
                                          [](Emboss& e) { e.Weight = 9; });
    Bind({first, second});
    auto& page = PageOf<CountingEmbossPage>();
    EXPECT_EQ(Title(page), CString(L"Emboss (2)"));
    EXPECT_EQ(page.GetSlider(2)->GetPos(), 5) << "the first clip's values";

    // A release that changes nothing still commits, for both.
    page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    EXPECT_EQ(UndoCount(), 1u);
    // Compares the pointers, not the contents: both filters hold the very same record after the
    // commit. That works only as long as nobody changes a record in place.
    EXPECT_EQ(first->GetSettings(), second->GetSettings()) << "one record for both";
    // The second clip's 9 is overwritten, because a commit writes everything the page shows to all
    // the bound filters.
    EXPECT_EQ(Live<Emboss>(*second).Weight, 5);
    History().Undo();
    EXPECT_EQ(Live<Emboss>(*first).Weight, 5);
    EXPECT_EQ(Live<Emboss>(*second).Weight, 9);
}

// The azimuth of 200 differs from the default 0, so the load really has to move a slider. If that
// counted as a live change, merely selecting a clip would write to its filter.
TEST_F(FilterPagesTest, LoadingNeverPreviews) {
    const auto filter = AddFilter<Emboss>(*AddClip(0), CFilterPropertyEmboss::kSubId,
                                          [](Emboss& e) { e.Azimuth = 200; });
    Settle();
    Bind({filter});
    auto& page = PageOf<CountingEmbossPage>();
    EXPECT_EQ(page.GetSlider(1)->GetPos(), 200);
    page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    History().Undo();
    History().Redo();
    page.ResetToDefaults();
    // The bind, the undo, the redo and the reset each load the page; the release does not, as the
    // page's own commit never reloads it.
    EXPECT_GE(page.loads, 4);
    EXPECT_EQ(page.previews, 0);
}

// The hue slider ends at 100, so 150 is shown as 100 while the record keeps it. The first release
// from the page writes the shown 100, even if the user did not touch the slider.
TEST_F(FilterPagesTest, StoredValuesBeyondTheRangeClampTheSliderAndStayInTheRecord) {
    const auto filter = AddFilter<HueShift>(*AddClip(0), CFilterPropertyHueShift::kSubId,
                                            [](HueShift& h) { h.Hue = 150; });
    Bind({filter});
    auto& page = PageOf<HueShiftPage>();
    EXPECT_EQ(page.GetSlider(0)->GetPos(), 100);
    EXPECT_EQ(Live<HueShift>(*filter).Hue, 150);
    EXPECT_FALSE(page.IsDefault());
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    EXPECT_EQ(Live<HueShift>(*filter).Hue, 100) << "until the next commit from the page";
}

TEST_F(FilterPagesTest, EverySliderIsCommittedAndOnlyTheDefaultsCountAsDefault) {
    const auto filter = AddFilter<Mosaic>(*AddClip(0), CFilterPropertyPartialMosaic::kSubId);
    Bind({filter});
    auto& page = PageOf<MosaicPage>();
    // 0 is a valid width, as that slider starts at 0. The height slider is left alone, and its 25
    // is committed with the rest.
    page.GetSlider(0)->SetPos(0, false);
    page.GetSlider(2)->SetPos(0, false); // the degree stops at 1
    page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    EXPECT_EQ(Live<Mosaic>(*filter).Width, 0);
    EXPECT_EQ(Live<Mosaic>(*filter).Height, 25);
    EXPECT_EQ(Live<Mosaic>(*filter).Degree, 1);
    EXPECT_TRUE(Visible(page.GetUndoButton()));
    // Back to the defaults by hand.
    page.GetSlider(0)->SetPos(25, false);
    page.GetSlider(2)->SetPos(50, false);
    // This is the preview message, not a release. The button hides because the live values are the
    // defaults again, although no new commit was made.
    page.SendMessage(WM_FANCYSLIDER_CHANGED, 0, 0);
    EXPECT_TRUE(page.IsDefault());
    EXPECT_FALSE(Visible(page.GetUndoButton()));

    // 360 is the end of the slider's range and is shown unclamped. It is the same angle as 0, but
    // the page compares the numbers.
    const auto emboss = AddFilter<Emboss>(*AddClip(10), CFilterPropertyEmboss::kSubId,
                                          [](Emboss& e) { e.Azimuth = 360; });
    Bind({emboss});
    EXPECT_EQ(PageOf<CountingEmbossPage>().GetSlider(1)->GetPos(), 360);
    EXPECT_FALSE(PageOf<CountingEmbossPage>().IsDefault()) << "only 0 is the default azimuth";
}

TEST_F(FilterPagesTest, ResetCommitsTheDefaultsAndWithoutALayerOnlyShowsThem) {
    auto& unbound = PageOf<MorphologyPage>();
    // No filter is bound yet, so the reset can only move the sliders back, and it must not leave a
    // step in the history.
    unbound.GetSlider(0)->SetPos(70, false);
    unbound.ResetToDefaults();
    EXPECT_EQ(UndoCount(), 0u);
    EXPECT_EQ(unbound.GetSlider(0)->GetPos(), 14);
    EXPECT_EQ(unbound.GetSlider(1)->GetPos(), 1);

    const auto filter = AddFilter<Morphology>(*AddClip(0), CFilterPropertyMorphology::kSubId,
                                              [](Morphology& m) { m.Width = 60; });
    Bind({filter});
    auto& page = PageOf<MorphologyPage>();
    ASSERT_TRUE(Visible(page.GetUndoButton()));
    // Keeps the old record alive past the reset, to show afterwards that the reset put a new
    // record in its place. The undo relies on the old one being intact.
    const auto before = filter->GetSettings();
    // The same message a real click on the button sends to its parent: the id and the notification
    // code in wParam, the button's window in lParam.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(kPropertyUndoButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(page.GetUndoButton().GetSafeHwnd()));
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Live<Morphology>(*filter).Width, 14);
    EXPECT_EQ(before->GetKind(), filter->GetSettings()->GetKind());
    EXPECT_EQ(std::dynamic_pointer_cast<Morphology>(before)->Width, 60) << "never changed in place";
    EXPECT_EQ(page.GetSlider(0)->GetPos(), 14);
    EXPECT_FALSE(Visible(page.GetUndoButton()));
}

// Both clips are bound, but Close works on the first one alone and leaves one undo step; the
// second clip keeps its layer.
TEST_F(FilterPagesTest, CloseRemovesTheFirstClipsLayerOnly) {
    const auto firstClip = AddClip(0);
    const auto secondClip = AddClip(10);
    const auto first = AddFilter<Morphology>(*firstClip, CFilterPropertyMorphology::kSubId);
    const auto second = AddFilter<Morphology>(*secondClip, CFilterPropertyMorphology::kSubId);
    Bind({first, second});
    auto& page = PageOf<MorphologyPage>();
    page.SendMessage(WM_COMMAND, MAKEWPARAM(kPropertyCloseButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(page.GetCloseButton().GetSafeHwnd()));
    EXPECT_EQ(firstClip->GetPropertyController()->FindLayer(MorphologyPage::kType), nullptr);
    EXPECT_NE(secondClip->GetPropertyController()->FindLayer(MorphologyPage::kType), nullptr);
    EXPECT_EQ(UndoCount(), 1u);

    // Nothing bound, nothing removed.
    PageOf<MosaicPage>().RemoveProperty();
    // Still the one step made by Close.
    EXPECT_EQ(UndoCount(), 1u);
}

TEST_F(FilterPagesTest, ThePagesOwnCommitDoesNotReloadItUndoAndRedoDo) {
    const auto filter = AddFilter<Emboss>(*AddClip(0), CFilterPropertyEmboss::kSubId);
    Bind({filter});
    auto& page = PageOf<CountingEmbossPage>();
    // Read after the bind, so the loads up to here do not enter the comparisons.
    const int loads = page.loads;
    page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    // The page already shows what it has just committed. An undo or redo changes the record from
    // outside, and then exactly one reload follows for each.
    EXPECT_EQ(page.loads, loads);
    History().Undo();
    EXPECT_EQ(page.loads, loads + 1);
    History().Redo();
    EXPECT_EQ(page.loads, loads + 2);

    // Another filter kind's notification does not reach it; a list of other ids stops it.
    CObserverNotificationData other;
    other.kind = kNotifyFilterSettingChanged;
    // The notification's value names the filter type it is about, and the page ignores a type
    // other than its own.
    other.value = HueShiftPage::kType;
    document.Notify(&other);
    EXPECT_EQ(page.loads, loads + 2);
    CObserverNotificationData foreign;
    foreign.kind = kNotifyFilterSettingChanged;
    foreign.value = EmbossPage::kType;
    // The type fits this time, but the list holds a property with an id that is not the bound
    // filter's, and so the page does not reload.
    foreign.objects = {std::make_shared<FakeProperty>(EmbossPage::kType, 99999)};
    document.Notify(&foreign);
    EXPECT_EQ(page.loads, loads + 2);
}
