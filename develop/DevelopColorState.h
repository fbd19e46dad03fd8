// DevelopColorState: the camera colour transform and the per-run tone tables of a RAW develop,
// everything the RAW colour rendering reads per pixel. Prepare brings it up to date at the start
// of each rendering call: the white balance and camera matrix, the exposure tables, the camera
// curve, the fill, lighting and contrast tables and the output colour space. Tables whose
// content depends only on constants are built once; the others when a setting they depend on
// changes, judged against the settings of the previous call, which the state keeps.
//
// One develop owns one state and uses it from one thread; its table builders run on the row
// pool. Every table is allocated on first need and filled whole before it is handed out.
#pragma once

#include "develop/DevelopRenderRequest.h"
#include "develop/dng/DngColorSpace.h"
#include "imaging/DevelopParams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// The working space: sRGB primaries in legacy camera-curve mode, ProPhoto otherwise.
const dng_color_space& MakeWorkingColorSpace(const CDevelopParams& settings);
// 1 in legacy camera-curve mode, else 2 ^ BaselineExposure.
double GetBaselineExposureFactor(const CDevelopParams& settings, const CRAWRenderParams& render);
// In legacy mode with a profile white level w: (w - black level) x level scale; otherwise the
// shot's raw white level.
double GetEffectiveWhiteLevel(const CDevelopParams& settings, const CRAWRenderParams& render,
                              const DevelopRenderRequest& request);

class DevelopColorState {
public:
    static constexpr int kLevels = 65536;
    static constexpr int kLocalExposureRows = 700; // exposure r / 70 - 5 EV
    static constexpr int kLocalColumns = 256;      // input level 256 n
    static constexpr int kLocalFillRows = 257;     // row 256 repeats row 255
    static constexpr int kLightingEntries = 256;

    DevelopColorState();
    DevelopColorState(const DevelopColorState&) = delete;
    DevelopColorState& operator=(const DevelopColorState&) = delete;

    // The six steps in order. The two light curves (256 values each) may be absent;
    // lightingAdjusted says whether the Lighting group changes anything (the develop's query).
    // False, with a debug line, when the camera matrix cannot be built; nothing after it runs.
    bool Prepare(const CDevelopParams& settings, const DevelopRenderRequest& request,
                 const double* brightening, const double* darkening, bool lightingAdjusted,
                 int maximum = 65535, int levels = kLevels);

    // ((1 - 0.7 g) x + 0.7 g L(x)) x 65535 with x = a / 65535, L from the highlight log table
    // while it exists and a is inside it.
    double HighlightCurve(double a, double g) const;

    // The plane multipliers and the camera-to-working matrix, then the exposure tables.
    bool BuildCameraColor(const CDevelopParams& settings, const DevelopRenderRequest& request,
                          int maximum);
    void BuildCameraCurveTable(const CDevelopParams& settings, const DevelopRenderRequest& request);
    void BuildFillLightTables(const CDevelopParams& settings, int maximum);
    void BuildLightingTables(const CDevelopParams& settings, const double* brightening,
                             const double* darkening, bool lightingAdjusted);
    void BuildContrastTables(const CDevelopParams& settings, int maximum);
    // The output space, the transfer tables, then the settings kept for the next call.
    void BuildOutputColorSpace(const CDevelopParams& settings, const DevelopRenderRequest& request);

    // Null until built.
    const std::uint16_t* ExposureTable(int plane) const { return m_exposure[plane].get(); }
    // Row r (kLocalColumns entries) at r x kLocalColumns.
    const std::uint16_t* LocalExposureTable(int plane) const {
        return m_localExposure[plane].get();
    }
    const std::int32_t* WorkingEncodeTable() const { return m_workingEncode.get(); }
    const std::int32_t* WorkingDecodeTable() const { return m_workingDecode.get(); }
    const std::int32_t* OutputEncodeTable() const { return m_outputEncode.get(); }
    const std::int32_t* BrightenGain() const { return m_brightenGain.get(); }
    const std::int32_t* DarkenGain() const { return m_darkenGain.get(); }
    const std::int32_t* DarkenOffset() const { return m_darkenOffset.get(); }
    const std::int32_t* GlobalContrast() const { return m_globalContrast.get(); }
    // Row n (input block), column j (amount), kLocalColumns x kLocalColumns.
    const std::int32_t* LocalContrast() const { return m_localContrast.get(); }
    const std::uint16_t* FillTable() const { return m_fill.get(); }
    // kLocalFillRows rows of kLocalColumns.
    const std::uint16_t* LocalFillTable() const { return m_localFill.get(); }
    const double* HighlightLogTable() const { return m_highlightLog.get(); }
    const std::int32_t* HighlightTable() const { return m_highlight.get(); }
    // Planes red, green, blue, kLevels apart.
    const std::uint16_t* CameraCurveTable() const { return m_cameraCurve.get(); }

    const std::array<double, 4>& PlaneMultipliers() const { return m_multipliers; }
    // 3 x planes, the identity before the first build.
    const dng_matrix& CameraToWorking() const { return m_cameraToWorking; }
    // 3 x 3, the identity before the first build.
    const dng_matrix& WorkingToOutput() const { return m_workingToOutput; }
    int WorkingDecodeCode() const { return m_workingDecodeCode; }
    int OutputTransferCode() const { return m_outputTransferCode; }
    // The white level and data scale of the last camera colour build.
    double WhiteLevel() const { return m_whiteLevel; }
    double DataScale() const { return m_dataScale; }
    const CDevelopParams& LastSettings() const { return m_lastSettings; }

private:
    // What the local exposure tables were built with.
    struct LocalExposureKey {
        std::array<double, 4> multipliers{};
        double exposureFactor = 0;
        double dataScale = 0;
        double highlight = 0;
        bool operator==(const LocalExposureKey&) const = default;
    };

    bool BuildCameraMatrix(const CDevelopParams& settings, const DevelopRenderRequest& request);
    void BuildExposureTables(const CDevelopParams& settings, const DevelopRenderRequest& request,
                             int maximum);
    void FillHighlightTable(double k, double g);
    void BuildCameraCurvePlanes(const std::array<CameraToneCurve, 4>& curves);

    std::unique_ptr<std::uint16_t[]> m_exposure[4];
    std::unique_ptr<std::uint16_t[]> m_localExposure[4];
    std::optional<LocalExposureKey> m_localExposureKey;
    std::unique_ptr<std::int32_t[]> m_workingEncode;
    std::unique_ptr<std::int32_t[]> m_workingDecode;
    std::unique_ptr<std::int32_t[]> m_outputEncode;
    std::unique_ptr<std::int32_t[]> m_brightenGain;
    std::unique_ptr<std::int32_t[]> m_darkenGain;
    std::unique_ptr<std::int32_t[]> m_darkenOffset;
    std::unique_ptr<std::int32_t[]> m_globalContrast;
    std::unique_ptr<std::int32_t[]> m_localContrast;
    std::unique_ptr<std::uint16_t[]> m_fill;
    std::unique_ptr<std::uint16_t[]> m_localFill;
    std::unique_ptr<double[]> m_highlightLog;
    std::unique_ptr<std::int32_t[]> m_highlight;
    std::array<double, 4> m_multipliers{1.0, 1.0, 1.0, 1.0};
    dng_matrix m_cameraToWorking;
    dng_matrix m_workingToOutput;
    std::unique_ptr<std::uint16_t[]> m_cameraCurve;
    std::optional<std::array<CameraToneCurve, 4>> m_cameraCurveCache;
    CDevelopParams m_lastSettings;
    int m_workingDecodeCode = 0;
    int m_outputTransferCode = 0;
    double m_whiteLevel = 0;
    double m_dataScale = 0;
};
