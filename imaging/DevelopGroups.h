// The group records of one set of develop settings: exposure, white balance, tone and colour
// curves, lighting, detail, lens and geometry corrections, retouch and looks. Field names are the
// last component of their settings keys ("Exposure.FillLight"); each group's table gives its
// fields, defaults and comparison rule once, and IsEqual adds the rules that depend on another
// field. The groups are plain values: nothing checks or clamps what the settings put in them.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/DevelopFieldTable.h"
#include "imaging/Geometry.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

using Curve256i = std::array<int32_t, 256>;
using Curve256d = std::array<double, 256>;
using Bands8i = std::array<int32_t, 8>;
using EQPoints16d = std::array<double, 16>;
using ProfileNameBuffer = std::array<wchar_t, 260>;
using EyePointList = std::vector<DoublePoint>;
using ValueList = std::vector<double>;
using StrokeTextList = std::vector<CString>;

// Node slots of an identity curve, and of a neutral curve of the colour-adjustment nodes.
inline constexpr Curve256d kNodesZeroOne = TwoNodes<Curve256d>(0.0, 1.0);
// As Y values beside kNodesZeroOne as X, this gives the flat line (0, 0.5)-(1, 0.5); the other 254
// slots are 0 and lie beyond the default node count of 2.
inline constexpr Curve256d kNodesHalfHalf = TwoNodes<Curve256d>(0.5, 0.5);

// A record that its owner allocates once and never leaves null. Copying makes a new record;
// assignment copies into the record already held, so pointers to it stay valid.
template <class T>
class OwnedRecord {
public:
    OwnedRecord() : m_record(std::make_unique<T>()) {}
    // Declaring a copy constructor leaves the class without an implicit move, so moving an owner
    // copies its record too and the source keeps a valid one. A defaulted move would leave a null
    // pointer behind and break the accessors.
    OwnedRecord(const OwnedRecord& other) : m_record(std::make_unique<T>(*other.m_record)) {}
    OwnedRecord& operator=(const OwnedRecord& other) {
        *m_record = *other.m_record;
        return *this;
    }
    ~OwnedRecord() = default;

    // A new record with its defaults in place of the old one, which is deleted.
    void Renew() { m_record = std::make_unique<T>(); }

    T* operator->() noexcept { return m_record.get(); }
    // A const owner gives only const access to its record, where a bare unique_ptr would hand out
    // a mutable T. This keeps a const group's IsEqual from changing the lens data.
    const T* operator->() const noexcept { return m_record.get(); }
    T& operator*() noexcept { return *m_record; }
    const T& operator*() const noexcept { return *m_record; }
    // The address is borrowed: it survives assignment to the owner but dangles after Renew or
    // after the owner is destroyed.
    T* get() noexcept { return m_record.get(); }
    const T* get() const noexcept { return m_record.get(); }

private:
    // Set by both constructors and replaced only by Renew, so the accessors need no null test.
    std::unique_ptr<T> m_record;
};

// A line added here makes the member, its reset and its comparison, so IsEqual needs no change
// unless the field is marked Skip. Version is Exact, so records that differ in Version alone are
// unequal.
#define RF_EXPOSURE_FIELDS(X)                                                                      \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Treatment, 0, Exact)                                                                \
    X(double, Exposure, 0, Near)                                                                   \
    X(double, HighlightRecovery, 0, Near)                                                          \
    X(double, FillLight, 0, Near)                                                                  \
    X(int32_t, Contrast, 0, Exact)                                                                 \
    X(int32_t, BlackLevel, 0, Exact)                                                               \
    X(int32_t, WhiteLevel, 255, Exact)                                                             \
    X(int32_t, Saturation, 0, Exact)                                                               \
    X(int32_t, Vibrance, 0, Exact)                                                                 \
    X(double, ClarityStrength, 0, Near)                                                            \
    X(int32_t, Dehaze, 0, Exact)

// The table rules say everything here: FillLight 0.5 and 0.500001 differ by about 2e-6 of the
// larger and are equal, while Contrast 10 and 11 are not. Groups with equal values but different
// Active are unequal too.
struct DevelopExposure {
    // The macro expands the list twice: once into members with default initialisers, once into the
    // tuple that Fields() returns. That tuple is a local static, built on the first call and
    // shared by later ones, so its defaults belong to the type and not to an object. The name
    // given here must be the enclosing struct, since the member pointers are formed from it.
    RF_DECLARE_FIELDS(DevelopExposure, RF_EXPOSURE_FIELDS)
    int IsEqual(const DevelopExposure& other) const;
};

// Skip takes Temperature and Tint out of FieldsEqual only; ResetFields still puts them back to
// 4990 and 0. Strength is Exact and counts whatever AsShot says.
#define RF_WHITE_BALANCE_FIELDS(X)                                                                 \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, AsShot, 1, Exact)                                                                   \
    X(int32_t, Temperature, 4990, Skip)                                                            \
    X(int32_t, Tint, 0, Skip)                                                                      \
    X(int32_t, Strength, 100, Exact)

// With AsShot 1 on both sides, temperatures 4990 and 6500 compare equal; with AsShot 0 they do
// not. Different AsShot values are already unequal by the table.
struct DevelopWhiteBalance {
    RF_DECLARE_FIELDS(DevelopWhiteBalance, RF_WHITE_BALANCE_FIELDS)
    // Temperature and tint count only while the camera's as-shot balance is not used.
    int IsEqual(const DevelopWhiteBalance& other) const;
};

// The node counts are Exact because IsEqual relies on them matching before it walks the node
// slots. The three 256-entry integer curves are Skip with no rule by hand, so records that differ
// only there are equal. A type with a comma, such as std::array<double, 256>, needs an alias like
// Curve256d, because the preprocessor would split it into two macro arguments.
#define RF_ADVANCED_HSL_FIELDS(X)                                                                  \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Mode, -1, Skip)                                                                     \
    X(Curve256i, SaturationCurve, Filled<Curve256i>(0), Skip)                                      \
    X(Curve256i, HueCurve, Filled<Curve256i>(0), Skip)                                             \
    X(Curve256i, BrightnessCurve, Filled<Curve256i>(0), Skip)                                      \
    X(Bands8i, SaturationSliders, Filled<Bands8i>(0), Exact)                                       \
    X(Bands8i, BrightnessSliders, Filled<Bands8i>(0), Exact)                                       \
    X(Bands8i, HueSliders, Filled<Bands8i>(0), Exact)                                              \
    X(int32_t, NumSaturationNodes, 2, Exact)                                                       \
    X(int32_t, iNumBrightnessNodes, 2, Exact)                                                      \
    X(int32_t, iNumHueNodes, 2, Exact)                                                             \
    X(Curve256d, SaturationNodesX, kNodesZeroOne, Skip)                                            \
    X(Curve256d, SaturationNodesY, kNodesHalfHalf, Skip)                                           \
    X(Curve256d, BrightnessNodesX, kNodesZeroOne, Skip)                                            \
    X(Curve256d, BrightnessNodesY, kNodesHalfHalf, Skip)                                           \
    X(Curve256d, HueNodesX, kNodesZeroOne, Skip)                                                   \
    X(Curve256d, HueNodesY, kNodesHalfHalf, Skip)                                                  \
    X(int32_t, VerticalSaturation, 0, Exact)                                                       \
    X(int32_t, VerticalBrightness, 0, Exact)                                                       \
    X(int32_t, VerticalHue, 0, Exact)

// A large value type: six node curves of 2,048 bytes and three integer curves of 1,024 make 15,360
// bytes before the smaller fields, and each copy carries them whole.
struct DevelopAdvancedHSL {
    // With the rest equal, Mode -1 matches both 1 and 2, but 1 does not match 2. This equality is
    // therefore not transitive and cannot serve to sort records into groups.
    RF_DECLARE_FIELDS(DevelopAdvancedHSL, RF_ADVANCED_HSL_FIELDS)
    // Mode counts only when neither side is -1 (not set); each node curve up to its node count.
    int IsEqual(const DevelopAdvancedHSL& other) const;
};

// The eight band values are compared as one array, so a change in a single band makes the groups
// unequal.
#define RF_ADVANCED_BLACK_AND_WHITE_FIELDS(X)                                                      \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(Bands8i, BrightnessBandValues, Filled<Bands8i>(0), Exact)                                    \
    X(int32_t, TintAmount, 0, Exact)                                                               \
    X(int32_t, TintHue, 0, Exact)

struct DevelopAdvancedBlackAndWhite {
    RF_DECLARE_FIELDS(DevelopAdvancedBlackAndWhite, RF_ADVANCED_BLACK_AND_WHITE_FIELDS)
    int IsEqual(const DevelopAdvancedBlackAndWhite& other) const;
};

// The name is Skip because an Exact comparison of the buffer would take in all 260 characters, and
// what an earlier, longer name left after the terminator would make equal names differ. The
// default fills the whole buffer with terminators.
#define RF_COLOR_PROFILE_FIELDS(X)                                                                 \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(ProfileNameBuffer, ProfileName, Filled<ProfileNameBuffer>(L'\0'), Skip)

struct DevelopColorProfile {
    RF_DECLARE_FIELDS(DevelopColorProfile, RF_COLOR_PROFILE_FIELDS)
    // The profile name up to its terminator, case-sensitive.
    int IsEqual(const DevelopColorProfile& other) const;
};

// Both node arrays start as 0, 1, which with NodeCount 2 gives the identity line. NodeCount is
// Exact, so the same line written with 2 and with 3 nodes is unequal; the shape of the curve is
// not compared.
#define RF_CURVE_CHANNEL_FIELDS(X)                                                                 \
    X(int32_t, NodeCount, 2, Exact)                                                                \
    X(Curve256d, NodesX, kNodesZeroOne, Skip)                                                      \
    X(Curve256d, NodesY, kNodesZeroOne, Skip)                                                      \
    X(int32_t, BlackPoint, 0, Exact)                                                               \
    X(double, Gamma, 1.0, Near)                                                                    \
    X(int32_t, WhitePoint, 255, Exact)

// One channel of a curve record; the defaults are the identity curve (0, 0)-(1, 1).
struct DevelopCurveChannel {
    RF_DECLARE_FIELDS(DevelopCurveChannel, RF_CURVE_CHANNEL_FIELDS)
    // Node slots at or beyond the node count never count.
    int IsEqual(const DevelopCurveChannel& other) const;
};

// The channels are Skip because DevelopCurveChannel offers IsEqual and no operator==; Exact would
// not compile. A reset assigns each channel a whole default channel, so its nodes and levels go
// back as well. A new channel must also be added to IsEqual by hand.
#define RF_CURVES_FIELDS(X)                                                                        \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, UseLegacyCameraCurve, 0, Skip)                                                      \
    X(DevelopCurveChannel, RGB, DevelopCurveChannel(), Skip)                                       \
    X(DevelopCurveChannel, R, DevelopCurveChannel(), Skip)                                         \
    X(DevelopCurveChannel, G, DevelopCurveChannel(), Skip)                                         \
    X(DevelopCurveChannel, B, DevelopCurveChannel(), Skip)

// ToneCurves and BrightnessContrastCurves: the master curve, then red, green and blue.
struct DevelopCurves {
    RF_DECLARE_FIELDS(DevelopCurves, RF_CURVES_FIELDS)
    int IsEqual(const DevelopCurves& other) const;
};

// The automatic-curve switches of the lighting equaliser and of its advanced form.
struct LightingAutoCurves {
    int32_t IsAutoBrightenCurve = 1;
    int32_t IsAutoDarkenCurve = 1;
    // Compares both switches, but the two table entries of this type, Tonara and Advanced, are
    // Skip, so a difference here does not make two lighting groups unequal.
    bool operator==(const LightingAutoCurves&) const = default;
};

// Which of the curves and sliders count depends on CurvesValid, so they are Skip; only Active,
// Version and UseResponseCurves are compared by the table. The defaults are CurvesValid 1 and
// curves of 1.0 throughout, so two default groups are compared by their curves. The equaliser
// points, the automatic switches, Brightening, Darkening and the Comp and Amp values take no part
// in equality, but a reset restores them.
#define RF_LIGHTING_FIELDS(X)                                                                      \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Mode, -1, Skip)                                                                     \
    X(int32_t, CurvesValid, 1, Skip)                                                               \
    X(Curve256d, BrighteningCurve, Filled<Curve256d>(1.0), Skip)                                   \
    X(Curve256d, DarkeningCurve, Filled<Curve256d>(1.0), Skip)                                     \
    X(int32_t, UseResponseCurves, 0, Exact)                                                        \
    X(double, Shadows, 0, Skip)                                                                    \
    X(double, Midtones, 0, Skip)                                                                   \
    X(double, Highlights, 0, Skip)                                                                 \
    X(double, Brightening, 0, Skip)                                                                \
    X(double, Darkening, 0, Skip)                                                                  \
    X(int32_t, NumEQPoints, 0, Skip)                                                               \
    X(EQPoints16d, BrighteningEQPoints, Filled<EQPoints16d>(0.0), Skip)                            \
    X(EQPoints16d, DarkeningEQPoints, Filled<EQPoints16d>(0.0), Skip)                              \
    X(LightingAutoCurves, Tonara, LightingAutoCurves(), Skip)                                      \
    X(double, BrighteningComp, 0, Skip)                                                            \
    X(double, DarkeningComp, 0, Skip)                                                              \
    X(double, BrighteningAmp, 1.0, Skip)                                                           \
    X(double, DarkeningAmp, 1.0, Skip)                                                             \
    X(LightingAutoCurves, Advanced, LightingAutoCurves(), Skip)

// Two groups with CurvesValid 1 and equal curves are equal even with Shadows 0 and 30; with
// CurvesValid 0 on both sides the same sliders make them unequal. With CurvesValid 1 against 0,
// the groups are unequal when neither Mode is -1, and otherwise the sliders decide.
struct DevelopLighting {
    RF_DECLARE_FIELDS(DevelopLighting, RF_LIGHTING_FIELDS)
    // Symmetric: CurvesValid must match unless either Mode is -1; then the light curves when
    // both records hold valid curves, the simple sliders otherwise.
    int IsEqual(const DevelopLighting& other) const;
};

#define RF_SHARPENING_FIELDS(X)                                                                    \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Amount, 0, Exact)                                                                   \
    X(int32_t, Radius, 2, Exact)                                                                   \
    X(int32_t, Threshold, 0, Exact)                                                                \
    X(int32_t, MaskAmount, 0, Exact)                                                               \
    X(int32_t, Detail, 50, Exact)

// Radius, Threshold and the others still count while Amount is 0: two groups with Amount 0 and
// radii 2 and 3 are unequal.
struct DevelopSharpening {
    RF_DECLARE_FIELDS(DevelopSharpening, RF_SHARPENING_FIELDS)
    int IsEqual(const DevelopSharpening& other) const;
};

// One entry of the noise-reduction level tables: three values, eight bytes that the tables'
// initialiser leaves alone, a fourth value and two integers.
struct NoiseReductionLevel {
    double Value1;
    double Value2;
    double Value3;
    // Takes offsets 24 to 31 as a real member, so zeroing and copying an entry cover these bytes;
    // padding would have no such guarantee.
    std::uint8_t Unset[8];
    double Value4;
    // The two integers fill offsets 40 to 47 together; a single one would leave four bytes of tail
    // padding.
    int32_t Integer1;
    int32_t Integer2;
};
// 24 bytes of values, 8 unset, 8 for the fourth value and 8 for the integers. The build stops if a
// changed member alters the entry's size; a swap of two doubles would pass unnoticed.
static_assert(sizeof(NoiseReductionLevel) == 48);

using NoiseReductionLevelTable = std::array<NoiseReductionLevel, 4>;

// The level tables are not listed, so neither ResetFields nor FieldsEqual reaches them.
// PreserveDetailThreshold starts at 0.85 here and at 0.5 in CPyramidNLMDenoiseParams; the two
// defaults are independent.
#define RF_NOISE_REDUCTION_FIELDS(X)                                                               \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(double, Luma, 0, Near)                                                                       \
    X(double, LumaStrength, 1.0, Near)                                                             \
    X(double, Color, 0, Near)                                                                      \
    X(double, PreserveDetail, 0, Near)                                                             \
    X(double, PreserveDetailThreshold, 0.85, Near)

// Construction runs in two steps: the initialisers set the fields and zero the tables, then the
// constructor body fills the tables. Having a constructor of its own, this group is not an
// aggregate and cannot be brace-initialised field by field.
struct DevelopNoiseReduction {
    // The level tables zeroed, then filled with their defaults.
    DevelopNoiseReduction();
    RF_DECLARE_FIELDS(DevelopNoiseReduction, RF_NOISE_REDUCTION_FIELDS)
    // The level tables that end the group. A reset of the settings writes their defaults again
    // without zeroing them first, so their unset bytes keep what they hold.
    NoiseReductionLevelTable FirstLevelTable{};
    NoiseReductionLevelTable SecondLevelTable{};
    // Groups whose level tables differ are still equal when the listed fields match.
    int IsEqual(const DevelopNoiseReduction& other) const;
};

// Integers here, floats in CSkinTuneParams; Radius defaults to 50 here and to 0.003f there, so do
// not carry a default from one to the other.
#define RF_SKIN_TUNE_FIELDS(X)                                                                     \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Smoothing, 0, Exact)                                                                \
    X(int32_t, Glow, 0, Exact)                                                                     \
    X(int32_t, Radius, 50, Exact)

struct DevelopSkinTune {
    RF_DECLARE_FIELDS(DevelopSkinTune, RF_SKIN_TUNE_FIELDS)
    int IsEqual(const DevelopSkinTune& other) const;
};

// The member name itself becomes the name string of its FieldInfo, so renaming bActive to Active
// would change what a ForEachField visitor receives. Code written for a member called Active does
// not compile against this group.
#define RF_CHROMATIC_ABERRATION_FIELDS(X)                                                          \
    X(int32_t, bActive, 0, Exact)                                                                  \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, nRedCyan, 0, Exact)                                                                 \
    X(int32_t, nBlueYellow, 0, Exact)                                                              \
    X(int32_t, nDefringeStrength, 0, Exact)                                                        \
    X(int32_t, nDefringeRadius, 1, Exact)                                                          \
    X(int32_t, nDefringeColor, 50, Exact)

struct DevelopChromaticAberration {
    RF_DECLARE_FIELDS(DevelopChromaticAberration, RF_CHROMATIC_ABERRATION_FIELDS)
    int IsEqual(const DevelopChromaticAberration& other) const;
};

using DistortionTerms = std::array<double, 3>;
using TCATerms = std::array<double, 6>;

// Exact applies to the doubles too, so focal lengths of 50 and 50.0000001 are different here,
// though Near would pass them. There is no Active or Version: those belong to
// DevelopLensDistortion, which holds this record.
#define RF_AUTO_LENS_FIELDS(X)                                                                     \
    X(CString, strCameraMaker, CString(), Exact)                                                   \
    X(CString, m_strCameraModel, CString(), Exact)                                                 \
    X(CString, m_strLensMaker, CString(), Exact)                                                   \
    X(CString, m_strLensModel, CString(), Exact)                                                   \
    X(double, m_dFocalLength, 0, Exact)                                                            \
    X(double, m_dAperture, 0, Exact)                                                               \
    X(double, m_dFocalDistance, 1000.0, Exact)                                                     \
    X(double, m_dScale, 0, Exact)                                                                  \
    X(std::uint8_t, m_bFlag1, 0, Exact)                                                            \
    X(std::uint8_t, m_bFlag2, 1, Exact)                                                            \
    X(int32_t, m_eDistModel, 0, Exact)                                                             \
    X(DistortionTerms, m_dDistortionTerms, Filled<DistortionTerms>(0.0), Exact)                    \
    X(int32_t, m_bDoTCA, 0, Exact)                                                                 \
    X(int32_t, m_eTCAModel, 0, Exact)                                                              \
    X(TCATerms, m_dTCATerms, Filled<TCATerms>(0.0), Exact)

// The camera and lens description that the lens-correction bridge is given whole. The two byte
// flags carry no settings key; the first picks the bridge's direction (0: for a corrected place
// its place in the camera's picture, as resampling needs; 1, set by the develop geometry's point
// mapper: the other way), and the second is carried for the bridge and not read by ours.
struct AutoLensCorrectionParams {
    // m_bFlag1 takes part in equality, so a record whose flag was set for point mapping no longer
    // equals the same record with the flag at 0.
    RF_DECLARE_FIELDS(AutoLensCorrectionParams, RF_AUTO_LENS_FIELDS)
    // Strings, values, flags and models all exactly equal (no tolerance).
    int IsEqual(const AutoLensCorrectionParams& other) const;
};

// The lens record is not in the list, so ResetFields leaves it as it is; a full reset has to renew
// or assign it separately.
#define RF_LENS_DISTORTION_FIELDS(X)                                                               \
    X(int32_t, bActive, 0, Exact)                                                                  \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, nCorrection, 0, Exact)                                                              \
    X(int32_t, bLegacyScaleCalculation, 0, Exact)                                                  \
    X(int32_t, bIsAutoCorrectionEnabled, 0, Exact)

// The member AutoLensCorrectionParams has the name of its type, so the type is written with a
// leading :: to reach the global one. Copying this group allocates a second lens record.
struct DevelopLensDistortion {
    RF_DECLARE_FIELDS(DevelopLensDistortion, RF_LENS_DISTORTION_FIELDS)
    // Owned by the group, never null.
    OwnedRecord<::AutoLensCorrectionParams> AutoLensCorrectionParams;
    // The automatic lens data count only while automatic correction is on.
    int IsEqual(const DevelopLensDistortion& other) const;
};

// Near is relative to the larger angle: 10 and 10.00005 are equal, but 0 and 0.00005 are not,
// because there the difference is the whole value.
#define RF_ROTATION_FIELDS(X)                                                                      \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Rotate90, 0, Exact)                                                                 \
    X(double, StraightenAngle, 0, Near)

struct DevelopRotation {
    RF_DECLARE_FIELDS(DevelopRotation, RF_ROTATION_FIELDS)
    int IsEqual(const DevelopRotation& other) const;
};

// TrapezoidH comes before TrapezoidV, but Vertical before Horizontal; an initialiser by position
// has to follow this order.
#define RF_PERSPECTIVE_FIELDS(X)                                                                   \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Vertical, 0, Exact)                                                                 \
    X(int32_t, Horizontal, 0, Exact)                                                               \
    X(int32_t, TrapezoidH, 0, Exact)                                                               \
    X(int32_t, TrapezoidV, 0, Exact)

struct DevelopPerspective {
    RF_DECLARE_FIELDS(DevelopPerspective, RF_PERSPECTIVE_FIELDS)
    int IsEqual(const DevelopPerspective& other) const;
};

// Radius 50 and Strength 0 are also the defaults of CVignetteCorrectionParams. They are written
// separately in both places, so a change to one does not reach the other.
#define RF_VIGNETTE_FIELDS(X)                                                                      \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Radius, 50, Exact)                                                                  \
    X(int32_t, Strength, 0, Exact)

struct DevelopVignette {
    RF_DECLARE_FIELDS(DevelopVignette, RF_VIGNETTE_FIELDS)
    int IsEqual(const DevelopVignette& other) const;
};

// The defaults 0, 0.5, 0.5 and 0 match the vignette fields of CDevelopTuningPartIIIParams. Near
// lets 0.5 and 0.500004 pass, at 8e-6 of the larger value, but not 0.5 and 0.50001, at 2e-5.
#define RF_POST_CROP_VIGNETTE_FIELDS(X)                                                            \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(double, Strength, 0, Near)                                                                   \
    X(double, Radius, 0.5, Near)                                                                   \
    X(double, Feathering, 0.5, Near)                                                               \
    X(double, Roundness, 0, Near)

struct DevelopPostCropVignette {
    RF_DECLARE_FIELDS(DevelopPostCropVignette, RF_POST_CROP_VIGNETTE_FIELDS)
    int IsEqual(const DevelopPostCropVignette& other) const;
};

// TonalWidth is the one setting after the header that does not start at 0; its 0.5 agrees with
// softFocusTonalWidth in CDevelopTuningPartIIIParams.
#define RF_SOFT_FOCUS_FIELDS(X)                                                                    \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(double, Strength, 0, Near)                                                                   \
    X(double, Brightness, 0, Near)                                                                 \
    X(double, Contrast, 0, Near)                                                                   \
    X(double, TonalWidth, 0.5, Near)

struct DevelopSoftFocus {
    RF_DECLARE_FIELDS(DevelopSoftFocus, RF_SOFT_FOCUS_FIELDS)
    int IsEqual(const DevelopSoftFocus& other) const;
};

// The photo effect, added colour and gradient map each have their own enable, opacity and blend
// mode; cross process has a strength only. The two gradient colours repeat the defaults of
// CGradientMapParams.
#define RF_STYLE_FIELDS(X)                                                                         \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(double, CrossProcessStrength, 0, Near)                                                       \
    X(int32_t, EnablePhotoEffect, 0, Exact)                                                        \
    X(int32_t, PhotoEffectOpacity, 100, Exact)                                                     \
    X(int32_t, PhotoEffectBlendMode, 0, Exact)                                                     \
    X(int32_t, PhotoEffect, 0, Exact)                                                              \
    X(int32_t, EnableAddColor, 0, Exact)                                                           \
    X(int32_t, AddColorOpacity, 100, Exact)                                                        \
    X(int32_t, AddColorBlendMode, 0, Exact)                                                        \
    X(int32_t, AddColorColor, 0, Exact)                                                            \
    X(int32_t, EnableGradientMap, 0, Exact)                                                        \
    X(int32_t, GradientMapOpacity, 100, Exact)                                                     \
    X(int32_t, GradientMapBlendMode, 0, Exact)                                                     \
    X(int32_t, GradientMapColorDark, 0xFF0000, Exact)                                              \
    X(int32_t, GradientMapColorLight, 0x7CFF, Exact)

// Cross process, photo effect, added colour and gradient map; its Version key is
// "CrossProcess.Version".
struct DevelopStyle {
    // A disabled look still counts: with EnableAddColor 0 on both sides, different AddColorColor
    // values make the groups unequal.
    RF_DECLARE_FIELDS(DevelopStyle, RF_STYLE_FIELDS)
    int IsEqual(const DevelopStyle& other) const;
};

// ProportionConstrainedOriginal is Exact, which lets IsEqual test it on one side only.
// ProportionNum and ProportionDen both start at 0, so a ratio must not be formed from them without
// a test for 0.
#define RF_CROP_FIELDS(X)                                                                          \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Automatic, 1, Exact)                                                                \
    X(double, Left, 0, Near)                                                                       \
    X(double, Top, 0, Near)                                                                        \
    X(double, Right, 1.0, Near)                                                                    \
    X(double, Bottom, 1.0, Near)                                                                   \
    X(int32_t, ProportionConstrained, 1, Exact)                                                    \
    X(int32_t, ProportionConstrainedOriginal, 1, Exact)                                            \
    X(int32_t, ProportionOrientation, 2, Exact)                                                    \
    X(int32_t, ProportionNum, 0, Skip)                                                             \
    X(int32_t, ProportionDen, 0, Skip)

// With ProportionConstrainedOriginal 1, proportions 3:2 and 4:3 compare equal. With 0 they do not,
// and neither do 3:2 and 6:4, since numerator and denominator are compared one by one and not as a
// ratio.
struct DevelopCrop {
    RF_DECLARE_FIELDS(DevelopCrop, RF_CROP_FIELDS)
    // The proportion counts only while the original proportion is not kept.
    int IsEqual(const DevelopCrop& other) const;
};

// EyePositions is Skip because its tolerance is neither Exact nor Near: an absolute 0.001, not a
// relative one. The two value lists compare as vectors, so a different length or order is a
// difference. Nothing in the struct keeps the three lists at equal length.
#define RF_RED_EYE_FIELDS(X)                                                                       \
    X(EyePointList, EyePositions, EyePointList(), Skip)                                            \
    X(ValueList, EyeSizes, ValueList(), Exact)                                                     \
    X(ValueList, EyeDarkeningAmounts, ValueList(), Exact)                                          \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Exact)

// One element per eye in each array; the switches come after them.
struct DevelopRedEye {
    // An eye at x 0.2500 and one at 0.2505 match, but sizes of 0.01 and 0.0100001 do not.
    RF_DECLARE_FIELDS(DevelopRedEye, RF_RED_EYE_FIELDS)
    // Eye positions within 0.001 per coordinate, sizes and amounts exactly.
    int IsEqual(const DevelopRedEye& other) const;
};

// Version is Skip here, unlike in the other groups that have one, so records of different versions
// with the same strokes can be equal. ResetFields still restores every entry, putting an empty
// CDIBPtr and zeroed rectangle and points in place. Strokes is Exact: the texts must match in
// number, order and content.
#define RF_CLONE_HEAL_FIELDS(X)                                                                    \
    X(int32_t, Active, 0, Exact)                                                                   \
    X(int32_t, Version, 9, Skip)                                                                   \
    X(StrokeTextList, Strokes, StrokeTextList(), Exact)                                            \
    X(CDIBPtr, SourceImage, CDIBPtr(), Skip)                                                       \
    X(RECT, TargetRect, RECT(), Skip)                                                              \
    X(POINT, TargetPoint, POINT(), Skip)                                                           \
    X(POINT, SourcePoint, POINT(), Skip)

// Clone and heal stroke texts; the image and places after them serve a run mode that is never
// selected, and are kept, copied and reset only.
struct DevelopCloneHeal {
    // Only Active and Strokes decide equality, so swapping SourceImage does not make the group
    // count as changed.
    RF_DECLARE_FIELDS(DevelopCloneHeal, RF_CLONE_HEAL_FIELDS)
    int IsEqual(const DevelopCloneHeal& other) const;
};

// The order matters to code that fills the struct by position: ShadowsHue is the first member, and
// Version comes before Active, the reverse of the other groups.
#define RF_SPLIT_TONE_FIELDS(X)                                                                    \
    X(int32_t, ShadowsHue, 0, Exact)                                                               \
    X(int32_t, ShadowsSaturation, 0, Exact)                                                        \
    X(int32_t, HighlightsHue, 0, Exact)                                                            \
    X(int32_t, HighlightsSaturation, 0, Exact)                                                     \
    X(int32_t, Balance, 0, Exact)                                                                  \
    X(int32_t, Version, 9, Exact)                                                                  \
    X(int32_t, Active, 0, Exact)

// The header words come after the five values.
struct DevelopSplitTone {
    // The hues count even while their saturations are 0, and Balance counts with both at 0.
    RF_DECLARE_FIELDS(DevelopSplitTone, RF_SPLIT_TONE_FIELDS)
    int IsEqual(const DevelopSplitTone& other) const;
};
