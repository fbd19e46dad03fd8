/*
 * Fills two tables of 256 factors, one for brightening and one for darkening. The slider and
 * equaliser routes compute them from formulas alone, the equaliser adding to what the tables
 * already hold. The automatic route needs SetHistograms first: it builds candidate curves, scales
 * each with the gain at which ClippedAmount meets the wanted share, joins them by their highest
 * values and scales the result once more. FindGain and ClippedAmount only read the stored sums, so
 * candidates can be searched in parallel.
 */
#include "develop/LCELightCurve.h"

#include "platform/win/DeveloperTuning.h"
#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int N = CLCELightCurve::kLevels;

// 49^((257.5 / 255)^3): the cube-log image of the linear threshold 257.5.
const double kCubeLogQ = std::pow(49.0, 1.029701057662588);

int TuningValue(const std::wstring& file, LPCWSTR key, int defaultValue, int minimum, int maximum) {
    return ReadDeveloperTuningInt(file, L"LCE", key, defaultValue, minimum, maximum);
}

} // namespace

CLCELightCurve::CLCELightCurve() {
    const std::wstring file = DeveloperTuningFile();
    if (!file.empty()) {
        // Limits keep the searches finite: at least two candidates (one would divide by zero).
        MaxBrighteningFac = TuningValue(file, L"MaxBrighteningFac", 6, 1, 32);
        MaxDarkeningFac = TuningValue(file, L"MaxDarkeningFac", 3, 1, 32);
        FTGBrightenOffsetDelta = TuningValue(file, L"FTGBrightenOffsetDelta", 60, 0, 255);
        FTGDarkenOffsetDelta = TuningValue(file, L"FTGDarkenOffsetDelta", 70, 0, 255);
        MOGBrightenSigma = TuningValue(file, L"MOGBrightenSigma", 60, 1, 255);
        MOGDarkenSigma = TuningValue(file, L"MOGDarkenSigma", 70, 1, 255);
        MOGNumCurves = TuningValue(file, L"MOGNumCurves", 15, 2, 64);
    }
    // The curve arrays have no initialisers, so this call gives them their first values.
    Reset();
}

CLCELightCurve::~CLCELightCurve() = default;

// Leaves m_total, the cube-log mode and the tuning values alone, and does not call
// OnCurvesChanged.
void CLCELightCurve::Reset() {
    m_brightening.fill(1.0);
    m_darkening.fill(1.0);
    m_brighteningCounts.reset();
    m_brighteningUpper.reset();
    m_darkeningCounts.reset();
    m_darkeningLower.reset();
}

void CLCELightCurve::ResetBrighteningCurve() {
    m_brightening.fill(1.0);
    OnCurvesChanged();
}

void CLCELightCurve::ResetDarkeningCurve() {
    m_darkening.fill(1.0);
    OnCurvesChanged();
}

void CLCELightCurve::SetBrighteningCurve(const double values[kLevels]) {
    std::copy_n(values, N, m_brightening.begin());
    OnCurvesChanged();
}

void CLCELightCurve::SetDarkeningCurve(const double values[kLevels]) {
    std::copy_n(values, N, m_darkening.begin());
    OnCurvesChanged();
}

void CLCELightCurve::GetBrighteningCurve(double values[kLevels]) const {
    std::copy(m_brightening.begin(), m_brightening.end(), values);
}

void CLCELightCurve::GetDarkeningCurve(double values[kLevels]) const {
    std::copy(m_darkening.begin(), m_darkening.end(), values);
}

bool CLCELightCurve::StoreHistogram(const std::int32_t* given, Counts& counts, Sums& cumulative,
                                    bool upper, std::int64_t& total) {
    if (!counts)
        counts.reset(new (std::nothrow) std::int32_t[kHistogramEntries]);
    if (!cumulative)
        cumulative.reset(new (std::nothrow) std::int64_t[kHistogramEntries]);
    // Both buffers are dropped together: the automatic curves test only the counts, while
    // ClippedAmount reads the sums.
    if (!counts || !cumulative) {
        LogError("develop", "light curve: no memory for a histogram");
        counts.reset();
        cumulative.reset();
        return false;
    }
    std::copy_n(given, kHistogramEntries, counts.get());
    total = 0;
    // Each row is summed by itself. With 3 counts at level 254 and 5 at 255, the upper sums there
    // are 8 and 5. In either direction the last running value is the whole row, so the total does
    // not depend on upper.
    for (int g = 0; g < N; ++g) {
        const std::int32_t* row = counts.get() + g * N;
        std::int64_t* sums = cumulative.get() + g * N;
        std::int64_t running = 0;
        if (upper)
            for (int v = N - 1; v >= 0; --v)
                sums[v] = running += row[v];
        else
            for (int v = 0; v < N; ++v)
                sums[v] = running += row[v];
        total += running;
    }
    return true;
}

void CLCELightCurve::SetHistograms(const std::int32_t* brighteningCounts,
                                   const std::int32_t* darkeningCounts) {
    // A null pointer counts as changed, so passing a single histogram stores it again even if it
    // is equal.
    const auto unchanged = [](const std::int32_t* given, const Counts& stored) {
        return given && stored &&
               std::memcmp(given, stored.get(), kHistogramEntries * sizeof(std::int32_t)) == 0;
    };
    if (unchanged(brighteningCounts, m_brighteningCounts) &&
        unchanged(darkeningCounts, m_darkeningCounts))
        return;
    if (brighteningCounts)
        StoreHistogram(brighteningCounts, m_brighteningCounts, m_brighteningUpper, true, m_total);
    if (darkeningCounts)
        StoreHistogram(darkeningCounts, m_darkeningCounts, m_darkeningLower, false, m_total);
    OnCurvesChanged();
}

bool CLCELightCurve::ComputeSimpleCurves(double shadows, double midtones, double highlights) {
    const auto up = [](double x) { return std::max(x, 0.0); };
    const auto down = [](double x) { return std::min(x, 0.0); };
    const double s = shadows, m = midtones, h = highlights;
    // Shadows weigh fully below level 30 and highlights above 150, each fading as a Gaussian
    // beyond; midtones peak at 90 with a sigma of 50.
    for (int i = 0; i < N; ++i) {
        const double wS = i < 30 ? 1.0 : std::exp(-0.0002 * (i - 30) * (i - 30));
        const double wM = std::exp(-double((i - 90) * (i - 90)) / 5000.0);
        const double wH = i > 150 ? 1.0 : std::exp(-0.0002 * (i - 150) * (i - 150));
        // down() is never positive, so its subtracted terms add and both curves stay at 1 or more.
        // Shadows at 1 alone give 6 at level 0; midtones at -1 alone give 1.25 here and 1.5 for
        // darkening at level 90.
        m_brightening[i] = 1 + (5 * up(s) - 0.05 * down(s)) * wS +
                           (3 * up(m) - 0.25 * down(m)) * wM + (2 * up(h) - 0.25 * down(h)) * wH;
        m_darkening[i] = 1 - 0.1 * down(s) * wS + (0.1 * up(m) - 0.5 * down(m)) * wM +
                         (0.1 * up(h) - down(h)) * wH;
    }
    OnCurvesChanged();
    return true;
}

void CLCELightCurve::ComputeEqualizerCurves(int n, const double* brighteningPoints,
                                            const double* darkeningPoints, int /*reserved*/,
                                            double sigma, double brightenMax, double darkenMax) {
    if (n <= 0)
        return;
    if (sigma == 0)
        sigma = 150.0 / n;
    for (int i = 0; i < n; ++i) {
        // The centres span 0 to 255 evenly, 17 levels apart for 16 points; a single point sits in
        // the middle, which avoids dividing by zero.
        const double centre = n == 1 ? 127.5 : i * 255.0 / (n - 1);
        for (int j = 0; j < N; ++j) {
            const double g = std::exp(-(j - centre) * (j - centre) / (2 * sigma * sigma));
            // At its centre a point of 1 adds brightenMax - 1, so a maximum of 6 lifts 1 to 6. As
            // the floor applies after each bell, the order of the points matters: a dip cut off at
            // 1 does not reduce a later bell.
            m_brightening[j] =
                std::max(1.0, m_brightening[j] + g * (brightenMax - 1) * brighteningPoints[i]);
            m_darkening[j] =
                std::max(1.0, m_darkening[j] + g * (darkenMax - 1) * darkeningPoints[i]);
        }
    }
    OnCurvesChanged();
}

double CLCELightCurve::CandidateCentre(int i, double compression, bool brighten) const {
    // With the defaults and compression 1, the brightening centres run from 255 down to -60 and
    // the darkening centres from 0 up to 325. Centres outside the levels leave only a bell's tail
    // or no plateau in the table.
    const double share = i * compression / (MOGNumCurves - 1);
    return brighten ? 255 - share * (FTGBrightenOffsetDelta + 255)
                    : share * (FTGDarkenOffsetDelta + 255);
}

void CLCELightCurve::BuildCandidate(int i, double compression, bool brighten, Curve& curve) const {
    const double centre = CandidateCentre(i, compression, brighten);
    const double sigma = brighten ? MOGBrightenSigma : MOGDarkenSigma;
    for (int j = 0; j < N; ++j) {
        // The bell also equals 2 at its centre, so plateau and slope join without a jump.
        const bool plateau = brighten ? j < centre : j > centre;
        curve[j] = plateau ? 2.0 : 1 + std::exp(-(j - centre) * (j - centre) / (2 * sigma * sigma));
    }
}

std::int64_t CLCELightCurve::ClippedAmount(const Curve& curve, double gain, bool brighten) const {
    std::int64_t clipped = 0;
    for (int g = 0; g < N; ++g) {
        // The same scaling as ApplyGain, but without its upper limit.
        const double f = std::max(1.0, (curve[g] - 1) * gain + 1);
        if (brighten) {
            const int t = m_cubeLog != 0
                              ? int(255 * std::cbrt(std::log((kCubeLogQ - 1) / (f * f * f) + 1) /
                                                    std::log(50.0)) +
                                    0.5)
                              : int(std::ceil(257.5 / f));
            // Adding the cumulative sums weights each count by its depth past the threshold. At f
            // = 2 the linear t is 129, so one count at level 131 adds 3, through the sums at 129,
            // 130 and 131.
            const std::int64_t* upper = m_brighteningUpper.get() + g * N;
            for (int v = std::max(t, 0); v < N; ++v)
                clipped += upper[v];
        } else {
            // The mirror case: at f = 2, b is 127, and one count at level 125 adds 3.
            const int b = int(255 - 255.5 / f);
            const std::int64_t* lower = m_darkeningLower.get() + g * N;
            for (int v = 0; v <= b; ++v)
                clipped += lower[v];
        }
    }
    return clipped;
}

double CLCELightCurve::FindGain(const Curve& curve, double clipFraction, bool brighten) const {
    // At least 1, because a target of 0 would end the search at the first gain that clips nothing.
    const std::int64_t target =
        std::max<std::int64_t>(1, std::int64_t(m_total * clipFraction + 0.5));
    const double tolerance = (1.0 / 255) / *std::max_element(curve.begin(), curve.end());
    double e = 1.0;
    double lower = 0, upper = 0;
    bool hasLower = false, hasUpper = false;
    for (int round = 0; round < 20; ++round) {
        const std::int64_t c = ClippedAmount(curve, e, brighten);
        if (hasLower && hasUpper && upper - lower < tolerance)
            return e;
        // Until both bounds are known the gain grows by half or is halved; after that the interval
        // is bisected. If 1 clips too little and 1.5 too much, 1.25 is next.
        double next;
        if (c < target) {
            next = hasUpper ? (upper + e) / 2 : 1.5 * e;
            lower = e;
            hasLower = true;
        } else if (c > target) {
            next = hasLower ? (lower + e) / 2 : 0.5 * e;
            upper = e;
            hasUpper = true;
        } else {
            return e;
        }
        e = std::max(next, 0.0);
    }
    // When the target is never reached, the gain ends at 1.5 to the 20th, about 3325, and the
    // limit in ApplyGain has to hold the curve down.
    return e;
}

void CLCELightCurve::ApplyGain(Curve& curve, double gain, double limit) {
    for (double& k : curve) {
        k = (k - 1) * gain + 1;
        if (k < 1)
            k = 1;
        else if (limit >= 1)
            k = std::min(k, limit);
    }
}

bool CLCELightCurve::ComputeAutoBrighteningCurve(double compression, double clipFraction,
                                                 double amplitude) {
    if (!m_brighteningCounts)
        return false;
    std::vector<Curve> candidates(static_cast<std::size_t>(MOGNumCurves));
    // Each task writes only its own candidate, so no lock is needed.
    rfpar::ForEach(0, MOGNumCurves, 1, [&](int i) {
        Curve& k = candidates[std::size_t(i)];
        BuildCandidate(i, compression, true, k);
        ApplyGain(k, FindGain(k, clipFraction, true), MaxBrighteningFac);
    });
    for (int j = 0; j < N; ++j) {
        m_brightening[j] = 1.0;
        for (const Curve& k : candidates)
            m_brightening[j] = std::max(m_brightening[j], k[j]);
    }
    // The joined curve is at least as high as each candidate and can clip more, so its gain is
    // searched anew. The amplitude then scales the effect: 0 gives a flat curve of 1.
    ApplyGain(m_brightening, FindGain(m_brightening, clipFraction, true) * amplitude,
              MaxBrighteningFac);
    OnCurvesChanged();
    return true;
}

bool CLCELightCurve::ComputeAutoDarkeningCurve(double compression, double clipFraction,
                                               double amplitude) {
    if (!m_darkeningCounts)
        return false;
    Curve result;
    result.fill(1.0);
    for (int i = 0; i < MOGNumCurves; ++i) {
        Curve k;
        BuildCandidate(i, compression, false, k);
        ApplyGain(k, FindGain(k, clipFraction, false), MaxDarkeningFac);
        // Candidates are joined as they are made, so one working curve is enough in this serial
        // loop.
        for (int j = 0; j < N; ++j)
            result[j] = std::max(result[j], k[j]);
    }
    m_darkening = result;
    ApplyGain(m_darkening, FindGain(m_darkening, clipFraction, false) * amplitude, MaxDarkeningFac);
    OnCurvesChanged();
    return true;
}
