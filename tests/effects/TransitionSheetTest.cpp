// Writes a contact sheet of every transition: one row per type, five progress values over each
// of two picture pairs, the outgoing picture through the type's chain and transform over the
// incoming one, as the layer graph composes them, cut to the area the transform keeps.
// "transition-contact-sheet.png" beside the test programs.
#include "EffectsTestSupport.h"
#include "PngWriter.h"
#include "TransitionTestSupport.h"
#include "effects/D2DTransition.h"
#include "effects/LayerEffectGraph.h"

#include <cmath>

namespace {

constexpr UINT32 kW = 96, kH = 54, kGap = 4;
constexpr float kProgress[] = {0.f, 0.25f, 0.5f, 0.75f, 1.f};

// Two picture pairs: warm gradient with rings over cool bars; a photo-like ramp over a checker.
std::vector<UINT32> Picture(int which) {
    std::vector<UINT32> p(kW * kH);
    for (UINT32 y = 0; y < kH; ++y)
        for (UINT32 x = 0; x < kW; ++x) {
            UINT32 r, g, b;
            const double dx = x - kW / 2.0, dy = y - kH / 2.0, d = std::hypot(dx, dy);
            switch (which) {
            case 0: // outgoing A: warm, rings
                r = 200 + UINT32(55 * x / kW);
                g = UINT32(120 + 100 * (int(d / 6) % 2));
                b = 40;
                break;
            case 1: // incoming A: cool bars
                r = 30;
                g = 60 + 40 * ((x / 12) % 2);
                b = 160 + UINT32(90 * y / kH);
                break;
            case 2: // outgoing B: grey ramp with a dark diagonal
                r = g = b = (x + y) % 24 < 3 ? 20 : 60 + 180 * x / kW;
                break;
            default: // incoming B: green checker
                r = 20;
                g = ((x / 8 + y / 8) % 2) ? 200 : 90;
                b = 60;
                break;
            }
            p[y * kW + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return p;
}

using TransitionSheetTest = EffectsTest;

} // namespace

TEST_F(TransitionSheetTest, WritesAContactSheetOfEveryType) {
    const UINT32 columns = 10, rows = kD2DTransitionTypeCount;
    const UINT32 sheetW = columns * (kW + kGap) + kGap, sheetH = rows * (kH + kGap) + kGap;
    std::vector<uint8_t> sheet(std::size_t(sheetW) * sheetH * 4, 255);
    int drawn = 0;
    for (int type = 0; type < kD2DTransitionTypeCount; ++type)
        for (int pair = 0; pair < 2; ++pair)
            for (int k = 0; k < 5; ++k) {
                auto t = CreateD2DTransitionOfType(type);
                t->SetProgress(kProgress[k]);
                t->SetExtent(type == 18 || type == 19 ? int(kH) : int(kW));
                t->SetDirection(1);
                LayerCompositeParams r;
                r.context = wrapper;
                r.background = MakeBgra(kW, kH, Picture(2 * pair + 1));
                r.layerImage = MakeBgra(kW, kH, Picture(2 * pair));
                r.destinationRect = {0, 0, LONG(kW), LONG(kH)};
                r.chains = std::make_shared<CAdjustmentLayerEffectChainList>();
                if (const auto chain = t->CreateEffect(wrapper)) {
                    r.chains->push_back(chain);
                    ++drawn;
                }
                ComPtr<ID2D1Bitmap1> result;
                Frame([&] { result = BuildLayerEffectGraph(r); });
                ASSERT_TRUE(result);
                const auto px = Pixels(result.Get());
                const auto under = Picture(2 * pair + 1);
                // The transform only bounds what the outgoing picture keeps (the effect moves it).
                const D2D1_MATRIX_3X2_F m = t->GetTransform();
                const float keepLeft = std::max(0.f, m._31), keepTop = std::max(0.f, m._32);
                const float keepRight = std::min(float(kW), m._11 * kW + m._31);
                const float keepBottom = std::min(float(kH), m._22 * kH + m._32);
                const UINT32 ox = kGap + UINT32(pair * 5 + k) * (kW + kGap);
                const UINT32 oy = kGap + UINT32(type) * (kH + kGap);
                for (UINT32 y = 0; y < kH; ++y)
                    for (UINT32 x = 0; x < kW; ++x) {
                        const bool kept = float(x) >= keepLeft && float(x) < keepRight &&
                                          float(y) >= keepTop && float(y) < keepBottom;
                        const UINT32 v = kept ? px[y * kW + x] : under[y * kW + x];
                        uint8_t* o = &sheet[(std::size_t(oy + y) * sheetW + ox + x) * 4];
                        o[0] = uint8_t(v >> 16);
                        o[1] = uint8_t(v >> 8);
                        o[2] = uint8_t(v);
                        o[3] = 255;
                    }
            }
    EXPECT_GE(drawn, 18 * 10) << "the slides and the fourteen kernels draw";
    const std::string path =
        (ShaderFolder().parent_path() / "transition-contact-sheet.png").string();
    EXPECT_TRUE(WriteRgbaPng(path, sheetW, sheetH, sheet));
}
