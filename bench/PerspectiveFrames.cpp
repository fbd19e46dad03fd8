// Our side of the whole-process perspective comparison: reads `frames` raw 24-bit B,G,R frames
// of 1920 x 1080 from a file and warps each through CPerspectiveCorrection onto the given four
// corners, on `threads` threads; the results are dropped, as ffmpeg's null output drops its.
// Usage: geometry_perspective_frames <file> <frames> <interpolation> <threads> x0 y0 ... x3 y3
#include "bench/RawFrames.h"
#include "imaging/PerspectiveCorrection.h"

int main(int argc, char** argv) {
    if (argc < 13) {
        std::fprintf(stderr, "usage: geometry_perspective_frames <file> <frames> <interpolation> "
                             "<threads> x0 y0 x1 y1 x2 y2 x3 y3\n");
        return 2;
    }
    CPerspectiveCorrection warp;
    CPerspectiveCorrectionParams params;
    params.referenceRect = RECT{0, 0, kRawFrameWidth, kRawFrameHeight};
    for (int k = 0; k < 4; ++k)
        params.cornerPoints.push_back(
            POINT{std::atoi(argv[5 + 2 * k]), std::atoi(argv[6 + 2 * k])});
    params.interpolation = std::atoi(argv[3]);
    params.skipQuadCheck = 1;
    return FilterRawFrames(argv[1], std::atoi(argv[2]), std::atoi(argv[4]),
                           [&](const CDIBPtr& frame) { return warp.Run(frame, params); });
}
