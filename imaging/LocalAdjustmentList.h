// The local adjustments of develop settings: seven entries per list, each an area given by a
// ready-made mask image with the amounts applied inside it, and the tests and collectors that
// hand a develop stage the masks of the live entries.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <cstdint>
#include <memory>
#include <vector>

// One brush or gradient. It is live when it has a mask and is Active.
struct LocalAdjustmentEntry {
    double Exposure = 0;
    double FillLight = 0;
    int32_t Contrast = 0;
    int32_t Saturation = 0;
    int32_t Clarity = 0;
    int32_t Sharpness = 0;
    int32_t ExtraAmount = 0;
    int32_t Feathering = 30;
    // The entry whose mask is shown as a coloured overlay.
    int32_t ShowMask = 0;
    // Shared with every copy of the settings.
    CDIBPtr Mask;
    int32_t Enabled = 0;
    int32_t Active = 0;
    // One stroke text per element, kept as read.
    std::vector<CString> Strokes;

    bool IsLive() const noexcept { return Mask && Active != 0; }
};

// The colour a shown mask is drawn in.
struct OverlayColorRGB {
    std::uint8_t red = 255;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t unused = 0;
};

// The amounts HasActiveAmount can ask about.
enum LocalAmountKind {
    kAnyAmount = 0,
    kExposureAmount = 1,
    kFillLightAmount = 2,
    kContrastAmount = 3,
    kSaturationAmount = 4,
    kClarityAmount = 5,
    kSharpnessAmount = 6,
    kSharpnessRaised = 7,
    kSharpnessLowered = 8,
    kExtraAmount = 9,
};

class LocalAdjustmentList {
public:
    static constexpr int kEntryCount = 7;

    LocalAdjustmentList() : Entries(kEntryCount) {}

    // Same words, entry count and overlay colour, and entry by entry the same switch, amounts
    // (the two doubles within 1e-5) and stroke texts; masks, Enabled, ShowMask and Feathering
    // do not count.
    bool Equals(const LocalAdjustmentList& other) const;
    // Appends the text to the entry's strokes; an index outside the entries is ignored.
    void AddStroke(int entry, CString text);
    // The list is on and has an enabled live entry while some live entry has an amount set,
    // or that enabled entry's mask is shown.
    bool LocalAdjustmentListHasActive() const;
    // The first entry that is Active, Enabled, shown and has a mask; -1 when there is none or
    // the list is off.
    int FirstActiveEntry() const;
    // Whether a live entry passes the kind's test (LocalAmountKind); an unknown kind never does.
    bool HasActiveAmount(int kind) const;

    // Always exactly kEntryCount entries.
    std::vector<LocalAdjustmentEntry> Entries;
    int32_t Active = 0;
    int32_t Version = 9;
    OverlayColorRGB OverlayColor;
    // When not empty, the region the tone stage works on instead of the one it was given.
    RECT RegionOverride{};
    int32_t CurrentEntry = -1;
    // The list's tag: 2 Tuning, 3 Detail; 2 brushes, 3 gradients, 4 radial gradients.
    int32_t GroupKind = 0;
    int32_t ListKind = 0;
    // 1 when the masks came in the unrotated image orientation.
    int32_t MasksNeedOrientation = 0;
};

// The masks of a list's live entries with one amount each, in entry order. Filled by a
// collector and owned by the caller; dropping it releases every mask reference.
// The Exposure and FillLight sets carry doubles (LocalMaskSet<double>), all others integers.
template <class Amount = int32_t>
struct LocalMaskSet {
    int32_t Count = 0;
    std::unique_ptr<CDIBPtr[]> Masks;
    std::unique_ptr<Amount[]> Amounts;
};

// Count and Masks from the list's live entries (only Mask and the entry's Active count); false
// and the masks left as they were when there is none.
template <class Amount>
bool CollectListMasks(const LocalAdjustmentList& list, LocalMaskSet<Amount>& set) {
    set.Count = 0;
    for (const LocalAdjustmentEntry& entry : list.Entries)
        if (entry.IsLive())
            ++set.Count;
    if (set.Count == 0)
        return false;
    set.Masks = std::make_unique<CDIBPtr[]>(std::size_t(set.Count));
    int next = 0;
    for (const LocalAdjustmentEntry& entry : list.Entries)
        if (entry.IsLive())
            set.Masks[next++] = entry.Mask;
    return true;
}

// The masks and the chosen amount of every live entry, in the same order.
template <class Amount>
void CollectListAmounts(const LocalAdjustmentList& list, Amount LocalAdjustmentEntry::*amount,
                        LocalMaskSet<Amount>* set) {
    if (!set || !CollectListMasks(list, *set))
        return;
    set->Amounts = std::make_unique<Amount[]>(std::size_t(set->Count));
    int next = 0;
    for (const LocalAdjustmentEntry& entry : list.Entries)
        if (entry.IsLive())
            set->Amounts[next++] = entry.*amount;
}
