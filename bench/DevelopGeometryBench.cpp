// The develop geometry stage on a 6000 x 4000 24-bit picture beside libvips doing the same kind
// of work in this process (results forced into new memory), at 1, 2 and every core:
//  - straighten by 3 degrees (the stage's free-angle rotation, bicubic) beside vips_similarity
//    with the bicubic interpolator onto the same bounding canvas;
//  - a perspective correction (Vertical 12, bicubic) beside vips_affine with a shear of the
//    same output size: vips has no projective warp, so the peer maps by a cheaper matrix;
//  - a crop to (0.1, 0.1)-(0.9, 0.9) beside vips_crop.
// Usage: bench_develop_geometry [rounds]   (5 by default)
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "develop/DevelopProcessor.h"
#include "develop/PerspectiveQuad.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

bool Geometry(const CDIBPtr& picture, const std::function<void(CDevelopParams&)>& settings) {
    CDevelopParams params;
    settings(params);
    CDevelopProcessor processor;
    return bool(processor.ApplyGeometry(picture, params, 0, 1, 0, 0, 0, CCloneHealHolder(), 0));
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated("develop geometry",
                         "libvips in this process (similarity bicubic, affine shear: no projective "
                         "warp, so a cheaper map; crop), results forced into new memory",
                         "6000x4000 24-bit; straighten 3 degrees, perspective Vertical 12, crop "
                         "0.1-0.9; 1, 2 and every core on both sides; medians of 5 rounds");
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::ImagingFactory factory;
    const CDIBPtr picture = rfbench::NoiseImage(kWidth, kHeight, 24, 11);
    VipsImage* source = picture ? rfbench::WrapForVips(picture, 3) : nullptr;
    if (!source) {
        std::fprintf(stderr, "the source image could not be made or wrapped\n");
        return 1;
    }
    const auto straighten = [](CDevelopParams& p) {
        p.Rotation->Active = 1;
        p.Rotation->StraightenAngle = 3;
    };
    const auto perspective = [](CDevelopParams& p) {
        p.Perspective->Active = 1;
        p.Perspective->Vertical = 12;
    };
    const auto crop = [](CDevelopParams& p) {
        p.Crop->Active = 1;
        p.Crop->Left = p.Crop->Top = 0.1;
        p.Crop->Right = p.Crop->Bottom = 0.9;
    };
    // The peer's affine output has the perspective's output size.
    CDevelopParams quadParams;
    perspective(quadParams);
    POINT corners[4];
    SIZE quadSize{};
    BuildPerspectiveQuad(kWidth, kHeight, quadParams, corners, quadSize);
    const double shear = double(quadSize.cx - kWidth) / kHeight;
    VipsInterpolate* bicubic = vips_interpolate_new("bicubic");

    rfbench::PrintRatioHeader("6000 x 4000 24-bit, develop geometry", rounds);
    int failures = 0;
    for (const int threads : rfbench::ThreadCounts()) {
        failures += rfbench::CompareWithVips(
            "straighten 3 degrees", threads, [&] { return Geometry(picture, straighten); },
            [&] {
                return rfbench::RunVipsForced([&](VipsImage** out) {
                    return vips_similarity(source, out, "angle", 3.0, "interpolate", bicubic,
                                           nullptr);
                });
            },
            "vips_similarity bicubic", rounds);
        failures += rfbench::CompareWithVips(
            "perspective vertical 12", threads, [&] { return Geometry(picture, perspective); },
            [&] {
                return rfbench::RunVipsForced([&](VipsImage** out) {
                    return vips_affine(source, out, 1.0, shear, 0.0, 1.0, "interpolate", bicubic,
                                       nullptr);
                });
            },
            "vips_affine bicubic", rounds);
        failures += rfbench::CompareWithVips(
            "crop to 4800 x 3200", threads, [&] { return Geometry(picture, crop); },
            [&] {
                return rfbench::RunVipsForced([&](VipsImage** out) {
                    return vips_crop(source, out, 600, 400, 4800, 3200, nullptr);
                });
            },
            "vips_crop", rounds);
    }
    g_object_unref(bicubic);
    g_object_unref(source);
    rfpar::SetThreadLimit(0);
    vips_shutdown();
    return failures ? 1 : 0;
}
