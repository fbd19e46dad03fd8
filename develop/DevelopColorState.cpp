/*
 * Turns develop settings and a render request into the lookup tables and matrices of a 16-bit
 * colour pass. Prepare settles the white level, channel multipliers and camera matrix first,
 * because the exposure tables are computed from them, and then fills the curve, fill light,
 * lighting, contrast and output tables. Exposure, fill light and contrast each have a
 * one-dimensional table for a global amount and a two-dimensional one over sample and amount,
 * chosen when a brush or gradient carries such an amount. Tables stay allocated between calls and
 * several are rebuilt only on a change, so the settings are recorded after the last comparison
 * with the previous ones.
 */
#include "develop/DevelopColorState.h"

#include "develop/ChannelToneCurves.h"
#include "develop/ToneTableBuilders.h"
#include "develop/dng/DngColorSpec.h"
#include "develop/dng/DngTemperature.h"
#include "imaging/WhiteBalanceColorModel.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

namespace {

// The single-precision value of pi, which the contrast curve is defined with.
constexpr double kPiSingle = 3.1415927410125732;

// Rounds halves up and then limits the result: 12.5 gives 13 and -3 gives 0. The maximum must fit
// 16 bits, which Prepare ensures.
std::uint16_t ClampedSample(double value, int maximum) {
    return std::uint16_t(std::clamp(std::floor(value + 0.5), 0.0, double(maximum)));
}

// floor(value + 0.5) as an int; values beyond the int range end at its limits.
std::int32_t RoundedInt(double value) {
    const double v = std::floor(value + 0.5);
    // Written as a negation so that NaN, which fails every comparison, also lands here and becomes
    // 0.
    if (!(v > double(INT_MIN)))
        return std::isnan(v) ? 0 : INT_MIN;
    return v >= double(INT_MAX) ? INT_MAX : std::int32_t(v);
}

// An existing table is kept with its contents, so a table must be asked for with the same size
// each time. A new one starts zeroed.
template <class T>
void Allocate(std::unique_ptr<T[]>& table, std::size_t entries) {
    if (!table)
        table = std::make_unique<T[]>(entries);
}

// Decides between the global and the local form of a table: one active amount of this kind in a
// brush, gradient or radial gradient is enough.
bool AnyTuningAmount(const CDevelopParams& p, int kind) {
    return p.TuningBrushes.HasActiveAmount(kind) || p.TuningGradients.HasActiveAmount(kind) ||
           p.TuningRadialGradients.HasActiveAmount(kind);
}

// The view points into the buffer and ends at the first null, or at the buffer's end if there is
// none, so it must not outlive the settings.
std::wstring_view NameOf(const ProfileNameBuffer& name) {
    const auto end = std::find(name.begin(), name.end(), L'\0');
    return {name.data(), std::size_t(end - name.begin())};
}

// Compares the nodes in use only; what lies beyond NodeCount does not count as a change.
bool SameCurve(const CameraToneCurve& a, const CameraToneCurve& b) {
    if (a.NodeCount != b.NodeCount)
        return false;
    const int n = std::clamp(a.NodeCount, 0, 256);
    return std::equal(a.X.begin(), a.X.begin() + n, b.X.begin()) &&
           std::equal(a.Y.begin(), a.Y.begin() + n, b.Y.begin());
}

bool SameCurves(const std::array<CameraToneCurve, 4>& a, const std::array<CameraToneCurve, 4>& b) {
    for (int c = 0; c < 4; ++c)
        if (!SameCurve(a[c], b[c]))
            return false;
    return true;
}

// fill(x, l) = ln(1 + x (l - 1)) / ln l with l = 20 s + 1; s = 0 gives 0, the column the
// pixel pass never reads.
double FillCurve(double x, double s) {
    // s = 0.5 gives l = 11, which lifts x = 0.5 to ln 6 / ln 11, about 0.75, while 0 and 1 stay
    // where they are.
    const double l = s > 0.0 ? 20.0 * s + 1.0 : 1.0;
    return l > 1.0 ? std::log(1.0 + x * (l - 1.0)) / std::log(l) : 0.0;
}

// Moves x towards a sine-shaped S-curve by the weight a; a negative weight moves it away and
// flattens the middle. With a = 1, half = 32767 and maximum = 65535, x = 49151 rises to about
// 55937. Weights outside 0..1 can leave the range, so callers clamp the result.
double ContrastCurve(double x, double a, double half, int maximum) {
    return x + a * ((std::sin((x - half) * kPiSingle / maximum) + 1.0) * half - x);
}

// Positive amounts count double: 100 gives a weight of 2, but -100 gives -1.
double ContrastAmount(double amount) {
    return amount > 0.0 ? amount * 0.02 : amount * 0.01;
}

bool UsesLegacyCurve(const CDevelopParams& settings) {
    return settings.BrightnessContrastCurves->UseLegacyCameraCurve != 0;
}

} // namespace

// The camera matrix and the output matrix both take their working space from here, so they agree
// on the space between them.
const dng_color_space& MakeWorkingColorSpace(const CDevelopParams& settings) {
    return UsesLegacyCurve(settings) ? dng_space_sRGB::Get() : dng_space_ProPhoto::Get();
}

// The baseline is in stops: 1 doubles the exposure and 0 leaves it alone.
double GetBaselineExposureFactor(const CDevelopParams& settings, const CRAWRenderParams& render) {
    return UsesLegacyCurve(settings) ? 1.0 : std::exp2(render.GetBaselineExposure());
}

double GetEffectiveWhiteLevel(const CDevelopParams& settings, const CRAWRenderParams& render,
                              const DevelopRenderRequest& request) {
    // The profile's white counts from the black level and is scaled like the data: 4095 with a
    // black level of 255 and a scale of 16 gives 61440. The product is formed in 64 bits; a result
    // of 0 or less is replaced in BuildCameraColor.
    const std::int64_t w = render.GetProfileWhiteLevel();
    if (UsesLegacyCurve(settings) && w != 0)
        return double((w - request.RawInfo.BlackLevel) * std::int64_t(request.RawInfo.LevelScale));
    return double(request.RawInfo.RawWhiteLevel);
}

// Identity matrices stand in until a camera matrix and an output space have been built.
DevelopColorState::DevelopColorState()
    : m_cameraToWorking(dng_identity_matrix(3)), m_workingToOutput(dng_identity_matrix(3)) {}

bool DevelopColorState::Prepare(const CDevelopParams& settings, const DevelopRenderRequest& request,
                                const double* brightening, const double* darkening,
                                bool lightingAdjusted, int maximum, int levels) {
    // Tables have kLevels entries and are indexed up to maximum, so maximum has to stay below the
    // level count.
    if (maximum <= 0 || levels != kLevels || maximum >= levels) {
        DebugPrint(L"DevelopColorState: a maximum of %d over %d levels is not a 16-bit develop\n",
                   maximum, levels);
        return false;
    }
    if (!BuildCameraColor(settings, request, maximum))
        return false;
    BuildCameraCurveTable(settings, request);
    BuildFillLightTables(settings, maximum);
    BuildLightingTables(settings, brightening, darkening, lightingAdjusted);
    BuildContrastTables(settings, maximum);
    // Has to come last: it overwrites m_lastSettings, which the camera curve step still compares
    // with.
    BuildOutputColorSpace(settings, request);
    return true;
}

// Mixes the straight line with the iterated logarithm, the latter weighted by 0.7 g, so g = 0
// returns a unchanged. Small inputs read the table at the truncated index once it exists; larger
// ones are computed. The argument must not be negative.
double DevelopColorState::HighlightCurve(double a, double g) const {
    const double x = a / 65535.0;
    const double d =
        m_highlightLog && a < kIteratedLogEntries ? m_highlightLog[std::size_t(a)] : IteratedLog(x);
    const double b = 0.7 * g;
    return ((1.0 - b) * x + b * d) * 65535.0;
}

bool DevelopColorState::BuildCameraColor(const CDevelopParams& settings,
                                         const DevelopRenderRequest& request, int maximum) {
    m_whiteLevel = GetEffectiveWhiteLevel(settings, request.RawInfo.RenderParams, request);
    // The negated test also catches NaN. The white level is a divisor here and in the exposure
    // tables, so it must end up above 0.
    if (!(m_whiteLevel > 0.0)) {
        DebugPrint(L"DevelopColorState: white level %g taken as %d\n", m_whiteLevel, maximum);
        m_whiteLevel = maximum;
    }
    m_dataScale = maximum / m_whiteLevel;
    // One-plane data and cameras without a valid profile keep these neutral multipliers.
    m_multipliers = {1.0, 1.0, 1.0, 1.0};
    const int planes = request.RawInfo.PlaneCount;
    if (planes > 1 && planes <= int(kMaxColorPlanes) &&
        request.RawInfo.RenderParams.CameraProfile.IsValid(std::uint32_t(planes)) &&
        !BuildCameraMatrix(settings, request))
        return false;
    BuildExposureTables(settings, request, maximum);
    return true;
}

bool DevelopColorState::BuildCameraMatrix(const CDevelopParams& settings,
                                          const DevelopRenderRequest& request) {
    const std::uint32_t planes = std::uint32_t(request.RawInfo.PlaneCount);
    const CRAWRenderParams render = request.RawInfo.RenderParams;
    dng_camera_profile profile = render.CameraProfile;
    // Copies the second colour matrix and its illuminant over the first, so the white point no
    // longer blends two different colour matrices.
    if (UsesLegacyCurve(settings) && profile.HasColorMatrix2()) {
        profile.SetColorMatrix1(profile.ColorMatrix2());
        profile.SetCalibrationIlluminant1(profile.CalibrationIlluminant2());
    }
    const dng_host host;
    const std::unique_ptr<dng_negative> negative = host.Make_dng_negative();
    negative->SetColorChannels(planes);
    dng_color_spec spec(*negative, &profile);

    // Without a usable as-shot balance (a zero the request starts with, or one a decoder
    // reports) the camera is taken as balanced for D65.
    bool asShotUsable = true;
    // One zero, negative or non-finite multiplier rejects the whole set, since the reciprocals
    // below would be useless.
    for (std::uint32_t i = 0; i < planes; ++i)
        asShotUsable = asShotUsable && std::isfinite(request.AsShotMultipliers[i]) &&
                       request.AsShotMultipliers[i] > 0.0;
    if (!asShotUsable)
        DebugPrint(L"DevelopColorState: no usable as-shot white balance, D65 taken\n");
    // The neutral is the camera's answer to white, the reciprocal of the multipliers: 2, 1 and 1.6
    // give 0.5, 1 and 0.625.
    dng_vector neutral(planes);
    for (std::uint32_t i = 0; i < planes; ++i)
        neutral[i] = asShotUsable ? 1.0 / request.AsShotMultipliers[i] : 1.0;
    const dng_xy_coord asShotWhite = asShotUsable ? spec.NeutralToXY(neutral) : D65_xy_coord();

    std::array<double, 4> m{1.0, 1.0, 1.0, 1.0};
    const DevelopWhiteBalance& wb = *settings.WhiteBalance;
    if (wb.Active == 0 || wb.AsShot != 0) {
        for (std::uint32_t i = 0; i < planes; ++i)
            m[i] = asShotUsable ? request.AsShotMultipliers[i] : 1.0;
        spec.SetWhiteXY(asShotWhite);
    } else {
        const dng_xy_coord chosen = dng_temperature(wb.Temperature, wb.Tint).Get_xy_coord();
        // Strength is a percentage of the way from the as-shot white to the chosen one, measured
        // in xy: 50 stops halfway.
        spec.SetWhiteXY(asShotWhite + (wb.Strength * 0.01) * (chosen - asShotWhite));
        const dng_vector& cameraWhite = spec.CameraWhite();
        const double e = cameraWhite.MinEntry();
        // Limits the largest multiplier to about 3. A camera white of 0.2, 1 and 0.6 gives a scale
        // of 0.6 and multipliers of 3, 0.6 and 1; with a smallest entry of 0.5 the scale stays 1
        // and the largest multiplier is 2.
        const double scale = e >= 0.33 ? 1.0 : 3.0 * e;
        for (std::uint32_t i = 0; i < planes; ++i) {
            m[i] = scale / cameraWhite[i];
            // Has to follow the new multipliers, because the matrix below divides them out again.
            neutral[i] = 1.0 / m[i];
        }
    }
    // With three planes the fourth table entry repeats the multiplier of plane 1.
    if (planes == 3)
        m[3] = m[1];

    // Read from right to left: the neutral takes the multipliers out of the balanced samples, the
    // camera matrix leads to the profile connection space, and the last factor leads to the
    // working space.
    const dng_matrix k =
        MakeWorkingColorSpace(settings).MatrixFromPCS() * spec.CameraToPCS() * neutral.AsDiagonal();
    if (k.IsEmpty()) {
        DebugPrint(L"DevelopColorState: no camera matrix for %u planes\n", planes);
        return false;
    }
    // Stored together after the check, because the matrix is valid only for samples scaled by
    // these multipliers.
    m_multipliers = m;
    m_cameraToWorking = k;
    return true;
}

// k undoes the factor h that the exposure tables have applied, so the curve sees the unscaled
// product. With h = 0.8 a product of 70000 is stored as 56000, and 56000 x 1.25 leads back to
// 70000.
void DevelopColorState::FillHighlightTable(double k, double g) {
    std::int32_t* table = m_highlight.get();
    rfpar::ForRanges(0, kLevels, 4096, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            table[i] = RoundedInt(HighlightCurve(i * k, g));
    });
}

void DevelopColorState::BuildExposureTables(const CDevelopParams& settings,
                                            const DevelopRenderRequest& request, int maximum) {
    const DevelopExposure& exposure = *settings.Exposure;
    const double g = exposure.Active != 0 ? exposure.HighlightRecovery : 0.0;
    // The logarithm table is built once, together with the first highlight table and before the
    // first call of HighlightCurve below.
    if (g > 0.0 && !m_highlight) {
        Allocate(m_highlight, kLevels);
        BuildIteratedLogTable(m_highlightLog);
    }
    const double hc = HighlightCurve(maximum, g);
    // When h is below 1, products up to maximum / h survive the clamp to maximum and reach the
    // highlight table with their differences intact.
    const double h = g > 0.0 ? hc / maximum : 1.0;
    const double k = maximum / hc;
    const double b = GetBaselineExposureFactor(settings, request.RawInfo.RenderParams);
    const double w = m_whiteLevel;
    const std::array<double, 4> m = m_multipliers;

    if (!AnyTuningAmount(settings, kExposureAmount)) {
        const double e = (exposure.Active != 0 ? std::exp2(exposure.Exposure) : 1.0) * b;
        for (auto& table : m_exposure)
            Allocate(table, kLevels);
        rfpar::ForRanges(0, kLevels, 4096, [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                // Cuts at the white level before scaling, so that clipped samples end at maximum:
                // with w = 15000 and a maximum of 65535, 7500 becomes 32767.5 and anything from
                // 15000 up becomes 65535.
                const double o = std::min(double(i), w) * maximum / w;
                for (int j = 0; j < 4; ++j)
                    m_exposure[j][i] = ClampedSample(e * m[j] * o * h, maximum);
            }
        });
        if (g > 0.0)
            FillHighlightTable(k, g);
        return;
    }

    // Holds the inputs shared by all rows of the local tables. The local amounts are not part of
    // it, because the rows already cover their range.
    const LocalExposureKey key{m, b, maximum / w, g};
    if (m_localExposureKey && *m_localExposureKey != key)
        for (auto& table : m_localExposure)
            table.reset();
    // Tables that outlived the key test match the current inputs.
    if (m_localExposure[0])
        return;
    for (auto& table : m_localExposure)
        Allocate(table, std::size_t(kLocalExposureRows) * kLocalColumns);
    for (int r = 0; r < kLocalExposureRows; ++r) {
        // Seventy rows make one stop: row 350 is no change, row 420 is +1 and row 0 is -5, each on
        // top of the baseline factor.
        const double s = std::exp2(r / 70.0 - 5.0) * b;
        for (int n = 0; n < kLocalColumns; ++n) {
            // Column n stands for the sample 256 n.
            const double o = std::min(256.0 * n, w) * maximum / w;
            for (int j = 0; j < 4; ++j)
                m_localExposure[j][r * kLocalColumns + n] =
                    ClampedSample(s * m[j] * o * h, maximum);
        }
    }
    if (g > 0.0)
        FillHighlightTable(k, g);
    m_localExposureKey = key;
}

// Writes into the same three planes as the curves from the settings, the combined RGB curve first
// and then red, green and blue.
void DevelopColorState::BuildCameraCurvePlanes(const std::array<CameraToneCurve, 4>& c) {
    BuildChannelToneCurves(m_cameraCurve.get(), c[kCameraCurveRGB].NodeCount,
                           c[kCameraCurveRGB].X.data(), c[kCameraCurveRGB].Y.data(), 1.0,
                           c[kCameraCurveRed].NodeCount, c[kCameraCurveRed].X.data(),
                           c[kCameraCurveRed].Y.data(), 1.0, c[kCameraCurveGreen].NodeCount,
                           c[kCameraCurveGreen].X.data(), c[kCameraCurveGreen].Y.data(), 1.0,
                           c[kCameraCurveBlue].NodeCount, c[kCameraCurveBlue].X.data(),
                           c[kCameraCurveBlue].Y.data(), 1.0, kLevels, 0);
}

void DevelopColorState::BuildCameraCurveTable(const CDevelopParams& settings,
                                              const DevelopRenderRequest& request) {
    const auto identity = [this] {
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < kLevels; ++i)
                m_cameraCurve[std::size_t(c) * kLevels + i] = std::uint16_t(i);
    };
    // A new table starts as the identity, so it is usable whichever branch follows.
    if (!m_cameraCurve) {
        Allocate(m_cameraCurve, 3 * std::size_t(kLevels));
        identity();
    }
    const DevelopCurves& curves = *settings.BrightnessContrastCurves;
    const DevelopCurves& last = *m_lastSettings.BrightnessContrastCurves;
    if (curves.Active != 0 && curves.RGB.NodeCount > 0 && curves.R.NodeCount > 0 &&
        curves.G.NodeCount > 0 && curves.B.NodeCount > 0 && !curves.IsEqual(last)) {
        BuildChannelToneCurves(m_cameraCurve.get(), curves.RGB.NodeCount, curves.RGB.NodesX.data(),
                               curves.RGB.NodesY.data(), 1.0, curves.R.NodeCount,
                               curves.R.NodesX.data(), curves.R.NodesY.data(), 1.0,
                               curves.G.NodeCount, curves.G.NodesX.data(), curves.G.NodesY.data(),
                               1.0, curves.B.NodeCount, curves.B.NodesX.data(),
                               curves.B.NodesY.data(), 1.0, kLevels, 0);
    } else if (request.CameraCurvesValid != 0) {
        // Unchanged camera curves skip the rebuild. A change of Active forces it, because the
        // curves from the settings are written into the same table.
        if (!m_cameraCurveCache || !SameCurves(*m_cameraCurveCache, request.CameraCurves) ||
            curves.Active != last.Active) {
            BuildCameraCurvePlanes(request.CameraCurves);
            m_cameraCurveCache = request.CameraCurves;
        }
    } else {
        identity();
    }
}

void DevelopColorState::BuildFillLightTables(const CDevelopParams& settings, int maximum) {
    if (AnyTuningAmount(settings, kFillLightAmount)) {
        // No amount from the settings enters this table, so it is built once and kept.
        if (m_localFill)
            return;
        Allocate(m_localFill, std::size_t(kLocalFillRows) * kLocalColumns);
        std::uint16_t* table = m_localFill.get();
        rfpar::ForEach(0, kLocalColumns, 16, [&](int n) {
            for (int j = 0; j < kLocalColumns; ++j) {
                // Column j stands for a fill amount of j / 256, squared like the global amount
                // below: column 128 gives 0.25.
                const double s = (j / 256.0) * (j / 256.0);
                table[n * kLocalColumns + j] =
                    ClampedSample(FillCurve(256.0 * n / maximum, s) * maximum, maximum);
            }
        });
        // Row 256 would stand for the sample 65536, beyond any 16-bit maximum, so it repeats row
        // 255.
        std::copy_n(table + 255 * kLocalColumns, kLocalColumns, table + 256 * kLocalColumns);
        return;
    }
    const DevelopExposure& exposure = *settings.Exposure;
    if (exposure.Active == 0 || exposure.FillLight == 0.0)
        return;
    Allocate(m_fill, kLevels);
    const double s = exposure.FillLight * exposure.FillLight;
    std::uint16_t* table = m_fill.get();
    rfpar::ForRanges(0, kLevels, 4096, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            table[i] = ClampedSample(FillCurve(double(i) / maximum, s) * maximum, maximum);
    });
}

void DevelopColorState::BuildLightingTables(const CDevelopParams& settings,
                                            const double* brightening, const double* darkening,
                                            bool lightingAdjusted) {
    // Both gain arrays must hold kLightingEntries values; without them, or with lighting off, no
    // table is touched.
    if (!brightening || !darkening || settings.Lighting->Active == 0 || !lightingAdjusted)
        return;
    Allocate(m_brightenGain, kLightingEntries);
    Allocate(m_darkenGain, kLightingEntries);
    Allocate(m_darkenOffset, kLightingEntries);
    for (int i = 0; i < kLightingEntries; ++i) {
        // Gains are fixed point with 4096 for 1.0, cut off rather than rounded.
        m_brightenGain[i] = std::int32_t(brightening[i] * 4096.0);
        m_darkenGain[i] = std::int32_t(darkening[i] * 4096.0);
        // The offset makes up for what the darkening gain takes from full scale. A gain of 0.75 is
        // stored as 3072 with an offset of 16384, and 65535 x 0.75 + 16384 comes back to about
        // 65535.
        m_darkenOffset[i] = std::int32_t((1.0 - darkening[i]) * 65535.0 + 0.5);
    }
}

void DevelopColorState::BuildContrastTables(const CDevelopParams& settings, int maximum) {
    // Integer division: a maximum of 65535 gives 32767.
    const double half = maximum / 2;
    if (AnyTuningAmount(settings, kContrastAmount)) {
        if (m_localContrast)
            return;
        Allocate(m_localContrast, std::size_t(kLocalColumns) * kLocalColumns);
        std::int32_t* table = m_localContrast.get();
        rfpar::ForEach(0, kLocalColumns, 16, [&](int n) {
            for (int j = 0; j < kLocalColumns; ++j) {
                // Columns run from -100 at 0 through no change at 128 to +100 at 256.
                const double t = ContrastAmount(-100.0 + 0.78125 * j);
                const double v = std::floor(ContrastCurve(256.0 * n, t, half, maximum));
                // The clamp is needed because weights up to 2 overshoot at both ends and because
                // the last row starts from 65536.
                table[n * kLocalColumns + j] = std::int32_t(std::clamp(v, 0.0, double(maximum)));
            }
        });
        return;
    }
    const DevelopExposure& exposure = *settings.Exposure;
    const int q = exposure.Active != 0 ? exposure.Contrast : 0;
    if (q == 0)
        return;
    Allocate(m_globalContrast, kLevels);
    const double t = ContrastAmount(q);
    std::int32_t* table = m_globalContrast.get();
    // Fills up to and including maximum; entries above it keep the zeros of the allocation.
    rfpar::ForRanges(0, maximum + 1, 4096, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const double v = std::floor(ContrastCurve(i, t, half, maximum));
            table[i] = std::int32_t(std::clamp(v, 0.0, double(maximum)));
        }
    });
}

void DevelopColorState::BuildOutputColorSpace(const CDevelopParams& settings,
                                              const DevelopRenderRequest& request) {
    const DevelopColorProfile& profile = *settings.ColorProfile;
    const DevelopColorProfile& lastProfile = *m_lastSettings.ColorProfile;
    const bool legacy = UsesLegacyCurve(settings);
    const bool legacyChanged = legacy != UsesLegacyCurve(m_lastSettings);
    // The output matrix starts from the working space, so a switch of the legacy curve makes it
    // stale just as another profile does.
    if (NameOf(profile.ProfileName) != NameOf(lastProfile.ProfileName) ||
        profile.Active != lastProfile.Active || legacyChanged) {
        m_outputEncode.reset();
        m_outputTransferCode = 0;
    }
    if (!m_outputEncode && request.IsRaw != 0) {
        // An inactive profile or a name not matched below ends as sRGB. The comparison is exact,
        // including upper and lower case.
        const dng_color_space* space = &dng_space_sRGB::Get();
        int code = 0;
        const std::wstring_view name = NameOf(profile.ProfileName);
        if (profile.Active != 0 && name == L"ProPhoto.icm") {
            space = &dng_space_ProPhoto::Get();
            code = 2;
        } else if (profile.Active != 0 && name == L"ColorMatchRGB.icc") {
            space = &dng_space_ColorMatch::Get();
            code = 2;
        } else if (profile.Active != 0 && name == L"AdobeRGB1998.icc") {
            space = &dng_space_AdobeRGB::Get();
            code = 4;
        }
        Allocate(m_outputEncode, kLevels);
        BuildTransferTable(kLevels, code, m_outputEncode.get());
        m_outputTransferCode = code;
        // Goes from the working space to the connection space and from there to the output space.
        m_workingToOutput = space->MatrixFromPCS() * MakeWorkingColorSpace(settings).MatrixToPCS();
    }
    if (legacyChanged) {
        m_workingEncode.reset();
        m_workingDecode.reset();
        m_workingDecodeCode = 1;
    }
    // Both working tables are rebuilt if either is missing, which keeps encoding and decoding on
    // the same curve.
    if ((!m_workingEncode || !m_workingDecode) && request.IsRaw != 0) {
        Allocate(m_workingEncode, kLevels);
        Allocate(m_workingDecode, kLevels);
        BuildTransferTable(kLevels, legacy ? 0 : 2, m_workingEncode.get());
        m_workingDecodeCode = legacy ? 1 : 3;
        BuildTransferTable(kLevels, m_workingDecodeCode, m_workingDecode.get());
    }
    // From here on the next call measures its changes against these settings. A call that failed
    // earlier never gets here and leaves the old ones in place.
    m_lastSettings = settings;
}
