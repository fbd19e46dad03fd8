// The last looks of a development: the photo effect, add colour and the gradient map.
#include "../effects/EffectsTestSupport.h"
#include "develop/AddColor.h"
#include "develop/GradientMap.h"
#include "develop/PhotoEffect.h"
#include "effects/FilterGpuRunner.h"
#include "effects/PhotoEffectResourceSource.h"
#include "effects/PixelShaders.h"
#include "imaging/PixelFormat.h"
#include "platform/mfc/Resources.h"
#include "platform/win/NativePath.h"

#include <cmath>
#include <filesystem>
#include <random>

namespace {

// The drawing runner of the program, counting its draws and showing each built effect to a
// probe before it is drawn.
class ProbingRunner final : public CFilterGpuRunner {
public:
    // Counts the call before anything can fail, then hands the base runner a wrapped builder, so
    // the drawing itself is the real one and its pictures can be checked.
    CDIBPtr Draw(const CDIBPtr& in, D2D1_SIZE_U size, EffectBuilder builder) override {
        ++draws;
        EffectBuilder probed = [&, builder](const std::shared_ptr<CDirect2DContextWrapper>& w,
                                            ID2D1Bitmap1* source) {
            ComPtr<ID2D1Effect> effect = builder(w, source);
            // A builder may give no effect; that null goes back unchanged so that the base class
            // sees it, and the probe is handed only effects it can read.
            if (effect && probe)
                probe(effect.Get());
            return effect;
        };
        return CFilterGpuRunner::Draw(in, size, probed);
    }
    int draws = 0;
    // Stays set until replaced. The tests store lambdas that refer to their local variables, so
    // nothing may be drawn through this runner once those variables are gone.
    std::function<void(ID2D1Effect*)> probe;
};

// The static makes the resource file load once per process; later calls assert the remembered
// result. A failed ASSERT here leaves just this function, and the calling test goes on without its
// pictures.
void UseProgramResources() {
    static const bool added = [] {
        const std::filesystem::path file =
            std::filesystem::path(RF_PROGRAM_DIR) / "resources" / "effects.rfres";
        std::string error;
        const bool ok = rf::mfc::ProgramResources().AddFile(WidePath(file), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }();
    ASSERT_TRUE(added);
}

// Routes the filters' drawing through the probing runner for the length of one test, and supplies
// repeatable pictures and a pixel reader with one scale for all depths.
class FinalLooksTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
        SetFilterGpuRunner(&runner);
    }
    // The runner is a member of the fixture, so the registered pointer to it is cleared before the
    // fixture goes away.
    void TearDown() override {
        SetFilterGpuRunner(nullptr);
        EffectsTest::TearDown();
    }
    // Opaque colours of a fixed sequence, in format 296, 48 or 40.
    CDIBPtr Colours(int width, int height, int format, unsigned seed = 5) {
        const int bits = format == PF_RGBA64 ? 64 : format == PF_BGRA32 ? 32 : 24;
        CDIBPtr dib = MakeDIB(width, height, bits);
        std::mt19937 random(seed);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Every format takes three numbers per pixel, so one seed gives the same colours
                // in all depths; the 8-bit branch keeps the high byte, 0xABCD becoming 0xAB.
                // Separate declarators fix the order of the calls, which function arguments would
                // not.
                const unsigned r = random() & 0xFFFF, g = random() & 0xFFFF, b = random() & 0xFFFF;
                if (format == PF_RGBA64) {
                    auto* p = reinterpret_cast<WORD*>(dib->GetRow(y)) + 4 * x;
                    p[0] = WORD(r), p[1] = WORD(g), p[2] = WORD(b), p[3] = 0xFFFF;
                } else {
                    BYTE* p = dib->GetRow(y) + x * (bits / 8);
                    p[0] = BYTE(b >> 8), p[1] = BYTE(g >> 8), p[2] = BYTE(r >> 8);
                    if (bits == 32)
                        p[3] = 255;
                }
            }
        return dib;
    }
    // Red, green and blue of pixel x of storage row y, as fractions.
    static void Rgb(const CDIB& dib, int x, int y, double out[3]) {
        if (dib.GetPixelFormat() == PF_RGBA64) {
            // Words lie red first, while the bytes below lie blue first, so the 8-bit branch reads
            // p[2] for red. Both branches leave the alpha out.
            const auto* p = reinterpret_cast<const WORD*>(dib.GetRow(y)) + 4 * x;
            for (int c = 0; c < 3; ++c)
                out[c] = p[c] / 65535.0;
            return;
        }
        const BYTE* p = dib.GetRow(y) + x * (dib.GetBitCount() / 8);
        out[0] = p[2] / 255.0, out[1] = p[1] / 255.0, out[2] = p[0] / 255.0;
    }

    ProbingRunner runner;
};

// The colour cube of a look-up picture at (r, g, b) in [0, 1]: bilinear in red and green within
// a blue tile, linear between the two nearest tiles.
void CubeLookup(const CDIB& lut, const double in[3], double out[3]) {
    const int step = lut.GetBitCount() / 8;
    const auto at = [&](int blue, int red, int green, int c) {
        // The 512 x 512 picture holds 8 x 8 tiles of 64 x 64, one tile per blue level. Blue 10,
        // red 5, green 7 is tile column 2, tile row 1, hence x = 133 and y = 71.
        const int x = (blue % 8) * 64 + red, y = (blue / 8) * 64 + green;
        const BYTE* p = lut.GetRow(511 - y) + x * step; // y from the top
        return p[2 - c] / 255.0;
    };
    double s[3];
    int i0[3];
    for (int c = 0; c < 3; ++c) {
        s[c] = std::clamp(in[c] * 63.0, 0.0, 63.0);
        // Capping at 62 keeps the upper neighbour i0 + 1 inside the table. An input of 1.0 scales
        // to 63 and gives i0 = 62 with a fraction of 1.0, so the whole weight falls on entry 63;
        // 0.5 gives 31 and 0.5.
        i0[c] = std::min(int(s[c]), 62);
        s[c] -= i0[c];
    }
    for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (int db = 0; db < 2; ++db)
            for (int dg = 0; dg < 2; ++dg)
                for (int dr = 0; dr < 2; ++dr)
                    v += (db ? s[2] : 1 - s[2]) * (dg ? s[1] : 1 - s[1]) * (dr ? s[0] : 1 - s[0]) *
                         at(i0[2] + db, i0[0] + dr, i0[1] + dg, c);
        out[c] = v;
    }
}

} // namespace

// --- photo effect

TEST_F(FinalLooksTest, PhotoEffectIndexPicksItsLookAtEveryPosition) {
    UseProgramResources();
    // The picture of each position, as the photo-effect table orders the looks.
    const int pictures[CPhotoEffect::kEffectCount] = {8852, 8863, 8847, 8850, 8848, 8853, 8855,
                                                      8856, 8857, 8858, 8851, 8860, 8861, 8862,
                                                      8849, 8854, 8859, 8844, 8864, 8845, 8846};
    CPhotoEffectResourceSource source;
    const CDIBPtr in = Colours(7, 5, PF_BGRA32);
    for (int index = 0; index < CPhotoEffect::kEffectCount; ++index) {
        SCOPED_TRACE(index);
        // Reset for each look, so a run that builds no effect shows up as id 0 and not as the
        // previous look's picture.
        UINT32 lutId = 0;
        // Property 0 of the effect holds the id of its look-up picture, which the finished image
        // alone would not reveal.
        runner.probe = [&](ID2D1Effect* e) { lutId = e->GetValue<UINT32>(0); };
        CPhotoEffect filter;
        CPhotoEffectParams params;
        params.effect = index;
        const CDIBPtr out = filter.Run(in, params);
        ASSERT_TRUE(out);
        EXPECT_EQ(lutId, UINT32(pictures[index]));
        const std::unique_ptr<CDIB> lut = source.GetLUT(lutId);
        ASSERT_TRUE(lut);
        int worst = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                double rgb[3], expected[3], got[3];
                Rgb(in.Deref(), x, y, rgb);
                CubeLookup(*lut, rgb, expected);
                Rgb(out.Deref(), x, y, got);
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, int(std::lround(std::abs(got[c] - expected[c]) * 255)));
            }
        EXPECT_LE(worst, 1);
    }
    EXPECT_EQ(runner.draws, CPhotoEffect::kEffectCount);
}

TEST_F(FinalLooksTest, PhotoEffectIndexOutsideTheTableMakesNoEffect) {
    const CDIBPtr in = Colours(4, 4, PF_BGRA32);
    for (int index : {-1, 21, 1000, INT32_MIN}) {
        CPhotoEffect filter;
        CPhotoEffectParams params;
        params.effect = index;
        EXPECT_FALSE(filter.Run(in, params)) << index;
    }
    // The index is refused before the runner is reached, which is why this test needs no resource
    // file.
    EXPECT_EQ(runner.draws, 0);
}

TEST_F(FinalLooksTest, PhotoEffectFormatsRoundTripAndSixteenBitsStaySixteen) {
    UseProgramResources();
    CPhotoEffect filter;
    EXPECT_EQ(filter.GetKind(), 67);
    EXPECT_EQ(filter.GetNameStringId(), 8240);
    // The 24-bit format is not in the list, yet the loop below expects a 24-bit result for a
    // 24-bit input: Run has to convert on the way in and back again.
    EXPECT_EQ(filter.supportedFormats, (std::vector<int>{PF_RGBA64, PF_BGRA32}));
    CPhotoEffectParams params;
    params.effect = 16; // sepia
    // 8859 is entry 16 of the picture table in the index test, so the two numbers have to change
    // together.
    const std::unique_ptr<CDIB> lut = CPhotoEffectResourceSource().GetLUT(8859);
    ASSERT_TRUE(lut);
    for (int format : {PF_BGR24, PF_BGRA32, PF_RGBA64}) {
        SCOPED_TRACE(format);
        const CDIBPtr in = Colours(9, 3, format);
        const CDIBPtr out = filter.Run(in, params);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetPixelFormat(), format);
        EXPECT_EQ(out->GetWidth(), 9);
        EXPECT_EQ(out->GetHeight(), 3);
        // 16-bit results keep what an 8-bit target would round away.
        const double tolerance = format == PF_RGBA64 ? 40.0 / 65535 : 1.0 / 255;
        // The 16-bit bound is 40 / 65535, about 0.0006, while rounding to 8 bits can be off by
        // half a step, about 0.002. An 8-bit stage in the path would therefore show up over these
        // pixels.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x) {
                double rgb[3], expected[3], got[3];
                Rgb(in.Deref(), x, y, rgb);
                CubeLookup(*lut, rgb, expected);
                Rgb(out.Deref(), x, y, got);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], expected[c], tolerance) << x << "," << y << " " << c;
            }
    }
}

// --- add colour

TEST_F(FinalLooksTest, AddColorBuilderSetsScaledColourAndAlpha) {
    // COLORREF keeps red in its lowest byte, so 0x00804020 has red 0x20, green 0x40 and blue 0x80.
    // The divisor is 256, not 255, so full white gives 0.99609375. The last row shows that the top
    // byte has no influence.
    const struct {
        COLORREF color;
        float r, g, b;
    } cases[] = {{0x00FFFFFF, 0.99609375f, 0.99609375f, 0.99609375f},
                 {0, 0.f, 0.f, 0.f},
                 {0x00804020, 0x20 / 256.f, 0x40 / 256.f, 0x80 / 256.f},
                 {0xFF804020, 0x20 / 256.f, 0x40 / 256.f, 0x80 / 256.f}};
    const CDIBPtr in = Colours(3, 2, PF_BGRA32);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        float values[4] = {-1, -1, -1, -1};
        runner.probe = [&](ID2D1Effect* e) {
            for (UINT32 i = 0; i < 4; ++i)
                values[i] = e->GetValue<float>(i);
        };
        CAddColor filter;
        CAddSolidColorParams params;
        params.color = c.color;
        ASSERT_TRUE(filter.Run(in, params));
        EXPECT_EQ(values[0], c.r);
        EXPECT_EQ(values[1], c.g);
        EXPECT_EQ(values[2], c.b);
        EXPECT_EQ(values[3], 0.3f);
    }
}

TEST_F(FinalLooksTest, AddSolidColorBindingsAndDescription) {
    ASSERT_EQ(CD2DEffectAddSolidColor::Register(wrapper->GetFactory().Get()), S_OK);
    ComPtr<ID2D1Effect> effect;
    ASSERT_EQ(context->CreateEffect(CD2DEffectAddSolidColor::kClassId, &effect), S_OK);
    // Each property is clamped to the range 0 to 1 when set: -5 reads back as 0 and 7 as 1. Both
    // calls return S_OK, so a caller is not told that its value was changed.
    for (UINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(effect->SetValue(i, -5.f), S_OK);
        EXPECT_EQ(effect->GetValue<float>(i), 0.f);
        EXPECT_EQ(effect->SetValue(i, 7.f), S_OK);
        EXPECT_EQ(effect->GetValue<float>(i), 1.f);
        EXPECT_EQ(effect->SetValue(i, 0.25f), S_OK);
        EXPECT_EQ(effect->GetValue<float>(i), 0.25f);
        EXPECT_EQ(effect->SetValue(i, 1.0), E_INVALIDARG) << "8 bytes";
        BYTE two[2];
        EXPECT_EQ(effect->GetValue(i, D2D1_PROPERTY_TYPE_UNKNOWN, two, 2),
                  HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    }
    // Its own description: the tint's names, not another effect's.
    const std::wstring xml = CD2DEffectAddSolidColor::kXml;
    for (const wchar_t* text :
         {L"name='DisplayName' type='string' value='Add Solid Color'",
          L"name='Author' type='string' value='Qor Systems'",
          L"name='Category' type='string' value='Photo'", L"value='Tints a photo toward"})
        EXPECT_NE(xml.find(text), std::wstring::npos) << std::wstring(text);
    for (const wchar_t* name : {L"Red", L"Green", L"Blue", L"Alpha"}) {
        // The declaration is matched as one string, so a change to the attribute order, the quotes
        // or the spacing of the XML fails here even if its meaning stays the same.
        const std::wstring property = std::wstring(L"<Property name='") + name +
                                      L"' type='float'><Property name='DisplayName' type='string' "
                                      L"value='" +
                                      name +
                                      L"'/><Property name='Min' type='float' value='0.0'/>"
                                      L"<Property name='Max' type='float' value='1.0'/>";
        EXPECT_NE(xml.find(property), std::wstring::npos) << std::wstring(name);
    }
    for (const wchar_t* foreign : {L"Ripple", L"Microsoft", L"Stylize", L"Frequency", L"Spread"})
        EXPECT_EQ(xml.find(foreign), std::wstring::npos) << std::wstring(foreign);
}

TEST_F(FinalLooksTest, AddColorTintsTowardTheColourAndKeepsAlpha) {
    CAddColor filter;
    EXPECT_EQ(filter.GetKind(), 68);
    EXPECT_EQ(filter.GetNameStringId(), 8226);
    CAddSolidColorParams params;
    params.color = RGB(255, 128, 0);
    // The scale of 256 keeps a full channel just short of 1: a red input of 1.0 gives 0.7 +
    // 0.99609375 * 0.3, about 0.99883.
    const double tint[3] = {255 / 256.0, 128 / 256.0, 0.0};
    for (int format : {PF_BGR24, PF_BGRA32, PF_RGBA64}) {
        SCOPED_TRACE(format);
        const CDIBPtr in = Colours(11, 3, format);
        const CDIBPtr out = filter.Run(in, params);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetPixelFormat(), format);
        EXPECT_EQ(out->GetWidth(), 11);
        const double tolerance = format == PF_RGBA64 ? 2.0 / 65535 : 1.0 / 255;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x) {
                double rgb[3], got[3];
                Rgb(in.Deref(), x, y, rgb);
                Rgb(out.Deref(), x, y, got);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(got[c], rgb[c] * 0.7 + tint[c] * 0.3, tolerance);
            }
    }
    // Half-transparent pixels keep their alpha and tint their own colour.
    CDIBPtr half = Colours(4, 1, PF_RGBA64);
    for (int x = 0; x < 4; ++x)
        reinterpret_cast<WORD*>(half->GetRow(0))[4 * x + 3] = 0x8000;
    const CDIBPtr out = filter.Run(half, params);
    ASSERT_TRUE(out);
    for (int x = 0; x < 4; ++x) {
        const WORD* i = reinterpret_cast<const WORD*>(half->GetRow(0)) + 4 * x;
        const WORD* o = reinterpret_cast<const WORD*>(out->GetRow(0)) + 4 * x;
        EXPECT_NEAR(o[3], 0x8000, 1);
        // The formula has no alpha factor, so the tint applies to the unmultiplied colour: red
        // adds 65535 * 0.99609375 * 0.3, about 19584, at half alpha too.
        EXPECT_NEAR(o[0], i[0] * 0.7 + 65535 * tint[0] * 0.3, 4);
    }
}

// --- gradient map

namespace {

// The mapping as the filter specifies it, with whites reaching the light colour.
void ExpectedGradient(const BYTE* px, int format, COLORREF dark, COLORREF light, WORD out[3]) {
    // Both sets of weights are 0.30, 0.59 and 0.11 for red, green and blue divided by the channel
    // maximum, so y runs from 0 for black to 1 for white. The brackets fix the order of the
    // additions, which can decide the last bit of y and with it the rounding of a result near one
    // half.
    double y;
    if (format == PF_RGBA64) {
        const auto* s = reinterpret_cast<const WORD*>(px);
        y = (s[0] * 4.577706569008927e-6 + s[1] * 9.002822919050888e-6) +
            s[2] * 1.6784924086366063e-6;
    } else {
        y = (px[1] * 0.002313725490196078 + px[2] * 0.001176470588235294) +
            px[0] * 0.00043137254901960784;
    }
    // The factor 257 spreads a byte over 16 bits: 255 * 257 = 65535, so a full channel stays full.
    const double scale = format == PF_RGBA64 ? 257 : 1;
    const BYTE d[3] = {GetRValue(dark), GetGValue(dark), GetBValue(dark)};
    const BYTE l[3] = {GetRValue(light), GetGValue(light), GetBValue(light)};
    for (int c = 0; c < 3; ++c)
        out[c] = WORD(std::lround(d[c] * scale * (1 - y) + l[c] * scale * y));
}

} // namespace

TEST_F(FinalLooksTest, GradientMapFollowsTheLuminanceFormula) {
    CGradientMap filter;
    EXPECT_EQ(filter.GetKind(), 60);
    EXPECT_EQ(filter.GetNameStringId(), 8236);
    EXPECT_EQ(filter.supportedFormats, (std::vector<int>{PF_BGR24, PF_BGRA32, PF_RGBA64}));
    CGradientMapParams params;
    params.darkColor = RGB(20, 0, 90);
    params.lightColor = 0xFF00F0FF; // the highest byte is ignored
    for (int format : {PF_BGR24, PF_BGRA32, PF_RGBA64}) {
        SCOPED_TRACE(format);
        // Rows of 37 three-byte pixels take 111 bytes, which is not a multiple of four, so a
        // filter that ignored the row padding of a DIB would go wrong from the second row on.
        const CDIBPtr in = Colours(37, 23, format, 9);
        const CDIBPtr out = filter.Run(in, params);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->GetPixelFormat(), format);
        const int step = out->GetBitCount() / 8;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                WORD expected[3];
                ExpectedGradient(in->GetRow(y) + x * step, format, params.darkColor,
                                 params.lightColor, expected);
                double got[3];
                Rgb(out.Deref(), x, y, got);
                const double full = format == PF_RGBA64 ? 65535 : 255;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(std::lround(got[c] * full), expected[c]) << x << "," << y << " " << c;
            }
    }
}

TEST_F(FinalLooksTest, GradientMapEndsAreExactAndAlphaPassesThrough) {
    CGradientMap filter;
    CGradientMapParams params; // blue to (255, 124, 0)
    for (int format : {PF_BGRA32, PF_RGBA64}) {
        SCOPED_TRACE(format);
        CDIBPtr in = MakeDIB(3, 1, format == PF_RGBA64 ? 64 : 32);
        if (format == PF_RGBA64) {
            WORD* p = reinterpret_cast<WORD*>(in->GetRow(0));
            // The pixels are black with alpha 1000, white with full alpha and white with alpha 7,
            // so each end colour and a low alpha are covered in one row.
            const WORD px[12] = {0, 0, 0, 1000, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 7};
            std::copy(px, px + 12, p);
        } else {
            const BYTE px[12] = {0, 0, 0, 10, 255, 255, 255, 255, 255, 255, 255, 0};
            std::copy(px, px + 12, in->GetRow(0));
        }
        const CDIBPtr out = filter.Run(in, params);
        ASSERT_TRUE(out);
        if (format == PF_RGBA64) {
            const WORD* o = reinterpret_cast<const WORD*>(out->GetRow(0));
            EXPECT_EQ(o[0], 0);
            EXPECT_EQ(o[1], 0);
            EXPECT_EQ(o[2], 65535);
            EXPECT_EQ(o[3], 1000);
            EXPECT_EQ(o[4], 65535);
            EXPECT_EQ(o[5], 124 * 257);
            EXPECT_EQ(o[6], 0);
            EXPECT_EQ(o[7], 65535);
            EXPECT_EQ(o[11], 7);
        } else {
            const BYTE* o = out->GetRow(0);
            EXPECT_EQ(o[0], 255);
            EXPECT_EQ(o[1], 0);
            EXPECT_EQ(o[2], 0);
            EXPECT_EQ(o[3], 10);
            EXPECT_EQ(o[4], 0);
            EXPECT_EQ(o[5], 124);
            EXPECT_EQ(o[6], 255) << "white is the light colour";
            EXPECT_EQ(o[7], 255);
            EXPECT_EQ(o[11], 0);
        }
    }
    // Mid-grey: Y = 0.50196 between the defaults.
    CDIBPtr grey = MakeDIB(1, 1, 24);
    BYTE* g = grey->GetRow(0);
    g[0] = g[1] = g[2] = 128;
    CGradientMapParams defaults;
    const CDIBPtr out = filter.Run(grey, defaults);
    ASSERT_TRUE(out);
    // y is 128 / 255 = 0.50196, so red is 255 * 0.50196 = 128, green 124 * 0.50196 = 62.24,
    // rounded to 62, and blue 255 * 0.49804 = 127.
    EXPECT_EQ(out->GetRow(0)[2], 128);
    EXPECT_EQ(out->GetRow(0)[1], 62);
    EXPECT_EQ(out->GetRow(0)[0], 127);
}

namespace {

// Stands behind the filter's progress callback: it logs each pair of done and total and can ask
// for a stop.
struct Progress {
    std::vector<std::pair<UINT, UINT>> calls;
    // A negative value lets the run finish; a positive n makes the n-th call return 0.
    int stopAfter = -1;
    static int Callback(void* user, UINT done, UINT total) {
        auto* p = static_cast<Progress*>(user);
        p->calls.emplace_back(done, total);
        // The call is logged first, so with stopAfter = 1 the first call sees a size of 1, the
        // test 1 < 1 is false, and the 0 returned cancels the run.
        return p->stopAfter < 0 || int(p->calls.size()) < p->stopAfter;
    }
};

} // namespace

TEST_F(FinalLooksTest, GradientMapReportsRowsAndCancels) {
    const CDIBPtr in = Colours(16, 300, PF_BGR24);
    CGradientMap filter;
    CGradientMapParams params;
    Progress progress;
    params.progress = &Progress::Callback;
    params.progressUser = &progress;
    ASSERT_TRUE(filter.Run(in, params));
    ASSERT_FALSE(progress.calls.empty());
    // The total stays at the 300 rows of the image and the count done must rise strictly, so a
    // repeated or late report fails. How many reports arrive is left open.
    for (std::size_t i = 0; i < progress.calls.size(); ++i) {
        EXPECT_EQ(progress.calls[i].second, 300u);
        EXPECT_LE(progress.calls[i].first, 300u);
        if (i > 0) {
            EXPECT_GT(progress.calls[i].first, progress.calls[i - 1].first);
        }
    }
    Progress stop;
    stop.stopAfter = 1;
    params.progressUser = &stop;
    // A cancelled run gives an empty image rather than a partly mapped one, and the callback is
    // not called again after it has returned 0.
    EXPECT_FALSE(filter.Run(in, params));
    EXPECT_EQ(stop.calls.size(), 1u);
}

TEST_F(FinalLooksTest, GradientMapWritesIntoTheGivenImage) {
    const CDIBPtr in = Colours(5, 4, PF_BGRA32);
    CGradientMap filter;
    CGradientMapParams params;
    // Apply has to write into this image and return it, so the check below compares pointers, not
    // pixels.
    params.bandTarget = MakeDIB(5, 4, 32);
    const CDIBPtr out = filter.Apply(in, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(out.Get(), params.bandTarget.Get());
    WORD expected[3];
    ExpectedGradient(in->GetRow(2) + 4 * 3, PF_BGRA32, params.darkColor, params.lightColor,
                     expected);
    // Byte 2 of a BGRA pixel is red, which ExpectedGradient puts at index 0.
    EXPECT_EQ(out->GetRow(2)[4 * 3 + 2], expected[0]);
    // An image of another shape is refused rather than written past its rows.
    params.bandTarget = MakeDIB(4, 4, 32);
    EXPECT_FALSE(filter.Apply(in, params));
}
