// The RAW colour rendering stage on a 24-megapixel camera picture, both halves with the default
// settings (exposure and white balance, the camera matrix into the working space and its
// transfer, then back out through the output matrix and transfer), and with saturation,
// contrast and tone curves on as well, beside libvips converting the same 16-bit picture
// between colour spaces in this process (RGB16 -> XYZ -> RGB16 with vips_colourspace: a decode,
// two matrices and an encode). Both sides on the same threads: 1, 2 and every core.
// Usage: bench_render_color [rounds]
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "develop/DevelopProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Demosaiced camera planes: smooth gradients and edges under a little noise, 12-bit range.
CDIBPtr CameraPicture() {
    CDIBPtr dib = GetDIBFactory()->GetDIB(kWidth, kHeight, 64, 0, nullptr, nullptr, FALSE, 0);
    if (!dib)
        return dib;
    std::uint32_t seed = 11;
    for (int y = 0; y < kHeight; ++y) {
        WORD* row = reinterpret_cast<WORD*>(dib->GetRow(y));
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 26) - 32;
            const int edge = ((x / 700 + y / 500) % 2) * 600;
            for (int c = 0; c < 3; ++c)
                row[4 * x + c] = WORD(std::clamp(x * (c + 1) / 3 + y / 2 + edge + noise, 0, 4095));
            row[4 * x + 3] = 0;
        }
    }
    return dib;
}

DevelopRenderRequest CameraRequest() {
    DevelopRenderRequest request;
    request.IsRaw = 1;
    request.RawInfo.PlaneCount = 3;
    request.RawInfo.RawWhiteLevel = 4095;
    dng_matrix camera(3, 3);
    const double rows[9] = {0.62, 0.18, -0.08, -0.35, 1.25, 0.12, 0.02, -0.15, 0.55};
    for (int i = 0; i < 9; ++i)
        camera[i / 3][i % 3] = rows[i];
    request.RawInfo.RenderParams.CameraProfile.SetColorMatrix1(camera);
    request.RawInfo.RenderParams.CameraProfile.SetCalibrationIlluminant1(21);
    request.AsShotMultipliers = {2.0, 1.0, 1.5, 0.0};
    return request;
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated("raw colour rendering",
                         "libvips vips_colourspace RGB16 -> XYZ -> RGB16 in this process",
                         "24-megapixel 16-bit camera picture, default and adjusted settings; 1, 2 "
                         "and every core on both sides; medians of 3 rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::ImagingFactory factory;
    const CDIBPtr picture = CameraPicture();
    if (!picture || picture->GetImageSize() != std::size_t(kWidth) * kHeight * 8) {
        std::fprintf(stderr, "the picture could not be made unpadded\n");
        return 1;
    }
    std::unique_ptr<CDevelopProcessor> processor = CreateDevelopProcessor();
    if (!processor)
        return 1;
    processor->SetRunRequest(CameraRequest());
    CDevelopParams plain;
    CDevelopParams adjusted;
    adjusted.Exposure->Active = 1;
    adjusted.Exposure->Saturation = 25;
    adjusted.Exposure->Contrast = 30;
    adjusted.ToneCurves->Active = 1;
    adjusted.ToneCurves->RGB.Gamma = 1.2;

    const auto render = [&](CDevelopParams& params) {
        return [&] {
            return bool(processor->RenderColor(picture, picture->GetBounds(), params, 0, 1, 1, 1, 0,
                                               0, 0, CDIBPtr(), CDIBPtr(), CDIBPtr(), CDIBPtr(), 0,
                                               0, 0));
        };
    };
    const auto vips = [&] {
        rfbench::VipsImages images;
        VipsImage** wrapped = images.Next();
        *wrapped = vips_image_new_from_memory(picture->GetBits(), picture->GetImageSize(), kWidth,
                                              kHeight, 4, VIPS_FORMAT_USHORT);
        VipsImage** rgb16 = images.Next();
        VipsImage** xyz = images.Next();
        VipsImage** back = images.Next();
        return *wrapped &&
               vips_copy(*wrapped, rgb16, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr) ==
                   0 &&
               vips_colourspace(*rgb16, xyz, VIPS_INTERPRETATION_XYZ, nullptr) == 0 &&
               vips_colourspace(*xyz, back, VIPS_INTERPRETATION_RGB16, nullptr) == 0 &&
               rfbench::ForceVips(*back);
    };

    rfbench::PrintRatioHeader("RAW colour rendering of a 6000 x 4000 picture", rounds);
    for (int threads : rfbench::ThreadCounts()) {
        rfbench::SetVipsAndOurThreads(threads);
        const std::vector<double> t =
            rfbench::AlternatedInProcess({render(plain), render(adjusted), vips}, rounds);
        rfbench::PrintRatio("both halves, defaults / colourspace", threads, t[0], t[2],
                            "vips RGB16-XYZ-RGB16");
        rfbench::PrintRatio("both halves, adjusted / colourspace", threads, t[1], t[2],
                            "vips RGB16-XYZ-RGB16");
    }
    return 0;
}
