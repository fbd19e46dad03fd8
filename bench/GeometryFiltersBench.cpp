// The geometry routines on a 6000 x 4000 24-bit picture beside libvips doing the same work in
// this process (results forced into new memory), at 1, 2 and every core:
//  - the quarter turn (RotateDIBByRightAngle) beside vips_rot, the mirror (FlipDIB) beside
//    vips_flip, the crop (CCrop through Run) beside vips_extract_area;
//  - the streaming row scaler to 1500 x 1000 (ResizeDIB's fast mode) beside vips_shrink, on one
//    thread only: the scaler streams rows and has no parallel loop;
//  - free-angle rotation by 3 and 30 degrees at nearest, bilinear and bicubic beside
//    vips_rotate with the matching interpolator;
// and the perspective correction of ten 1920 x 1080 frames beside ffmpeg's perspective filter
// on planar RGB (no conversion on its side), both as whole processes reading the same raw file.
// Usage: bench_geometry_filters [rounds]   (5 by default)
#include "FilterPeers.h"
#include "bench/Stated.h"
#include "imaging/Crop.h"
#include "imaging/FreeAngleRotate.h"
#include "imaging/ImageGeometry.h"
#include "imaging/WarpRows.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Times each geometry routine against a peer, one comparison for each operation and thread count,
// and adds the failures into one count that decides the exit code. The libvips comparisons share
// one noise picture, which both sides read in this process. The perspective comparison starts
// separate programs over raw frame files written just before it. The vips source is released once
// the last in-process comparison is done, and vips itself is shut down at the very end.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "geometry filters",
        "libvips (rot, flip, extract_area, shrink, rotate) in this process, results forced; "
        "ffmpeg's perspective filter as a whole process on the same raw frames",
        "6000x4000 24-bit; 1, 2 and every core on both sides (the row scaler on one); medians of 5 "
        "alternated rounds");
    // Text that is not a number reads as 0 and is raised to 1, so at least one round runs.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!rfbench::StartVips(argv[0]))
        return 1;
    rfbench::ImagingFactory factory;
    const CDIBPtr picture = rfbench::NoiseImage(kWidth, kHeight, 24, 11);
    // The vips image reads the picture's pixels in place, so picture has to outlive source; a null
    // from either step ends the run below.
    VipsImage* source = picture ? rfbench::WrapForVips(picture, 3) : nullptr;
    if (!source) {
        std::fprintf(stderr, "the source image could not be made or wrapped\n");
        return 1;
    }
    std::printf("bicubic warp rows: %s\n", WarpVectorFormsActive() ? "AVX2" : "general");
    rfbench::PrintRatioHeader("6000 x 4000 24-bit", rounds);
    int failures = 0;

    for (const int threads : rfbench::ThreadCounts()) {
        failures += rfbench::CompareWithVips(
            "turn 90", threads,
            [&] { return bool(RotateDIBByRightAngle(picture, 90, nullptr, nullptr, 0, 1)); },
            [&] {
                // vips_rot only sets up a lazy operation and computes no pixels by itself. Forcing
                // the result puts the real work inside the measured time, here and in the other
                // vips lambdas.
                return rfbench::RunVipsForced([&](VipsImage** out) {
                    return vips_rot(source, out, VIPS_ANGLE_D90, nullptr);
                });
            },
            "vips_rot", rounds);
        failures += rfbench::CompareWithVips(
            "mirror", threads, [&] { return bool(FlipDIB(picture, 1, 0, nullptr, nullptr, 0, 1)); },
            [&] {
                return rfbench::RunVipsForced([&](VipsImage** out) {
                    return vips_flip(source, out, VIPS_DIRECTION_HORIZONTAL, nullptr);
                });
            },
            "vips_flip", rounds);
        CCrop crop;
        CCropParams cut;
        // The right and bottom edges lie outside the cut: 5001 - 1001 = 4000 columns and 3500 -
        // 500 = 3000 rows. vips_extract_area takes left, top, width and height instead, so a
        // change to this rectangle must be carried over to its four numbers.
        cut.cropRect = RECT{1001, 500, 5001, 3500};
        failures += rfbench::CompareWithVips(
            "crop 4000 x 3000", threads, [&] { return bool(crop.Run(picture, cut)); },
            [&] {
                return rfbench::RunVipsForced([&](VipsImage** out) {
                    return vips_extract_area(source, out, 1001, 500, 4000, 3000, nullptr);
                });
            },
            "vips_extract_area", rounds);
    }
    failures += rfbench::CompareWithVips(
        "streaming scaler to 1500 x 1000", 1,
        [&] {
            return bool(ResizeDIB(picture, SIZE{1500, 1000}, 0, nullptr, nullptr, 5, 1));
        },
        [&] {
            // vips_shrink takes factors, not a target size: 6000 / 1500 = 4 across and 4000 / 1000
            // = 4 down. Both factors must follow any change to the SIZE above.
            return rfbench::RunVipsForced(
                [&](VipsImage** out) { return vips_shrink(source, out, 4.0, 4.0, nullptr); });
        },
        "vips_shrink", rounds);

    // The position in this list is also the interpolation number given to CFreeAngleRotate, so 0
    // pairs with nearest, 1 with bilinear and 2 with bicubic. Reordering the names would set
    // unlike methods side by side.
    const char* interpolators[3] = {"nearest", "bilinear", "bicubic"};
    for (const double angle : {3.0, 30.0})
        for (int interpolation = 0; interpolation < 3; ++interpolation) {
            // One interpolator serves all thread counts of this angle and method, and is released
            // only after the last of them has run.
            VipsInterpolate* interpolate = vips_interpolate_new(interpolators[interpolation]);
            for (const int threads : rfbench::ThreadCounts()) {
                CFreeAngleRotate rotate;
                CFreeAngleRotateParams turn;
                turn.angle = angle;
                turn.interpolation = interpolation;
                // The angle is cut to a whole number for the label, giving for example "rotate 3,
                // nearest"; two angles such as 3.0 and 3.5 would print alike.
                const std::string name =
                    "rotate " + std::to_string(int(angle)) + ", " + interpolators[interpolation];
                const std::string peer = std::string("vips_rotate ") + interpolators[interpolation];
                failures += rfbench::CompareWithVips(
                    name.c_str(), threads, [&] { return bool(rotate.Run(picture, turn)); },
                    [&] {
                        return rfbench::RunVipsForced([&](VipsImage** out) {
                            return vips_rotate(source, out, angle, "interpolate", interpolate,
                                               nullptr);
                        });
                    },
                    peer.c_str(), rounds);
            }
            g_object_unref(interpolate);
        }
    // The remaining comparison works on files, so nothing after this point needs the vips source.
    g_object_unref(source);

    // Perspective: whole processes, ours and ffmpeg's, over the same ten frames.
    const std::string bgr = "/tmp/rf_bench_perspective_" + std::to_string(getpid()) + ".bgr";
    // The process id in both names keeps two benchmarks running at once from overwriting each
    // other's frames.
    const std::string planar = "/tmp/rf_bench_perspective_" + std::to_string(getpid()) + ".gbrp";
    constexpr int kFrames = 10;
    // A failed write is counted instead of returned, so the removal of the files and the vips
    // shutdown below still take place.
    if (!rfbench::WriteRawFrames(bgr, planar, kFrames, 5)) {
        std::fprintf(stderr, "the raw frames could not be written\n");
        ++failures;
    } else {
        // image corner k lands on corner point k (ffmpeg: sense=destination)
        const int corners[8] = {120, 40, 1800, 0, 1920, 1080, 0, 1000};
        const std::string ours = rfbench::ProgramFolder() + "/geometry_perspective_frames";
        for (const int threads : rfbench::ThreadCounts())
            for (int interpolation : {1, 2}) {
                // The arguments go by position: frame file, frame count, interpolation, threads,
                // then the eight corner numbers as x, y pairs in the order of the array.
                std::vector<std::string> our = {ours, bgr, std::to_string(kFrames),
                                                std::to_string(interpolation),
                                                std::to_string(threads)};
                for (int v : corners)
                    our.push_back(std::to_string(v));
                // The corners array runs clockwise from the top left, whereas ffmpeg counts top
                // left, top right, bottom left, bottom right. The last two points therefore swap:
                // x2,y2 takes entries 6 and 7, which is (0, 1000), and x3,y3 takes entries 4 and
                // 5, which is (1920, 1080).
                const std::string filter =
                    "perspective=x0=" + std::to_string(corners[0]) +
                    ":y0=" + std::to_string(corners[1]) + ":x1=" + std::to_string(corners[2]) +
                    ":y1=" + std::to_string(corners[3]) + ":x2=" + std::to_string(corners[6]) +
                    ":y2=" + std::to_string(corners[7]) + ":x3=" + std::to_string(corners[4]) +
                    ":y3=" + std::to_string(corners[5]) +
                    ":sense=destination:interpolation=" + (interpolation == 1 ? "linear" : "cubic");
                // Raw video has no header, so the format, pixel layout and frame size must stand
                // before -i, where ffmpeg applies them to the input. The null output at the end
                // discards the frames, leaving no encoding or file writing in the time.
                const std::vector<std::string> peer = {"ffmpeg",
                                                       "-nostdin",
                                                       "-v",
                                                       "error",
                                                       "-threads",
                                                       std::to_string(threads),
                                                       "-filter_threads",
                                                       std::to_string(threads),
                                                       "-f",
                                                       "rawvideo",
                                                       "-pix_fmt",
                                                       "gbrp",
                                                       "-s",
                                                       "1920x1080",
                                                       "-i",
                                                       planar,
                                                       "-vf",
                                                       filter,
                                                       "-f",
                                                       "null",
                                                       "-"};
                // The medians come back in the order of the commands: m[0] is ours and m[1] is
                // ffmpeg's.
                const std::vector<double> m = rfbench::AlternatedMedians({our, peer}, rounds);
                const std::string name = std::string("perspective 10 frames, ") +
                                         (interpolation == 1 ? "bilinear" : "bicubic");
                rfbench::PrintRatio(name.c_str(), threads, m[0], m[1], "ffmpeg perspective");
                // A median of 0 or less marks a side that failed; the pair adds 1 to the count
                // even when both did.
                failures += m[0] <= 0 || m[1] <= 0;
            }
    }
    // Both removals run after a failed write too, which clears away a file that was only partly
    // written.
    std::remove(bgr.c_str());
    std::remove(planar.c_str());
    rfpar::SetThreadLimit(0);
    vips_shutdown();
    // The count is reduced to 0 or 1 because an exit status keeps only its low 8 bits, and 256
    // failures would otherwise read as success.
    return failures ? 1 : 0;
}
