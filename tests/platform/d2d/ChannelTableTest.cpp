// Channel tables: their vector rows and their tables of two against the kernels run pixel by
// pixel through the 8-bit load and store a drawing uses.
#include "platform/d2d/ChannelTable.h"

#include "platform/d2d/FastRows.h"
#include "platform/d2d/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <latch>
#include <random>
#include <thread>
#include <vector>

namespace {

using rfd2d::ChannelTable;

float Constant(const D2D1ShaderArgs& args, int i) {
    float v = 0;
    std::memcpy(&v, args.constants + 4 * i, 4);
    return v;
}

template <class F>
void EachInput(const D2D1ShaderArgs& args, LONG y, float* row, F f) {
    for (LONG x = args.output.left; x < args.output.right; ++x, row += 4) {
        const D2D1_VECTOR_4F s = args.inputs[0].Load(x, y);
        f(s, row);
    }
}

// Colours through a curve of the unpremultiplied value, alpha kept (the three channels alike).
void CurveKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float power = Constant(args, 0);
    EachInput(args, y, row, [&](D2D1_VECTOR_4F s, float* o) {
        const float* in = &s.x;
        for (int c = 0; c < 3; ++c)
            o[c] = s.w > 0 ? std::pow(in[c] / s.w, power) * s.w : 0.f;
        o[3] = s.w;
    });
}
// Each channel scaled by its own factor, past 1 where the factor is (clamped when stored).
void ScaleKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    EachInput(args, y, row, [&](D2D1_VECTOR_4F s, float* o) {
        o[0] = s.x * Constant(args, 0);
        o[1] = s.y * Constant(args, 1);
        o[2] = s.z * Constant(args, 2);
        o[3] = s.w;
    });
}
// Everything fades by 1 - p, alpha too.
void FadeKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float keep = 1.f - Constant(args, 0);
    EachInput(args, y, row, [&](D2D1_VECTOR_4F s, float* o) {
        o[0] = s.x * keep, o[1] = s.y * keep, o[2] = s.z * keep, o[3] = s.w * keep;
    });
}

// Part of the way to an opaque orange: transparent black comes out coloured.
void TintKernel(const D2D1ShaderArgs& args, LONG y, float* row) {
    const float k = Constant(args, 0);
    EachInput(args, y, row, [&](D2D1_VECTOR_4F s, float* o) {
        o[0] = s.x * (1 - k) + k, o[1] = s.y * (1 - k) + 0.5f * k, o[2] = s.z * (1 - k);
        o[3] = s.w * (1 - k) + k;
    });
}

std::vector<BYTE> Floats(std::initializer_list<float> values) {
    std::vector<BYTE> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

struct Stage {
    D2D1PixelShaderKernel kernel;
    std::vector<BYTE> constants;
};

// The kernel over one pixel, loaded and stored as a drawing into an 8-bit bitmap does.
void RunPixel(const Stage& stage, const BYTE* in, BYTE* out, float* floats = nullptr) {
    float pixel[4];
    rfd2d::LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, in, 1, pixel);
    const D2D1ShaderImage view{pixel, {0, 0, 1, 1}, 4, {0, 0, 1, 1}};
    D2D1ShaderArgs args;
    args.inputs = &view;
    args.inputCount = 1;
    args.constants = stage.constants.data();
    args.constantSize = UINT32(stage.constants.size());
    args.output = {0, 0, 1, 1};
    float result[4];
    stage.kernel(args, 0, result);
    rfd2d::ClampToUnit(result, 4);
    rfd2d::StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, result, 1, out);
    if (floats)
        std::memcpy(floats, result, sizeof result);
}

// Premultiplied pixels, runs of opaque ones (as video gives) with others between, and a count
// that leaves a few over a whole number of vector steps.
std::vector<BYTE> MixedPixels(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> pixels(4 * std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const int run = (i / 40) % 4;
        const BYTE a = run == 3 && i % 7 == 0 ? BYTE(random() % 255) : run == 2 ? 0 : 255;
        BYTE* p = pixels.data() + 4 * std::size_t(i);
        for (int c = 0; c < 3; ++c)
            p[c] = BYTE(random() % (a + 1));
        p[3] = a;
    }
    return pixels;
}

const Stage kCurve{&CurveKernel, Floats({0.6f})};
const Stage kScale{&ScaleKernel, Floats({0.5f, 1.3f, 0.9f})};
const Stage kFade{&FadeKernel, Floats({0.35f})};
const Stage kTint{&TintKernel, Floats({0.3f})};

TEST(ChannelTableTest, RowsGiveTheKernelsBytesPixelByPixel) {
    const int count = 1000 + 5;
    const std::vector<BYTE> in = MixedPixels(count, 7);
    for (const Stage& stage : {kCurve, kScale, kFade, kTint}) {
        const auto table = ChannelTable::Of(stage.kernel, stage.constants);
        std::vector<BYTE> rows(in.size()), expected(in.size());
        table->ApplyBgra8(in.data(), count, rows.data());
        std::vector<float> floats(in.size()), expectedFloats(in.size());
        table->ApplyToFloats(in.data(), count, floats.data());
        for (int i = 0; i < count; ++i)
            RunPixel(stage, &in[4 * std::size_t(i)], &expected[4 * std::size_t(i)],
                     &expectedFloats[4 * std::size_t(i)]);
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(floats, expectedFloats);
        std::vector<BYTE> inPlace = in;
        table->ApplyBgra8(inPlace.data(), count, inPlace.data());
        EXPECT_EQ(inPlace, expected);
    }
}

TEST(ChannelTableTest, ATableOfTwoGivesTheBytesOfTheTwoPassesStoredBetween) {
    const int count = 777;
    const std::vector<BYTE> in = MixedPixels(count, 11);
    const std::vector<std::vector<Stage>> chains = {{kCurve, kFade},  {kFade, kCurve},
                                                    {kScale, kCurve}, {kCurve, kScale, kFade},
                                                    {kTint, kFade},   {kFade, kTint}};
    for (const auto& chain : chains) {
        std::shared_ptr<const ChannelTable> fused;
        for (const Stage& stage : chain)
            fused = ChannelTable::Then(fused, ChannelTable::Of(stage.kernel, stage.constants));
        std::vector<BYTE> rows(in.size()), expected = in, stored(4);
        std::vector<float> floats(in.size()), expectedFloats(in.size());
        fused->ApplyBgra8(in.data(), count, rows.data());
        fused->ApplyToFloats(in.data(), count, floats.data());
        for (int i = 0; i < count; ++i) {
            BYTE* p = &expected[4 * std::size_t(i)];
            for (const Stage& stage : chain) {
                RunPixel(stage, p, stored.data(), &expectedFloats[4 * std::size_t(i)]);
                std::memcpy(p, stored.data(), 4);
            }
        }
        EXPECT_EQ(rows, expected) << chain.size() << " stages";
        EXPECT_EQ(floats, expectedFloats) << chain.size() << " stages";
    }
}

// The rows of the alphas below full are made when first needed: threads that need the same
// ones at once each get the kernel's bytes.
TEST(ChannelTableTest, RowsFirstNeededByThreadsAtOnceGiveTheKernelsBytes) {
    constexpr int kThreads = 4;
    // Constants of its own, so that the table is new.
    const Stage stage{&ScaleKernel, Floats({0.71f, 1.17f, 0.43f})};
    const auto table = ChannelTable::Of(stage.kernel, stage.constants);
    // Every alpha with a few colours each, in a different order for every thread.
    std::vector<BYTE> in;
    for (int a = 0; a < 256; ++a)
        for (const int c : {0, a / 2, a})
            in.insert(in.end(), {BYTE(c), BYTE(a - c), BYTE(c / 3), BYTE(a)});
    const int count = int(in.size() / 4);
    std::vector<BYTE> expected(in.size());
    for (int i = 0; i < count; ++i)
        RunPixel(stage, &in[4 * std::size_t(i)], &expected[4 * std::size_t(i)]);
    std::vector<std::vector<BYTE>> inputs(kThreads, in), outputs(kThreads);
    std::vector<std::vector<int>> orders(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        std::mt19937 random(unsigned(t + 1));
        orders[t].resize(std::size_t(count));
        for (int i = 0; i < count; ++i)
            orders[t][std::size_t(i)] = i;
        std::shuffle(orders[t].begin(), orders[t].end(), random);
        for (int i = 0; i < count; ++i)
            std::memcpy(&inputs[t][4 * std::size_t(i)], &in[4 * std::size_t(orders[t][i])], 4);
        outputs[t].resize(in.size());
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            table->ApplyBgra8(inputs[t].data(), count, outputs[t].data());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(0, std::memcmp(&outputs[t][4 * std::size_t(i)],
                                     &expected[4 * std::size_t(orders[t][i])], 4))
                << "thread " << t << ", alpha " << int(in[4 * std::size_t(orders[t][i]) + 3]);
}

} // namespace
