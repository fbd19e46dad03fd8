/*
 * Checks the photo effect, which recolours an image through a lookup picture of 512 by 512 pixels.
 * The picture is a colour cube cut into 8 by 8 tiles of 64 by 64: red runs across a tile, green
 * runs down it, and blue selects the tile. An IResourceSource supplies the picture for an id,
 * TextureBytes turns its bottom-up BGR rows into top-first RGBA, and the kernel blends between
 * neighbouring entries. The tests use a generated picture with a known formula as well as the
 * program's own catalogue. The fixture must register the shaders and the effect before an effect
 * can be created.
 */
#include "EffectsTestSupport.h"
#include "effects/D2DEffectPhotoEffect.h"
#include "effects/PhotoEffectResourceSource.h"
#include "effects/PixelShaders.h"
#include "imaging/DIB.h"
#include "platform/mfc/Resources.h"
#include "platform/win/NativePath.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

// Non-owning pointer to the implementation made last. ID2D1Effect does not give access to it, so
// the factory callback stores it here; it is good only while that effect lives.
CD2DEffectPhotoEffect* g_photo = nullptr;

std::unique_ptr<CDIB> NewPicture(int w, int h, int bits) {
    return CDIB::ConstructAllocated(w, h, bits, 0, nullptr, nullptr, FALSE, 0);
}

// Output colour of a look for input levels (r, g, b) of 0..63: channels swapped and bent.
void Look(int r, int g, int b, BYTE out[3]) {
    // The power curve maps 0 to 0 and 63 to 255 but is not linear between them, so reading a wrong
    // entry shows up in the result.
    out[0] = BYTE(std::lround(std::pow(g / 63.0, 0.7) * 255)); // red
    // The largest value is 63 * 4 + 3 = 255, so the sum fits a byte. The low bits of red make
    // neighbouring entries differ.
    out[1] = BYTE(b * 4 + (r & 3));                            // green
    // The range runs from 255 down to 255 - 252 = 3, so white input comes out as (255, 255, 3).
    out[2] = BYTE(255 - r * 4);                                // blue
}

// A catalogue of one picture in the layout of the built-in looks, made here.
class TestSource final : public CD2DEffectPhotoEffect::IResourceSource {
public:
    static constexpr UINT32 kId = 4242;
    explicit TestSource(int bits) : m_bits(bits) {}
    std::unique_ptr<CDIB> GetLUT(UINT32 id) override {
        // An unknown id gives null before the counter moves, so calls counts just the pictures
        // handed out.
        if (id != kId)
            return nullptr;
        std::unique_ptr<CDIB> p = NewPicture(512, 512, m_bits);
        const int step = m_bits / 8;
        for (int y = 0; y < 512; ++y) {
            BYTE* row = p->GetRow(511 - y); // y counted from the top
            for (int x = 0; x < 512; ++x) {
                // Pixel x = 130, y = 70 lies in tile 1 * 8 + 2 = 10, at red 130 % 64 = 2 and green
                // 70 % 64 = 6.
                const int tile = (y / 64) * 8 + x / 64;
                BYTE rgb[3];
                Look(x % 64, y % 64, tile, rgb);
                BYTE* px = row + x * step;
                // DIB pixels are stored blue, green, red, the reverse of the order Look writes.
                px[0] = rgb[2], px[1] = rgb[1], px[2] = rgb[0];
                if (step == 4)
                    px[3] = 255;
            }
        }
        ++calls;
        return p;
    }
    int calls = 0;

private:
    int m_bits;
};

class PhotoEffectTest : public EffectsTest {
protected:
    // The base part runs first because it provides the wrapper whose factory is used below.
    void SetUp() override {
        EffectsTest::SetUp();
        RegisterD2DPixelShaders();
        // The name must match the property declared in the effect's XML, or Direct2D refuses the
        // registration.
        const D2D1_PROPERTY_BINDING bindings[] = {{L"ColorLUTID",
                                                   &CD2DEffectPhotoEffect::SetColorLUTID,
                                                   &CD2DEffectPhotoEffect::GetColorLUTID}};
        auto create = [](IUnknown** out) {
            const HRESULT hr = CD2DEffectPhotoEffect::CreateInstance(out);
            // The two casts go down through ID2D1EffectImpl, so they rely on CreateInstance
            // handing out the IUnknown of that base.
            g_photo = static_cast<CD2DEffectPhotoEffect*>(static_cast<ID2D1EffectImpl*>(*out));
            return hr;
        };
        ASSERT_EQ(wrapper->GetFactory()->RegisterEffectFromString(CD2DEffectPhotoEffect::kClassId,
                                                                  CD2DEffectPhotoEffect::kXml,
                                                                  bindings, 1, create),
                  S_OK);
    }
    // Makes an effect and wires it to a picture source. CreateEffect runs the registered callback,
    // so g_photo then points at this very instance. The source is handed over before the id is
    // set, so it is already in place when the id arrives.
    ComPtr<ID2D1Effect> Create(std::shared_ptr<CD2DEffectPhotoEffect::IResourceSource> source,
                               UINT32 id) {
        ComPtr<ID2D1Effect> effect;
        EXPECT_EQ(context->CreateEffect(CD2DEffectPhotoEffect::kClassId, &effect), S_OK);
        g_photo->SetResourceSource(std::move(source));
        EXPECT_EQ(effect->SetValue(CD2DEffectPhotoEffect::PropColorLUTID, id), S_OK);
        return effect;
    }
};

} // namespace

// The catalogue needs no Direct2D device, so this is a plain test without the fixture.
TEST(PhotoEffectResourceSource, EntriesToTheEndMarker) {
    const CPhotoEffectResourceSource source;
    std::vector<CPhotoEffectResourceSource::Entry> listed;
    // A null effectId ends the list, so callers can walk it without knowing its length.
    for (int i = 0; source.GetEntry(i).effectId; ++i)
        listed.push_back(source.GetEntry(i));
    ASSERT_EQ(listed.size(), 21u);
    EXPECT_EQ(listed.front().nameStringId, 8873);
    EXPECT_EQ(listed.back().nameStringId, 8867);
    EXPECT_STREQ(source.GetEntry(0).effectId, L"110");
    EXPECT_EQ(source.GetEntry(0).pictureId, 8852);
    EXPECT_STREQ(source.GetEntry(17).effectId, L"100");
    EXPECT_EQ(source.GetEntry(17).nameStringId, 8865);
    EXPECT_EQ(source.GetEntry(17).pictureId, 8844);
    // Index 21 is one past the 21 real entries and yields the marker, with both ids 0.
    const auto end = source.GetEntry(21);
    EXPECT_EQ(end.effectId, nullptr);
    EXPECT_EQ(end.nameStringId, 0);
    EXPECT_EQ(end.pictureId, 0);
    // Every name and picture id once, in their ranges.
    std::vector<int> names, pictures;
    for (const auto& e : listed)
        names.push_back(e.nameStringId), pictures.push_back(e.pictureId);
    std::sort(names.begin(), names.end());
    std::sort(pictures.begin(), pictures.end());
    // After sorting, a duplicate or a gap would break the run. Pictures take 8844 to 8864 and
    // names 8865 to 8885, so the two ranges do not overlap.
    for (int i = 0; i < 21; ++i) {
        EXPECT_EQ(names[i], 8865 + i);
        EXPECT_EQ(pictures[i], 8844 + i);
    }
    const CPhotoEffectResourceSource copy(source);
    EXPECT_EQ(copy.GetEntry(5).pictureId, 8853);
}

TEST_F(PhotoEffectTest, TextureRowsTopFirstInRGBAOrder) {
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        std::unique_ptr<CDIB> p = NewPicture(2, 3, bits);
        const int step = bits / 8;
        for (int i = 0; i < 3; ++i)
            for (int x = 0; x < 2; ++x) {
                BYTE* px = p->GetRow(i) + x * step;
                // Each pixel encodes its place: in storage row 2, column 1 the bytes are 21, 100,
                // 201.
                px[0] = BYTE(10 * i + x), px[1] = 100, px[2] = BYTE(200 + x); // B, G, R
                if (step == 4)
                    px[3] = BYTE(50 + i);
            }
        const std::unique_ptr<BYTE[]> t = CD2DEffectPhotoEffect::TextureBytes(*p);
        ASSERT_TRUE(t);
        for (int i = 0; i < 3; ++i)
            for (int x = 0; x < 2; ++x) {
                // Storage row 2, column 1 lands at byte ((2 - 2) * 2 + 1) * 4 = 4 and reads 201,
                // 100, 21. The texture rows are packed, whereas a 24-bit DIB row of 6 bytes is
                // padded to 8.
                const BYTE* px = &t[((2 - i) * 2 + x) * 4]; // storage row i lands at 2 - i
                EXPECT_EQ(px[0], 200 + x);
                EXPECT_EQ(px[1], 100);
                EXPECT_EQ(px[2], 10 * i + x);
                // A 24-bit picture has no alpha, so the conversion fills in 255; a 32-bit one
                // keeps its own.
                EXPECT_EQ(px[3], bits == 32 ? 50 + i : 255);
            }
    }
    // Depths other than 24 and 32 that are tried here give null rather than a wrongly read
    // texture.
    EXPECT_FALSE(CD2DEffectPhotoEffect::TextureBytes(*NewPicture(2, 2, 8)));
    EXPECT_FALSE(CD2DEffectPhotoEffect::TextureBytes(*NewPicture(2, 2, 16)));
}

TEST_F(PhotoEffectTest, KernelMatchesALookupInThePicture) {
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        auto source = std::make_shared<TestSource>(bits);
        ComPtr<ID2D1Effect> effect = Create(source, TestSource::kId);
        const int w = 16, h = 9;
        // A fixed seed per depth makes a failing run repeatable.
        std::mt19937 rng(bits);
        std::vector<UINT32> src(w * h);
        for (UINT32& v : src) {
            const UINT32 a = rng() % 3 == 0 ? 200 : 255;
            // Direct2D works on premultiplied colour, so no component may exceed alpha; the
            // modulus keeps it within 0 to a.
            auto c = [&] { return UINT32(rng() % (a + 1)); };
            v = a << 24 | c() << 16 | c() << 8 | c();
        }
        // Black and white are planted at the start because they hit the two far corners of the
        // cube, which are checked on their own below.
        src[0] = 0xFF000000, src[1] = 0xFFFFFFFF;
        ComPtr<ID2D1Bitmap1> bitmap = MakeBgra(w, h, src);
        effect->SetInput(0, bitmap.Get());
        ComPtr<ID2D1Bitmap1> target = MakeBitmap(w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        context->SetTarget(nullptr);
        EXPECT_GE(source->calls, 1);
        const std::vector<UINT32> out = Pixels(target.Get());

        // The reference reads the decoded picture itself.
        const std::unique_ptr<CDIB> picture = source->GetLUT(TestSource::kId);
        auto texel = [&](int x, int y, int c) { // c: 0 red, 1 green, 2 blue; y from the top
            // The row index flips the bottom-up storage, and 2 - c turns red, green, blue into the
            // stored byte order.
            return picture->GetRow(511 - y)[x * (bits / 8) + (2 - c)] / 255.0;
        };
        for (int i = 0; i < w * h; ++i) {
            const double a = Channel(src[i], 3) / 255.0;
            // The lookup needs the straight colour, so alpha is divided out before scaling to
            // 0..63. A stored red of 100 with alpha 200 gives 0.5 and so position 31.5.
            const double r = Channel(src[i], 2) / 255.0 / a * 63;
            const double g = Channel(src[i], 1) / 255.0 / a * 63;
            const double b = Channel(src[i], 0) / 255.0 / a * 63;
            // Stopping at 62 keeps the right and lower neighbours inside the tile. Full red gives
            // r = 63, r0 = 62 and a weight of 1, which is entry 63 exactly; without the limit, x +
            // 1 would read from the next tile.
            const int r0 = std::min(int(r), 62), g0 = std::min(int(g), 62),
                      b0 = std::min(int(b), 62);
            UINT32 expected = UINT32(Channel(src[i], 3)) << 24;
            for (int c = 0; c < 3; ++c) {
                double tiles[2];
                for (int k = 0; k < 2; ++k) {
                    // The two blue neighbours are whole tiles and need not touch: for b0 = 7 they
                    // are tile 7 at the end of the first row and tile 8 at the start of the
                    // second.
                    const int t = b0 + k, x = (t % 8) * 64 + r0, y = (t / 8) * 64 + g0;
                    const double ax = r - r0, ay = g - g0;
                    const double top = texel(x, y, c) + (texel(x + 1, y, c) - texel(x, y, c)) * ax;
                    const double bottom =
                        texel(x, y + 1, c) + (texel(x + 1, y + 1, c) - texel(x, y + 1, c)) * ax;
                    tiles[k] = top + (bottom - top) * ay;
                }
                // Blue is blended last, between the two tile results, which completes the
                // trilinear interpolation.
                const double v = tiles[0] + (tiles[1] - tiles[0]) * (b - b0);
                // The result is premultiplied again before packing, and the shift puts red at bit
                // 16, green at 8 and blue at 0.
                expected |= UINT32(std::lround(v * a * 255)) << (8 * (2 - c));
            }
            // One level of difference is allowed for rounding between the kernel's arithmetic and
            // the doubles used here.
            EXPECT_TRUE(Near(out[i], expected, 1)) << i;
        }
        BYTE black[3], white[3];
        // These expected values come straight from the formula, so a mistake shared by the kernel
        // and the reference about the picture's layout would still be noticed.
        Look(0, 0, 0, black);
        Look(63, 63, 63, white);
        EXPECT_TRUE(Near(out[0], 0xFF000000u | black[0] << 16 | black[1] << 8 | black[2], 1));
        EXPECT_TRUE(Near(out[1], 0xFF000000u | white[0] << 16 | white[1] << 8 | white[2], 1));
    }
}

TEST_F(PhotoEffectTest, ALookWithoutAPictureFailsWhileTheOthersStillDraw) {
    auto source = std::make_shared<TestSource>(32);
    // TestSource does not know 8843 and returns null for it, so this effect never gets a picture.
    ComPtr<ID2D1Effect> missing = Create(source, 8843);
    ComPtr<ID2D1Effect> present = Create(source, TestSource::kId);
    ComPtr<ID2D1Bitmap1> bitmap = MakeBgra(4, 2, std::vector<UINT32>(8, 0xFF000000));
    missing->SetInput(0, bitmap.Get());
    present->SetInput(0, bitmap.Get());
    ComPtr<ID2D1Bitmap1> target = MakeBitmap(8, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID2D1Image> a, b;
    missing->GetOutput(&a);
    present->GetOutput(&b);
    context->SetTarget(target.Get());
    Frame([&] {
        context->Clear(D2D1::ColorF(0, 0, 1, 1));
        context->DrawImage(a.Get());
        // The input is 4 pixels wide, so this offset puts the second output beside the first in
        // the 8-pixel target.
        const D2D1_POINT_2F right{4.f, 0.f};
        context->DrawImage(b.Get(), &right);
    });
    context->SetTarget(nullptr);
    BYTE black[3];
    Look(0, 0, 0, black);
    const UINT32 looked = 0xFF000000u | black[0] << 16 | black[1] << 8 | black[2];
    for (UINT32 y = 0; y < 2; ++y) {
        EXPECT_EQ(Pixel(target.Get(), 0, y), 0xFF0000FFu) << "the missing look draws nothing";
        EXPECT_TRUE(Near(Pixel(target.Get(), 5, y), looked, 1)) << "the other look still draws";
    }
}

namespace {

// The program's own resources, with the pictures the build draws.
void UseProgramResources() {
    // The static initialiser runs once per process, so the file is added a single time however
    // many tests ask for it. Later calls check the remembered result.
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

} // namespace

TEST_F(PhotoEffectTest, PicturesOfTheBuiltInLooks) {
    UseProgramResources();
    CPhotoEffectResourceSource source;
    // Each row gives the picture id, the stored depth and whether the look is colourless. The mix
    // of depths matters because the texture conversion has to take both.
    const struct {
        UINT32 id;
        int bits;
        bool grey;
    } cases[] = {{8852, 32, false}, {8844, 24, true},  {8864, 24, true},  {8846, 32, true},
                 {8845, 24, true},  {8859, 32, false}, {8847, 24, false}, {8863, 32, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<CDIB> lut = source.GetLUT(c.id);
        ASSERT_TRUE(lut);
        EXPECT_EQ(lut->GetWidth(), 512);
        EXPECT_EQ(lut->GetHeight(), 512);
        EXPECT_EQ(lut->GetBitCount(), c.bits);
        bool grey = true;
        // A sparse grid is enough to tell grey from colour; the steps of 7 and 5 do not divide the
        // tile size of 64, so the samples fall at varying places within the tiles.
        for (int y = 0; y < 512; y += 7)
            for (int x = 0; x < 512; x += 5) {
                const BYTE* p = lut->GetRow(y) + x * (c.bits / 8);
                grey = grey && p[0] == p[1] && p[1] == p[2];
                if (c.bits == 32) {
                    ASSERT_EQ(p[3], 255);
                }
            }
        EXPECT_EQ(grey, c.grey);
    }
    // Every entry's picture is there, and two loads are two buffers with the same pixels.
    for (int i = 0; source.GetEntry(i).effectId; ++i)
        EXPECT_TRUE(source.GetLUT(UINT32(source.GetEntry(i).pictureId))) << i;
    std::unique_ptr<CDIB> a = source.GetLUT(8853), b = source.GetLUT(8853);
    ASSERT_TRUE(a && b);
    // Each load belongs to its caller, so changing one picture must not reach another. The flipped
    // byte below proves it, because the second buffer keeps the old value.
    EXPECT_NE(a->GetBits(), b->GetBits());
    EXPECT_EQ(std::memcmp(a->GetBits(), b->GetBits(), a->GetImageSize()), 0);
    a->GetBits()[0] ^= 0xFF;
    EXPECT_NE(a->GetBits()[0], b->GetBits()[0]);
    // 8843 lies just below the first picture id, and 0 is the id in the end marker; neither has a
    // picture.
    EXPECT_FALSE(source.GetLUT(8843));
    EXPECT_FALSE(source.GetLUT(0));
    // The mono look draws grey through the real catalogue; its top left is black's output.
    std::unique_ptr<CDIB> mono = source.GetLUT(8844);
    EXPECT_EQ(mono->GetRow(511)[0], 0);
    // Row 0 is the bottom row, and pixel 511 of it is the last entry of tile 63, where red, green
    // and blue are all 63. The factor 3 fits because this picture is 24-bit.
    EXPECT_EQ(mono->GetRow(0)[511 * 3], 255) << "white stays white";
}

TEST_F(PhotoEffectTest, MonoLookDrawsGreyFromTheProgramPictures) {
    UseProgramResources();
    ComPtr<ID2D1Effect> effect = Create(std::make_shared<CPhotoEffectResourceSource>(), 8844);
    // Opaque inputs keep premultiplying out of the comparison, so the channels must match exactly.
    ComPtr<ID2D1Bitmap1> bitmap = MakeBgra(3, 1, {0xFFFF0000, 0xFF00FF00, 0xFF3060C0});
    effect->SetInput(0, bitmap.Get());
    ComPtr<ID2D1Bitmap1> target = MakeBitmap(3, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID2D1Image> output;
    effect->GetOutput(&output);
    context->SetTarget(target.Get());
    Frame([&] { context->DrawImage(output.Get()); });
    context->SetTarget(nullptr);
    const std::vector<UINT32> out = Pixels(target.Get());
    for (UINT32 p : out) {
        EXPECT_EQ(Channel(p, 0), Channel(p, 1));
        EXPECT_EQ(Channel(p, 1), Channel(p, 2));
    }
    // Swapping the red and green coordinates in the lookup would turn this order round, a mistake
    // the grey checks above cannot see.
    EXPECT_LT(Channel(out[0], 0), Channel(out[1], 0)) << "green is brighter than red";
}
