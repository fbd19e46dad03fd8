/*
 * Builds the filter pages that consist of slider rows alone. The glowtune page is written out by
 * hand because its record holds fractions while its sliders hold whole percentages, so values are
 * converted on the way in and out. The other pages pass a constant table to a shared base class. A
 * table row gives the text id, the English text, the minimum, maximum and default, and the record
 * member it edits. The table order is the row order, and its length goes with the count in the
 * page's template argument in the header.
 */
#include "property_panel/PropertyAdjustmentLayerEffectSliderPages.h"

#include <cmath>

namespace {

using LCE = CAdjustmentLayerLCESettings;
using Sharpen = CAdjustmentLayerSharpenSettings;
using Vibrance = CAdjustmentLayerVibranceSettings;
using Vignette = CAdjustmentLayerVignetteSettings;
using ColorFence = CAdjustmentLayerColorFenceSettings;
using Shake = CAdjustmentLayerShakeSettings;
using Pane = CAdjustmentLayerPaneSettings;

// The rows show detail above threshold, the record keeps them the other way round.
const std::array<SliderRow<Sharpen>, 4> kSharpenRows{{
    {L"IDS_PROPERTY_STRENGTH", L"Strength", 1, 100, 70, &Sharpen::Strength},
    {L"IDS_PROPERTY_RADIUS", L"Radius", 1, 20, 3, &Sharpen::Radius},
    {L"IDS_PROPERTY_DETAIL", L"Detail", 1, 100, 50, &Sharpen::Detail},
    {L"IDS_PROPERTY_THRESHOLD", L"Threshold", 1, 100, 1, &Sharpen::Threshold},
}};

// These rows reach equally far to both sides of their default: -100 to 100 around 0, where the
// sharpen and vignette rows start at 1.
const std::array<SliderRow<Vibrance>, 4> kVibranceRows{{
    {L"IDS_PROPERTY_VIBRANCE", L"Vibrance", -100, 100, 0, &Vibrance::Vibrance},
    {L"IDS_PROPERTY_SATURATION", L"Saturation", -100, 100, 0, &Vibrance::Saturation},
    {L"IDS_PROPERTY_HUE", L"Hue", -100, 100, 0, &Vibrance::Hue},
    {L"IDS_PROPERTY_LIGHTNESS", L"Lightness", -100, 100, 0, &Vibrance::Lightness},
}};

const std::array<SliderRow<Vignette>, 3> kVignetteRows{{
    {L"IDS_PROPERTY_STRENGTH", L"Strength", 1, 100, 50, &Vignette::Strength},
    {L"IDS_PROPERTY_DISTANCE", L"Distance", 1, 100, 50, &Vignette::Distance},
    {L"IDS_PROPERTY_SHAPE", L"Shape", 1, 100, 50, &Vignette::Shape},
}};

const std::array<SliderRow<ColorFence>, 1> kColorFenceRows{{
    {L"IDS_PROPERTY_COLOR_FENCE_DEGREE", L"Degree", 1, 100, 50, &ColorFence::Degree},
}};

// A much shorter range than its neighbours: 1 to 5 with 2 as the default, so a default taken from
// another table, such as 50, would lie outside it.
const std::array<SliderRow<Shake>, 1> kShakeRows{{
    {L"IDS_PROPERTY_SHAKE_DEGREE", L"Degree", 1, 5, 2, &Shake::Degree},
}};

const std::array<SliderRow<Pane>, 1> kPaneRows{{
    {L"IDS_PROPERTY_PANE_WIDTH", L"Width", 1, 100, 50, &Pane::Width},
}};

} // namespace

// --- glowtune ----------------------------------------------------------------------------------

CPropertyAdjustmentLayerLCESettingsWnd::CPropertyAdjustmentLayerLCESettingsWnd(CPropertyWnd* pane)
    : CPropertyAdjustmentLayerSettings(pane, kType) {}

CPropertyAdjustmentLayerLCESettingsWnd::~CPropertyAdjustmentLayerLCESettingsWnd() = default;

// Meant for one run per window: CreateSlider returns 0 for a holder that is already filled, so the
// chain of y values holds only on the first pass.
void CPropertyAdjustmentLayerLCESettingsWnd::CreateControls() {
    int y = HeaderHeight() + m_smallGap;
    // The returned y is the top of the next row. If this slider is refused, y comes back unchanged
    // and the darken row takes its place.
    y = CreateSlider(m_brighten, kFilterSliderId, PageText(L"IDS_PROPERTY_BRIGHTEN", L"Brighten"),
                     0, 100, 0, y);
    CreateSlider(m_darken, kDarkenSliderId, PageText(L"IDS_PROPERTY_DARKEN", L"Darken"), 0, 100, 0,
                 y);
}

// The pointers alone prove nothing, since CreateSlider fills the holder before it creates the
// window and leaves it filled when that fails. Hence the handle tests.
bool CPropertyAdjustmentLayerLCESettingsWnd::ControlsExist() const {
    return m_brighten && m_brighten->GetSafeHwnd() && m_darken && m_darken->GetSafeHwnd();
}

SettingsPtr CPropertyAdjustmentLayerLCESettingsWnd::SettingsFromControls() const {
    if (!ControlsExist())
        return nullptr;
    // Starting from a copy keeps the equaliser values, which a freshly built record would put back
    // to their defaults. The live record itself stays untouched.
    auto record = CopyOfFirstLiveSettings<LCE>(m_properties);
    // A position of 35 is stored as the fraction 0.35.
    record->Brightening = PositionToFraction(m_brighten->GetPos());
    record->Darkening = PositionToFraction(m_darken->GetPos());
    return record;
}

// Unlike an edit, a reset starts from a new record, so the values without a slider return to their
// defaults too.
SettingsPtr CPropertyAdjustmentLayerLCESettingsWnd::DefaultSettings() const {
    return std::make_shared<LCE>();
}

void CPropertyAdjustmentLayerLCESettingsWnd::LoadSettings(const SettingsPtr& settings) {
    // The cast gives null both for null settings and for a record of another class, so one test
    // covers both.
    const auto* record = dynamic_cast<const LCE*>(settings.get());
    if (!record || !ControlsExist())
        return;
    LoadSliderQuietly(*m_brighten, FractionToPosition(record->Brightening));
    LoadSliderQuietly(*m_darken, FractionToPosition(record->Darkening));
    // Judged from the record rather than the slider positions, so a difference too small to move a
    // slider still counts.
    UpdateDefaultState(settings);
}

void CPropertyAdjustmentLayerLCESettingsWnd::UpdateDefaultState(const SettingsPtr& settings) {
    const auto* record = dynamic_cast<const LCE*>(settings.get());
    if (!record)
        return;
    const LCE defaults;
    const float brighten = record->Brightening - defaults.Brightening;
    const float darken = record->Darkening - defaults.Darkening;
    // One slider step changes a fraction by 0.01, far more than the tolerance of 0.000001, so only
    // floating-point noise is forgiven. Both values must match; the equaliser values are not
    // compared.
    m_isDefault = std::fabs(double(brighten)) <= kDefaultTolerance &&
                          std::fabs(double(darken)) <= kDefaultTolerance
                      ? 1
                      : 0;
    UpdateUndoButton();
}

// At 96 dpi this is 50 + 2 * 29 = 108 pixels. The 2 must follow the number of sliders made in
// CreateControls.
int CPropertyAdjustmentLayerLCESettingsWnd::GetContentHeight() {
    return m_fixedContent + 2 * m_sliderRowHeight;
}

// --- the plain slider pages --------------------------------------------------------------------

CPropertyAdjustmentLayerSharpenSettingsWnd::CPropertyAdjustmentLayerSharpenSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kSharpenRows) {}

CPropertyAdjustmentLayerVibranceSettingsWnd::CPropertyAdjustmentLayerVibranceSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kVibranceRows) {}

CPropertyAdjustmentLayerVignetteSettingsWnd::CPropertyAdjustmentLayerVignetteSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kVignetteRows) {}

CPropertyAdjustmentLayerColorFenceSettingsWnd::CPropertyAdjustmentLayerColorFenceSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kColorFenceRows) {}

CPropertyAdjustmentLayerShakeSettingsWnd::CPropertyAdjustmentLayerShakeSettingsWnd(
    CPropertyWnd* pane)
    : CKeptValuesSliderPage(pane, kType, kShakeRows) {}

CPropertyAdjustmentLayerPaneSettingsWnd::CPropertyAdjustmentLayerPaneSettingsWnd(CPropertyWnd* pane)
    : CKeptValuesSliderPage(pane, kType, kPaneRows) {}
