// Times the adjustment effects with look-up tables and inner graphs on one 1920x1080 frame: the
// 3-D colour table, a photo look, local contrast, white balance, the unsharp mask and the local
// tone map's smooth, each drawn into a target as a layer's chain is applied. Every time is given
// as a ratio to copying the same bytes in the same run ("over_copy"), beside ffmpeg's nearest
// filter on the same frame ("ffmpeg_over_copy", and "ffmpeg_over_ours": above 1 we are faster):
// lut3d with the same table written as a ".cube", ffmpeg's widest unsharp for local contrast,
// colortemperature, unsharp, and the bilateral smooth for the tone map's edge-preserving base;
// vips sharpen beside the unsharp mask too. The peers run as whole processes (no shell) on the
// same cores as we do, alternated, medians of a few runs, start-up taken out.
#include "bench/EffectScene.h"
#include "bench/FrameBench.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "develop/D2DEffectLocalToneMap.h"
#include "effects/D2DCustomEffect.h"
#include "effects/D2DEffect3DLUT.h"
#include "effects/D2DEffectLCE.h"
#include "effects/D2DEffectPhotoEffect.h"
#include "effects/D2DEffectUnsharpMask.h"
#include "effects/D2DEffectWhiteBalance.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const rfbench::StatedContext kStated(
    "lookup effects",
    "ffmpeg (lut3d, unsharp, colortemperature, bilateral) and vips sharpen as whole processes, "
    "start-up taken out; a copy of the same bytes",
    "1920x1080 frame; ours and the peers on the same 4 pinned cores, 3 alternated runs, medians");

using namespace rfbench;

constexpr int kCores = 4;  // ours and the peers', the same ones
constexpr int kRounds = 3; // runs of each peer command, alternated

// A warm look: a colour matrix toward sepia, then a gentle S curve. In and out 0..1.
void Look(double r, double g, double b, double out[3]) {
    const double m[3] = {0.55 * r + 0.45 * g + 0.1 * b, 0.3 * r + 0.6 * g + 0.1 * b,
                         0.2 * r + 0.35 * g + 0.4 * b};
    for (int c = 0; c < 3; ++c) {
        const double v = std::clamp(m[c], 0.0, 1.0);
        out[c] = v * v * (3 - 2 * v) * 0.6 + v * 0.4;
    }
}

// The frame (colour ramps with detail, opaque, premultiplied BGRA) and the peers' files.
struct Files {
    std::vector<BYTE> frame;
    std::filesystem::path folder;
    Files() : frame(rfbench::RampFrame()) {
        folder = std::filesystem::temp_directory_path() /
                 ("rf_bench_lookup_effects_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "frame.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.data()), std::streamsize(kFrameBytes));
        WriteCube(33);
        WriteCube(64);
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    // The look as a ".cube" of n points per axis, red fastest.
    void WriteCube(int n) const {
        std::FILE* f = std::fopen(Path("look" + std::to_string(n) + ".cube").c_str(), "w");
        if (!f)
            return;
        std::fprintf(f, "LUT_3D_SIZE %d\n", n);
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    double o[3];
                    Look(r / double(n - 1), g / double(n - 1), b / double(n - 1), o);
                    std::fprintf(f, "%.6f %.6f %.6f\n", o[0], o[1], o[2]);
                }
        std::fclose(f);
    }
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

// ffmpeg's filter over the frame in milliseconds per frame: the median run over 61 frames less
// the one over 1 frame, over 60. 0 when ffmpeg is missing or fails.
double FfmpegMs(const std::string& filter) {
    auto command = [&](int frames) {
        return std::vector<std::string>{"ffmpeg",
                                        "-nostdin",
                                        "-v",
                                        "quiet",
                                        "-stream_loop",
                                        std::to_string(frames - 1),
                                        "-f",
                                        "rawvideo",
                                        "-pix_fmt",
                                        "bgra",
                                        "-s",
                                        "1920x1080",
                                        "-i",
                                        TheFiles().Path("frame.raw"),
                                        "-vf",
                                        filter,
                                        "-f",
                                        "null",
                                        "-"};
    };
    const std::vector<double> m = rfbench::AlternatedMedians({command(1), command(61)}, kRounds);
    if (m[0] <= 0 || m[1] <= 0)
        return 0;
    return std::max(0.0, (m[1] - m[0]) * 1000 / 60);
}

// vips sharpen of the frame in milliseconds: its run less a plain copy's. 0 without vips.
double VipsSharpenMs(double sigma) {
    const Files& f = TheFiles();
    const std::string raw = f.Path("raw.v"), in = f.Path("frame.v");
    // Sharpen works in Lab: the bands are declared as sRGB.
    if (!std::filesystem::exists(in) &&
        (rfbench::TimeProcess({"vips", "rawload", f.Path("frame.raw"), raw, "1920", "1080", "4"}) <=
             0 ||
         rfbench::TimeProcess({"vips", "copy", raw, in, "--interpretation", "srgb"}) <= 0))
        return 0;
    const std::vector<double> m = rfbench::AlternatedMedians(
        {{"vips", "copy", in, f.Path("copy.v")},
         {"vips", "sharpen", in, f.Path("sharp.v"), "--sigma", std::to_string(sigma)}},
        kRounds);
    if (m[0] <= 0 || m[1] <= 0)
        return 0;
    return std::max(0.0, (m[1] - m[0]) * 1000);
}

// The look's picture in the photo effect's layout: an 8 x 8 grid of 64 x 64 tiles, one per blue
// level, red across and green down; 24 bits, bottom row first.
class LookSource final : public CD2DEffectPhotoEffect::IResourceSource {
public:
    static constexpr UINT32 kId = 1;
    std::unique_ptr<CDIB> GetLUT(UINT32 id) override {
        if (id != kId)
            return nullptr;
        auto p = CDIB::ConstructAllocated(512, 512, 24, 0, nullptr, nullptr, FALSE, 0);
        for (int y = 0; y < 512; ++y) {
            BYTE* row = p->GetRow(511 - y);
            for (int x = 0; x < 512; ++x) {
                double o[3];
                Look((x % 64) / 63.0, (y % 64) / 63.0, ((y / 64) * 8 + x / 64) / 63.0, o);
                for (int c = 0; c < 3; ++c)
                    row[x * 3 + 2 - c] = BYTE(std::lround(o[c] * 255));
            }
        }
        return p;
    }
};

CD2DEffectPhotoEffect* g_photo = nullptr;

using Scene = rfbench::EffectScene;

Scene& TheScene() {
    static Scene scene(TheFiles().frame.data());
    return scene;
}

// The effects, set up on the scene's source.
ComPtr<ID2D1Effect> MakeLUT(Scene& s) {
    ComPtr<ID2D1Effect> e = CreateCustomD2DEffect<CD2DEffect3DLUT>(*s.wrapper);
    if (!e)
        return e;
    constexpr UINT32 n = 33;
    std::vector<float> table(std::size_t(n) * n * n * 3);
    for (UINT32 r = 0, i = 0; r < n; ++r)
        for (UINT32 g = 0; g < n; ++g)
            for (UINT32 b = 0; b < n; ++b, i += 3) {
                double o[3];
                Look(r / double(n - 1), g / double(n - 1), b / double(n - 1), o);
                for (int c = 0; c < 3; ++c)
                    table[i + c] = float(o[c]);
            }
    const LUTTileGrid grid = ComputeLUTTileGrid(n);
    static ComPtr<ID2D1Bitmap1> lut;
    lut = CreateLUTBitmapFromTable(*s.wrapper, table.data(), n, grid);
    e->SetValue(CD2DEffect3DLUT::PropDims, D2D1_VECTOR_2F{float(grid.first), float(grid.second)});
    e->SetInput(1, lut.Get());
    return e;
}

ComPtr<ID2D1Effect> MakePhoto(Scene& s) {
    const D2D1_PROPERTY_BINDING bindings[] = {{L"ColorLUTID", &CD2DEffectPhotoEffect::SetColorLUTID,
                                               &CD2DEffectPhotoEffect::GetColorLUTID}};
    auto create = [](IUnknown** out) {
        const HRESULT hr = CD2DEffectPhotoEffect::CreateInstance(out);
        if (hr == S_OK)
            g_photo = static_cast<CD2DEffectPhotoEffect*>(static_cast<ID2D1EffectImpl*>(*out));
        return hr;
    };
    ComPtr<ID2D1Effect> e;
    if (s.wrapper->GetFactory()->RegisterEffectFromString(CD2DEffectPhotoEffect::kClassId,
                                                          CD2DEffectPhotoEffect::kXml, bindings, 1,
                                                          create) != S_OK ||
        s.wrapper->GetDeviceContext()->CreateEffect(CD2DEffectPhotoEffect::kClassId, &e) != S_OK)
        return {};
    g_photo->SetResourceSource(std::make_shared<LookSource>());
    e->SetValue(CD2DEffectPhotoEffect::PropColorLUTID, LookSource::kId);
    return e;
}

ComPtr<ID2D1Effect> MakeLCE(Scene& s) {
    ComPtr<ID2D1Effect> e = CreateCustomD2DEffect<CD2DEffectLCE>(*s.wrapper);
    if (!e)
        return e;
    e->SetValue(CD2DEffectLCE::PropBrightening, 0.4f);
    e->SetValue(CD2DEffectLCE::PropDarkening, 0.3f);
    e->SetValue(CD2DEffectLCE::PropImageSize, D2D1_VECTOR_2F{float(kW), float(kH)});
    return e;
}

ComPtr<ID2D1Effect> MakeWhiteBalance(Scene& s) {
    ComPtr<ID2D1Effect> e = CreateCustomD2DEffect<CD2DEffectWhiteBalance>(*s.wrapper);
    if (!e)
        return e;
    e->SetValue(CD2DEffectWhiteBalance::PropTemperatureOffset, -0.4f);
    e->SetValue(CD2DEffectWhiteBalance::PropTintOffset, 0.1f);
    return e;
}

ComPtr<ID2D1Effect> MakeUnsharp(Scene& s) {
    ComPtr<ID2D1Effect> e = CreateCustomD2DEffect<CD2DEffectUnsharpMask>(*s.wrapper);
    if (!e)
        return e;
    e->SetValue(CD2DEffectUnsharpMask::PropStrength, 1.f);
    e->SetValue(CD2DEffectUnsharpMask::PropRadius, 4.f); // a deviation of 2 pixels
    e->SetValue(CD2DEffectUnsharpMask::PropThreshold, 0.f);
    e->SetValue(CD2DEffectUnsharpMask::PropDetail, 0.5f);
    return e;
}

ComPtr<ID2D1Effect> MakeToneMap(Scene& s) {
    ComPtr<ID2D1Effect> e = CreateCustomD2DEffect<CD2DEffectLocalToneMap>(*s.wrapper);
    if (!e)
        return e;
    e->SetValue(CD2DEffectLocalToneMap::PropRadius, 64.f);
    e->SetValue(CD2DEffectLocalToneMap::PropMultiscaleLevels, UINT32(4));
    return e;
}

void Report(benchmark::State& state, ComPtr<ID2D1Effect> (*make)(Scene&), const std::string& peer,
            double vipsSigma = 0) {
    cpu_set_t saved;
    sched_getaffinity(0, sizeof(saved), &saved);
    const int cores = rfbench::PinToFirstCores(kCores);
    Scene& scene = TheScene();
    ComPtr<ID2D1Effect> effect = make(scene);
    if (!effect) {
        sched_setaffinity(0, sizeof(saved), &saved);
        state.SkipWithError("the effect could not be created (shader files missing?)");
        return;
    }
    const double ours = scene.TimeDraws(state, effect.Get());
    const double copy = CopyMs(1);
    state.counters["cores"] = cores;
    state.counters["ms"] = ours;
    state.counters["copy_ms"] = copy;
    state.counters["over_copy"] = ours / copy;
    std::string label;
    if (const double ffmpeg = FfmpegMs(peer); ffmpeg > 0) {
        state.counters["ffmpeg_over_copy"] = ffmpeg / copy;
        state.counters["ffmpeg_over_ours"] = ffmpeg / ours;
        label = "ffmpeg " + peer;
    } else {
        label = "ffmpeg not installed or failed";
    }
    if (vipsSigma > 0) {
        if (const double vips = VipsSharpenMs(vipsSigma); vips > 0) {
            state.counters["vips_over_copy"] = vips / copy;
            state.counters["vips_over_ours"] = vips / ours;
            label += "; vips sharpen";
        }
    }
    state.SetLabel(label);
    sched_setaffinity(0, sizeof(saved), &saved);
}

#define RF_BENCH(Name, make, ...)                                                                  \
    void BM_##Name(benchmark::State& state) {                                                      \
        Report(state, make, __VA_ARGS__);                                                          \
    }                                                                                              \
    BENCHMARK(BM_##Name)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

RF_BENCH(LUT3D, MakeLUT, "lut3d=file=" + TheFiles().Path("look33.cube") + ":interp=trilinear")
RF_BENCH(PhotoEffect, MakePhoto,
         "lut3d=file=" + TheFiles().Path("look64.cube") + ":interp=trilinear")
RF_BENCH(LCE, MakeLCE, "unsharp=lx=13:ly=13:la=0.6:cx=13:cy=13:ca=0.6")
RF_BENCH(WhiteBalance, MakeWhiteBalance, "colortemperature=temperature=4000")
RF_BENCH(UnsharpMask, MakeUnsharp, "unsharp=lx=13:ly=13:la=1.0:cx=13:cy=13:ca=1.0", 2.0)
RF_BENCH(LocalToneMap, MakeToneMap, "bilateral=sigmaS=16:sigmaR=0.1:planes=7")

} // namespace

BENCHMARK_MAIN();
