// The final looks of a development on a 24-megapixel photo, 8 and 16 bits a sample, each beside
// its closest peer in this process, both sides on the same threads (pinned to the same cores):
//  - the photo effect (sepia) beside ffmpeg's haldclut with the same look as a level-8 Hald
//    picture (trilinear, as our kernel);
//  - add colour beside ffmpeg's colorize (a solid colour mixed in at 0.3);
//  - the denoise effect (non-local means, quality 1) beside ffmpeg's nlmeans with the same
//    patch (3 x 3) and search window (5 x 5); nlmeans runs at 8 bits for both rows;
//  - the gradient map beside libvips: maplut of the luminance (recomb, cast, maplut).
// ffmpeg gets the frame converted once, outside the timing, to the format its filter takes.
// Usage: bench_final_looks [threads] [rounds]
#include "AvFilterPeer.h"
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "develop/AddColor.h"
#include "develop/D2DEffectDenoise.h"
#include "develop/GradientMap.h"
#include "develop/PhotoEffect.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DManager.h"
#include "effects/FilterGpuRunner.h"
#include "effects/PhotoEffectResourceSource.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/mfc/Resources.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kSepia = 16; // effect index of the sepia look (picture 8859)

// A photo-like picture: gradients, blocks and grain; opaque, format 296.
CDIBPtr Photo() {
    CDIBPtr dib = GetDIBFactory()->GetDIB(kWidth, kHeight, 32, 0, nullptr, nullptr, FALSE, 0);
    std::uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = dib->GetRow(y);
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            const int edge = ((x / 700 + y / 500) % 2) * 70;
            for (int c = 0; c < 3; ++c)
                row[x * 4 + c] =
                    BYTE(std::clamp((x * (c + 1)) / 60 + y / 40 + edge + noise, 0, 255));
            row[x * 4 + 3] = 255;
        }
    }
    return dib;
}

// The look-up picture of a look rewritten as a level-8 Hald picture (colour r + 64 g + 4096 b at
// index x + 512 y), written as a PPM; false when the picture is missing.
bool WriteHald(UINT32 pictureId, const std::string& path) {
    const std::unique_ptr<CDIB> lut = CPhotoEffectResourceSource().GetLUT(pictureId);
    if (!lut)
        return false;
    const int step = lut->GetBitCount() / 8;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n512 512\n255\n";
    for (int index = 0; index < 512 * 512; ++index) {
        const int r = index % 64, g = (index / 64) % 64, b = index / 4096;
        const int x = (b % 8) * 64 + r, y = (b / 8) * 64 + g; // y from the top
        const BYTE* p = lut->GetRow(511 - y) + x * step;
        const char rgb[3] = {char(p[2]), char(p[1]), char(p[0])};
        out.write(rgb, 3);
    }
    return bool(out);
}

// Draws the denoise effect over an image, as the GPU path of noise removal does.
class CDenoiseDraw : public CImageFilter {
public:
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams&) override { return in; }
    CDIBPtr Draw(const CDIBPtr& in) {
        const float w = float(in->GetWidth()), h = float(in->GetHeight());
        return ApplyOnGPU(
            in, D2D1_SIZE_U{UINT32(w), UINT32(h)},
            [=](const std::shared_ptr<CDirect2DContextWrapper>& wrapper, ID2D1Bitmap1* source) {
                ComPtr<ID2D1Effect> effect;
                if (CD2DEffectDenoise::Register(wrapper->GetFactory().Get()) != S_OK ||
                    wrapper->GetDeviceContext()->CreateEffect(CD2DEffectDenoise::kClassId,
                                                              &effect) != S_OK)
                    return ComPtr<ID2D1Effect>();
                effect->SetValue(CD2DEffectDenoise::PropLumaAmount, 0.5f);
                effect->SetValue(CD2DEffectDenoise::PropColorAmount, 0.5f);
                effect->SetValue(CD2DEffectDenoise::PropImageSize, D2D1_VECTOR_2F{w, h});
                effect->SetValue(CD2DEffectDenoise::PropScale, 1.f);
                effect->SetValue(CD2DEffectDenoise::PropQualityLevel, UINT32(1));
                effect->SetInput(0, source);
                return effect;
            });
    }
};

// vips: maplut of the luminance through the gradient of the default colours, 8 or 16 bits.
bool VipsGradientMap(const CDIBPtr& dib, const VipsImage* lut) {
    rfbench::VipsImages images;
    const bool wide = dib->GetPixelFormat() == PF_RGBA64;
    VipsImage* in = vips_image_new_from_memory(dib->GetBits(), dib->GetImageSize(), kWidth, kHeight,
                                               4, wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    *images.Next() = in;
    // B, G, R, A bytes; R, G, B, A samples.
    const double weights8[4] = {0.11, 0.59, 0.30, 0.0}, weights16[4] = {0.30, 0.59, 0.11, 0.0};
    VipsImage* matrix = vips_image_new_matrix_from_array(4, 1, wide ? weights16 : weights8, 4);
    *images.Next() = matrix;
    VipsImage **luma = images.Next(), **index = images.Next(), **mapped = images.Next();
    return in && vips_recomb(in, luma, matrix, nullptr) == 0 &&
           vips_cast(*luma, index, wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, nullptr) == 0 &&
           vips_maplut(*index, mapped, const_cast<VipsImage*>(lut), nullptr) == 0 &&
           rfbench::ForceVips(*mapped);
}

// The gradient as a vips look-up table of 256 or 65536 entries, three bands.
VipsImage* GradientLut(bool wide) {
    const CGradientMapParams p;
    const int n = wide ? 65536 : 256;
    const double scale = wide ? 257 : 1;
    std::vector<std::uint16_t> wideTable(std::size_t(n) * 3);
    std::vector<unsigned char> table(std::size_t(n) * 3);
    const BYTE dark[3] = {GetRValue(p.darkColor), GetGValue(p.darkColor), GetBValue(p.darkColor)};
    const BYTE light[3] = {GetRValue(p.lightColor), GetGValue(p.lightColor),
                           GetBValue(p.lightColor)};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            const double y = double(i) / (n - 1);
            const double v = dark[c] * scale * (1 - y) + light[c] * scale * y + 0.5;
            wideTable[std::size_t(i) * 3 + c] = std::uint16_t(v);
            table[std::size_t(i) * 3 + c] = static_cast<unsigned char>(v);
        }
    VipsImage* lut = wide ? vips_image_new_from_memory_copy(wideTable.data(), wideTable.size() * 2,
                                                            n, 1, 3, VIPS_FORMAT_USHORT)
                          : vips_image_new_from_memory_copy(table.data(), table.size(), n, 1, 3,
                                                            VIPS_FORMAT_UCHAR);
    return lut;
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated("final looks",
                         "ffmpeg's haldclut, colorize, nlmeans through libavfilter in this process "
                         "(fed frames converted outside the timing); libvips maplut",
                         "24-megapixel photo, 8 and 16 bits; the same threads on both sides, "
                         "pinned (argument, default 4)");
    const int threads = rfbench::PinToFirstCores(argc > 1 ? std::atoi(argv[1]) : 4);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    rfbench::ImagingFactory imaging;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::SetVipsAndOurThreads(threads);
    std::string error;
    if (!rf::mfc::ProgramResources().AddFile(std::wstring(L"" RF_BENCH_RESOURCES), &error))
        std::fprintf(stderr, "the look pictures are missing: %s\n", error.c_str());
    CDirect2DManager::CreateInstance();
    InstallFilterGpuRunner();
    const std::string hald = "/tmp/bench_final_looks_hald_" + std::to_string(getpid()) + ".ppm";
    if (!WriteHald(8859, hald)) {
        std::fprintf(stderr, "no sepia picture for the Hald look\n");
        return 1;
    }

    const CDIBPtr photo8 = Photo();
    const CDIBPtr photo16 = ConvertDIB(photo8, PF_RGBA64);
    const std::vector<unsigned char> bgra = rfbench::TopDownBgra(photo8);
    VipsImage* lut8 = GradientLut(false);
    VipsImage* lut16 = GradientLut(true);

    rfbench::PrintRatioHeader("final looks, 6000 x 4000", rounds);
    for (const bool wide : {false, true}) {
        const CDIBPtr& photo = wide ? photo16 : photo8;
        const std::string bits = wide ? " 16-bit" : " 8-bit";
        const std::string format = wide ? "format=rgba64le," : "format=bgra,";
        const auto row = [&](const std::string& name, const std::function<bool()>& ours,
                             const std::function<bool()>& theirs, const char* peer) {
            const std::vector<double> m = rfbench::AlternatedInProcess({ours, theirs}, rounds);
            rfbench::PrintRatio((name + bits).c_str(), threads, m[0], m[1], peer);
        };
        const auto ffmpeg = [&](const std::string& chain) {
            auto peer = std::make_shared<rfbench::AvFilterPeer>(bgra.data(), kWidth, kHeight, chain,
                                                                threads);
            if (!peer->Ready())
                std::fprintf(stderr, "ffmpeg: %s\n", peer->Why().c_str());
            return std::function<bool()>(
                [peer] { return peer->Ready() && peer->MsPerFrame(1) > 0; });
        };

        row(
            "photo effect (sepia)",
            [&] {
                CPhotoEffect filter;
                CPhotoEffectParams p;
                p.effect = kSepia;
                return bool(filter.Run(photo, p));
            },
            ffmpeg("[in]" + format + "null[m];movie=" + hald +
                   "[h];[m][h]haldclut=interp=trilinear"),
            "ffmpeg haldclut");
        row(
            "add colour",
            [&] {
                CAddColor filter;
                CAddSolidColorParams p;
                p.color = RGB(255, 128, 0);
                return bool(filter.Run(photo, p));
            },
            ffmpeg(format + "colorize=hue=30:saturation=1:lightness=0.5:mix=0.3"),
            "ffmpeg colorize");
        row(
            "denoise effect (non-local means)",
            [&] {
                CDenoiseDraw draw;
                return bool(draw.Draw(photo));
            },
            ffmpeg("nlmeans=s=4:p=3:r=5"), "ffmpeg nlmeans");
        row(
            "gradient map",
            [&] {
                CGradientMap filter;
                CGradientMapParams p;
                return bool(filter.Run(photo, p));
            },
            [&] { return VipsGradientMap(photo, wide ? lut16 : lut8); }, "vips maplut");
    }
    g_object_unref(lut8);
    g_object_unref(lut16);
    std::remove(hald.c_str());
    SetFilterGpuRunner(nullptr);
    CDirect2DManager::ReleaseInstance();
    return 0;
}
