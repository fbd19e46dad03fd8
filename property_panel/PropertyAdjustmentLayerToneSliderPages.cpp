/*
 * Describes each tone page as a table of slider rows and hands that table to the shared slider
 * page, which builds the controls from it. A row holds a text id, an English text, the lowest,
 * highest and default value, and a pointer to the record member it edits. The position of a row is
 * also the index GetSlider takes, so the overrides below depend on row order. Those overrides let
 * the base do its work first and then add gradients or a computed label to the sliders it made.
 */
#include "property_panel/PropertyAdjustmentLayerToneSliderPages.h"

namespace {

using BlackAndWhite = CAdjustmentLayerBlackAndWhiteSettings;
using Exposure = CAdjustmentLayerExposureSettings;
using Rgb = CAdjustmentLayerRGBSettings;
using WhiteBalance = CAdjustmentLayerWhiteBalanceSettings;
using Reflection = CAdjustmentLayerReflectionSettings;

// The three weights default to 30 + 59 + 11 = 100, the familiar luma proportions of red, green and
// blue. Their range starts at 1, so no channel can be turned off completely, while the brightness
// row is centred on 0.
const std::array<SliderRow<BlackAndWhite>, 4> kBlackAndWhiteRows{{
    {L"IDS_PROPERTY_RED", L"Red", 1, 100, 30, &BlackAndWhite::Red},
    {L"IDS_PROPERTY_GREEN", L"Green", 1, 100, 59, &BlackAndWhite::Green},
    {L"IDS_PROPERTY_BLUE", L"Blue", 1, 100, 11, &BlackAndWhite::Blue},
    {L"IDS_PROPERTY_BRIGHTNESS", L"Brightness", -100, 100, 0, &BlackAndWhite::Brightness},
}};

// Brightness must stay the first row, because UpdateExposureLabel reads slider 0.
const std::array<SliderRow<Exposure>, 2> kExposureRows{{
    {L"IDS_PROPERTY_BRIGHTNESS", L"Brightness", -100, 100, 0, &Exposure::Brightness},
    {L"IDS_PROPERTY_CONTRAST", L"Contrast", -100, 100, 0, &Exposure::Contrast},
}};

// The order red, green, blue has to match the gradient list in CreateControls.
const std::array<SliderRow<Rgb>, 3> kRGBRows{{
    {L"IDS_PROPERTY_RED", L"Red", -100, 100, 0, &Rgb::Red},
    {L"IDS_PROPERTY_GREEN", L"Green", -100, 100, 0, &Rgb::Green},
    {L"IDS_PROPERTY_BLUE", L"Blue", -100, 100, 0, &Rgb::Blue},
}};

// The first member pointer is null and the second is given, since the offsets are floating-point
// values rather than whole slider positions.
const std::array<SliderRow<WhiteBalance>, 2> kWhiteBalanceRows{{
    {L"IDS_PROPERTY_TEMPERATURE", L"Temperature", -100, 100, 0, nullptr,
     &WhiteBalance::TemperatureOffset},
    {L"IDS_PROPERTY_TINT", L"Tint", -100, 100, 0, nullptr, &WhiteBalance::TintOffset},
}};

// From 1 to 99, so that the reflection never takes none or all of the picture.
const std::array<SliderRow<Reflection>, 1> kReflectionRows{{
    {L"IDS_PROPERTY_HEIGHT", L"Height", 1, 99, 50, nullptr, &Reflection::Height},
}};

} // namespace

CPropertyAdjustmentLayerBlackAndWhiteSettingsWnd::CPropertyAdjustmentLayerBlackAndWhiteSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kBlackAndWhiteRows) {}

// --- exposure ----------------------------------------------------------------------------------

CPropertyAdjustmentLayerBrightnessSettingsWnd::CPropertyAdjustmentLayerBrightnessSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kExposureRows) {}

// The label can be written only after the base has created the slider that carries it.
void CPropertyAdjustmentLayerBrightnessSettingsWnd::CreateControls() {
    CSliderSettingsPage::CreateControls();
    UpdateExposureLabel();
}

// The label is computed from the slider's position, so the base has to apply the new settings
// first.
void CPropertyAdjustmentLayerBrightnessSettingsWnd::LoadSettings(const SettingsPtr& settings) {
    CSliderSettingsPage::LoadSettings(settings);
    UpdateExposureLabel();
}

LRESULT CPropertyAdjustmentLayerBrightnessSettingsWnd::OnLiveValueChanged(WPARAM wParam,
                                                                          LPARAM lParam) {
    // The base handles the change and its result is passed on unchanged; the label then follows
    // the slider while it is still moving.
    const LRESULT result = CSliderSettingsPage::OnLiveValueChanged(wParam, lParam);
    UpdateExposureLabel();
    return result;
}

void CPropertyAdjustmentLayerBrightnessSettingsWnd::UpdateExposureLabel() {
    // Does nothing until the slider has a window, so it may be called at any point in the page's
    // life.
    CKestraFancySlider* brightness = GetSlider(0);
    if (!brightness || !brightness->GetSafeHwnd())
        return;
    // The brightness range of ±100 spans ±2 stops.
    const double ev = brightness->GetPos() * 2 / 100.0;
    CString label;
    label.Format(L"%s = %+.02f eV", PageText(L"IDS_PROPERTY_EXPOSURE", L"Exposure").GetString(),
                 ev);
    CKestraFancySliderRenderer& renderer = brightness->Renderer();
    renderer.SetLabel(label);
    // The renderer has a window of its own and is repainted only once that exists; the label is
    // kept either way.
    if (renderer.GetSafeHwnd())
        renderer.Invalidate();
}

// --- RGB ---------------------------------------------------------------------------------------

CPropertyAdjustmentLayerRGBSettingsWnd::CPropertyAdjustmentLayerRGBSettingsWnd(CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kRGBRows) {}

void CPropertyAdjustmentLayerRGBSettingsWnd::CreateControls() {
    CSliderSettingsPage::CreateControls();
    // Entry i colours slider i, so this order follows kRGBRows. A slider that could not be made is
    // skipped.
    const int gradients[] = {kRedGradient, kGreenGradient, kBlueGradient};
    for (std::size_t i = 0; i < std::size(gradients); ++i)
        if (CKestraFancySlider* slider = GetSlider(i))
            slider->Renderer().SetGradientType(gradients[i]);
}

// --- white balance -----------------------------------------------------------------------------

CPropertyAdjustmentLayerWhiteBalanceSettingsWnd::CPropertyAdjustmentLayerWhiteBalanceSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kWhiteBalanceRows) {}

void CPropertyAdjustmentLayerWhiteBalanceSettingsWnd::CreateControls() {
    CSliderSettingsPage::CreateControls();
    if (CKestraFancySlider* temperature = GetSlider(0))
        temperature->Renderer().SetGradientType(kTemperatureGradient);
    if (CKestraFancySlider* tint = GetSlider(1))
        tint->Renderer().SetGradientType(kTintGradient);
}

bool CPropertyAdjustmentLayerWhiteBalanceSettingsWnd::ShowsDefaults(
    const CAdjustmentLayerWhiteBalanceSettings& record) const {
    // An offset too small to move its slider away from 0 still counts as a change here.
    return record.TemperatureOffset == 0.0f && record.TintOffset == 0.0f;
}

// --- reflection --------------------------------------------------------------------------------

CPropertyAdjustmentLayerReflectionSettingsWnd::CPropertyAdjustmentLayerReflectionSettingsWnd(
    CPropertyWnd* pane)
    : CSliderSettingsPage(pane, kType, kReflectionRows) {}
