// The filter property family: one class per kind of filter, each bound to one settings class
// and its JSON keys.
#pragma once

#include "document/FilterItem.h"
#include "document/JsonRead.h"
#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperty.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

enum class FilterParamKind { Int, UInt, Real, Flag };

// One JSON key bound to one value of a settings record. Flags are ints written as 0 or 1 and
// read back as Booleans.
template <class S>
struct FilterParam {
    const char* key;
    FilterParamKind kind;
    int S::*intValue = nullptr;
    float S::*realValue = nullptr;
};

template <class S>
constexpr FilterParam<S> IntParam(const char* key, int S::*value) {
    return {key, FilterParamKind::Int, value, nullptr};
}
template <class S>
constexpr FilterParam<S> FlagParam(const char* key, int S::*value) {
    return {key, FilterParamKind::Flag, value, nullptr};
}
// An index kept as an int and saved unsigned.
template <class S>
constexpr FilterParam<S> UIntParam(const char* key, int S::*value) {
    return {key, FilterParamKind::UInt, value, nullptr};
}
template <class S>
constexpr FilterParam<S> RealParam(const char* key, float S::*value) {
    return {key, FilterParamKind::Real, nullptr, value};
}

// An unsigned value; anything else, negative numbers included, gives the fallback.
unsigned JsonUInt(const Json::Value& object, const char* key, unsigned fallback = 0);

// The JSON and copy rules shared by every member. Reads never throw: a missing or wrongly
// typed key gives 0 (0.0, false), as a missing key always has.
template <class S>
void WriteFilterParam(Json::Value& object, const FilterParam<S>& param, const S& settings) {
    switch (param.kind) {
    case FilterParamKind::Int:
        object[param.key] = settings.*param.intValue;
        break;
    case FilterParamKind::Flag:
        object[param.key] = settings.*param.intValue != 0 ? 1 : 0;
        break;
    case FilterParamKind::UInt:
        object[param.key] = static_cast<Json::UInt>(std::max(settings.*param.intValue, 0));
        break;
    case FilterParamKind::Real:
        object[param.key] = static_cast<double>(settings.*param.realValue);
        break;
    }
}

template <class S>
void ReadFilterParam(const Json::Value& object, const FilterParam<S>& param, S& settings) {
    switch (param.kind) {
    case FilterParamKind::Int:
        settings.*param.intValue = JsonInt(object, param.key);
        break;
    case FilterParamKind::Flag:
        settings.*param.intValue = JsonBool(object, param.key) ? 1 : 0;
        break;
    case FilterParamKind::UInt: {
        const unsigned value = JsonUInt(object, param.key);
        settings.*param.intValue = value <= unsigned(INT_MAX) ? int(value) : 0;
        break;
    }
    case FilterParamKind::Real:
        settings.*param.realValue = static_cast<float>(JsonDouble(object, param.key));
        break;
    }
}

template <class S>
void CopyFilterParam(S& to, const S& from, const FilterParam<S>& param) {
    if (param.intValue)
        to.*param.intValue = from.*param.intValue;
    if (param.realValue)
        to.*param.realValue = from.*param.realValue;
}

// A member of the family: Derived lists its keys in kParams and may copy unsaved values in
// CopyUnsaved. Both records start with the settings class's defaults.
template <class Derived, class Settings, int SubId>
class CFilterPropertyOf : public CFilterProperty {
public:
    using SettingsType = Settings;
    static constexpr int kSubId = SubId;

    explicit CFilterPropertyOf(CPropertyController* owner) : CFilterProperty(owner) {
        m_settings = std::make_shared<Settings>();
        m_committed = std::make_shared<Settings>();
    }

    int GetType() const override { return FilterLayerType(SubId); }
    CString GetName() const override { return GetFilterName(SubId); }

    void Save(Json::Value& object) const override {
        SaveLayerKeys(object);
        if (const Settings* settings = Record())
            for (const auto& param : Derived::kParams)
                WriteFilterParam(object, param, *settings);
    }

    void Load(const Json::Value& object) override {
        LoadLayerKeys(object);
        if (Settings* settings = Record())
            for (const auto& param : Derived::kParams)
                ReadFilterParam(object, param, *settings);
    }

    void CopyFrom(const CPropertyBase* other) override {
        CLayerProperty::CopyFrom(other);
        const auto* source = dynamic_cast<const CFilterProperty*>(other);
        const auto from = source ? std::dynamic_pointer_cast<Settings>(source->GetSettings())
                                 : std::shared_ptr<Settings>();
        Settings* to = Record();
        if (!from || !to)
            return;
        for (const auto& param : Derived::kParams)
            CopyFilterParam(*to, *from, param);
        Derived::CopyUnsaved(*to, *from);
    }

    // The current record as this member's settings class; null when it has none.
    Settings* Record() const { return dynamic_cast<Settings*>(m_settings.get()); }

protected:
    static void CopyUnsaved(Settings& /*to*/, const Settings& /*from*/) {}
};

class CFilterPropertyBlackWhite final
    : public CFilterPropertyOf<CFilterPropertyBlackWhite, CAdjustmentLayerBlackAndWhiteSettings,
                               1> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 4> kParams;
};

class CFilterPropertyExposure final
    : public CFilterPropertyOf<CFilterPropertyExposure, CAdjustmentLayerExposureSettings, 2> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 2> kParams;
};

class CFilterPropertyRGB final
    : public CFilterPropertyOf<CFilterPropertyRGB, CAdjustmentLayerRGBSettings, 3> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 3> kParams;
};

class CFilterPropertyPhotoEffect final
    : public CFilterPropertyOf<CFilterPropertyPhotoEffect, CAdjustmentLayerPhotoEffectSettings, 4> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 1> kParams;
};

class CFilterPropertyBlur final
    : public CFilterPropertyOf<CFilterPropertyBlur, CAdjustmentLayerBlurSettings, 6> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 3> kParams;
};

class CFilterPropertyLCE final
    : public CFilterPropertyOf<CFilterPropertyLCE, CAdjustmentLayerLCESettings, 8> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 2> kParams;
};

class CFilterPropertySharpen final
    : public CFilterPropertyOf<CFilterPropertySharpen, CAdjustmentLayerSharpenSettings, 9> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 4> kParams;
};

class CFilterPropertyVibrance final
    : public CFilterPropertyOf<CFilterPropertyVibrance, CAdjustmentLayerVibranceSettings, 10> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 4> kParams;
};

class CFilterPropertyVignette final
    : public CFilterPropertyOf<CFilterPropertyVignette, CAdjustmentLayerVignetteSettings, 11> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 3> kParams;
};

class CFilterPropertyWhiteBalance final
    : public CFilterPropertyOf<CFilterPropertyWhiteBalance, CAdjustmentLayerWhiteBalanceSettings,
                               12> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 2> kParams;
};

class CFilterPropertyReflection final
    : public CFilterPropertyOf<CFilterPropertyReflection, CAdjustmentLayerReflectionSettings, 13> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 1> kParams;
};

class CFilterPropertyTVWall final
    : public CFilterPropertyOf<CFilterPropertyTVWall, CAdjustmentLayerTVWallSettings, 14> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 1> kParams;
};

class CFilterPropertyVerticalDivide final
    : public CFilterPropertyOf<CFilterPropertyVerticalDivide,
                               CAdjustmentLayerVerticalDivideSettings, 15> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 1> kParams;
};

class CFilterPropertyPartialMosaic final
    : public CFilterPropertyOf<CFilterPropertyPartialMosaic, CAdjustmentLayerPartialMosaicSettings,
                               16> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 3> kParams;
};

class CFilterPropertyEmboss final
    : public CFilterPropertyOf<CFilterPropertyEmboss, CAdjustmentLayerEmbossSettings, 17> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 3> kParams;
};

class CFilterPropertyHueShift final
    : public CFilterPropertyOf<CFilterPropertyHueShift, CAdjustmentLayerHueShiftSettings, 18> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 1> kParams;
};

class CFilterPropertyMorphology final
    : public CFilterPropertyOf<CFilterPropertyMorphology, CAdjustmentLayerMorphologySettings, 19> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 2> kParams;
};

class CFilterPropertyMirror final
    : public CFilterPropertyOf<CFilterPropertyMirror, CAdjustmentLayerMirrorSettings, 20> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 2> kParams;
};

class CFilterPropertyColorFence final
    : public CFilterPropertyOf<CFilterPropertyColorFence, CAdjustmentLayerColorFenceSettings, 21> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 1> kParams;
};

class CFilterPropertySeason final
    : public CFilterPropertyOf<CFilterPropertySeason, CAdjustmentLayerSeasonSettings, 22> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 1> kParams;
};

// A new colour-LUT record with its defaults: no title, no path, no table.
std::shared_ptr<CAdjustmentLayerColorLUTSettings> MakeSharedColorLUTSettings();
// The record as colour-LUT settings; empty for another class or an empty pointer.
std::shared_ptr<CAdjustmentLayerColorLUTSettings>
DynamicCastToColorLUTSettings(const std::shared_ptr<CAdjustmentLayerSettings>& settings);

// The path of the LUT file is its one key ("lutfile"); the table is read from that file when the
// property is read, and a file that cannot be read leaves the record empty.
class CColorLUTProperty final
    : public CFilterPropertyOf<CColorLUTProperty, CAdjustmentLayerColorLUTSettings, 23> {
public:
    explicit CColorLUTProperty(CPropertyController* owner);
    static const std::array<FilterParam<SettingsType>, 0> kParams;
    // The advance library's colour-LUT item.
    CString GetName() const override;
    COLORREF GetBarColor() const override;
    void Save(Json::Value& object) const override;
    void Load(const Json::Value& object) override;
    // The three sizes, title, path and table; the derived copy is left alone.
    void CopyFrom(const CPropertyBase* other) override;
};

class CRemoveColorProperty final
    : public CFilterPropertyOf<CRemoveColorProperty, CAdjustmentLayerRemoveColorSettings, 24> {
public:
    using CFilterPropertyOf::CFilterPropertyOf;
    static const std::array<FilterParam<SettingsType>, 6> kParams;
    // The advance library's remove-colour item.
    CString GetName() const override;
    COLORREF GetBarColor() const override;
};

// The mosaic of a mosaic annotation; its render scale is the renderer's, never copied or saved.
class CPortionMosaicProperty final
    : public CFilterPropertyOf<CPortionMosaicProperty, CAdjustmentLayerPortionMosaicSettings, 25> {
public:
    static const std::array<FilterParam<SettingsType>, 5> kParams;
    explicit CPortionMosaicProperty(CPropertyController* owner) : CFilterPropertyOf(owner) {
        m_renderScale = 1;
    }
    COLORREF GetBarColor() const override;

protected:
    // Clipped sides always reach 3 pixels past the visible part.
    CRect BarShape(const CRect& bar, const CRect& clip) const override;
    // Lines straight into the bar, from 16 pixels of bar width on.
    void DrawGrips(CDC& target, CDC& image, const CRect& bar, const CRect& clip,
                   COLORREF colour) const override;
};

// Time-driven; its frequency is copied although it is never saved.
class CFilterPropertyShake final
    : public CFilterPropertyOf<CFilterPropertyShake, CAdjustmentLayerShakeSettings, 26> {
public:
    static const std::array<FilterParam<SettingsType>, 1> kParams;
    explicit CFilterPropertyShake(CPropertyController* owner) : CFilterPropertyOf(owner) {
        m_timeDriven = 1;
    }
    static void CopyUnsaved(SettingsType& to, const SettingsType& from) {
        to.Frequency = from.Frequency;
    }
};

class CFilterPropertyPane final
    : public CFilterPropertyOf<CFilterPropertyPane, CAdjustmentLayerPaneSettings, 27> {
public:
    static const std::array<FilterParam<SettingsType>, 2> kParams;
    explicit CFilterPropertyPane(CPropertyController* owner) : CFilterPropertyOf(owner) {
        m_timeDriven = 1;
    }
};

// Rendered in the second effect chain of its layer.
class CFilterPropertyBlurr final
    : public CFilterPropertyOf<CFilterPropertyBlurr, CAdjustmentLayerBlurrSettings, 28> {
public:
    static const std::array<FilterParam<SettingsType>, 3> kParams;
    explicit CFilterPropertyBlurr(CPropertyController* owner) : CFilterPropertyOf(owner) {
        m_secondChain = 1;
    }
};

// The string resource of the id; false, with text untouched, when there is none.
bool LoadResourceStringToWString(UINT id, std::wstring& text);

// The member for a filter sub-id (1 to 28), or empty for an unassigned one.
std::shared_ptr<CFilterProperty> MakeFilterProperty(CPropertyController* owner, int subId);
