// CAdjustmentLayerSettings: the parameter records of the adjustment (filter) effects, one class
// per kind of filter, with their XML element, their typed-parameter form and the effect chain
// each one builds for a frame.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

class CXMLNode;
class CEITCCXMLParser;
class CDirect2DContextWrapper;
class CAdjustmentLayerEffectChain;
class CPhotoEffectResourceSource;

// What the renderer tells a chain about the frame it is drawn on.
struct AdjustmentRenderParams {
    float Scale = 1.0f; // settings pixels to target pixels
    int Width = 0;
    int Height = 0;
};

// A record of one filter's parameters. Records are shared between the filter that owns them, the
// renderer and the property pane, so a change is made by swapping in another record.
class CAdjustmentLayerSettings {
public:
    CAdjustmentLayerSettings(UINT versionMajor = 1, UINT versionMinor = 0) noexcept
        : m_versionMajor(versionMajor), m_versionMinor(versionMinor) {}
    virtual ~CAdjustmentLayerSettings() = default;

    virtual UINT GetVersionMajor() const { return m_versionMajor; }
    virtual UINT GetVersionMinor() const { return m_versionMinor; }
    // True when the other record has the same major version; the kinds add their class and
    // their values.
    virtual bool Equals(const CAdjustmentLayerSettings& other) const {
        return other.m_versionMajor == m_versionMajor;
    }
    virtual std::shared_ptr<CAdjustmentLayerSettings> Clone() const {
        return std::shared_ptr<CAdjustmentLayerSettings>(new CAdjustmentLayerSettings(*this));
    }
    // The chain that applies these values on the wrapper's context, made anew on every call;
    // empty when nothing could be built. Null params mean scale 1 on a frame of unknown size.
    virtual std::shared_ptr<CAdjustmentLayerEffectChain>
    GetAdjustmentEffect(const std::shared_ptr<CDirect2DContextWrapper>& /*wrapper*/,
                        const AdjustmentRenderParams* /*params*/) const {
        return {};
    }
    virtual int GetKind() const { return 0; }
    // Reads a typed-parameter text; false (and nothing changed) when it is not XML.
    bool LoadFromString(const wchar_t* text);
    // The record as a child element of the parent; null without a parent.
    virtual CXMLNode* WriteXml(CXMLNode* /*parent*/) const { return nullptr; }
    // Takes the element's values only when the whole element can be read; on false the record
    // is unchanged.
    virtual bool ReadXml(CXMLNode* /*element*/) { return true; }
    // Parameters that are present replace their values; missing ones leave them.
    virtual void ReadParameters(CEITCCXMLParser& /*parser*/) {}

protected:
    CAdjustmentLayerSettings(const CAdjustmentLayerSettings&) = default;
    CAdjustmentLayerSettings& operator=(const CAdjustmentLayerSettings&) = default;

    UINT m_versionMajor;
    UINT m_versionMinor;
};

// The element with its version attribute "1" under the parent; null without a parent.
CXMLNode* BeginElement(CXMLNode* parent, const wchar_t* name);
// The name and version check; the version read is stored only when it passes.
bool CheckElement(CXMLNode* element, const wchar_t* name, UINT supportedMajor, UINT& major,
                  UINT& minor);

// Equals, Clone, the kind, the XML element and the chain for a record class. The element name
// is "AdjustmentLayer" and the class's stem; the base class has none. Derived supplies
// WriteChildren, ReadChildren, ReadParameterValues and MakeChain (RF_SETTINGS_HOOKS).
template <class Derived, int Kind, const wchar_t* ElementName>
class CAdjustmentLayerSettingsOf : public CAdjustmentLayerSettings {
public:
    static constexpr int kKind = Kind;
    static constexpr const wchar_t* kElementName = ElementName;
    // The one major version this build reads.
    static constexpr UINT kSupportedMajor = 1;

    // True only for this class's own element name, compared exactly (case included): what the
    // XML reader accepts and the writer creates.
    static bool IsOwnElementName(std::wstring_view name) noexcept { return name == ElementName; }

    bool Equals(const CAdjustmentLayerSettings& other) const override {
        const auto* same = dynamic_cast<const Derived*>(&other);
        return same && static_cast<const Derived&>(*this) == *same;
    }
    std::shared_ptr<CAdjustmentLayerSettings> Clone() const override {
        return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    }
    int GetKind() const override { return Kind; }

    std::shared_ptr<CAdjustmentLayerEffectChain>
    GetAdjustmentEffect(const std::shared_ptr<CDirect2DContextWrapper>& wrapper,
                        const AdjustmentRenderParams* params) const override {
        if (!wrapper)
            return {};
        return static_cast<const Derived&>(*this).MakeChain(
            *wrapper, params ? *params : AdjustmentRenderParams{});
    }

    CXMLNode* WriteXml(CXMLNode* parent) const override {
        CXMLNode* element = BeginElement(parent, ElementName);
        if (element)
            static_cast<const Derived&>(*this).WriteChildren(element);
        return element;
    }

    bool ReadXml(CXMLNode* element) override {
        // A refused element must not leave the record half-read.
        Derived read(static_cast<const Derived&>(*this));
        if (!CheckElement(element, ElementName, kSupportedMajor, read.m_versionMajor,
                          read.m_versionMinor) ||
            !read.ReadChildren(*element))
            return false;
        static_cast<Derived&>(*this) = read;
        return true;
    }

    void ReadParameters(CEITCCXMLParser& parser) override {
        static_cast<Derived&>(*this).ReadParameterValues(parser);
    }

    // The record classes compare their own values after this: the major version only.
    bool operator==(const CAdjustmentLayerSettingsOf& other) const {
        return GetVersionMajor() == other.GetVersionMajor();
    }
};

// The operations each record class defines for the common template.
#define RF_SETTINGS_HOOKS                                                                          \
    void WriteChildren(CXMLNode* element) const;                                                   \
    bool ReadChildren(CXMLNode& element);                                                          \
    void ReadParameterValues(CEITCCXMLParser& parser);                                             \
    std::shared_ptr<CAdjustmentLayerEffectChain> MakeChain(                                        \
        CDirect2DContextWrapper& wrapper, const AdjustmentRenderParams& params) const;

#define RF_SETTINGS_CLASS(Name, Kind, Element)                                                     \
    inline constexpr wchar_t Name##ElementName[] = Element;                                        \
    class Name final : public CAdjustmentLayerSettingsOf<Name, Kind, Name##ElementName>

RF_SETTINGS_CLASS(CAdjustmentLayerExposureSettings, 1, L"AdjustmentLayerExposure") {
public:
    RF_SETTINGS_HOOKS
    int Brightness = 0;
    int Contrast = 0;
    bool operator==(const CAdjustmentLayerExposureSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerBlurSettings, 2, L"AdjustmentLayerBlur") {
public:
    RF_SETTINGS_HOOKS
    int Radius = 20;
    int Angle = 0;
    int BlurType = 0;
    bool operator==(const CAdjustmentLayerBlurSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerBlackAndWhiteSettings, 9, L"AdjustmentLayerBlackAndWhite") {
public:
    RF_SETTINGS_HOOKS
    int Red = 30;
    int Green = 59;
    int Blue = 11;
    int Brightness = 0;
    bool operator==(const CAdjustmentLayerBlackAndWhiteSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerRGBSettings, 12, L"AdjustmentLayerRGB") {
public:
    RF_SETTINGS_HOOKS
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    bool operator==(const CAdjustmentLayerRGBSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerVignetteSettings, 15, L"AdjustmentLayerVignette") {
public:
    RF_SETTINGS_HOOKS
    int Strength = 50;
    int Distance = 50;
    int Shape = 50;
    bool operator==(const CAdjustmentLayerVignetteSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerSharpenSettings, 16, L"AdjustmentLayerSharpen") {
public:
    RF_SETTINGS_HOOKS
    int Strength = 70;
    int Radius = 3;
    int Threshold = 1;
    int Detail = 50;
    bool operator==(const CAdjustmentLayerSharpenSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerVibranceSettings, 18, L"AdjustmentLayerVibrance") {
public:
    RF_SETTINGS_HOOKS
    int Hue = 0;
    int Saturation = 0;
    int Lightness = 0;
    int Vibrance = 0;
    bool operator==(const CAdjustmentLayerVibranceSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerLCESettings, 20, L"AdjustmentLayerLCE") {
public:
    RF_SETTINGS_HOOKS
    float Brightening = 0.25f;
    float Darkening = 0.0f;
    // The five equaliser bands; always five.
    std::array<float, 5> DizedUvualizerValues{};
    bool operator==(const CAdjustmentLayerLCESettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerPhotoEffectSettings, 23, L"AdjustmentLayerPhotoEffect") {
public:
    RF_SETTINGS_HOOKS
    CAdjustmentLayerPhotoEffectSettings();
    // The copy gets a table of its own.
    CAdjustmentLayerPhotoEffectSettings(const CAdjustmentLayerPhotoEffectSettings& other);
    CAdjustmentLayerPhotoEffectSettings& operator=(
        const CAdjustmentLayerPhotoEffectSettings& other);
    ~CAdjustmentLayerPhotoEffectSettings() override;

    // The position of the look in the resource table, 0 to 20.
    int EffectIndex = 0;
    std::shared_ptr<CPhotoEffectResourceSource> ResourceSource;
    // The look's id text and picture id; an empty entry for an index outside the table.
    const wchar_t* EffectId() const;
    int PictureId() const;
    // The table takes no part: the index names the look.
    bool operator==(const CAdjustmentLayerPhotoEffectSettings& other) const {
        return CAdjustmentLayerSettingsOf::operator==(other) && EffectIndex == other.EffectIndex;
    }
};

RF_SETTINGS_CLASS(CAdjustmentLayerWhiteBalanceSettings, 24, L"AdjustmentLayerWhiteBalance") {
public:
    RF_SETTINGS_HOOKS
    float TemperatureOffset = 0.0f;
    float TintOffset = 0.0f;
    bool operator==(const CAdjustmentLayerWhiteBalanceSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerReflectionSettings, 29, L"AdjustmentLayerReflection") {
public:
    RF_SETTINGS_HOOKS
    float Height = 0.5f;
    bool operator==(const CAdjustmentLayerReflectionSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerTVWallSettings, 30, L"AdjustmentLayerTVWall") {
public:
    RF_SETTINGS_HOOKS
    int Number = 2;
    bool operator==(const CAdjustmentLayerTVWallSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerVerticalDivideSettings, 31, L"AdjustmentLayerVerticalDivide") {
public:
    RF_SETTINGS_HOOKS
    int Number = 3;
    bool operator==(const CAdjustmentLayerVerticalDivideSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerPartialMosaicSettings, 32, L"AdjustmentLayerPartialMosaic") {
public:
    RF_SETTINGS_HOOKS
    int Width = 25;
    int Height = 25;
    int Degree = 50;
    bool operator==(const CAdjustmentLayerPartialMosaicSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerEmbossSettings, 33, L"AdjustmentLayerEmboss") {
public:
    RF_SETTINGS_HOOKS
    int Elevation = 15;
    int Azimuth = 0;
    int Weight = 15;
    bool operator==(const CAdjustmentLayerEmbossSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerHueShiftSettings, 34, L"AdjustmentLayerHueShift") {
public:
    RF_SETTINGS_HOOKS
    int Hue = 95;
    bool operator==(const CAdjustmentLayerHueShiftSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerMorphologySettings, 35, L"AdjustmentLayerMorphology") {
public:
    RF_SETTINGS_HOOKS
    int Width = 14;
    int Height = 1;
    bool operator==(const CAdjustmentLayerMorphologySettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerMirrorSettings, 36, L"AdjustmentLayerMirror") {
public:
    RF_SETTINGS_HOOKS
    int Axis = 0;
    int Horizontal = 1;
    bool operator==(const CAdjustmentLayerMirrorSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerColorFenceSettings, 37, L"AdjustmentLayerColorFence") {
public:
    RF_SETTINGS_HOOKS
    int Degree = 50;
    bool operator==(const CAdjustmentLayerColorFenceSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerSeasonSettings, 38, L"AdjustmentLayerSeason") {
public:
    RF_SETTINGS_HOOKS
    float Vertical = 0.0f;
    bool operator==(const CAdjustmentLayerSeasonSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerPortionMosaicSettings, 39, L"AdjustmentLayerPortionMosaic") {
public:
    RF_SETTINGS_HOOKS
    float Left = 0.45f;
    float Top = 0.45f;
    float Width = 0.2f;
    float Height = 0.2f;
    int Degree = 20;
    // Set by the renderer from its current output scale; not part of the saved form.
    float Scale = 1.0f;
    bool operator==(const CAdjustmentLayerPortionMosaicSettings&) const = default;
};

// The colour table read from a LUT file, with where it came from.
RF_SETTINGS_CLASS(CAdjustmentLayerColorLUTSettings, 40, L"AdjustmentLayerColorLUT") {
public:
    RF_SETTINGS_HOOKS
    CString Title;
    CString FilePath;
    // The table's size per axis (0: no table); the table is Extents00 cubed entries.
    int Extents00 = 0;
    int Extents01 = 0;
    int Extents02 = 0;
    // Red, green, blue per entry; entry (r * n + g) * n + b.
    std::vector<float> Data;
    // The size of the identity table used when there is no valid table.
    static constexpr UINT kIdentityLUTSize = 8;
    // True for a table of 2 to 256 entries a side that Data fills exactly.
    bool HasValidTable() const;
    // Where the table came from takes no part.
    bool operator==(const CAdjustmentLayerColorLUTSettings& other) const {
        return CAdjustmentLayerSettingsOf::operator==(other) && Data == other.Data &&
               Extents00 == other.Extents00 && Extents01 == other.Extents01 &&
               Extents02 == other.Extents02;
    }
};

// The key colour defaults to the theme's key colour.
RF_SETTINGS_CLASS(CAdjustmentLayerRemoveColorSettings, 41, L"AdjustmentLayerRemoveColor") {
public:
    RF_SETTINGS_HOOKS
    CAdjustmentLayerRemoveColorSettings();
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    int Tolerance = 10;
    int Softness = 5;
    int Invert = 0;
    bool operator==(const CAdjustmentLayerRemoveColorSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerShakeSettings, 42, L"AdjustmentLayerShake") {
public:
    RF_SETTINGS_HOOKS
    // The position in the current cycle, 0 to 1, set by the renderer before each frame.
    double Progress = 0.0;
    int Frequency = 2000;
    int Degree = 2;
    bool operator==(const CAdjustmentLayerShakeSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerPaneSettings, 43, L"AdjustmentLayerPane") {
public:
    RF_SETTINGS_HOOKS
    double Progress = 0.0;
    // Never saved, yet compared and copied.
    int Frequency = 1000;
    int Width = 50;
    bool operator==(const CAdjustmentLayerPaneSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerBlurrSettings, 44, L"AdjustmentLayerBlurr") {
public:
    RF_SETTINGS_HOOKS
    int Radius = 20;
    int Angle = 0;
    int BlurType = 0;
    bool operator==(const CAdjustmentLayerBlurrSettings&) const = default;
};

#undef RF_SETTINGS_CLASS
#undef RF_SETTINGS_HOOKS

// The remove-colour tolerance as the effect takes it, before the 0.01 scaling: the identity below
// 10 and above 90, between them a quarter circle that rises slowly from 10 and steeply to 90.
int RemoveColorToleranceCurve(int tolerance);
