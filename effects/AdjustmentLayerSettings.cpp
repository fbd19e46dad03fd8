/*
 * Moves the filter parameter records between memory, their versioned XML elements and
 * typed-parameter texts. Most kinds are a table of fields, from which RF_FIELD_KIND generates the
 * write, read and parameter hooks that CAdjustmentLayerSettingsOf calls; local contrast, photo
 * effect and the colour LUT have hand-written hooks for their arrays, look names and strings.
 * Reading XML is strict: a hook gives up at the first child it cannot get, and ReadXml then drops
 * the working copy it was filling. Reading parameters is lenient and works on the live record,
 * where a missing value normally leaves the old one.
 */
#include "effects/AdjustmentLayerSettings.h"

#include "controls/UITheme.h"
#include "effects/PhotoEffectResourceSource.h"
#include "imaging/EITCCXMLParser.h"
#include "imaging/XMLNode.h"
#include "imaging/XMLNumbers.h"

#include <cmath>
#include <optional>
#include <span>
#include <string>

// --- the common part --------------------------------------------------------------------------

bool CAdjustmentLayerSettings::LoadFromString(const wchar_t* text) {
    // A null text is refused like one that does not parse, before the record is touched.
    if (!text)
        return false;
    CEITCCXMLParser parser;
    if (!parser.Parse(text))
        return false;
    // Runs only after the whole text has parsed. The result is true even when the text held no
    // parameter this kind knows, because ReadParameters reports nothing back.
    ReadParameters(parser);
    return true;
}

CXMLNode* BeginElement(CXMLNode* parent, const wchar_t* name) {
    CXMLNode* element = CXMLNode::AddChild(parent, name);
    // The null that comes back without a parent is passed on, and WriteXml then skips the
    // children.
    if (element)
        CXMLNode::AddVersionAttribute(element, 1, 0);
    return element;
}

bool CheckElement(CXMLNode* element, const wchar_t* name, UINT supportedMajor, UINT& major,
                  UINT& minor) {
    // The numbers land in locals first, so whatever CheckVersion leaves in them on a refusal does
    // not reach the caller's values.
    UINT readMajor = 0, readMinor = 0;
    if (!CXMLNode::CheckVersion(element, name, supportedMajor, &readMajor, &readMinor))
        return false;
    major = readMajor;
    minor = readMinor;
    return true;
}

namespace {

// One value of a record: its XML child, its parameter id and how it is stored.
enum class FieldType {
    Int,
    Float,
    // Float and Double differ in the member they store to and in the XML getter used; writing and
    // parameter reading use the same calls for both.
    Double,
    Flag, // an int kept as 0 or 1, read as 1 when above 0
};

// One row of a kind's table. The type selects which of the three member pointers is used, with
// Flag sharing intValue, and the readers and writers follow that pointer without a null check.
// Rows should therefore come from the helper functions below, which always set the matching one.
// Since these are pointers to members, one constant table serves every record of the class.
template <class S>
struct Field {
    const wchar_t* xmlName;
    const wchar_t* parameterName;
    FieldType type;
    int S::*intValue = nullptr;
    float S::*floatValue = nullptr;
    double S::*doubleValue = nullptr;
    // A parameter text without it sets the value to 0 instead of leaving it.
    bool zeroWhenMissing = false;
};

// The parameter name falls back to the XML name. The two differ for the blur kinds, whose XML
// child is "blurType" while the parameter text says "BlurType".
template <class S>
constexpr Field<S> IntField(const wchar_t* xml, int S::*value, const wchar_t* parameter = nullptr) {
    return {xml, parameter ? parameter : xml, FieldType::Int, value};
}
template <class S>
constexpr Field<S> FlagField(const wchar_t* xml, int S::*value) {
    return {xml, xml, FieldType::Flag, value, nullptr, nullptr, true};
}
// The initialisers are positional, so the nullptr entries hold the places of the member pointers
// this type does not use. Reordering the members of Field would break these helpers.
template <class S>
constexpr Field<S> FloatField(const wchar_t* xml, float S::*value, bool zeroWhenMissing = false) {
    return {xml, xml, FieldType::Float, nullptr, value, nullptr, zeroWhenMissing};
}
template <class S>
constexpr Field<S> DoubleField(const wchar_t* xml, double S::*value) {
    return {xml, xml, FieldType::Double, nullptr, nullptr, value};
}

// Children are added in table order, so the order of rows in a kind's table is also the order in
// the saved element.
template <class S>
void WriteFields(CXMLNode* element, const S& s, std::span<const Field<S>> fields) {
    for (const Field<S>& f : fields) {
        switch (f.type) {
        case FieldType::Int:
            CXMLNode::AddIntChild(element, f.xmlName, s.*f.intValue);
            break;
        case FieldType::Flag:
            // Any non-zero value is saved as 1, so a flag set to 5 in memory comes back as 1.
            CXMLNode::AddIntChild(element, f.xmlName, s.*f.intValue != 0 ? 1 : 0);
            break;
        case FieldType::Float:
            CXMLNode::AddFloatChild(element, f.xmlName, s.*f.floatValue);
            break;
        case FieldType::Double:
            CXMLNode::AddFloatChild(element, f.xmlName, s.*f.doubleValue);
            break;
        }
    }
}

// Fields are stored as they are read, so a failure at the third row leaves the first two already
// changed. That is acceptable because ReadXml calls this on a copy and assigns it to the record
// only on success.
template <class S>
bool ReadFields(CXMLNode& element, S& s, std::span<const Field<S>> fields) {
    for (const Field<S>& f : fields) {
        switch (f.type) {
        case FieldType::Int:
            if (!element.GetChildInt(f.xmlName, &(s.*f.intValue)))
                return false;
            break;
        case FieldType::Flag: {
            // Read into a local so that the field only ever receives 0 or 1: a stored 2 gives 1, a
            // stored -1 gives 0.
            int value = 0;
            if (!element.GetChildInt(f.xmlName, &value))
                return false;
            s.*f.intValue = value > 0 ? 1 : 0;
            break;
        }
        case FieldType::Float:
            if (!element.GetChildFloat(f.xmlName, &(s.*f.floatValue)))
                return false;
            break;
        case FieldType::Double:
            if (!element.GetChildDouble(f.xmlName, &(s.*f.doubleValue)))
                return false;
            break;
        }
    }
    return true;
}

// Fills the record from a parsed parameter text. Unlike ReadFields it has no failure result, and
// it goes on to the next row when a parameter is absent.
template <class S>
void ReadFieldParameters(CEITCCXMLParser& parser, S& s, std::span<const Field<S>> fields) {
    for (const Field<S>& f : fields) {
        switch (f.type) {
        case FieldType::Int:
            // The result is ignored on purpose of leniency: the parser writes straight into the
            // member, and an absent parameter leaves it as it was.
            parser.GetInt(f.parameterName, &(s.*f.intValue));
            break;
        case FieldType::Flag: {
            // Starting from 0 makes an absent flag clear the field instead of keeping it. A mirror
            // record whose Horizontal is 1 goes to 0 when the text does not mention it.
            int value = 0;
            parser.GetInt(f.parameterName, &value);
            s.*f.intValue = value > 0 ? 1 : 0;
            break;
        }
        case FieldType::Float: {
            // The parser delivers doubles, so the value is narrowed through a local. When it is
            // absent the field stays, unless the row asks for zero: a season record with Vertical
            // 0.7 drops to 0, while a reflection record keeps its Height.
            double value = 0.0;
            if (parser.GetFloat(f.parameterName, &value))
                s.*f.floatValue = static_cast<float>(value);
            else if (f.zeroWhenMissing)
                s.*f.floatValue = 0.0f;
            break;
        }
        case FieldType::Double: {
            // There is no zeroing branch here, as DoubleField never asks for it; an absent
            // Progress keeps its value.
            double value = 0.0;
            if (parser.GetFloat(f.parameterName, &value))
                s.*f.doubleValue = value;
            break;
        }
        }
    }
}

} // namespace

// A kind whose XML children and parameters are exactly its field list.
#define RF_FIELD_KIND(Stem, ...)                                                                   \
    namespace {                                                                                    \
    using Stem##Record = CAdjustmentLayer##Stem##Settings;                                         \
    const Field<Stem##Record> k##Stem##Fields[] = {__VA_ARGS__};                                   \
    }                                                                                              \
    void Stem##Record::WriteChildren(CXMLNode* element) const {                                    \
        WriteFields<Stem##Record>(element, *this, k##Stem##Fields);                                \
    }                                                                                              \
    bool Stem##Record::ReadChildren(CXMLNode& element) {                                           \
        return ReadFields<Stem##Record>(element, *this, k##Stem##Fields);                          \
    }                                                                                              \
    void Stem##Record::ReadParameterValues(CEITCCXMLParser& parser) {                              \
        ReadFieldParameters<Stem##Record>(parser, *this, k##Stem##Fields);                         \
    }

// clang-format off
RF_FIELD_KIND(Exposure,
    IntField(L"Brightness", &ExposureRecord::Brightness),
    IntField(L"Contrast", &ExposureRecord::Contrast))
RF_FIELD_KIND(Blur,
    IntField(L"Radius", &BlurRecord::Radius),
    IntField(L"Angle", &BlurRecord::Angle),
    IntField(L"blurType", &BlurRecord::BlurType, L"BlurType"))
RF_FIELD_KIND(Blurr,
    IntField(L"Radius", &BlurrRecord::Radius),
    IntField(L"Angle", &BlurrRecord::Angle),
    IntField(L"blurType", &BlurrRecord::BlurType, L"BlurType"))
RF_FIELD_KIND(BlackAndWhite,
    IntField(L"Red", &BlackAndWhiteRecord::Red),
    IntField(L"Green", &BlackAndWhiteRecord::Green),
    IntField(L"Blue", &BlackAndWhiteRecord::Blue),
    IntField(L"Brightness", &BlackAndWhiteRecord::Brightness))
RF_FIELD_KIND(RGB,
    IntField(L"Red", &RGBRecord::Red),
    IntField(L"Green", &RGBRecord::Green),
    IntField(L"Blue", &RGBRecord::Blue))
RF_FIELD_KIND(Vignette,
    IntField(L"Strength", &VignetteRecord::Strength),
    IntField(L"Distance", &VignetteRecord::Distance),
    IntField(L"Shape", &VignetteRecord::Shape))
RF_FIELD_KIND(Sharpen,
    IntField(L"Strength", &SharpenRecord::Strength),
    IntField(L"Radius", &SharpenRecord::Radius),
    IntField(L"Threshold", &SharpenRecord::Threshold),
    IntField(L"Detail", &SharpenRecord::Detail))
RF_FIELD_KIND(Vibrance,
    IntField(L"Hue", &VibranceRecord::Hue),
    IntField(L"Saturation", &VibranceRecord::Saturation),
    IntField(L"Lightness", &VibranceRecord::Lightness),
    IntField(L"Vibrance", &VibranceRecord::Vibrance))
RF_FIELD_KIND(WhiteBalance,
    FloatField(L"TemperatureOffset", &WhiteBalanceRecord::TemperatureOffset),
    FloatField(L"TintOffset", &WhiteBalanceRecord::TintOffset))
RF_FIELD_KIND(Reflection,
    FloatField(L"Height", &ReflectionRecord::Height))
RF_FIELD_KIND(TVWall,
    IntField(L"Number", &TVWallRecord::Number))
RF_FIELD_KIND(VerticalDivide,
    IntField(L"Number", &VerticalDivideRecord::Number))
RF_FIELD_KIND(PartialMosaic,
    IntField(L"Width", &PartialMosaicRecord::Width),
    IntField(L"Height", &PartialMosaicRecord::Height),
    IntField(L"Degree", &PartialMosaicRecord::Degree))
RF_FIELD_KIND(Emboss,
    IntField(L"Elevation", &EmbossRecord::Elevation),
    IntField(L"Weight", &EmbossRecord::Weight),
    IntField(L"Azimuth", &EmbossRecord::Azimuth))
RF_FIELD_KIND(HueShift,
    IntField(L"Hue", &HueShiftRecord::Hue))
RF_FIELD_KIND(Morphology,
    IntField(L"Width", &MorphologyRecord::Width),
    IntField(L"Height", &MorphologyRecord::Height))
RF_FIELD_KIND(Mirror,
    IntField(L"Axis", &MirrorRecord::Axis),
    FlagField(L"Horizontal", &MirrorRecord::Horizontal))
RF_FIELD_KIND(ColorFence,
    IntField(L"Degree", &ColorFenceRecord::Degree))
RF_FIELD_KIND(Season,
    FloatField(L"Vertical", &SeasonRecord::Vertical, true))
RF_FIELD_KIND(RemoveColor,
    IntField(L"Red", &RemoveColorRecord::Red),
    IntField(L"Green", &RemoveColorRecord::Green),
    IntField(L"Blue", &RemoveColorRecord::Blue),
    IntField(L"Tolerance", &RemoveColorRecord::Tolerance),
    IntField(L"Softness", &RemoveColorRecord::Softness),
    IntField(L"Invert", &RemoveColorRecord::Invert))
RF_FIELD_KIND(Shake,
    DoubleField(L"Progress", &ShakeRecord::Progress),
    IntField(L"Degree", &ShakeRecord::Degree),
    IntField(L"Frequency", &ShakeRecord::Frequency))
// The frequency is not part of the saved form.
RF_FIELD_KIND(Pane,
    DoubleField(L"Progress", &PaneRecord::Progress),
    IntField(L"Width", &PaneRecord::Width))
// A missing float leaves its value, as a missing int does.
RF_FIELD_KIND(PortionMosaic,
    FloatField(L"Left", &PortionMosaicRecord::Left),
    FloatField(L"Top", &PortionMosaicRecord::Top),
    FloatField(L"Width", &PortionMosaicRecord::Width),
    FloatField(L"Height", &PortionMosaicRecord::Height),
    IntField(L"Degree", &PortionMosaicRecord::Degree))
// clang-format on

#undef RF_FIELD_KIND

// --- remove colour ----------------------------------------------------------------------------

CAdjustmentLayerRemoveColorSettings::CAdjustmentLayerRemoveColorSettings() {
    // Replaces the zeros of the member initialisers. The theme is asked once, at construction, so
    // a later change of theme does not alter a record that already exists, and a copy takes the
    // values of its original.
    const COLORREF key = CUITheme::GetColor137();
    Red = GetRValue(key);
    Green = GetGValue(key);
    Blue = GetBValue(key);
}

// --- local contrast ---------------------------------------------------------------------------

namespace {

constexpr const wchar_t* kEqualizerName = L"DizedUvualizerValues";

// The list element: "Size" must be there; Value children with an Index of 0 to 4 set theirs.
bool ReadEqualizer(CXMLNode& element, std::array<float, 5>& values) {
    // Only the presence of "Size" is tested; its value is not compared with the number of
    // children.
    CXMLNode* list = element.FindChild(kEqualizerName);
    if (!list || !list->FindAttribute(L"Size"))
        return false;
    std::vector<CXMLNode*> children;
    list->CollectValueChildren(children);
    // The bands arrive holding the record's current values, so a band without a child keeps its
    // own. If two children carry the same Index, the later one wins.
    for (CXMLNode* child : children) {
        CXMLAttribute* index = child->FindAttribute(L"Index");
        // A child without an Index refuses the whole element, whereas one with an Index out of
        // range is merely passed over.
        if (!index)
            return false;
        const int i = ParseXmlInt(index->value.c_str());
        // The lower bound is tested before the cast, since a negative index would turn into a huge
        // unsigned one. An Index of 7 is ignored and the read still succeeds.
        if (i >= 0 && i < int(values.size()))
            values[std::size_t(i)] = float(ParseXmlDouble(child->GetText()));
    }
    return true;
}

} // namespace

void CAdjustmentLayerLCESettings::WriteChildren(CXMLNode* element) const {
    CXMLNode::AddFloatChild(element, L"Brightening", Brightening);
    CXMLNode::AddFloatChild(element, L"Darkening", Darkening);
    // AddFloatArray is given a vector here, hence the temporary copy of the fixed array.
    CXMLNode::AddFloatArray(
        element, kEqualizerName,
        std::vector<float>(DizedUvualizerValues.begin(), DizedUvualizerValues.end()));
}

bool CAdjustmentLayerLCESettings::ReadChildren(CXMLNode& element) {
    // The && stops at the first failure, so the equaliser list is not looked at when either float
    // cannot be read.
    return element.GetChildFloat(L"Brightening", &Brightening) &&
           element.GetChildFloat(L"Darkening", &Darkening) &&
           ReadEqualizer(element, DizedUvualizerValues);
}

void CAdjustmentLayerLCESettings::ReadParameterValues(CEITCCXMLParser& parser) {
    // Shared by both lookups; it is used only after a lookup succeeds, so the first value cannot
    // leak into Darkening.
    double value = 0.0;
    if (parser.GetFloat(L"Brightening", &value))
        Brightening = float(value);
    if (parser.GetFloat(L"Darkening", &value))
        Darkening = float(value);
    // The list holds five: a longer array is refused whole, a shorter one fills from the start.
    std::array<float, 5> read{};
    int count = 0;
    // Going through the separate buffer leaves the bands alone when the call fails. With a count
    // of 3, bands 0 to 2 are replaced and bands 3 and 4 keep their values.
    if (parser.GetFloat32Array(kEqualizerName, read.data(), int(read.size()), &count))
        for (int i = 0; i < count; ++i)
            DizedUvualizerValues[std::size_t(i)] = read[std::size_t(i)];
}

// --- photo effect -----------------------------------------------------------------------------

CAdjustmentLayerPhotoEffectSettings::CAdjustmentLayerPhotoEffectSettings()
    : ResourceSource(std::make_shared<CPhotoEffectResourceSource>()) {}

// Copies the table itself rather than the pointer, so changing one record's table does not show in
// the other. An original without a table yields a copy with a default one.
CAdjustmentLayerPhotoEffectSettings::CAdjustmentLayerPhotoEffectSettings(
    const CAdjustmentLayerPhotoEffectSettings& other)
    : CAdjustmentLayerSettingsOf(other), EffectIndex(other.EffectIndex),
      ResourceSource(other.ResourceSource
                         ? std::make_shared<CPhotoEffectResourceSource>(*other.ResourceSource)
                         : std::make_shared<CPhotoEffectResourceSource>()) {}

CAdjustmentLayerPhotoEffectSettings&
CAdjustmentLayerPhotoEffectSettings::operator=(const CAdjustmentLayerPhotoEffectSettings& other) {
    if (this != &other) {
        // The copy is made first, so if an allocation throws, this record is still unchanged. It
        // also brings a new table, which can then be moved in without being shared with the other
        // record. ReadXml ends in this operator when it takes over its working copy.
        CAdjustmentLayerPhotoEffectSettings copy(other);
        CAdjustmentLayerSettingsOf::operator=(copy);
        EffectIndex = copy.EffectIndex;
        ResourceSource = std::move(copy.ResourceSource);
    }
    return *this;
}

CAdjustmentLayerPhotoEffectSettings::~CAdjustmentLayerPhotoEffectSettings() = default;

namespace {

// The position of the first look with this id text, or 0 when none has it.
int FindPhotoEffect(const CPhotoEffectResourceSource& table, const std::wstring& id) {
    // The result 0 means either the first look or no match, and callers cannot tell them apart: an
    // unknown name selects the first look instead of failing the read.
    for (int i = 0; i < CPhotoEffectResourceSource::kEntryCount; ++i) {
        const CPhotoEffectResourceSource::Entry entry = table.GetEntry(i);
        // Entries with a null id are skipped before the comparison, because comparing a
        // std::wstring with a null pointer is undefined.
        if (entry.effectId && id == entry.effectId)
            return i;
    }
    return 0;
}

// ResourceSource is a public member and may have been set to null, in which case one default table
// shared by all such records answers. The reference may point into the record's own table, so use
// it before that table can be replaced.
const CPhotoEffectResourceSource& TableOf(const CAdjustmentLayerPhotoEffectSettings& s) {
    static const CPhotoEffectResourceSource kDefault;
    return s.ResourceSource ? *s.ResourceSource : kDefault;
}

} // namespace

const wchar_t* CAdjustmentLayerPhotoEffectSettings::EffectId() const {
    // Looked up on each call, so the answer follows any change of EffectIndex or of the table.
    return TableOf(*this).GetEntry(EffectIndex).effectId;
}

int CAdjustmentLayerPhotoEffectSettings::PictureId() const {
    return TableOf(*this).GetEntry(EffectIndex).pictureId;
}

void CAdjustmentLayerPhotoEffectSettings::WriteChildren(CXMLNode* element) const {
    // The look is saved by its id text and not by its index, so a file still finds its look if the
    // table's order changes.
    CXMLNode::AddTextChild(element, L"PhotoEffectName", EffectId());
}

bool CAdjustmentLayerPhotoEffectSettings::ReadChildren(CXMLNode& element) {
    const wchar_t* text = nullptr;
    if (!element.GetChildText(L"PhotoEffectName", &text))
        return false;
    // The lookup can succeed and still give a null text; the index then stays as it was and the
    // read counts as successful.
    if (text)
        EffectIndex = FindPhotoEffect(TableOf(*this), text);
    return true;
}

void CAdjustmentLayerPhotoEffectSettings::ReadParameterValues(CEITCCXMLParser& parser) {
    // The returned buffer is owned here and freed when the if statement ends. Null leaves the
    // index alone, while a name that is not in the table sets it to 0.
    if (const std::unique_ptr<wchar_t[]> name = parser.DuplicateString(L"PhotoEffectName"))
        EffectIndex = FindPhotoEffect(TableOf(*this), name.get());
}

// --- colour look-up table ---------------------------------------------------------------------

void CAdjustmentLayerColorLUTSettings::WriteChildren(CXMLNode* element) const {
    // The table is written flat, so the extents saved beside it are needed to find an entry again.
    CXMLNode::AddFloatArray(element, L"Data", Data);
    CXMLNode::AddIntChild(element, L"Extents00", Extents00);
    CXMLNode::AddIntChild(element, L"Extents01", Extents01);
    CXMLNode::AddIntChild(element, L"Extents02", Extents02);
    CXMLNode::AddTextChild(element, L"Title", Title.GetString());
    CXMLNode::AddTextChild(element, L"FilePath", FilePath.GetString());
}

bool CAdjustmentLayerColorLUTSettings::ReadChildren(CXMLNode& element) {
    // Data is replaced before the other children are known to be readable, so this hook relies on
    // running on ReadXml's working copy. Whether the extents fit the number of values is not
    // checked here.
    if (!element.GetFloatArray(L"Data", Data))
        return false;
    // The three extents are stored together, only after all of them could be read.
    int extents[3] = {};
    if (!element.GetChildInt(L"Extents00", &extents[0]) ||
        !element.GetChildInt(L"Extents01", &extents[1]) ||
        !element.GetChildInt(L"Extents02", &extents[2]))
        return false;
    Extents00 = extents[0];
    Extents01 = extents[1];
    Extents02 = extents[2];
    const wchar_t* text = nullptr;
    if (!element.GetChildText(L"Title", &text))
        return false;
    // A null text counts as an empty title; only a failed lookup refuses the element.
    Title = text ? text : L"";
    // Cleared so that the title's pointer cannot be taken for the path if the next lookup succeeds
    // without storing a text.
    text = nullptr;
    if (!element.GetChildText(L"FilePath", &text))
        return false;
    FilePath = text ? text : L"";
    return true;
}

// The table comes from its file, never from a parameter text.
void CAdjustmentLayerColorLUTSettings::ReadParameterValues(CEITCCXMLParser&) {}

// --- the tolerance curve ----------------------------------------------------------------------

int RemoveColorToleranceCurve(int tolerance) {
    // At the limits the curve meets the identity, 10 giving 10 and 90 giving 90, so there is no
    // jump. The test also keeps d between 0 and 80, without which the root below could be taken of
    // a negative number.
    if (tolerance < 10 || tolerance > 90)
        return tolerance;
    const double d = double(tolerance - 10);
    // The lower right quarter of a circle of radius 80 around (10, 90). A tolerance of 50 gives d
    // = 40 and 90 - sqrt(4800), about 20.7, which the cast cuts to 20; 80 gives 51 and 89 gives
    // 77.
    return int(90.0 - std::sqrt(80.0 * 80.0 - d * d));
}
