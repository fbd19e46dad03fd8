/*
 * Builds the range hint for a typed output side and limits such a side, with both taking their
 * bounds from the same two constants.
 */
#include "produce/DimensionTooltip.h"

#include "settings/OptionPageText.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

CString DimensionTooltipText() {
    const CString hint = GetMultiLanguage()->GetString(L"DimensionDlg", L"IDS_DIMENSION_TOOLTIP",
                                                       L"Please enter a number between %d and %d");
    // The language text is never a format: its placeholders are replaced.
    return FillRangeHint(hint, kMinOutputDimension, kMaxOutputDimension);
}

void ShowDimensionTooltip(CTipWindow* tip, const CWnd& edit) {
    ShowFieldRangeTip(tip, edit, DimensionTooltipText());
}

// 30 becomes 52 and 5000 becomes 4096, while 1080 comes back unchanged.
int ClampOutputDimension(int side) {
    return std::clamp(side, kMinOutputDimension, kMaxOutputDimension);
}
