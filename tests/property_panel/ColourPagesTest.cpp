// The colour, tone and count filter pages inside the pane: black and white, exposure, RGB,
// photo effect, white balance, reflection, TV wall and vertical divide. Their controls, the
// conversions between controls and records both ways, the default tests, the exposure label and
// the list pages' picks and loads.
#include "FilterPageFixture.h"
#include "effects/PhotoEffectResourceSource.h"
#include "platform/mfc/Resources.h"
#include "property_panel/PropertyAdjustmentLayerListPages.h"
#include "property_panel/PropertyAdjustmentLayerToneSliderPages.h"

#include <iterator>

namespace {

using BlackAndWhite = CAdjustmentLayerBlackAndWhiteSettings;
using Exposure = CAdjustmentLayerExposureSettings;
using Rgb = CAdjustmentLayerRGBSettings;
using PhotoEffect = CAdjustmentLayerPhotoEffectSettings;
using WhiteBalance = CAdjustmentLayerWhiteBalanceSettings;
using Reflection = CAdjustmentLayerReflectionSettings;
using TVWall = CAdjustmentLayerTVWallSettings;
using VerticalDivide = CAdjustmentLayerVerticalDivideSettings;
using BlackAndWhitePage = CPropertyAdjustmentLayerBlackAndWhiteSettingsWnd;
using BrightnessPage = CPropertyAdjustmentLayerBrightnessSettingsWnd;
using RGBPage = CPropertyAdjustmentLayerRGBSettingsWnd;
using PhotoEffectPage = CPropertyAdjustmentLayerPhotoEffectSettingsWnd;
using WhiteBalancePage = CPropertyAdjustmentLayerWhiteBalanceSettingsWnd;
using ReflectionPage = CPropertyAdjustmentLayerReflectionSettingsWnd;
using TVWallPage = CPropertyAdjustmentLayerTVWallSettingsWnd;
using VerticalDividePage = CPropertyAdjustmentLayerVerticalDivideSettingsWnd;

// Lets the tests name a page by its class and then read or move its controls in the same few ways,
// whether it holds sliders or a list. A typical test adds a filter to a clip, binds it so that the
// page loads its record, changes a control through these helpers, and compares the live record,
// the undo count and the controls. Moving sliders and committing them are separate steps,
// SetPositions and then Release, while Pick does both for a list.
class ColourPagesTest : public FilterPageTest<> {
protected:
    template <class Page>
    std::vector<int> Positions() {
        std::vector<int> positions;
        // GetSlider returns null one past the last slider, which ends the loop; the slider page
        // test checks that null for each slider page.
        for (size_t i = 0; CKestraFancySlider* slider = PageOf<Page>().GetSlider(i); ++i)
            positions.push_back(slider->GetPos());
        return positions;
    }
    template <class Page>
    void SetPositions(const std::vector<int>& positions) {
        // Positions go in slider order and must not outnumber the page's sliders, since the
        // pointer is used unchecked. The slider limits each value to its own range, so what it
        // holds afterwards can differ from what was passed.
        for (size_t i = 0; i < positions.size(); ++i)
            PageOf<Page>().GetSlider(i)->SetPos(positions[i], false);
    }
    template <class Page>
    void Release() {
        // SendMessage returns after the page has handled the message, so the commit can be checked
        // on the next line.
        PageOf<Page>().SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    }
    // The user opens the page's list and picks the item at the position.
    template <class Page>
    void Pick(int position) {
        PageOf<Page>().GetList()->PickFromList(position);
        // Handles messages that are still queued after the pick, so that the caller sees the
        // finished result.
        rf::mfc::test::PumpMessages();
    }
    template <class Page>
    int Selected() {
        // A list with nothing selected gives -1, which the tests for out-of-range records rely on.
        return PageOf<Page>().GetList()->GetCurSel();
    }
    template <class Page>
    std::vector<CString> Items() {
        std::vector<CString> items;
        CRFComboBox& list = *PageOf<Page>().GetList();
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetLBText(i, text);
            items.push_back(text);
        }
        return items;
    }
    template <class Page>
    bool UndoShown() {
        return Visible(PageOf<Page>().GetUndoButton());
    }
    static CRect RectIn(CWnd& child, CWnd& page) {
        CRect rect;
        // GetWindowRect gives screen coordinates; turning them into the page's client coordinates
        // keeps the expected places independent of where the pane stands.
        child.GetWindowRect(&rect);
        page.ScreenToClient(&rect);
        return rect;
    }
};

} // namespace

TEST_F(ColourPagesTest, EachSliderPageHasItsIdTypeHeightAndSliders) {
    const struct {
        UINT id;
        int type;
        // The pages are different classes, so each case wraps its own GetSlider call to let one
        // loop serve them all.
        std::function<CKestraFancySlider*(size_t)> slider;
        std::vector<std::array<int, 4>> sliders; // minimum, maximum, default, gradient
    } cases[] = {
        {363,
         4,
         [&](size_t i) { return PageOf<BlackAndWhitePage>().GetSlider(i); },
         {{1, 100, 30, 0}, {1, 100, 59, 0}, {1, 100, 11, 0}, {-100, 100, 0, 0}}},
        {364,
         5,
         [&](size_t i) { return PageOf<BrightnessPage>().GetSlider(i); },
         {{-100, 100, 0, 0}, {-100, 100, 0, 0}}},
        {365,
         6,
         [&](size_t i) { return PageOf<RGBPage>().GetSlider(i); },
         {{-100, 100, 0, 4}, {-100, 100, 0, 5}, {-100, 100, 0, 6}}},
        {374,
         15,
         [&](size_t i) { return PageOf<WhiteBalancePage>().GetSlider(i); },
         {{-100, 100, 0, 3}, {-100, 100, 0, 2}}},
        {390,
         16,
         [&](size_t i) { return PageOf<ReflectionPage>().GetSlider(i); },
         {{1, 99, 50, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto* page = dynamic_cast<CPropertyAdjustmentLayerSettings*>(pane.FindPage(c.type));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetDlgCtrlID(), static_cast<int>(c.id));
        const int rows = static_cast<int>(c.sliders.size());
        // A page is 50 high plus 29 for each slider: 166 for the four of black and white, 79 for
        // the single one of reflection.
        EXPECT_EQ(page->GetContentHeight(), 50 + rows * 29);
        EXPECT_EQ(page->GetLayoutHeight(), 50 + rows * 29);
        EXPECT_TRUE(page->IsDefault());
        EXPECT_EQ(c.slider(c.sliders.size()), nullptr);
        // The first slider starts at 40. Each next one is expected 5 below the real bottom of the
        // slider before it, so the check holds for whatever height the sliders have.
        int y = 40;
        for (size_t i = 0; i < c.sliders.size(); ++i) {
            CKestraFancySlider* slider = c.slider(i);
            ASSERT_NE(slider, nullptr);
            const auto& [minimum, maximum, defaultValue, gradient] = c.sliders[i];
            EXPECT_EQ(slider->GetDlgCtrlID(), 7777);
            EXPECT_EQ(slider->Renderer().GetMinimum(), minimum);
            EXPECT_EQ(slider->Renderer().GetMaximum(), maximum);
            // The default is kept as a float while the position is an int, hence the cast here and
            // none on the next line.
            EXPECT_EQ(slider->GetDefaultValue(), float(defaultValue));
            EXPECT_EQ(slider->GetPos(), defaultValue);
            EXPECT_EQ(slider->Renderer().GetGradientType(), gradient);
            const CRect rect = RectIn(*slider, *page);
            EXPECT_EQ(rect.left, 30);
            EXPECT_EQ(rect.Width(), 260);
            EXPECT_EQ(rect.top, y);
            y = rect.bottom + 5;
        }
    }
    EXPECT_EQ(PageOf<BlackAndWhitePage>().GetSlider(3)->Renderer().GetLabel(),
              CString(L"Brightness"));
    EXPECT_EQ(PageOf<WhiteBalancePage>().GetSlider(1)->Renderer().GetLabel(), CString(L"Tint"));
}

TEST_F(ColourPagesTest, ThePagesStandInTheTablesStackingOrder) {
    // The whole sequence is compared, so a page added, removed or moved in the table fails here
    // until the list below is changed to match. The order is not numeric: type 34, for example,
    // comes second.
    std::vector<int> types;
    for (const PropertyPageRow& row : PropertyPageTable())
        types.push_back(row.type);
    const std::vector<int> expected{1, 34, 37, 33, 4,  6,  9,  5,  7,  11, 12, 13, 14, 15, 16, 26,
                                    2, 27, 17, 18, 19, 20, 21, 22, 23, 24, 25, 29, 30, 32, 28, 31};
    EXPECT_EQ(types, expected);
}

// Records loaded into the slider pages: what the sliders show and whether the page counts as
// showing its defaults; then a release writes the sliders' positions back.
TEST_F(ColourPagesTest, SliderPagesConvertBothWaysAndTestTheirDefaults) {
    // One row per record. The record types differ, so adding, reading, committing and checking are
    // held as functions and the loop below needs no knowledge of the type. The expected default
    // state is stored apart from the shown positions because one does not follow from the other: a
    // temperature of 0.004 shows 0 and is no default, while a reflection of 0.504 shows 50 and is
    // one.
    struct Case {
        const char* what;
        int type;
        std::function<std::shared_ptr<CFilterProperty>(const CTElement&)> add;
        std::function<std::vector<int>()> positions;
        std::vector<int> shown;
        bool isDefault;
        std::function<void()> commit; // moves the sliders and releases
        std::function<void(const CFilterProperty&)> check;
    };
    // Turns a prepared record into a function that adds a filter holding a copy of it. The record
    // type is taken from the shared pointer, so a row names only the record and its sub id.
    // Nothing is added until the loop calls the function with a clip.
    const auto add = [&](auto record, int subId) {
        using Record = typename decltype(record)::element_type;
        return [=, this](const CTElement& clip) {
            return AddFilter<Record>(clip, subId, [=](Record& r) { r = *record; });
        };
    };
    // This maker and those after it build both the record to load and the one expected after the
    // commit, so most checks compare whole records and also catch a field that changed by mistake.
    const auto bw = [](int r, int g, int b, int l) {
        auto s = std::make_shared<BlackAndWhite>();
        s->Red = r, s->Green = g, s->Blue = b, s->Brightness = l;
        return s;
    };
    const auto ex = [](int b, int c) {
        auto s = std::make_shared<Exposure>();
        s->Brightness = b, s->Contrast = c;
        return s;
    };
    const auto rgb = [](int r, int g, int b) {
        auto s = std::make_shared<Rgb>();
        s->Red = r, s->Green = g, s->Blue = b;
        return s;
    };
    // Takes fractions, not slider positions: 0.25 here stands for position 25.
    const auto wb = [](float t, float n) {
        auto s = std::make_shared<WhiteBalance>();
        s->TemperatureOffset = t, s->TintOffset = n;
        return s;
    };
    const auto rf = [](float h) {
        auto s = std::make_shared<Reflection>();
        s->Height = h;
        return s;
    };
    const int kBW = CFilterPropertyBlackWhite::kSubId, kEx = CFilterPropertyExposure::kSubId,
              kRGB = CFilterPropertyRGB::kSubId, kWB = CFilterPropertyWhiteBalance::kSubId,
              kRF = CFilterPropertyReflection::kSubId;
    // Rows come in pairs of load and commit. In the second one, red 0 and brightness 150 lie
    // outside 1 to 100 and -100 to 100, so the sliders show 1 and 100, and a release without any
    // move writes those limited values into the record.
    const Case cases[] = {
        {"black and white at its defaults",
         4,
         add(bw(30, 59, 11, 0), kBW),
         [&] { return Positions<BlackAndWhitePage>(); },
         {30, 59, 11, 0},
         true,
         [&] {
             // The 0 for blue lies below the slider's minimum of 1, so 1 is what gets committed.
             SetPositions<BlackAndWhitePage>({1, 100, 0, -100});
             Release<BlackAndWhitePage>();
         },
         [&](const CFilterProperty& f) {
             EXPECT_EQ(Live<BlackAndWhite>(f), *bw(1, 100, 1, -100)) << "blue stops at 1";
         }},
        {"black and white beyond its ranges",
         4,
         add(bw(0, 59, 11, 150), kBW),
         [&] { return Positions<BlackAndWhitePage>(); },
         {1, 59, 11, 100},
         false,
         [&] { Release<BlackAndWhitePage>(); },
         [&](const CFilterProperty& f) { EXPECT_EQ(Live<BlackAndWhite>(f), *bw(1, 59, 11, 100)); }},
        {"exposure",
         5,
         add(ex(37, -5), kEx),
         [&] { return Positions<BrightnessPage>(); },
         {37, -5},
         false,
         [&] {
             // Commits the default values over a record that differed from them.
             SetPositions<BrightnessPage>({0, 0});
             Release<BrightnessPage>();
         },
         [&](const CFilterProperty& f) { EXPECT_EQ(Live<Exposure>(f), *ex(0, 0)); }},
        {"RGB",
         6,
         add(rgb(-100, 100, 5), kRGB),
         [&] { return Positions<RGBPage>(); },
         {-100, 100, 5},
         false,
         [&] {
             // Only red ends away from its default; the other two return to 0, and all three are
             // written by the one release.
             SetPositions<RGBPage>({-7, 0, 0});
             Release<RGBPage>();
         },
         [&](const CFilterProperty& f) { EXPECT_EQ(Live<Rgb>(f), *rgb(-7, 0, 0)); }},
        {"white balance off its defaults by less than a step",
         15,
         add(wb(0.004f, 0.0f), kWB),
         [&] { return Positions<WhiteBalancePage>(); },
         {0, 0},
         false,
         [&] { Release<WhiteBalancePage>(); },
         [&](const CFilterProperty& f) { EXPECT_EQ(Live<WhiteBalance>(f), *wb(0.0f, 0.0f)); }},
        {"white balance in hundredths",
         15,
         add(wb(0.254f, -0.505f), kWB),
         [&] { return Positions<WhiteBalancePage>(); },
         {25, -51},
         false,
         [&] {
             // Positions become hundredths: -100 is stored as -1.0 and 33 as 0.33. On the way in,
             // 0.254 was rounded to 25 and -0.505 to -51.
             SetPositions<WhiteBalancePage>({-100, 33});
             Release<WhiteBalancePage>();
         },
         [&](const CFilterProperty& f) { EXPECT_EQ(Live<WhiteBalance>(f), *wb(-1.0f, 0.33f)); }},
        {"reflection rounded to its default",
         16,
         add(rf(0.504f), kRF),
         [&] { return Positions<ReflectionPage>(); },
         {50},
         true,
         [&] {
             // The lowest position is stored as 0.01, so this page cannot write a height of 0.
             SetPositions<ReflectionPage>({1});
             Release<ReflectionPage>();
         },
         [&](const CFilterProperty& f) { EXPECT_EQ(Live<Reflection>(f).Height, 0.01f); }},
        {"reflection of none",
         16,
         add(rf(0.0f), kRF),
         [&] { return Positions<ReflectionPage>(); },
         {1},
         false,
         [&] {
             // The slider stops at 99, so asking for 100 stores 0.99.
             SetPositions<ReflectionPage>({100});
             Release<ReflectionPage>();
         },
         [&](const CFilterProperty& f) { EXPECT_EQ(Live<Reflection>(f).Height, 0.99f); }},
    };
    int from = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a clip of its own, made with 10, 20, 30 and so on.
        const auto filter = c.add(*AddClip(from += 10));
        Bind({filter});
        // The history is shared by all cases and keeps growing, so the commit is measured as one
        // step more than this count.
        const size_t undo = UndoCount();
        EXPECT_EQ(c.positions(), c.shown);
        auto& page = *dynamic_cast<CPropertyAdjustmentLayerSettings*>(pane.FindPage(c.type));
        EXPECT_EQ(page.IsDefault(), c.isDefault);
        // The page's undo button is visible exactly when the page does not count as showing its
        // defaults.
        EXPECT_EQ(Visible(page.GetUndoButton()), !c.isDefault);
        EXPECT_EQ(UndoCount(), undo) << "a load commits nothing";
        c.commit();
        EXPECT_EQ(UndoCount(), undo + 1);
        c.check(*filter);
    }
}

TEST_F(ColourPagesTest, AStoredOffsetBeyondTheRangeStaysUntilTheNextCommitWhichWritesBoth) {
    const auto filter =
        AddFilter<WhiteBalance>(*AddClip(0), CFilterPropertyWhiteBalance::kSubId,
                                [](WhiteBalance& w) { w.TemperatureOffset = 1.5f; });
    Bind({filter});
    auto& page = PageOf<WhiteBalancePage>();
    // An offset of 1.5 would be position 150, which the slider limits to 100. The record itself
    // must keep 1.5, because loading does not write back.
    EXPECT_EQ(Positions<WhiteBalancePage>(), (std::vector<int>{100, 0}));
    EXPECT_EQ(Live<WhiteBalance>(*filter).TemperatureOffset, 1.5f);
    EXPECT_TRUE(UndoShown<WhiteBalancePage>());

    // Only the tint moves; the temperature's shown value is committed with it.
    Drag(*page.GetSlider(1), 40);
    EXPECT_EQ(UndoCount(), 1u);
    const int tint = page.GetSlider(1)->GetPos();
    // Guards the check of the tint below: if the drag had moved nothing, 0 would equal the
    // untouched offset and the test would prove nothing.
    EXPECT_NE(tint, 0);
    // The commit takes all the sliders of the page, so the limited position 100 replaces the
    // stored 1.5 with 1.0 although nobody touched that slider.
    EXPECT_EQ(Live<WhiteBalance>(*filter).TemperatureOffset, 1.0f);
    EXPECT_EQ(Live<WhiteBalance>(*filter).TintOffset, float(tint) / 100.0f);
    History().Undo();
    // Undo brings back the old record and not the old positions, so 1.5 returns even though the
    // slider can show no more than 100.
    EXPECT_EQ(Live<WhiteBalance>(*filter).TemperatureOffset, 1.5f);
    EXPECT_EQ(Positions<WhiteBalancePage>(), (std::vector<int>{100, 0}));
}

TEST_F(ColourPagesTest, TheExposureLabelFollowsCreationLiveMovesAndLoadsButNotCommits) {
    auto& page = PageOf<BrightnessPage>();
    // Held by reference, so each later check reads the label as it is at that moment.
    CKestraFancySliderRenderer& label = page.GetSlider(0)->Renderer();
    EXPECT_EQ(label.GetLabel(), CString(L"Exposure = +0.00 eV")) << "after creation";
    EXPECT_EQ(page.GetSlider(1)->Renderer().GetLabel(), CString(L"Contrast"));

    const auto filter = AddFilter<Exposure>(*AddClip(0), CFilterPropertyExposure::kSubId,
                                            [](Exposure& e) { e.Brightness = 37; });
    Bind({filter});
    // The label shows the position times 2 / 100 with its sign: 37 gives +0.74, and -100 gives
    // -2.00 at the end of this test.
    EXPECT_EQ(label.GetLabel(), CString(L"Exposure = +0.74 eV")) << "after a load";

    Drag(*page.GetSlider(0), 60);
    CString moved;
    // Where a drag lands depends on the slider's geometry, so the expected text is worked out from
    // the position it really reached.
    moved.Format(L"Exposure = %+.02f eV", page.GetSlider(0)->GetPos() * 2 / 100.0);
    // Makes sure the drag left the loaded position; otherwise the label check would pass on the
    // old text.
    EXPECT_NE(page.GetSlider(0)->GetPos(), 37);
    EXPECT_EQ(label.GetLabel(), moved) << "after a live move";

    // A commit of a position the label has not seen (set with no live notification) leaves the
    // label alone.
    page.GetSlider(0)->notifyChanges = 0;
    page.GetSlider(0)->SetPos(-100, false);
    // Switched on again before the release, so that the commit runs with the slider in its normal
    // state.
    page.GetSlider(0)->notifyChanges = 1;
    Release<BrightnessPage>();
    // The record has taken -100 while the label still shows the position of the drag, which proves
    // that the commit itself does not refresh the text.
    EXPECT_EQ(Live<Exposure>(*filter).Brightness, -100);
    EXPECT_EQ(label.GetLabel(), moved) << "a commit";

    // Two steps were committed, the drag and the release. Going back over both and forward again
    // makes the last redo load -100 into the page, and that load updates the label.
    History().Undo();
    History().Undo();
    History().Redo();
    History().Redo();
    EXPECT_EQ(label.GetLabel(), CString(L"Exposure = -2.00 eV")) << "after the redo's load";
}

TEST_F(ColourPagesTest, ThePhotoEffectListHoldsTheTableInOrderAndEveryPickCommits) {
    auto& page = PageOf<PhotoEffectPage>();
    EXPECT_EQ(page.GetDlgCtrlID(), 366);
    // A list page is 50 high plus 26 for its single row, 76 in all.
    EXPECT_EQ(page.GetContentHeight(), 50 + 26);
    ASSERT_NE(page.GetList(), nullptr);
    EXPECT_EQ(page.GetList()->GetDlgCtrlID(), 7777);
    EXPECT_EQ(RectIn(*page.GetList(), page).TopLeft(), CPoint(30, 40));
    EXPECT_EQ(RectIn(*page.GetList(), page).Width(), 260);
    // Index -1 asks a combo box for the height of its closed selection field; 0 asks for the first
    // item in the list.
    EXPECT_EQ(page.GetList()->GetItemHeight(-1), 20);
    EXPECT_EQ(page.GetList()->GetItemHeight(0), 20);

    const CPhotoEffectResourceSource table;
    std::vector<CString> names;
    // The table has no count of its own here: an entry with a null effect id marks its end.
    for (int i = 0; table.GetEntry(i).effectId; ++i) {
        wchar_t text[256] = {};
        // LoadString returns the number of characters it copied and 0 when there is no such
        // string, so a missing name stops the test here.
        ASSERT_GT(LoadString(nullptr, UINT(table.GetEntry(i).nameStringId), text, 256), 0);
        names.emplace_back(text);
    }
    // With 21 entries the valid positions are 0 to 20. The picks below use both ends, and the next
    // test uses 21 as the first position outside.
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(Items<PhotoEffectPage>(), names);
    EXPECT_EQ(names.front(), CString(L"Sophia"));
    EXPECT_EQ(names[17], CString(L"Mono"));
    EXPECT_EQ(Selected<PhotoEffectPage>(), 0);

    const auto filter = AddFilter<PhotoEffect>(*AddClip(0), CFilterPropertyPhotoEffect::kSubId,
                                               [](PhotoEffect& p) { p.EffectIndex = 5; });
    Bind({filter});
    EXPECT_EQ(Selected<PhotoEffectPage>(), 5);
    EXPECT_EQ(UndoCount(), 0u) << "a load commits nothing";
    EXPECT_TRUE(UndoShown<PhotoEffectPage>());

    size_t commits = 0;
    // Each pick differs from the selection before it, starting from the loaded 5, so each one is a
    // real change. The sequence includes the default 0 in the middle and ends on 20 and then 1,
    // which the undo below steps between.
    for (const int position : {17, 0, 20, 1}) {
        SCOPED_TRACE(position);
        Pick<PhotoEffectPage>(position);
        EXPECT_EQ(UndoCount(), ++commits);
        EXPECT_EQ(Live<PhotoEffect>(*filter).EffectIndex, position);
        // The record holds only the index; the effect id that goes with it must be the one the
        // table has at the same position.
        EXPECT_STREQ(Live<PhotoEffect>(*filter).EffectId(), table.GetEntry(position).effectId);
        EXPECT_EQ(page.IsDefault(), position == 0);
    }
    // The last pick was position 1, whose id is 121: the id is a text from the table and not the
    // position written out.
    EXPECT_STREQ(Live<PhotoEffect>(*filter).EffectId(), L"121");

    History().Undo();
    EXPECT_EQ(Selected<PhotoEffectPage>(), 20);
    History().Redo();
    EXPECT_EQ(Selected<PhotoEffectPage>(), 1);
    // Undo takes one step off and redo puts it back. Had either reload been treated as a pick by
    // the user, the count would differ.
    EXPECT_EQ(UndoCount(), commits) << "undo and redo reload without a pick";

    // Slider messages mean nothing to a list page.
    page.SendMessage(WM_FANCYSLIDER_RELEASED, 0, 0);
    // Both slider messages are sent, the one for a finished move and the one for a live move;
    // neither may add an undo step or touch the record.
    page.SendMessage(WM_FANCYSLIDER_CHANGED, 0, 0);
    EXPECT_EQ(UndoCount(), commits);
    EXPECT_EQ(Live<PhotoEffect>(*filter).EffectIndex, 1);
}

TEST_F(ColourPagesTest, APhotoEffectIndexOutsideTheTableSelectsNothingAndIsNoDefault) {
    // 21 is one past the last entry. The page must not fall back to the first effect, since that
    // would make a record it cannot show look like the default.
    const auto filter = AddFilter<PhotoEffect>(*AddClip(0), CFilterPropertyPhotoEffect::kSubId,
                                               [](PhotoEffect& p) { p.EffectIndex = 21; });
    Bind({filter});
    EXPECT_EQ(Selected<PhotoEffectPage>(), -1);
    EXPECT_FALSE(PageOf<PhotoEffectPage>().IsDefault());
    EXPECT_TRUE(UndoShown<PhotoEffectPage>());
    // With a layer bound, the reset also writes to the record, turning 21 into 0. The last test of
    // the pages covers a reset with no layer.
    PageOf<PhotoEffectPage>().ResetToDefaults();
    EXPECT_EQ(Selected<PhotoEffectPage>(), 0);
    EXPECT_EQ(Live<PhotoEffect>(*filter).EffectIndex, 0);
    EXPECT_FALSE(UndoShown<PhotoEffectPage>());
}

TEST_F(ColourPagesTest, TheCountListsHaveTheirLabelsItemsAndPlaces) {
    // Both count pages share one layout and differ only in ids, texts, widths and items. The page
    // is held by its base class, with the list and label beside it, because GetList and GetLabel
    // are called on the concrete classes.
    const struct {
        CPropertyAdjustmentLayerSettings* page;
        CRFComboBox* list;
        CRFStatic* label;
        UINT id;
        UINT labelId;
        const wchar_t* labelText;
        int labelWidth;
        int listWidth;
        std::vector<CString> items;
    } cases[] = {
        {&PageOf<TVWallPage>(),
         PageOf<TVWallPage>().GetList(),
         &PageOf<TVWallPage>().GetLabel(),
         34056,
         34057,
         L"Number of TVs:",
         135,
         110,
         {L"1", L"2", L"4", L"6", L"8", L"9"}},
        {&PageOf<VerticalDividePage>(),
         PageOf<VerticalDividePage>().GetList(),
         &PageOf<VerticalDividePage>().GetLabel(),
         34058,
         34059,
         L"Divisions:",
         100,
         130,
         {L"1", L"3", L"5", L"7", L"9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CWnd& page = *c.page;
        EXPECT_EQ(page.GetDlgCtrlID(), static_cast<int>(c.id));
        EXPECT_EQ(c.page->GetContentHeight(), 50 + 26);
        EXPECT_TRUE(c.page->IsDefault());
        ASSERT_NE(c.list, nullptr);
        EXPECT_EQ(c.list->GetDlgCtrlID(), 7777);
        // Before a filter is bound both lists stand on their third item, which reads 4 for the TVs
        // and 5 for the divisions. A bound divide record with default values shows the second item
        // instead, as its own test below checks.
        EXPECT_EQ(c.list->GetCurSel(), 2);
        EXPECT_EQ(c.list->GetItemHeight(-1), 20);
        // The list ends at 290, the same right edge as the sliders, which start at 30 and are 260
        // wide. Widths of 110 and 130 put its left edge at 180 and 160, clear of the labels, which
        // end at 165 and 130.
        EXPECT_EQ(RectIn(*c.list, page), CRect(290 - c.listWidth, 40, 290, 60));
        std::vector<CString> items;
        for (int i = 0; i < c.list->GetCount(); ++i) {
            CString text;
            c.list->GetLBText(i, text);
            items.push_back(text);
            EXPECT_EQ(c.list->GetItemHeight(i), 20);
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(c.label->GetDlgCtrlID(), static_cast<int>(c.labelId));
        EXPECT_TRUE(Visible(*c.label));
        EXPECT_EQ(RectIn(*c.label, page), CRect(30, 40, 30 + c.labelWidth, 64));
        EXPECT_EQ(c.label->GetText(), CString(c.labelText));
        EXPECT_EQ(c.label->GetTextColor(), CUITheme::GetColor089());
        EXPECT_EQ(c.label->GetHoverTextColor(), RGB(0xFF, 0xFF, 0xFF));
        EXPECT_EQ(c.label->GetTextFont(), CUITheme::FontArial14);
        // DT_VCENTER takes effect only together with DT_SINGLELINE, so both flags have to stay for
        // the label to be centred on its row.
        EXPECT_EQ(c.label->TextFormat(), UINT(DT_VCENTER | DT_WORDBREAK | DT_SINGLELINE));
    }
}

TEST_F(ColourPagesTest, TheTVWallStoresThePositionOfItsPick) {
    const auto added = AddFilter<TVWall>(*AddClip(0), CFilterPropertyTVWall::kSubId);
    Bind({added});
    EXPECT_EQ(Selected<TVWallPage>(), 2) << "four TVs";
    Pick<TVWallPage>(0);
    EXPECT_EQ(UndoCount(), 1u);
    // The record stores the position in the list and not the number of TVs: the item reading 1 is
    // stored as 0, and the item reading 9 is stored as 5 below.
    EXPECT_EQ(Live<TVWall>(*added).Number, 0);
    EXPECT_TRUE(UndoShown<TVWallPage>());
    Pick<TVWallPage>(5);
    EXPECT_EQ(Live<TVWall>(*added).Number, 5);
    // The two undos walk back through the picks, from 5 to 0 and then to the default 2, where the
    // undo button disappears again. The single redo repeats only the first pick, so one step is
    // left in the count.
    History().Undo();
    EXPECT_EQ(Selected<TVWallPage>(), 0);
    History().Undo();
    EXPECT_EQ(Selected<TVWallPage>(), 2);
    EXPECT_FALSE(UndoShown<TVWallPage>());
    History().Redo();
    EXPECT_EQ(Selected<TVWallPage>(), 0);
    EXPECT_EQ(UndoCount(), 1u);

    // The list has positions 0 to 5, so these are the nearest values on either side. Nothing is
    // selected for them, and loading leaves the record as it was.
    for (const int outside : {-1, 6}) {
        SCOPED_TRACE(outside);
        const auto filter =
            AddFilter<TVWall>(*AddClip(20 + 10 * outside), CFilterPropertyTVWall::kSubId,
                              [=](TVWall& t) { t.Number = outside; });
        Bind({filter});
        EXPECT_EQ(Selected<TVWallPage>(), -1);
        EXPECT_TRUE(UndoShown<TVWallPage>());
        EXPECT_EQ(Live<TVWall>(*filter).Number, outside);
    }
}

TEST_F(ColourPagesTest, TheVerticalDivideStoresTheValueOfItsPick) {
    const auto added =
        AddFilter<VerticalDivide>(*AddClip(0), CFilterPropertyVerticalDivide::kSubId);
    Bind({added});
    EXPECT_EQ(Selected<VerticalDividePage>(), 1) << "three strips";
    EXPECT_FALSE(UndoShown<VerticalDividePage>());
    Pick<VerticalDividePage>(3);
    // Unlike the TV wall, this record stores the count itself: position 3 in the list 1, 3, 5, 7,
    // 9 is stored as 7. Exchanging the two ways of storing would change the meaning of the
    // records.
    EXPECT_EQ(Live<VerticalDivide>(*added).Number, 7);
    EXPECT_TRUE(UndoShown<VerticalDividePage>());

    const auto other =
        AddFilter<VerticalDivide>(*AddClip(10), CFilterPropertyVerticalDivide::kSubId,
                                  [](VerticalDivide& v) { v.Number = 4; });
    Bind({other});
    // A stored 4 matches no item, and here the list falls back to its first item, where the TV
    // wall would select nothing. The undo button still shows, and the record keeps its 4.
    EXPECT_EQ(Selected<VerticalDividePage>(), 0) << "a count of no item shows the first";
    EXPECT_TRUE(UndoShown<VerticalDividePage>());
    EXPECT_EQ(Live<VerticalDivide>(*other).Number, 4) << "kept until the user picks";
    // The one step is the pick made for the first filter; binding another filter neither clears
    // the history nor adds to it.
    EXPECT_EQ(UndoCount(), 1u);
    Pick<VerticalDividePage>(1);
    // Position 1 is the count 3, which is also the default, so the undo button goes away although
    // this pick was a commit like any other.
    EXPECT_EQ(Live<VerticalDivide>(*other).Number, 3);
    EXPECT_FALSE(UndoShown<VerticalDividePage>());
    EXPECT_EQ(UndoCount(), 2u);
}

TEST_F(ColourPagesTest, UndoAndRedoOfEachPagesCommitMoveItsControls) {
    // Here the controls are compared with themselves before and after, so a row needs no expected
    // values, only a change that moves something.
    struct Case {
        int type;
        std::function<std::shared_ptr<CFilterProperty>(const CTElement&)> add;
        std::function<std::vector<int>()> controls;
        std::function<void()> change;
    };
    // Page and Record cannot be deduced from the arguments, which is why the rows below call
    // operator() with both types written out. The inner functions run long after this call has
    // returned, so they copy subId and the positions and do not refer to them.
    const auto slider = [&]<class Page, class Record>(int subId, std::vector<int> to) {
        return Case{Page::kType,
                    [this, subId](const CTElement& clip) { return AddFilter<Record>(clip, subId); },
                    [this] { return Positions<Page>(); },
                    [this, to] {
                        SetPositions<Page>(to);
                        Release<Page>();
                    }};
    };
    // The same for list pages. The selection is wrapped in a vector of one element so that sliders
    // and lists can share the Case type.
    const auto list = [&]<class Page, class Record>(int subId, int pick) {
        return Case{Page::kType,
                    [this, subId](const CTElement& clip) { return AddFilter<Record>(clip, subId); },
                    [this] { return std::vector<int>{Selected<Page>()}; },
                    [this, pick] { Pick<Page>(pick); }};
    };
    // The targets must differ from what a new record shows, or the check for a change below stops
    // the test. Black and white, for example, goes from 30, 59, 11, 0 to 5, 6, 7, 8.
    const Case cases[] = {
        slider.operator()<BlackAndWhitePage, BlackAndWhite>(CFilterPropertyBlackWhite::kSubId,
                                                            {5, 6, 7, 8}),
        slider.operator()<BrightnessPage, Exposure>(CFilterPropertyExposure::kSubId, {-20, 20}),
        slider.operator()<RGBPage, Rgb>(CFilterPropertyRGB::kSubId, {1, 2, 3}),
        slider.operator()<WhiteBalancePage, WhiteBalance>(CFilterPropertyWhiteBalance::kSubId,
                                                          {-3, 4}),
        slider.operator()<ReflectionPage, Reflection>(CFilterPropertyReflection::kSubId, {12}),
        list.operator()<PhotoEffectPage, PhotoEffect>(CFilterPropertyPhotoEffect::kSubId, 7),
        list.operator()<TVWallPage, TVWall>(CFilterPropertyTVWall::kSubId, 4),
        list.operator()<VerticalDividePage, VerticalDivide>(CFilterPropertyVerticalDivide::kSubId,
                                                            4),
    };
    int from = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Bind({c.add(*AddClip(from += 10))});
        const std::vector<int> before = c.controls();
        c.change();
        const std::vector<int> after = c.controls();
        // If the change had no effect, the undo and redo checks would pass without testing
        // anything, so the test stops here instead.
        ASSERT_NE(before, after);
        History().Undo();
        EXPECT_EQ(c.controls(), before);
        // The filters are added with no values of their own, so undoing the only change must bring
        // the page back to its defaults, and redoing it must take it away from them.
        EXPECT_TRUE(pane.FindPage(c.type)->IsDefault());
        History().Redo();
        EXPECT_EQ(c.controls(), after);
        EXPECT_FALSE(pane.FindPage(c.type)->IsDefault());
    }
}

TEST_F(ColourPagesTest, AResetWithoutALayerOnlyShowsTheDefaults) {
    // No filter is bound in this test, so the pick changes the list and the page's default state
    // but adds no undo step, as the count below confirms.
    Pick<VerticalDividePage>(4);
    EXPECT_FALSE(PageOf<VerticalDividePage>().IsDefault());
    PageOf<VerticalDividePage>().ResetToDefaults();
    PageOf<ReflectionPage>().GetSlider(0)->SetPos(80, false);
    PageOf<ReflectionPage>().ResetToDefaults();
    EXPECT_EQ(UndoCount(), 0u);
    // The reset returns the list to the item reading 3 and the reflection slider from 80 to 50,
    // with no record behind either page.
    EXPECT_EQ(Selected<VerticalDividePage>(), 1);
    EXPECT_TRUE(PageOf<VerticalDividePage>().IsDefault());
    EXPECT_EQ(Positions<ReflectionPage>(), std::vector<int>{50});
}

TEST(FractionPositions, HundredthsRoundHalfAwayFromZero) {
    const struct {
        float fraction;
        int position;
    } cases[] = {{0.0f, 0},      {0.004f, 0},         {0.504f, 50},
                 {-0.505f, -51}, {0.995f, 100},       {-0.004f, 0},
                 {1.5f, 150},    {1e30f, 1000000000}, {-1e30f, -1000000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(FractionToPosition(c.fraction), c.position);
    }
    // Each position from -100 to 100 must survive being stored as a fraction and read again. If
    // one did not, loading a record and committing it unchanged would shift the slider.
    for (int position = -100; position <= 100; ++position)
        EXPECT_EQ(FractionToPosition(PositionToFraction(position)), position);
}
