/*
 * Builds the portion-mosaic page from a table of five slider rows handed to the base slider page,
 * and adds the page's own height and default test.
 */
#include "property_panel/PropertyPortionMosaicWnd.h"

#include "controls/DpiScale.h"

namespace {

using PortionMosaic = CAdjustmentLayerPortionMosaicSettings;

// The fractions show as whole percentages, truncated.
const std::array<SliderRow<PortionMosaic>, 5> kPortionMosaicRows{{
    {L"IDS_PORTION_MOSAIC_DEGREE", L"Degree", 1, 100, 20, &PortionMosaic::Degree},
    {L"IDS_PORTION_MOSAIC_LEFT", L"Left", 0, 100, 45, nullptr, &PortionMosaic::Left, true},
    {L"IDS_PORTION_MOSAIC_TOP", L"Top", 0, 100, 45, nullptr, &PortionMosaic::Top, true},
    {L"IDS_PORTION_MOSAIC_WIDTH", L"Width", 1, 100, 20, nullptr, &PortionMosaic::Width, true},
    {L"IDS_PORTION_MOSAIC_HEIGHT", L"Height", 1, 100, 20, nullptr, &PortionMosaic::Height, true},
}};

} // namespace

CPropertyPortionMosaicWnd::CPropertyPortionMosaicWnd(CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kPortionMosaicRows, kAdvancePageTextSection) {}

int CPropertyPortionMosaicWnd::GetContentHeight() {
    // Unscaled: 5 * 29 + 50 - 5 = 190.
    return 5 * CDpiScale::ScaleY(29) + CDpiScale::ScaleY(50) - CDpiScale::ScaleY(5);
}

bool CPropertyPortionMosaicWnd::ShowsDefaults(const PortionMosaic& record) const {
    // The f suffixes matter: the double 0.45 does not equal the float 0.45f. A Left of 0.455 shows
    // as 45 yet does not count as default.
    return record.Left == 0.45f && record.Top == 0.45f && record.Width == 0.2f &&
           record.Height == 0.2f && record.Degree == 20;
}
