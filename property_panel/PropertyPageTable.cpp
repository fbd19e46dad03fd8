// The pages of the properties pane in stacking order. Each page kind adds its row at its place;
// a type without a page has no row, so its properties are not shown.
#include "property_panel/PropertyAdjustmentLayerSliderPages.h"
#include "property_panel/PropertyWnd.h"

namespace {

template <class Page>
std::unique_ptr<CPropertySubWnd> Make(CPropertyWnd* pane) {
    return std::make_unique<Page>(pane);
}

template <class Page>
PropertyPageRow FilterRow() {
    return {Page::kWindowId, Page::kType, &Make<Page>, nullptr};
}

} // namespace

const std::vector<PropertyPageRow>& PropertyPageTable() {
    static const std::vector<PropertyPageRow> table{
        FilterRow<CPropertyAdjustmentLayerPartialMosaicSettingsWnd>(),
        FilterRow<CPropertyAdjustmentLayerEmbossSettingsWnd>(),
        FilterRow<CPropertyAdjustmentLayerHueShiftSettingsWnd>(),
        FilterRow<CPropertyAdjustmentLayerMorphologySettingsWnd>(),
    };
    return table;
}
