// The develop geometry stage on a 6000 x 4000 24-bit picture beside libvips doing the same kind
// of work in this process (results forced into new memory), at 1, 2 and every core:
//  - straighten by 3 degrees (the stage's free-angle rotation, bicubic) beside vips_similarity
//    with the bicubic interpolator onto the same bounding canvas;
//  - a perspective correction (Vertical 12, bicubic) beside vips_affine with a shear of the
//    same output size: vips has no projective warp, so the peer maps by a cheaper matrix;
//  - a crop to (0.1, 0.1)-(0.9, 0.9) beside vips_crop.
// Usage: bench_develop_geometry [rounds]   (5 by default)
#include "FilterPeers.h"
#include "develop/DevelopProcessor.h"
#include "develop/PerspectiveQuad.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

template <class Op>
bool RunVips(Op op) {
    rfbench::VipsImages images;
    VipsImage** out = images.Next();
    return op(out) == 0 && rfbench::ForceVips(*out);
}

bool Geometry(const CDIBPtr& picture, const std::function<void(CDevelopParams&)>& settings) {
    CDevelopParams params;
    settings(params);
    CDevelopProcessor processor;
    return bool(processor.ApplyGeometry(picture, params, 0, 1, 0, 0, 0, CCloneHealHolder(), 0));
}

int Compare(const char* name, int threads, const std::function<bool()>& ours,
            const std::function<bool()>& theirs, const char* peer, int rounds) {
    rfbench::SetVipsAndOurThreads(threads);
    const std::vector<double> m = rfbench::AlternatedInProcess({ours, theirs}, rounds);
    rfbench::PrintRatio(name, threads, m[0], m[1], peer);
    return m[0] <= 0 || m[1] <= 0;
}

} // namespace

int main(int argc, char** argv) {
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
        failures += Compare(
            "straighten 3 degrees", threads, [&] { return Geometry(picture, straighten); },
            [&] {
                return RunVips([&](VipsImage** out) {
                    return vips_similarity(source, out, "angle", 3.0, "interpolate", bicubic,
                                           nullptr);
                });
            },
            "vips_similarity bicubic", rounds);
        failures += Compare(
            "perspective vertical 12", threads, [&] { return Geometry(picture, perspective); },
            [&] {
                return RunVips([&](VipsImage** out) {
                    return vips_affine(source, out, 1.0, shear, 0.0, 1.0, "interpolate", bicubic,
                                       nullptr);
                });
            },
            "vips_affine bicubic", rounds);
        failures += Compare(
            "crop to 4800 x 3200", threads, [&] { return Geometry(picture, crop); },
            [&] {
                return RunVips([&](VipsImage** out) {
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
