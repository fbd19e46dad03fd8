/*
 * Checks the path from a filter's ApplyOnGPU through the installed runner to an image in memory.
 * The runner gives a builder callback the context wrapper and a source bitmap, and draws the
 * effect it returns into a target of the requested size. A counter in the builder shows whether
 * the callback was reached when a step fails.
 */
#include "effects/FilterGpuRunner.h"

#include "EffectsTestSupport.h"
#include "imaging/PixelFormat.h"

namespace {

class CNoWork : public CImageFilter {
public:
    // Returns the input untouched, so a changed pixel can only come from the GPU path.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams&) override { return in; }
};

// Doubles red on the GPU: red' = 2 red, the other channels kept.
EffectBuilder DoubleRed(int& calls) {
    // The counter is captured by reference and must outlive the builder. The builder connects the
    // source itself and reports failure by returning an empty pointer.
    return [&calls](const std::shared_ptr<CDirect2DContextWrapper>& wrapper, ID2D1Bitmap1* source) {
        ++calls;
        ComPtr<ID2D1Effect> effect;
        if (wrapper->GetDeviceContext()->CreateEffect(CLSID_D2D1ColorMatrix, &effect) != S_OK)
            return ComPtr<ID2D1Effect>();
        D2D1_MATRIX_5X4_F m{};
        for (int i = 0; i < 4; ++i)
            m.m[i][i] = 1.f;
        m.m[0][0] = 2.f;
        effect->SetValue(D2D1_COLORMATRIX_PROP_COLOR_MATRIX, m);
        effect->SetInput(0, source);
        return effect;
    };
}

class FilterGpuRunnerTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        InstallFilterGpuRunner();
    }
    void TearDown() override {
        // The runner is global, so it is removed before the base class releases the manager and
        // does not stay installed for later tests.
        SetFilterGpuRunner(nullptr);
        EffectsTest::TearDown();
    }
};

} // namespace

TEST_F(FilterGpuRunnerTest, DrawsTheBuiltEffectIntoAnImageOfTheOutputSize) {
    CDIBPtr in = MakeDIB(6, 4, 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            BYTE* p = in->GetRow(y) + 4 * x;
            // The bytes are blue, green, red and alpha. Red 60 doubles to 120, well below the
            // limit of 255, so clamping cannot hide a wrong factor.
            p[0] = 10, p[1] = 20, p[2] = 60, p[3] = 255;
        }
    CNoWork filter;
    int calls = 0;
    const CDIBPtr out = filter.ApplyOnGPU(in, D2D1_SIZE_U{6, 4}, DoubleRed(calls));
    ASSERT_TRUE(out);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(out->GetPixelFormat(), PF_BGRA32);
    EXPECT_EQ(out->GetWidth(), 6);
    EXPECT_EQ(out->GetHeight(), 4);
    const BYTE* p = out->GetRow(2) + 4 * 3;
    EXPECT_NEAR(p[2], 120, 1);
    EXPECT_NEAR(p[0], 10, 1);
    EXPECT_EQ(p[3], 255);

    // a smaller target keeps the part of the drawing at the origin; 64 bits stay 64 bits
    CDIBPtr wide = MakeDIB(3, 3, 64);
    std::memset(wide->GetBits(), 0x40, wide->GetImageSize());
    // The request is smaller than the 3 x 3 source: the result takes its size from the argument,
    // not from the input.
    const CDIBPtr small = filter.ApplyOnGPU(wide, D2D1_SIZE_U{2, 1}, DoubleRed(calls));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->GetPixelFormat(), PF_RGBA64);
    EXPECT_EQ(small->GetWidth(), 2);
    EXPECT_EQ(small->GetHeight(), 1);
}

TEST_F(FilterGpuRunnerTest, NoEffectOrNoManagerGivesAnEmptyResult) {
    CNoWork filter;
    const CDIBPtr in = MakeDIB(4, 4, 32);
    int calls = 0;
    EXPECT_FALSE(filter.ApplyOnGPU(
        in, D2D1_SIZE_U{4, 4}, [&](const std::shared_ptr<CDirect2DContextWrapper>&, ID2D1Bitmap1*) {
            ++calls;
            return ComPtr<ID2D1Effect>();
        }));
    EXPECT_EQ(calls, 1) << "the builder was asked and gave nothing";
    EXPECT_FALSE(filter.ApplyOnGPU(in, D2D1_SIZE_U{4, 4}, EffectBuilder())) << "no builder";
    // The manager is dropped while the fixture still holds its own wrapper; the runner must look
    // for the manager, not for a live context.
    CDirect2DManager::ReleaseInstance();
    EXPECT_FALSE(filter.ApplyOnGPU(in, D2D1_SIZE_U{4, 4}, DoubleRed(calls)));
    EXPECT_EQ(calls, 1) << "without a manager the builder is not called";
}
