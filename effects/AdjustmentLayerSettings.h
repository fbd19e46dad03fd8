// CAdjustmentLayerSettings: the parameter records of the adjustment (filter) effects, one class
// per kind of filter.
#pragma once

#include "platform/win/String.h"

#include <array>
#include <memory>
#include <string_view>
#include <vector>

// A record of one filter's parameters. Records are shared between the filter that owns them, the
// renderer and the property pane, so a change is made by swapping in another record.
class CAdjustmentLayerSettings {
public:
    CAdjustmentLayerSettings(int versionMajor = 1, int versionMinor = 0) noexcept
        : m_versionMajor(versionMajor), m_versionMinor(versionMinor) {}
    virtual ~CAdjustmentLayerSettings() = default;

    virtual int GetVersionMajor() const { return m_versionMajor; }
    virtual int GetVersionMinor() const { return m_versionMinor; }
    // True when the other record is of the same class with equal values.
    virtual bool Equals(const CAdjustmentLayerSettings& other) const = 0;
    virtual std::shared_ptr<CAdjustmentLayerSettings> Clone() const = 0;
    virtual int GetKind() const = 0;

protected:
    CAdjustmentLayerSettings(const CAdjustmentLayerSettings&) = default;
    CAdjustmentLayerSettings& operator=(const CAdjustmentLayerSettings&) = default;

private:
    int m_versionMajor;
    int m_versionMinor;
};

// Equals, Clone, the kind and the XML element name for a record class that compares member by
// member. The element name is "AdjustmentLayer" and the class's stem; the base class has none.
template <class Derived, int Kind, const wchar_t* ElementName>
class CAdjustmentLayerSettingsOf : public CAdjustmentLayerSettings {
public:
    static constexpr int kKind = Kind;
    static constexpr const wchar_t* kElementName = ElementName;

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

    // The record classes compare their own values after this.
    bool operator==(const CAdjustmentLayerSettingsOf& other) const {
        return GetVersionMajor() == other.GetVersionMajor() &&
               GetVersionMinor() == other.GetVersionMinor();
    }
};

#define RF_SETTINGS_CLASS(Name, Kind, Element)                                                     \
    inline constexpr wchar_t Name##ElementName[] = Element;                                        \
    class Name final : public CAdjustmentLayerSettingsOf<Name, Kind, Name##ElementName>

RF_SETTINGS_CLASS(CAdjustmentLayerExposureSettings, 1, L"AdjustmentLayerExposure") {
public:
    int Brightness = 0;
    int Contrast = 0;
    bool operator==(const CAdjustmentLayerExposureSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerBlurSettings, 2, L"AdjustmentLayerBlur") {
public:
    int Radius = 20;
    int Angle = 0;
    int BlurType = 0;
    bool operator==(const CAdjustmentLayerBlurSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerBlackAndWhiteSettings, 9, L"AdjustmentLayerBlackAndWhite") {
public:
    int Red = 30;
    int Green = 59;
    int Blue = 11;
    int Brightness = 0;
    bool operator==(const CAdjustmentLayerBlackAndWhiteSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerRGBSettings, 12, L"AdjustmentLayerRGB") {
public:
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    bool operator==(const CAdjustmentLayerRGBSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerVignetteSettings, 15, L"AdjustmentLayerVignette") {
public:
    int Strength = 50;
    int Distance = 50;
    int Shape = 50;
    bool operator==(const CAdjustmentLayerVignetteSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerSharpenSettings, 16, L"AdjustmentLayerSharpen") {
public:
    int Strength = 70;
    int Radius = 3;
    int Threshold = 1;
    int Detail = 50;
    bool operator==(const CAdjustmentLayerSharpenSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerVibranceSettings, 18, L"AdjustmentLayerVibrance") {
public:
    int Hue = 0;
    int Saturation = 0;
    int Lightness = 0;
    int Vibrance = 0;
    bool operator==(const CAdjustmentLayerVibranceSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerLCESettings, 20, L"AdjustmentLayerLCE") {
public:
    float Brightening = 0.25f;
    float Darkening = 0.0f;
    std::array<float, 5> Equalizer{};
    bool operator==(const CAdjustmentLayerLCESettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerPhotoEffectSettings, 23, L"AdjustmentLayerPhotoEffect") {
public:
    unsigned FilterIndex = 0;
    bool operator==(const CAdjustmentLayerPhotoEffectSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerWhiteBalanceSettings, 24, L"AdjustmentLayerWhiteBalance") {
public:
    float TemperatureOffset = 0.0f;
    float TintOffset = 0.0f;
    bool operator==(const CAdjustmentLayerWhiteBalanceSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerReflectionSettings, 29, L"AdjustmentLayerReflection") {
public:
    float Height = 0.5f;
    bool operator==(const CAdjustmentLayerReflectionSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerTVWallSettings, 30, L"AdjustmentLayerTVWall") {
public:
    int Number = 2;
    bool operator==(const CAdjustmentLayerTVWallSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerVerticalDivideSettings, 31, L"AdjustmentLayerVerticalDivide") {
public:
    int Number = 3;
    bool operator==(const CAdjustmentLayerVerticalDivideSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerPartialMosaicSettings, 32, L"AdjustmentLayerPartialMosaic") {
public:
    int Width = 25;
    int Height = 25;
    int Degree = 50;
    bool operator==(const CAdjustmentLayerPartialMosaicSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerEmbossSettings, 33, L"AdjustmentLayerEmboss") {
public:
    int Elevation = 15;
    int Azimuth = 0;
    int Weight = 15;
    bool operator==(const CAdjustmentLayerEmbossSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerHueShiftSettings, 34, L"AdjustmentLayerHueShift") {
public:
    int Hue = 95;
    bool operator==(const CAdjustmentLayerHueShiftSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerMorphologySettings, 35, L"AdjustmentLayerMorphology") {
public:
    int Width = 14;
    int Height = 1;
    bool operator==(const CAdjustmentLayerMorphologySettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerMirrorSettings, 36, L"AdjustmentLayerMirror") {
public:
    int Axis = 0;
    int Horizontal = 1;
    bool operator==(const CAdjustmentLayerMirrorSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerColorFenceSettings, 37, L"AdjustmentLayerColorFence") {
public:
    int Degree = 50;
    bool operator==(const CAdjustmentLayerColorFenceSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerSeasonSettings, 38, L"AdjustmentLayerSeason") {
public:
    float Vertical = 0.0f;
    bool operator==(const CAdjustmentLayerSeasonSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerPortionMosaicSettings, 39, L"AdjustmentLayerPortionMosaic") {
public:
    float Left = 0.45f;
    float Top = 0.45f;
    float Width = 0.2f;
    float Height = 0.2f;
    int Degree = 20;
    // Set by the renderer from its current output scale; not part of the saved form.
    float RenderScale = 1.0f;
    bool operator==(const CAdjustmentLayerPortionMosaicSettings&) const = default;
};

// The colour table read from a LUT file, with where it came from.
RF_SETTINGS_CLASS(CAdjustmentLayerColorLUTSettings, 40, L"AdjustmentLayerColorLUT") {
public:
    CString LutFile;
    CString Title;
    std::array<int, 3> Dimensions{};
    std::vector<float> Table;
    bool operator==(const CAdjustmentLayerColorLUTSettings&) const = default;
};

// The key colour defaults to the theme's key green (0, 255, 0).
RF_SETTINGS_CLASS(CAdjustmentLayerRemoveColorSettings, 41, L"AdjustmentLayerRemoveColor") {
public:
    int Red = 0;
    int Green = 255;
    int Blue = 0;
    int Tolerance = 10;
    int Softness = 5;
    int Invert = 0;
    bool operator==(const CAdjustmentLayerRemoveColorSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerShakeSettings, 42, L"AdjustmentLayerShake") {
public:
    float Progress = 0.0f;
    int Frequency = 2000;
    int Degree = 2;
    bool operator==(const CAdjustmentLayerShakeSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerPaneSettings, 43, L"AdjustmentLayerPane") {
public:
    float Progress = 0.0f;
    int Frequency = 1000;
    int Width = 50;
    bool operator==(const CAdjustmentLayerPaneSettings&) const = default;
};

RF_SETTINGS_CLASS(CAdjustmentLayerBlurrSettings, 44, L"AdjustmentLayerBlurr") {
public:
    int Radius = 20;
    int Angle = 0;
    int BlurType = 0;
    bool operator==(const CAdjustmentLayerBlurrSettings&) const = default;
};

#undef RF_SETTINGS_CLASS
