/*
 * Compares lists of local adjustments, adds strokes to them and finds out whether a list has
 * anything to apply or show. The three activity queries give up at once when the list's own Active
 * is 0, then scan the entries in order. Two of them combine IsLive with the amount tests, while
 * FirstActiveEntry looks only at switches and the mask.
 */
#include "imaging/LocalAdjustmentList.h"

#include <cmath>

namespace {

// A NaN amount counts as 0: it is not set.
bool IsSet(double amount) {
    // NaN compares unequal to 0, so the first test alone would count it as set.
    return amount != 0.0 && !std::isnan(amount);
}

bool HasAnyAmount(const LocalAdjustmentEntry& e) {
    return IsSet(e.Exposure) || IsSet(e.FillLight) || e.Contrast != 0 || e.Saturation != 0 ||
           e.Clarity != 0 || e.Sharpness != 0 || e.ExtraAmount != 0;
}

bool PassesAmountTest(const LocalAdjustmentEntry& e, int kind) {
    switch (kind) {
    case kAnyAmount:
        return HasAnyAmount(e);
    case kExposureAmount:
        return IsSet(e.Exposure);
    case kFillLightAmount:
        return IsSet(e.FillLight);
    case kContrastAmount:
        return e.Contrast != 0;
    case kSaturationAmount:
        return e.Saturation != 0;
    case kClarityAmount:
        return e.Clarity != 0;
    case kSharpnessAmount:
        return e.Sharpness != 0;
    case kSharpnessRaised:
        return e.Sharpness > 0;
    case kSharpnessLowered:
        return e.Sharpness < 0;
    case kExtraAmount:
        return e.ExtraAmount != 0;
    default:
        return false;
    }
}

bool EntriesEqual(const LocalAdjustmentEntry& a, const LocalAdjustmentEntry& b) {
    return a.Active == b.Active && std::fabs(a.Exposure - b.Exposure) < 1e-5 &&
           std::fabs(a.FillLight - b.FillLight) < 1e-5 && a.Contrast == b.Contrast &&
           a.Saturation == b.Saturation && a.Clarity == b.Clarity && a.Sharpness == b.Sharpness &&
           a.ExtraAmount == b.ExtraAmount && a.Strokes == b.Strokes;
}

} // namespace

bool LocalAdjustmentList::Equals(const LocalAdjustmentList& other) const {
    if (Active != other.Active || Version != other.Version ||
        Entries.size() != other.Entries.size() || OverlayColor.red != other.OverlayColor.red ||
        OverlayColor.green != other.OverlayColor.green ||
        OverlayColor.blue != other.OverlayColor.blue)
        return false;
    // The sizes were found equal above, so i is valid in both lists.
    for (std::size_t i = 0; i < Entries.size(); ++i)
        if (!EntriesEqual(Entries[i], other.Entries[i]))
            return false;
    return true;
}

void LocalAdjustmentList::AddStroke(int entry, CString text) {
    if (entry < 0 || std::size_t(entry) >= Entries.size())
        return;
    Entries[std::size_t(entry)].Strokes.push_back(std::move(text));
}

bool LocalAdjustmentList::LocalAdjustmentListHasActive() const {
    if (Active == 0)
        return false;
    bool anyLiveWithAmount = false;
    // Enabled is left out here because the amount may sit on another entry than the enabled one.
    // If entry 0 is live but disabled with Contrast 20, and entry 1 is live and enabled with all
    // amounts 0, the loop below still answers true at entry 1.
    for (const LocalAdjustmentEntry& e : Entries)
        anyLiveWithAmount = anyLiveWithAmount || (e.IsLive() && HasAnyAmount(e));
    for (const LocalAdjustmentEntry& e : Entries) {
        if (!e.IsLive() || e.Enabled == 0)
            continue;
        if (anyLiveWithAmount || e.ShowMask != 0)
            return true;
    }
    return false;
}

int LocalAdjustmentList::FirstActiveEntry() const {
    if (Active == 0)
        return -1;
    for (std::size_t i = 0; i < Entries.size(); ++i) {
        const LocalAdjustmentEntry& e = Entries[i];
        // Amounts play no part, so a shown mask whose amounts are all 0 is still found.
        if (e.Active != 0 && e.Enabled != 0 && e.Mask && e.ShowMask != 0)
            return int(i);
    }
    return -1;
}

bool LocalAdjustmentList::HasActiveAmount(int kind) const {
    if (Active == 0)
        return false;
    // Enabled is not consulted: a live, disabled entry with Sharpness -10 passes kSharpnessAmount
    // and kSharpnessLowered, but not kSharpnessRaised.
    for (const LocalAdjustmentEntry& e : Entries)
        if (e.IsLive() && PassesAmountTest(e, kind))
            return true;
    return false;
}
