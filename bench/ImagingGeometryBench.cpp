// Resizing and compositing at production sizes: 6000 x 4000 to 1500 x 1000 with the linear
// and the cubic resampling methods, and two 1920 x 1080 layers in three blend modes.
#include "bench/StatedContext.h"
#include "imaging/BlendModes.h"
#include "imaging/Composite.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/ImageGeometry.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

namespace {

// Times ResampleDIB and CompositeDIB on seeded noise through two shared bodies, Resize and
// Composite, which the small BM_ functions call with a method or blend mode. Each call of a body
// creates the image factory, makes its sources outside the timed loop and destroys the factory at
// its end. No image may therefore outlive the call that made it.
const rfbench::StatedContext
    kStated("imaging geometry",
            "none here (bench_imaging_vips sets resize and composite beside libvips)",
            "6000x4000 -> 1500x1000 linear and cubic; two 1920x1080 layers in three blend modes");

// Needs a live factory. Each byte is the low 8 bits of one draw, so a given seed and size give the
// same picture on every run.
CDIBPtr Noise(int width, int height, int bits, unsigned seed) {
    CDIBPtr dib = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    std::mt19937 random(seed);
    BYTE* p = dib->GetBits();
    for (UINT i = 0; i < dib->GetImageSize(); ++i)
        p[i] = static_cast<BYTE>(random());
    return dib;
}

struct Factory {
    Factory() { CreateDIBFactory(); }
    ~Factory() { DestroyDIBFactory(); }
};

void Resize(benchmark::State& state, int method) {
    // Declared before the images so that it is destroyed after them.
    Factory factory;
    const CDIBPtr source = Noise(6000, 4000, 24, 1);
    for (auto _ : state) {
        // The result is allocated and released within the pass, so both costs are part of the
        // time.
        CDIBPtr result = ResampleDIB(source, SIZE{1500, 1000}, method, nullptr, nullptr);
        benchmark::DoNotOptimize(result.Get());
    }
}

void BM_ResizeLinear(benchmark::State& state) {
    Resize(state, 1);
}
void BM_ResizeCubic(benchmark::State& state) {
    Resize(state, 5);
}

void Composite(benchmark::State& state, int mode) {
    Factory factory;
    const CDIBPtr bottom = Noise(1920, 1080, 24, 2);
    const CDIBPtr top = Noise(1920, 1080, 24, 3);
    // A duplicate has the size of bottom, which the memcpy in the loop relies on.
    CDIBPtr work = GetDIBFactory()->Duplicate(bottom);
    CompositeParams params;
    params.blendMode = mode;
    for (auto _ : state) {
        // CompositeDIB writes into work, so without this copy each pass would blend over the
        // previous result. The clock stops meanwhile to leave the copy out of the time.
        state.PauseTiming();
        std::memcpy(work->GetBits(), bottom->GetBits(), bottom->GetImageSize());
        state.ResumeTiming();
        CompositeDIB(work, CDIBPtr(), top, CDIBPtr(), params, nullptr, nullptr);
        benchmark::DoNotOptimize(work->GetBits());
    }
}

void BM_CompositeMultiply(benchmark::State& state) {
    Composite(state, BLEND_MULTIPLY);
}
void BM_CompositeScreen(benchmark::State& state) {
    Composite(state, BLEND_SCREEN);
}
void BM_CompositeOverlay(benchmark::State& state) {
    Composite(state, BLEND_OVERLAY);
}

} // namespace

BENCHMARK(BM_ResizeLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeCubic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeMultiply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeOverlay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
