/*
 * Checks when a list of local adjustments counts as having an effect, and how CDevelopParams
 * gathers masks and amounts from its Tuning and Detail lists. Two conditions must be kept apart.
 * An entry is live when it has a mask and is Active, and that is what the collectors go by. A list
 * has an effect when it is itself Active, has an enabled live entry, and either a live entry
 * carries an amount or a mask is shown. The size, overlay and HasDetailMask queries build on the
 * second condition.
 */
#include "imaging/DIB.h"
#include "imaging/DevelopParams.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Masks come from the factory that the base fixture creates before each test. They are 4 rows high
// with a width chosen by the test, so a size read back tells which entry it came from.
class LocalAdjustmentListTest : public FactoryTest {
protected:
    // A live entry: it has a mask and is Active; enabled as asked.
    LocalAdjustmentEntry& Live(LocalAdjustmentList& list, int index, int width = 6,
                               int enabled = 1) {
        // A reference into the list's own storage, so tests can chain an amount onto the call, as
        // in Live(list, 1, 3).Exposure = 0.5.
        LocalAdjustmentEntry& e = list.Entries[std::size_t(index)];
        e.Mask = Make(width, 4, 8);
        e.Active = 1;
        e.Enabled = enabled;
        return e;
    }
    // A live, enabled entry whose mask is shown.
    LocalAdjustmentEntry& Shown(LocalAdjustmentList& list, int index, int width) {
        LocalAdjustmentEntry& e = Live(list, index, width);
        // Shows the mask without setting an amount, which is the other way for an entry to give
        // its list an effect.
        e.ShowMask = 1;
        return e;
    }
};

TEST_F(LocalAdjustmentListTest, AListThatIsOffIsInactiveButItsEntriesAreStillCollected) {
    CDevelopParams params(0);
    LocalAdjustmentList& list = params.TuningBrushes;
    Shown(list, 1, 6).Exposure = 0.5;
    // list.Active has not been set, and that alone makes the three queries say no, despite a shown
    // mask and an exposure of 0.5.
    EXPECT_FALSE(list.LocalAdjustmentListHasActive());
    EXPECT_FALSE(list.HasActiveAmount(kAnyAmount));
    EXPECT_EQ(list.FirstActiveEntry(), -1);
    LocalMaskSet<double> set;
    // The collector does not look at the list's switch. Code that must respect it has to ask the
    // list before collecting.
    CDevelopParams::CollectTuningBrushesExposure(&params, &set);
    ASSERT_EQ(set.Count, 1);
    EXPECT_TRUE(set.Masks[0].IsSame(list.Entries[1].Mask));
    EXPECT_EQ(set.Amounts[0], 0.5);
}

TEST_F(LocalAdjustmentListTest, ActivityNeedsAnAmountOnAnyLiveEntryOrAShownMask) {
    LocalAdjustmentList list;
    list.Active = 1;
    // Enabled and live but without an amount or a shown mask, so there is nothing to apply yet.
    Live(list, 0);
    EXPECT_FALSE(list.LocalAdjustmentListHasActive());
    // Another live entry with an amount counts even though it is not enabled.
    Live(list, 4, 6, 0).Contrast = 10;
    // The two conditions may be met by different entries: entry 0 is the enabled one and entry 4
    // brings the amount.
    EXPECT_TRUE(list.LocalAdjustmentListHasActive());
    list.Entries[4].Contrast = 0;
    list.Entries[0].ShowMask = 1;
    EXPECT_TRUE(list.LocalAdjustmentListHasActive());
    // An amount on an entry without a mask does not count.
    list.Entries[0].ShowMask = 0;
    list.Entries[6].Saturation = 20;
    list.Entries[6].Active = 1;
    EXPECT_FALSE(list.LocalAdjustmentListHasActive());
    // Nor does a live entry when no entry is enabled.
    list.Entries[0].Enabled = 0;
    list.Entries[4].Contrast = 5;
    EXPECT_FALSE(list.LocalAdjustmentListHasActive());
}

TEST_F(LocalAdjustmentListTest, AmountTestsByKind) {
    LocalAdjustmentList list;
    list.Active = 1;
    LocalAdjustmentEntry& e = Live(list, 2);
    // Each case sets one amount and asks for its kind. The exposure case uses 1e-6 to show that
    // any non-zero value counts here, while the equality test below treats the same 1e-6 as no
    // difference.
    const struct {
        int kind;
        void (*set)(LocalAdjustmentEntry&);
    } cases[] = {
        {kExposureAmount, [](LocalAdjustmentEntry& x) { x.Exposure = 1e-6; }},
        {kFillLightAmount, [](LocalAdjustmentEntry& x) { x.FillLight = -0.5; }},
        {kContrastAmount, [](LocalAdjustmentEntry& x) { x.Contrast = 1; }},
        {kSaturationAmount, [](LocalAdjustmentEntry& x) { x.Saturation = -1; }},
        {kClarityAmount, [](LocalAdjustmentEntry& x) { x.Clarity = 3; }},
        {kSharpnessAmount, [](LocalAdjustmentEntry& x) { x.Sharpness = -4; }},
        {kSharpnessRaised, [](LocalAdjustmentEntry& x) { x.Sharpness = 5; }},
        {kSharpnessLowered, [](LocalAdjustmentEntry& x) { x.Sharpness = -5; }},
        {kExtraAmount, [](LocalAdjustmentEntry& x) { x.ExtraAmount = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Replacing the whole entry wipes the amount left by the previous case. It also drops the
        // mask and the Active mark, so both are put back before the checks.
        e = LocalAdjustmentEntry{};
        e.Mask = Make(2, 2, 8);
        e.Active = 1;
        EXPECT_FALSE(list.HasActiveAmount(c.kind));
        EXPECT_FALSE(list.HasActiveAmount(kAnyAmount));
        c.set(e);
        EXPECT_TRUE(list.HasActiveAmount(c.kind));
        EXPECT_TRUE(list.HasActiveAmount(kAnyAmount));
        // Kinds outside the known ones answer false even though the entry now carries an amount.
        EXPECT_FALSE(list.HasActiveAmount(10));
        EXPECT_FALSE(list.HasActiveAmount(-1));
    }
    // The entry is still live from the last case. Raised wants a value above 0 and lowered one
    // below 0, so 5 fails the second test and 0 fails the first; kSharpnessAmount took -4 above,
    // so it accepts a negative value.
    e.Sharpness = 5;
    EXPECT_FALSE(list.HasActiveAmount(kSharpnessLowered));
    e.Sharpness = 0;
    EXPECT_FALSE(list.HasActiveAmount(kSharpnessRaised));
}

TEST_F(LocalAdjustmentListTest, ANotANumberAmountCountsAsZero) {
    LocalAdjustmentList list;
    list.Active = 1;
    LocalAdjustmentEntry& e = Live(list, 0);
    // NaN compares unequal to 0, so a plain test for != 0 would take it for an amount. The queries
    // have to use a comparison that is false for NaN.
    e.Exposure = std::numeric_limits<double>::quiet_NaN();
    e.FillLight = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(list.HasActiveAmount(kExposureAmount));
    EXPECT_FALSE(list.HasActiveAmount(kFillLightAmount));
    EXPECT_FALSE(list.HasActiveAmount(kAnyAmount));
    EXPECT_FALSE(list.LocalAdjustmentListHasActive());
}

TEST_F(LocalAdjustmentListTest, EqualityToleratesTinyExposureAndIgnoresMasks) {
    LocalAdjustmentList a, b;
    a.Entries[3].Exposure = 1e-6;
    EXPECT_TRUE(a.Equals(b));
    // 1e-6 of exposure passed as equal, while 2e-5 of fill light is already a difference.
    a.Entries[3].FillLight = 2e-5;
    EXPECT_FALSE(a.Equals(b));
    a.Entries[3].FillLight = 0;
    // Feathering, Enabled, the mask and ShowMask are left out of the comparison. Two equal lists
    // can therefore still differ in what they show or apply, so Equals can't stand in for a check
    // of those fields.
    a.Entries[0].Feathering = 1;
    a.Entries[1].Enabled = 1;
    a.Entries[2].Mask = Make(2, 2, 8);
    a.Entries[2].ShowMask = 1;
    EXPECT_TRUE(a.Equals(b));
    // Unlike Enabled, an entry's Active mark is compared.
    a.Entries[5].Active = 1;
    EXPECT_FALSE(a.Equals(b));
    a.Entries[5].Active = 0;
    a.Entries[5].ExtraAmount = 1;
    EXPECT_FALSE(a.Equals(b));
    a.Entries[5].ExtraAmount = 0;
    a.Version = 8;
    EXPECT_FALSE(a.Equals(b));
    // 9 is the version a new list carries, so this makes a match b again before the strokes are
    // compared.
    a.Version = 9;
    a.AddStroke(6, L"one");
    b.AddStroke(6, L"one");
    EXPECT_TRUE(a.Equals(b));
    // The first strokes agree and b now has one more, which is enough to make the lists differ.
    b.AddStroke(6, L"two");
    EXPECT_FALSE(a.Equals(b));
}

TEST_F(LocalAdjustmentListTest, AddStrokeIgnoresAnIndexOutsideTheEntries) {
    LocalAdjustmentList list;
    // The valid indices are 0 to 6. Both 7 and -1 are dropped without growing the list or landing
    // in a neighbouring entry, which the loop and the size check below confirm.
    list.AddStroke(7, L"lost");
    list.AddStroke(-1, L"lost");
    list.AddStroke(0, L"kept");
    list.AddStroke(0, L"second");
    for (int i = 1; i < 7; ++i)
        EXPECT_TRUE(list.Entries[std::size_t(i)].Strokes.empty());
    ASSERT_EQ(list.Entries[0].Strokes.size(), 2u);
    EXPECT_EQ(list.Entries[0].Strokes[1], L"second");
    EXPECT_EQ(list.Entries.size(), 7u);
}

TEST_F(LocalAdjustmentListTest, CollectorsKeepZeroAmountsInEntryOrder) {
    CDevelopParams params(0);
    LocalAdjustmentList& list = params.TuningRadialGradients;
    // Entries 1, 3 and 5 are packed into slots 0, 1 and 2 of the set, so a slot number is not an
    // entry number. The widths 3, 4 and 5 identify the masks.
    Live(list, 1, 3).Exposure = 0.5;
    Live(list, 3, 4).Exposure = 0;
    Live(list, 5, 5).Exposure = -1;
    list.Entries[4].Mask = Make(9, 9, 8); // a mask without Active is not live
    list.Entries[2].Active = 1;           // nor is Active without a mask
    LocalMaskSet<double> set;
    CDevelopParams::CollectTuningRadialGradientsExposure(&params, &set);
    ASSERT_EQ(set.Count, 3);
    EXPECT_EQ(set.Amounts[0], 0.5);
    // The zero of entry 3 keeps its slot. Were it skipped, -1 would move to slot 1 and Count would
    // be 2.
    EXPECT_EQ(set.Amounts[1], 0.0);
    EXPECT_EQ(set.Amounts[2], -1.0);
    EXPECT_EQ(set.Masks[2]->GetWidth(), 5);
    EXPECT_TRUE(set.Masks[0].IsSame(list.Entries[1].Mask));
}

TEST_F(LocalAdjustmentListTest, EveryCollectorReadsItsListAndAmount) {
    CDevelopParams params(0);
    // Ties each collector to the list and the member it must read, so a collector wired to the
    // wrong list or amount fails in its own row.
    const struct {
        LocalAdjustmentList* list;
        void (*collect)(const CDevelopParams*, LocalMaskSet<>*);
        int32_t LocalAdjustmentEntry::*amount;
    } ints[] = {
        {&params.TuningBrushes, CDevelopParams::CollectTuningBrushesContrast,
         &LocalAdjustmentEntry::Contrast},
        {&params.TuningBrushes, CDevelopParams::CollectTuningBrushesSaturation,
         &LocalAdjustmentEntry::Saturation},
        {&params.TuningBrushes, CDevelopParams::CollectTuningBrushesClarity,
         &LocalAdjustmentEntry::Clarity},
        {&params.TuningGradients, CDevelopParams::CollectTuningGradientsContrast,
         &LocalAdjustmentEntry::Contrast},
        {&params.TuningGradients, CDevelopParams::CollectTuningGradientsSaturation,
         &LocalAdjustmentEntry::Saturation},
        {&params.TuningGradients, CDevelopParams::CollectTuningGradientsClarity,
         &LocalAdjustmentEntry::Clarity},
        {&params.TuningRadialGradients, CDevelopParams::CollectTuningRadialGradientsContrast,
         &LocalAdjustmentEntry::Contrast},
        {&params.TuningRadialGradients, CDevelopParams::CollectTuningRadialGradientsSaturation,
         &LocalAdjustmentEntry::Saturation},
        {&params.TuningRadialGradients, CDevelopParams::CollectTuningRadialGradientsClarity,
         &LocalAdjustmentEntry::Clarity},
        {&params.DetailBrushes, CDevelopParams::CollectDetailBrushesSharpness,
         &LocalAdjustmentEntry::Sharpness},
        {&params.DetailGradients, CDevelopParams::CollectDetailGradientsSharpness,
         &LocalAdjustmentEntry::Sharpness},
        {&params.DetailRadialGradients, CDevelopParams::CollectDetailRadialGradientsSharpness,
         &LocalAdjustmentEntry::Sharpness},
    };
    for (const auto& c : ints) {
        params.ResetToDefaults(0);
        LocalAdjustmentEntry& e = Live(*c.list, 6, 7);
        e.*c.amount = 42;
        e.Contrast += 1; // a neighbouring amount must not leak into the set
        LocalMaskSet<> set;
        c.collect(&params, &set);
        ASSERT_EQ(set.Count, 1);
        // For the contrast collectors the amount under test is the one raised, so 42 + 1 = 43 is
        // expected. For the others contrast is 1 and must not appear in place of 42.
        EXPECT_EQ(set.Amounts[0], c.amount == &LocalAdjustmentEntry::Contrast ? 43 : 42);
        LocalMaskSet<> none;
        // Without a record the collector leaves the set empty; without a set, as in the call
        // after, it just has to return.
        c.collect(nullptr, &none);
        EXPECT_EQ(none.Count, 0);
        c.collect(&params, nullptr);
        // The second loop uses entry 0 of the same tuning lists. An entry 6 still live there would
        // make its Count 2 instead of 1.
        e.Mask.DropRef();
    }
    const struct {
        LocalAdjustmentList* list;
        void (*collect)(const CDevelopParams*, LocalMaskSet<double>*);
        double LocalAdjustmentEntry::*amount;
    } doubles[] = {
        {&params.TuningBrushes, CDevelopParams::CollectTuningBrushesExposure,
         &LocalAdjustmentEntry::Exposure},
        {&params.TuningBrushes, CDevelopParams::CollectTuningBrushesFillLight,
         &LocalAdjustmentEntry::FillLight},
        {&params.TuningGradients, CDevelopParams::CollectTuningGradientsExposure,
         &LocalAdjustmentEntry::Exposure},
        {&params.TuningGradients, CDevelopParams::CollectTuningGradientsFillLight,
         &LocalAdjustmentEntry::FillLight},
        {&params.TuningRadialGradients, CDevelopParams::CollectTuningRadialGradientsExposure,
         &LocalAdjustmentEntry::Exposure},
        {&params.TuningRadialGradients, CDevelopParams::CollectTuningRadialGradientsFillLight,
         &LocalAdjustmentEntry::FillLight},
    };
    for (const auto& c : doubles) {
        params.ResetToDefaults(0);
        Live(*c.list, 0, 3).*c.amount = 0.75;
        LocalMaskSet<double> set;
        c.collect(&params, &set);
        ASSERT_EQ(set.Count, 1);
        EXPECT_EQ(set.Amounts[0], 0.75);
        c.list->Entries[0].Mask.DropRef();
    }
}

TEST_F(LocalAdjustmentListTest, MaskCollectorsReportWhetherTheyFoundAny) {
    CDevelopParams params(0);
    LocalMaskSet<> set;
    // With no live entry the answer is false, Count is 0 and no mask array is held.
    EXPECT_FALSE(CDevelopParams::CollectDetailGradientsMasks(&params, &set));
    EXPECT_EQ(set.Count, 0);
    EXPECT_FALSE(set.Masks);
    Live(params.DetailGradients, 2);
    Live(params.TuningGradients, 1);
    Live(params.TuningGradients, 4);
    EXPECT_TRUE(CDevelopParams::CollectDetailGradientsMasks(&params, &set));
    EXPECT_EQ(set.Count, 1);
    // The mask collectors fill no amounts, so Amounts must not be read after them.
    EXPECT_FALSE(set.Amounts);
    EXPECT_TRUE(CDevelopParams::CollectTuningGradientsMasks(&params, &set));
    // The set is reused and still held one mask from the call before. Count is 2 and not 3, so a
    // collector replaces the contents and does not append to them.
    EXPECT_EQ(set.Count, 2);
    EXPECT_FALSE(CDevelopParams::CollectTuningBrushesMasks(&params, &set));
    EXPECT_FALSE(CDevelopParams::CollectTuningRadialGradientsMasks(&params, &set));
    EXPECT_FALSE(CDevelopParams::CollectDetailBrushesMasks(&params, &set));
    EXPECT_FALSE(CDevelopParams::CollectDetailRadialGradientsMasks(&params, &set));
    // Releasing the set releases its references.
    const int before = params.DetailGradients.Entries[2].Mask.GetRefCount();
    {
        LocalMaskSet<> held;
        CDevelopParams::CollectDetailGradientsMasks(&params, &held);
        // The set holds its own reference to each mask, which keeps the mask alive while the set
        // exists. Comparing with the count taken before leaves other holders out of the sum.
        EXPECT_EQ(params.DetailGradients.Entries[2].Mask.GetRefCount(), before + 1);
    }
    EXPECT_EQ(params.DetailGradients.Entries[2].Mask.GetRefCount(), before);
}

TEST_F(LocalAdjustmentListTest, FirstActiveMaskSizeTakesTheFirstListWithAnEffect) {
    CDevelopParams params(0);
    SIZE size{-1, -1};
    // 2 asks the Tuning lists and 3 the Detail lists. When nothing is found the size is left as it
    // was, so the result must be checked before the size is used.
    EXPECT_FALSE(params.GetFirstActiveMaskSize(2, size));
    EXPECT_EQ(size.cx, -1);
    // The brushes have live entries but no effect; the gradients have one.
    params.TuningBrushes.Active = 1;
    // The brushes come first but have neither an amount nor a shown mask, so their width 11 is
    // passed over for the 13 of the gradients.
    Live(params.TuningBrushes, 0, 11);
    params.TuningGradients.Active = 1;
    Live(params.TuningGradients, 3, 13).Saturation = 5;
    ASSERT_TRUE(params.GetFirstActiveMaskSize(2, size));
    EXPECT_EQ(size.cx, 13);
    EXPECT_EQ(size.cy, 4);
    EXPECT_FALSE(params.GetFirstActiveMaskSize(3, size));
    // 1 stands for neither group and finds nothing, although a tuning list has an effect at this
    // point.
    EXPECT_FALSE(params.GetFirstActiveMaskSize(1, size));
    params.DetailRadialGradients.Active = 1;
    // A shown mask with no amount is enough of an effect for its size to be reported.
    Live(params.DetailRadialGradients, 6, 17).ShowMask = 1;
    ASSERT_TRUE(params.GetFirstActiveMaskSize(3, size));
    EXPECT_EQ(size.cx, 17);
}

TEST_F(LocalAdjustmentListTest, ShownMaskComesFromTheLastIncludedListWithOne) {
    CDevelopParams params(0);
    BYTE overlay8[3] = {7, 7, 7};
    WORD overlay16[4] = {7, 7, 7, 7};
    params.DetailBrushes.Active = 1;
    params.DetailGradients.Active = 1;
    Shown(params.DetailBrushes, 0, 3);
    Shown(params.DetailGradients, 2, 5);
    // The flags include the brushes, the gradients and the radial gradients in that order. With
    // all three at 0 no mask is returned and both overlay buffers keep their 7s.
    EXPECT_FALSE(params.GetDetailMask(0, 0, 0, overlay8, overlay16));
    EXPECT_EQ(overlay8[0], 7);
    EXPECT_EQ(overlay16[3], 7);

    // Brushes and gradients both show a mask, and the later list wins.
    const CDIBPtr both = params.GetDetailMask(1, 1, 1, overlay8, overlay16);
    EXPECT_TRUE(both.IsSame(params.DetailGradients.Entries[2].Mask));
    EXPECT_EQ(overlay8[0], 0);   // blue
    EXPECT_EQ(overlay8[2], 255); // red
    // The two buffers differ in order: the 8-bit one is blue, green, red, the 16-bit one red,
    // green, blue and a fourth value of 0. Each 16-bit sample is the byte times 256, so red is 255
    // * 256 = 65280.
    EXPECT_EQ(overlay16[0], 65280);
    EXPECT_EQ(overlay16[1], 0);
    EXPECT_EQ(overlay16[3], 0);
    EXPECT_TRUE(params.GetDetailMask(1, 0, 0, nullptr, nullptr)
                    .IsSame(params.DetailBrushes.Entries[0].Mask));
    // The colour is the brushes list's, whichever list gave the mask.
    params.DetailBrushes.OverlayColor = OverlayColorRGB{10, 20, 30, 0};
    // The brushes are not included in this call, yet their colour is used. Blue 30 lands first in
    // the 8-bit buffer, and green 20 becomes 5120 in the second 16-bit sample.
    params.GetDetailMask(0, 1, 0, overlay8, overlay16);
    EXPECT_EQ(overlay8[0], 30);
    EXPECT_EQ(overlay16[1], 20 * 256);
    // Only one output given: nothing written.
    BYTE lone[3] = {1, 1, 1};
    params.GetDetailMask(1, 1, 1, lone, nullptr);
    EXPECT_EQ(lone[0], 1);
    // Tuning lists are asked apart from the Detail ones.
    EXPECT_FALSE(params.GetTuningMask(1, 1, 1, nullptr, nullptr));
}

TEST_F(LocalAdjustmentListTest, AListThatIsOffShowsNothingAndUnshownEntriesAreSkipped) {
    CDevelopParams params(0);
    Shown(params.TuningRadialGradients, 1, 3);
    EXPECT_FALSE(params.GetTuningMask(1, 1, 1, nullptr, nullptr));
    params.TuningRadialGradients.Active = 1;
    Live(params.TuningRadialGradients, 0, 9); // a mask, but not shown
    // Entry 0 is live and comes first but is not shown, so the answer is 1: this query looks for a
    // shown mask, not for the first live entry.
    EXPECT_EQ(params.TuningRadialGradients.FirstActiveEntry(), 1);
    EXPECT_TRUE(params.GetTuningMask(0, 0, 1, nullptr, nullptr)
                    .IsSame(params.TuningRadialGradients.Entries[1].Mask));
    // Shown but not enabled is skipped too.
    params.TuningRadialGradients.Entries[1].Enabled = 0;
    // Entry 0 is still live and enabled, but its mask is not shown, so no entry qualifies.
    EXPECT_EQ(params.TuningRadialGradients.FirstActiveEntry(), -1);
}

TEST_F(LocalAdjustmentListTest, DetailMaskNeedsAShownMaskOfAListWithAnEffect) {
    CDevelopParams params(0);
    params.DetailBrushes.Active = 1;
    LocalAdjustmentEntry& e = params.DetailBrushes.Entries[0];
    e.Enabled = e.Active = e.ShowMask = 1;
    e.Sharpness = 20;
    // Everything else is in place, the sharpness amount included, so adding the mask on the next
    // line is what turns the answer to 1.
    EXPECT_EQ(params.HasDetailMask(), 0); // no mask
    e.Mask = Make(4, 4, 8);
    EXPECT_EQ(params.HasDetailMask(), 1);
    // The entry is unchanged; switching off its list is enough to bring the answer back to 0.
    params.DetailBrushes.Active = 0;
    EXPECT_EQ(params.HasDetailMask(), 0);
}

} // namespace
