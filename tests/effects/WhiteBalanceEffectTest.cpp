/*
 * Draws a 3 by 2 bitmap through the white balance effect at four pairs of temperature and tint and
 * compares the pixels with gains that CWhiteBalanceTintTemp computes on the CPU. The fixture
 * registers the pixel shaders before a test creates the effect.
 */
#include "EffectsTestSupport.h"
#include "effects/D2DCustomEffect.h"
#include "effects/D2DEffectWhiteBalance.h"
#include "effects/PixelShaders.h"
#include "imaging/WhiteBalanceTintTemp.h"

#include <cmath>

namespace {

class WhiteBalanceEffectTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
    }
};

} // namespace

TEST_F(WhiteBalanceEffectTest, GainsMultiplyTheChannels) {
    const std::vector<UINT32> src = {0xFF102030, 0xFF808080, 0x80402010,
                                     0xFFFFFFFF, 0xFF204060, 0xFF0A0B0C};
    ComPtr<ID2D1Bitmap1> source = MakeBgra(3, 2, src);
    const struct {
        float temperature, tint;
    } cases[] = {{0.f, 0.f}, {-0.5f, 0.f}, {0.4f, -0.3f}, {3.f, 0.f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temperature);
        ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<CD2DEffectWhiteBalance>(*wrapper);
        ASSERT_TRUE(effect);
        effect->SetValue(CD2DEffectWhiteBalance::PropTemperatureOffset, c.temperature);
        effect->SetValue(CD2DEffectWhiteBalance::PropTintOffset, c.tint);
        // The effect keeps the temperature within -1 to 1, so the case that sets 3 must read back
        // 1, and the expected gains are computed from that stored value.
        const float stored = std::clamp(c.temperature, -1.f, 1.f);
        EXPECT_EQ(effect->GetValue<float>(0), stored);
        effect->SetInput(0, source.Get());
        ComPtr<ID2D1Bitmap1> target = MakeBitmap(3, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        context->SetTarget(nullptr);
        const auto gains = CWhiteBalanceTintTemp::ComputeMultipliers(stored, c.tint);
        const std::vector<UINT32> out = Pixels(target.Get());
        for (std::size_t i = 0; i < src.size(); ++i) {
            // Colours are premultiplied, so no gain may lift a channel above alpha: in 0x80402010
            // red is 64 and alpha 128, and a gain of 3 would give 192, held to 128. Gains run red,
            // green, blue while channel 0 is blue, hence gains[2 - ch].
            const int a = Channel(src[i], 3);
            UINT32 expected = UINT32(a) << 24;
            for (int ch = 0; ch < 3; ++ch) // blue, green, red
                expected |=
                    UINT32(std::min<long>(a, std::lround(Channel(src[i], ch) * gains[2 - ch])))
                    << (8 * ch);
            EXPECT_TRUE(Near(out[i], expected, 1)) << i;
        }
        if (c.temperature == 0.f && c.tint == 0.f) {
            EXPECT_EQ(out, src) << "neutral gains";
        }
    }
}
