/*
 * Creates filter properties from a numeric sub id and supplies what differs between the filter
 * kinds. Most kinds consist of a parameter table that pairs names with members of their settings
 * type. The colour LUT has an empty table and handles its file path and colour data through its
 * own Save, Load and CopyFrom. MakeFilterProperty is the entry point: it maps the sub id to a
 * constructor and returns the new property through the common base type. The portion mosaic also
 * adjusts the outline of its bar and draws the grips on it.
 */
#include "properties/FilterProperties.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/AdvanceLibraryStore.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Resources.h"
#include "platform/win/TextConversion.h"
#include "properties/LUTFileReader.h"

namespace {

// Gives each constructor the same signature, so that one array of function pointers can hold them
// all; the shared_ptr to T converts to the base pointer on return.
template <class T>
std::shared_ptr<CFilterProperty> Make(CPropertyController* owner) {
    return std::make_shared<T>(owner);
}

} // namespace

// Accepts an unsigned number or a boolean, which becomes 1 or 0. A negative number, a string or a
// null value gives the fallback; testing the type first keeps asUInt from throwing on a value it
// cannot convert.
unsigned JsonUInt(const Json::Value& object, const char* key, unsigned fallback) {
    const Json::Value& v = JsonMember(object, key);
    if (v.isUInt() || v.isBool())
        return v.asUInt();
    return fallback;
}

// Each entry pairs a name with a settings member, and the helper matches the kind of value:
// integer, unsigned, real or flag. The compiler checks the member against the settings type, but
// nothing checks the spelling of the name. The array size is part of the declared type, so adding
// an entry means changing the count here and in the class.
const std::array<FilterParam<CAdjustmentLayerBlackAndWhiteSettings>, 4>
    CFilterPropertyBlackWhite::kParams{
        {IntParam("red", &CAdjustmentLayerBlackAndWhiteSettings::Red),
         IntParam("green", &CAdjustmentLayerBlackAndWhiteSettings::Green),
         IntParam("blue", &CAdjustmentLayerBlackAndWhiteSettings::Blue),
         IntParam("brightness", &CAdjustmentLayerBlackAndWhiteSettings::Brightness)}};
const std::array<FilterParam<CAdjustmentLayerExposureSettings>, 2> CFilterPropertyExposure::kParams{
    {IntParam("brightness", &CAdjustmentLayerExposureSettings::Brightness),
     IntParam("contrast", &CAdjustmentLayerExposureSettings::Contrast)}};
const std::array<FilterParam<CAdjustmentLayerRGBSettings>, 3> CFilterPropertyRGB::kParams{
    {IntParam("red", &CAdjustmentLayerRGBSettings::Red),
     IntParam("green", &CAdjustmentLayerRGBSettings::Green),
     IntParam("blue", &CAdjustmentLayerRGBSettings::Blue)}};
// The only table with an unsigned parameter; the effect is chosen by index rather than by an
// amount.
const std::array<FilterParam<CAdjustmentLayerPhotoEffectSettings>, 1>
    CFilterPropertyPhotoEffect::kParams{
        {UIntParam("filterindex", &CAdjustmentLayerPhotoEffectSettings::EffectIndex)}};
const std::array<FilterParam<CAdjustmentLayerBlurSettings>, 3> CFilterPropertyBlur::kParams{
    {IntParam("radius", &CAdjustmentLayerBlurSettings::Radius),
     IntParam("angle", &CAdjustmentLayerBlurSettings::Angle),
     IntParam("blurtype", &CAdjustmentLayerBlurSettings::BlurType)}};
// Both amounts are real numbers, so fractions survive here, unlike in the integer tables around
// it.
const std::array<FilterParam<CAdjustmentLayerLCESettings>, 2> CFilterPropertyLCE::kParams{
    {RealParam("brightening", &CAdjustmentLayerLCESettings::Brightening),
     RealParam("darkening", &CAdjustmentLayerLCESettings::Darkening)}};
const std::array<FilterParam<CAdjustmentLayerSharpenSettings>, 4> CFilterPropertySharpen::kParams{
    {IntParam("strength", &CAdjustmentLayerSharpenSettings::Strength),
     IntParam("radius", &CAdjustmentLayerSharpenSettings::Radius),
     IntParam("threshold", &CAdjustmentLayerSharpenSettings::Threshold),
     IntParam("detail", &CAdjustmentLayerSharpenSettings::Detail)}};
const std::array<FilterParam<CAdjustmentLayerVibranceSettings>, 4> CFilterPropertyVibrance::kParams{
    {IntParam("hue", &CAdjustmentLayerVibranceSettings::Hue),
     IntParam("saturation", &CAdjustmentLayerVibranceSettings::Saturation),
     IntParam("lightness", &CAdjustmentLayerVibranceSettings::Lightness),
     IntParam("vibrance", &CAdjustmentLayerVibranceSettings::Vibrance)}};
const std::array<FilterParam<CAdjustmentLayerVignetteSettings>, 3> CFilterPropertyVignette::kParams{
    {IntParam("strength", &CAdjustmentLayerVignetteSettings::Strength),
     IntParam("distance", &CAdjustmentLayerVignetteSettings::Distance),
     IntParam("shape", &CAdjustmentLayerVignetteSettings::Shape)}};
const std::array<FilterParam<CAdjustmentLayerWhiteBalanceSettings>, 2>
    CFilterPropertyWhiteBalance::kParams{
        {RealParam("temperatureoffset", &CAdjustmentLayerWhiteBalanceSettings::TemperatureOffset),
         RealParam("tintoffset", &CAdjustmentLayerWhiteBalanceSettings::TintOffset)}};
const std::array<FilterParam<CAdjustmentLayerReflectionSettings>, 1>
    CFilterPropertyReflection::kParams{
        {RealParam("height", &CAdjustmentLayerReflectionSettings::Height)}};
const std::array<FilterParam<CAdjustmentLayerTVWallSettings>, 1> CFilterPropertyTVWall::kParams{
    {IntParam("number", &CAdjustmentLayerTVWallSettings::Number)}};
const std::array<FilterParam<CAdjustmentLayerVerticalDivideSettings>, 1>
    CFilterPropertyVerticalDivide::kParams{
        {IntParam("number", &CAdjustmentLayerVerticalDivideSettings::Number)}};
// Width and height are integers here, while the portion mosaic below keeps its rectangle in real
// numbers; the two settings types are not interchangeable.
const std::array<FilterParam<CAdjustmentLayerPartialMosaicSettings>, 3>
    CFilterPropertyPartialMosaic::kParams{
        {IntParam("width", &CAdjustmentLayerPartialMosaicSettings::Width),
         IntParam("height", &CAdjustmentLayerPartialMosaicSettings::Height),
         IntParam("degree", &CAdjustmentLayerPartialMosaicSettings::Degree)}};
const std::array<FilterParam<CAdjustmentLayerEmbossSettings>, 3> CFilterPropertyEmboss::kParams{
    {IntParam("elevation", &CAdjustmentLayerEmbossSettings::Elevation),
     IntParam("azimuth", &CAdjustmentLayerEmbossSettings::Azimuth),
     IntParam("weight", &CAdjustmentLayerEmbossSettings::Weight)}};
const std::array<FilterParam<CAdjustmentLayerHueShiftSettings>, 1> CFilterPropertyHueShift::kParams{
    {IntParam("hue", &CAdjustmentLayerHueShiftSettings::Hue)}};
const std::array<FilterParam<CAdjustmentLayerMorphologySettings>, 2>
    CFilterPropertyMorphology::kParams{
        {IntParam("width", &CAdjustmentLayerMorphologySettings::Width),
         IntParam("height", &CAdjustmentLayerMorphologySettings::Height)}};
// Mixes an integer and a flag: the helper is chosen per entry, not per table.
const std::array<FilterParam<CAdjustmentLayerMirrorSettings>, 2> CFilterPropertyMirror::kParams{
    {IntParam("axis", &CAdjustmentLayerMirrorSettings::Axis),
     FlagParam("horizontal", &CAdjustmentLayerMirrorSettings::Horizontal)}};
const std::array<FilterParam<CAdjustmentLayerColorFenceSettings>, 1>
    CFilterPropertyColorFence::kParams{
        {IntParam("degree", &CAdjustmentLayerColorFenceSettings::Degree)}};
const std::array<FilterParam<CAdjustmentLayerSeasonSettings>, 1> CFilterPropertySeason::kParams{
    {RealParam("vertical", &CAdjustmentLayerSeasonSettings::Vertical)}};
// Empty on purpose: the LUT's state is a file path and the table read from it, which the
// property's own Save, Load and CopyFrom handle.
const std::array<FilterParam<CAdjustmentLayerColorLUTSettings>, 0> CColorLUTProperty::kParams{{}};
const std::array<FilterParam<CAdjustmentLayerRemoveColorSettings>, 6> CRemoveColorProperty::kParams{
    {IntParam("red", &CAdjustmentLayerRemoveColorSettings::Red),
     IntParam("green", &CAdjustmentLayerRemoveColorSettings::Green),
     IntParam("blue", &CAdjustmentLayerRemoveColorSettings::Blue),
     IntParam("tolerance", &CAdjustmentLayerRemoveColorSettings::Tolerance),
     IntParam("softness", &CAdjustmentLayerRemoveColorSettings::Softness),
     FlagParam("invert", &CAdjustmentLayerRemoveColorSettings::Invert)}};
// Four real numbers place the rectangle and one integer sets the degree.
const std::array<FilterParam<CAdjustmentLayerPortionMosaicSettings>, 5>
    CPortionMosaicProperty::kParams{
        {RealParam("left", &CAdjustmentLayerPortionMosaicSettings::Left),
         RealParam("top", &CAdjustmentLayerPortionMosaicSettings::Top),
         RealParam("width", &CAdjustmentLayerPortionMosaicSettings::Width),
         RealParam("height", &CAdjustmentLayerPortionMosaicSettings::Height),
         IntParam("degree", &CAdjustmentLayerPortionMosaicSettings::Degree)}};
const std::array<FilterParam<CAdjustmentLayerShakeSettings>, 1> CFilterPropertyShake::kParams{
    {IntParam("degree", &CAdjustmentLayerShakeSettings::Degree)}};
const std::array<FilterParam<CAdjustmentLayerPaneSettings>, 2> CFilterPropertyPane::kParams{
    {IntParam("width", &CAdjustmentLayerPaneSettings::Width),
     IntParam("frequency", &CAdjustmentLayerPaneSettings::Frequency)}};
// Uses the same three names as CFilterPropertyBlur but a settings type of its own, so a change to
// one table does not reach the other.
const std::array<FilterParam<CAdjustmentLayerBlurrSettings>, 3> CFilterPropertyBlurr::kParams{
    {IntParam("radius", &CAdjustmentLayerBlurrSettings::Radius),
     IntParam("angle", &CAdjustmentLayerBlurrSettings::Angle),
     IntParam("blurtype", &CAdjustmentLayerBlurrSettings::BlurType)}};

std::shared_ptr<CAdjustmentLayerColorLUTSettings> MakeSharedColorLUTSettings() {
    return std::make_shared<CAdjustmentLayerColorLUTSettings>();
}

// Gives null for an empty pointer or for settings of another filter, so callers test the result
// before use. A non-null result shares ownership with the argument.
std::shared_ptr<CAdjustmentLayerColorLUTSettings>
DynamicCastToColorLUTSettings(const std::shared_ptr<CAdjustmentLayerSettings>& settings) {
    return std::dynamic_pointer_cast<CAdjustmentLayerColorLUTSettings>(settings);
}

// Two separate objects, so that a change to the current settings does not show up in the committed
// ones.
CColorLUTProperty::CColorLUTProperty(CPropertyController* owner) : CFilterPropertyOf(owner) {
    m_settings = MakeSharedColorLUTSettings();
    m_committed = MakeSharedColorLUTSettings();
}

CString CColorLUTProperty::GetName() const {
    return CAdvanceLibraryStore::Instance()->GetItemText(CAdvanceLibraryStore::kColorLUTType);
}

CString CRemoveColorProperty::GetName() const {
    return CAdvanceLibraryStore::Instance()->GetItemText(CAdvanceLibraryStore::kRemoveColorType);
}

COLORREF CColorLUTProperty::GetBarColor() const {
    return IsSelected() ? CUITheme::GetColor132() : CUITheme::GetColor138();
}

// Stores only the path, as UTF-8, never the colour table. Load has to read the LUT file again, so
// the file must still be there when the project is opened.
void CColorLUTProperty::Save(Json::Value& object) const {
    SaveLayerKeys(object);
    if (const auto settings = DynamicCastToColorLUTSettings(m_settings))
        object["lutfile"] = WideToUtf8(settings->FilePath.GetString());
}

void CColorLUTProperty::Load(const Json::Value& object) {
    // The layer keys are read first and stay loaded even when the LUT file cannot be read.
    LoadLayerKeys(object);
    const auto settings = DynamicCastToColorLUTSettings(m_settings);
    if (!settings)
        return;
    const CString path = JsonString(object, "lutfile");
    // The file is read into locals, and the settings are touched only after it succeeds. A failed
    // read therefore never leaves a new path beside an old table, or extents that do not fit the
    // data.
    std::vector<float> table;
    LutDimensions dimensions;
    CString title;
    std::int32_t removeFromList = 0; // a project keeps its entries whatever the answer
    if (!LoadLUTFile(path.str(), table, dimensions, title, removeFromList))
        return;
    // Moved rather than copied, since the table can be large and the local is not used again.
    settings->Data = std::move(table);
    settings->Extents00 = dimensions.red;
    settings->Extents01 = dimensions.green;
    settings->Extents02 = dimensions.blue;
    settings->Title = title;
    settings->FilePath = path;
}

// Copies the values into this property's own settings object instead of taking over the source's
// pointer, so later edits to one property do not reach the other. When the source is another kind
// of filter, only the layer part is copied. The file is not read again, because the table comes
// along with the path.
void CColorLUTProperty::CopyFrom(const CPropertyBase* other) {
    CLayerProperty::CopyFrom(other);
    const auto* source = dynamic_cast<const CFilterProperty*>(other);
    const auto from = source ? DynamicCastToColorLUTSettings(source->GetSettings()) : nullptr;
    const auto to = DynamicCastToColorLUTSettings(m_settings);
    if (!from || !to)
        return;
    to->Extents00 = from->Extents00;
    to->Extents01 = from->Extents01;
    to->Extents02 = from->Extents02;
    to->Title = from->Title;
    to->FilePath = from->FilePath;
    to->Data = from->Data;
}

// Leaves text as it was when the id has no string, so a caller can put a default in it beforehand.
bool LoadResourceStringToWString(UINT id, std::wstring& text) {
    const std::wstring* found = rf::mfc::ProgramResources().FindString(id);
    if (!found)
        return false;
    text = *found;
    return true;
}

COLORREF CRemoveColorProperty::GetBarColor() const {
    return IsSelected() ? CUITheme::GetColor132() : CUITheme::GetColor136();
}

// Where clip cuts the bar, the shape is extended by the radius past the cut, while a real end of
// the bar stays in place. With a radius of 3, a bar from 0 to 200 and a clip from 50 to 200, the
// shape runs from 47 to 200. A bar no wider than two radii keeps the clip rectangle unchanged.
CRect CPortionMosaicProperty::BarShape(const CRect& bar, const CRect& clip) const {
    const int radius = CDpiScale::ScaleXByStep(3);
    CRect shape = clip;
    if (bar.Width() > 2 * radius) {
        if (clip.left != bar.left)
            shape.left = clip.left - radius;
        if (clip.right != bar.right)
            shape.right = clip.right + radius;
    }
    return shape;
}

// Draws three vertical lines in each handle that is at least partly visible. The ink depends on
// the selection; the colour passed in is not used. Bars under 16 scaled units wide get no grips.
void CPortionMosaicProperty::DrawGrips(CDC& /*target*/, CDC& image, const CRect& bar,
                                       const CRect& clip, COLORREF /*colour*/) const {
    if (bar.Width() < CDpiScale::ScaleXByStep(16))
        return;
    CPen pen(PS_SOLID, CDpiScale::ScaleXByStep(1),
             IsSelected() ? kFilterBarSelectedInk : kFilterBarGripInk);
    // The previous pen is kept because it must be selected back before the local pen is destroyed;
    // GDI does not delete a pen that is still selected into a device context.
    CPen* previousPen = image.SelectObject(&pen);
    const int inset = CDpiScale::ScaleYByStep(3);
    for (const bool left : {true, false}) {
        CRect moved = left ? m_leftHandleRect : m_rightHandleRect;
        // The handle rectangles belong to m_barRect, while bar is where the drawing happens, so
        // they move by the difference. With m_barRect starting at 20 and bar at 100, a handle at
        // 20 moves to 100.
        moved.OffsetRect(bar.left - m_barRect.left, bar.top - m_barRect.top);
        CRect shown;
        if (!shown.IntersectRect(&moved, &clip))
            continue;
        // Converts to the image's own coordinates, whose origin is the left of clip and the top of
        // bar. With clip.left at 100, a handle at 100 lands at 0, and its lines at 6, 8 and 10
        // before scaling.
        shown.OffsetRect(-clip.left, -bar.top);
        for (const int step : {6, 8, 10}) {
            const int offset = CDpiScale::ScaleXByStep(step);
            // The right handle mirrors the left one, counting inward from its right edge.
            const int x = left ? shown.left + offset : shown.right - offset;
            image.MoveTo(x, shown.top + inset);
            image.LineTo(x, shown.bottom - inset);
        }
    }
    image.SelectObject(previousPen);
}

COLORREF CPortionMosaicProperty::GetBarColor() const {
    return IsSelected() ? CUITheme::GetColor132() : CUITheme::GetColor136();
}

// Returns an empty pointer for a sub id without a filter, so callers must check before using the
// result.
std::shared_ptr<CFilterProperty> MakeFilterProperty(CPropertyController* owner, int subId) {
    using Factory = std::shared_ptr<CFilterProperty> (*)(CPropertyController*);
    // The position is the sub id minus 1: sub id 23 reads entry 22, the colour LUT. The null
    // entries hold the places of sub ids 5 and 7; removing them would shift every filter after
    // them to a different id. New kinds go at the end.
    static constexpr Factory kFactories[] = {
        Make<CFilterPropertyBlackWhite>,
        Make<CFilterPropertyExposure>,
        Make<CFilterPropertyRGB>,
        Make<CFilterPropertyPhotoEffect>,
        nullptr,
        Make<CFilterPropertyBlur>,
        nullptr,
        Make<CFilterPropertyLCE>,
        Make<CFilterPropertySharpen>,
        Make<CFilterPropertyVibrance>,
        Make<CFilterPropertyVignette>,
        Make<CFilterPropertyWhiteBalance>,
        Make<CFilterPropertyReflection>,
        Make<CFilterPropertyTVWall>,
        Make<CFilterPropertyVerticalDivide>,
        Make<CFilterPropertyPartialMosaic>,
        Make<CFilterPropertyEmboss>,
        Make<CFilterPropertyHueShift>,
        Make<CFilterPropertyMorphology>,
        Make<CFilterPropertyMirror>,
        Make<CFilterPropertyColorFence>,
        Make<CFilterPropertySeason>,
        Make<CColorLUTProperty>,
        Make<CRemoveColorProperty>,
        Make<CPortionMosaicProperty>,
        Make<CFilterPropertyShake>,
        Make<CFilterPropertyPane>,
        Make<CFilterPropertyBlurr>,
    };
    // The range is tested before the entry is read, so 0, negative ids and 29 or more never index
    // the array. The upper bound follows the array's size and needs no change when an entry is
    // added.
    if (subId < 1 || subId > static_cast<int>(std::size(kFactories)) || !kFactories[subId - 1])
        return {};
    return kFactories[subId - 1](owner);
}
