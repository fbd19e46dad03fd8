// CLCELightCurve: the two lighting curves of the develop's lighting step. Each turns the level
// of a local-brightness base image (0 .. 255) into a factor of at least 1: the brightening
// curve for the second base image, the darkening curve for the first. The curves are given
// outright, made from three sliders, from up to sixteen equaliser points, or searched from two
// joint histograms of the picture so that only a small share of it clips.
//
// The tuning values of the automatic curves are read once, at construction, from section "LCE"
// of the developer tuning file (platform/win/DeveloperTuning), each within its range.
//
// One object is used by one thread at a time; the automatic brightening curve shares its
// candidates out over the row pool.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class CLCELightCurve {
public:
    static constexpr int kLevels = 256;
    static constexpr int kHistogramEntries = kLevels * kLevels;
    using Curve = std::array<double, kLevels>;

    // Reads the tuning values; both curves 1, no histograms, cube-log form 0.
    CLCELightCurve();
    virtual ~CLCELightCurve();
    CLCELightCurve(const CLCELightCurve&) = delete;
    CLCELightCurve& operator=(const CLCELightCurve&) = delete;

    // Called after every change of the curves; does nothing here.
    virtual void OnCurvesChanged() {}

    // Both curves 1, the histograms freed.
    void Reset();
    void ResetBrighteningCurve();
    void ResetDarkeningCurve();
    void SetBrighteningCurve(const double values[kLevels]);
    void SetDarkeningCurve(const double values[kLevels]);
    void GetBrighteningCurve(double values[kLevels]) const;
    void GetDarkeningCurve(double values[kLevels]) const;
    const Curve& BrighteningCurve() const { return m_brightening; }
    const Curve& DarkeningCurve() const { return m_darkening; }
    // 0: linear clipping thresholds; 1: thresholds in the lighting step's cube-log domain.
    void SetCubeLogMode(int mode) { m_cubeLog = mode; }
    int CubeLogMode() const { return m_cubeLog; }

    // 256 x 256 counts each (row: base image level; column: channel value), or null. Nothing
    // happens when both are given and equal to the stored ones; otherwise each given one is
    // copied with its cumulative form, and the total is the sum of the last one stored.
    void SetHistograms(const std::int32_t* brighteningCounts, const std::int32_t* darkeningCounts);
    bool HasBrighteningHistogram() const { return m_brighteningCounts != nullptr; }
    bool HasDarkeningHistogram() const { return m_darkeningCounts != nullptr; }
    std::int64_t Total() const { return m_total; }

    // Three sliders over the shadow, midtone and highlight bands; true.
    bool ComputeSimpleCurves(double shadows, double midtones, double highlights);
    // n Gaussian bells on the curves as they are (the caller resets them first); sigma 0 means
    // 150 / n. A value that falls below 1 is raised to 1 at once.
    void ComputeEqualizerCurves(int n, const double* brighteningPoints,
                                const double* darkeningPoints, int reserved, double sigma,
                                double brightenMax, double darkenMax);
    // False, the curve unchanged, without the histogram the curve is searched from.
    bool ComputeAutoBrighteningCurve(double compression, double clipFraction, double amplitude);
    bool ComputeAutoDarkeningCurve(double compression, double clipFraction, double amplitude);

    // The steps of the automatic curves.
    // Candidate i of MOGNumCurves and its centre.
    double CandidateCentre(int i, double compression, bool brighten) const;
    void BuildCandidate(int i, double compression, bool brighten, Curve& curve) const;
    // The counts that a curve at gain a clips (the histograms must be there).
    std::int64_t ClippedAmount(const Curve& curve, double gain, bool brighten) const;
    // The gain at which the curve clips about the fraction of the total.
    double FindGain(const Curve& curve, double clipFraction, bool brighten) const;
    // curve <- (curve - 1) x gain + 1, at least 1, at most limit when the limit is 1 or more.
    static void ApplyGain(Curve& curve, double gain, double limit);

    // Tuning values (defaults 6, 3, 60, 70, 60, 70, 15).
    double MaxBrighteningFac = 6;
    double MaxDarkeningFac = 3;
    double FTGBrightenOffsetDelta = 60;
    double FTGDarkenOffsetDelta = 70;
    double MOGBrightenSigma = 60;
    double MOGDarkenSigma = 70;
    std::int32_t MOGNumCurves = 15;

private:
    using Counts = std::unique_ptr<std::int32_t[]>;
    using Sums = std::unique_ptr<std::int64_t[]>;
    // Copies given into counts with its cumulative form and total; false when memory is short.
    static bool StoreHistogram(const std::int32_t* given, Counts& counts, Sums& cumulative,
                               bool upper, std::int64_t& total);

    Curve m_brightening;
    Curve m_darkening;
    Counts m_brighteningCounts;
    Sums m_brighteningUpper; // U[g][v]: row g's counts at values >= v
    Counts m_darkeningCounts;
    Sums m_darkeningLower; // L[g][v]: row g's counts at values <= v
    // 64-bit: the sums of a large picture's three counts a pixel pass 32 bits.
    std::int64_t m_total = 0;
    int m_cubeLog = 0;
};
