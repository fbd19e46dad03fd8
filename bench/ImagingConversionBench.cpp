// Conversions of a 6000 x 4000 image between 24-bit BGR and 32-bit BGRA (premultiplied) and
// between 8 and 16 bits per channel. bench_imaging_vips sets the 8-bit ones beside vips.
#include "bench/StatedContext.h"
#include "imaging/AlphaUtilities.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DedicatedConverters.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>

namespace {

// Times ConvertDIB, and in one case PremultiplyDIB after it, on a single fixed noise picture. The
// inputs are function statics built on first use and kept for the whole run, so the benchmarks
// share them and must not change them. Each benchmark touches its input before its timing loop,
// then converts it once per pass and reports a byte rate reckoned on the input's size.
const rfbench::StatedContext
    kStated("imaging conversions",
            "none here (bench_imaging_vips sets the 8-bit conversions beside libvips)",
            "6000x4000, 24 <-> 32 bits and 8 <-> 16 bits a channel");

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Does nothing but return 1, so it adds next to no cost of its own to the run that takes the
// progress path.
int KeepGoing(void*, UINT, UINT) {
    return 1;
}

struct FactoryHolder {
    FactoryHolder() { CreateDIBFactory(); }
    ~FactoryHolder() { DestroyDIBFactory(); }
};

// The static holder creates the factory on the first call, before any image exists. Statics are
// destroyed in reverse order of completion, so the images kept by the functions below go before
// the factory does.
CDIBPtr MakeNoise(int bits) {
    static FactoryHolder holder;
    CDIBPtr dib = GetDIBFactory()->GetDIB(kWidth, kHeight, bits, 0, nullptr, nullptr, FALSE, 0);
    std::uint32_t state = 42;
    BYTE* p = dib->GetBits();
    for (UINT i = 0; i < dib->GetImageSize(); ++i) {
        // The state wraps modulo 2^32 and starts from a fixed seed, so every run converts the same
        // bytes. The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        state = state * 1664525u + 1013904223u;
        p[i] = static_cast<BYTE>(state >> 24);
    }
    return dib;
}

const CDIBPtr& Bgr() {
    static CDIBPtr image = MakeNoise(24);
    return image;
}

const CDIBPtr& Rgba64() {
    static CDIBPtr image = ConvertDIB(Bgr(), PF_RGBA64);
    return image;
}

void SetBytes(benchmark::State& state, const CDIBPtr& in) {
    // Only input bytes count: a 24-bit source has 6000 x 4000 x 3 = 72,000,000 bytes of pixels and
    // a 64-bit one 192,000,000. Rates of opposite directions therefore rest on different sizes;
    // compare times instead.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * in->GetImageSize());
}

void BM_BGR24ToBGRA32Premultiplied(benchmark::State& state) {
    Bgr(); // inputs are made before the clock runs
    for (auto _ : state) {
        CDIBPtr bgra = ConvertDIB(Bgr(), PF_BGRA32);
        CDIBPtr premultiplied = PremultiplyDIB(bgra);
        benchmark::DoNotOptimize(premultiplied.Get());
    }
    SetBytes(state, Bgr());
}

void BM_BGR24ToBGRA32(benchmark::State& state) {
    Bgr();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertDIB(Bgr(), PF_BGRA32).Get());
    SetBytes(state, Bgr());
}

// With a progress callback the rows run in order on one thread, as reported progress must.
void BM_BGR24ToBGRA32WithProgress(benchmark::State& state) {
    Bgr();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertDIB(Bgr(), PF_BGRA32, KeepGoing, nullptr).Get());
    SetBytes(state, Bgr());
}

void BM_BGRA32ToBGR24(benchmark::State& state) {
    // Being static, this image is converted once, even when the library calls the function again
    // to settle its iteration count.
    static CDIBPtr bgra = ConvertDIB(Bgr(), PF_BGRA32);
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertDIB(bgra, PF_BGR24).Get());
    SetBytes(state, bgra);
}

void BM_BGR24ToRGBA64(benchmark::State& state) {
    Bgr();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertDIB(Bgr(), PF_RGBA64).Get());
    SetBytes(state, Bgr());
}

void BM_RGBA64ToBGR24(benchmark::State& state) {
    Rgba64();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertDIB(Rgba64(), PF_BGR24).Get());
    SetBytes(state, Rgba64());
}

} // namespace

// Wall time is the measure because the library's default CPU time covers the calling thread alone
// and would miss rows done by other threads.
BENCHMARK(BM_BGR24ToBGRA32Premultiplied)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BGR24ToBGRA32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BGR24ToBGRA32WithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BGRA32ToBGR24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BGR24ToRGBA64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGBA64ToBGR24)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
