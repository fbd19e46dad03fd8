// Our side of the whole-process lens-correction comparison: reads `frames` raw 24-bit B,G,R
// frames of 1920 x 1080 from a file and corrects each through CDistortionCorrection (cubic model
// of the given amount, bilinear or nearest), on `threads` threads; the results are dropped, as
// ffmpeg's null output drops its.
// Usage: lens_correction_frames <file> <frames> <amount> <interpolation> <threads>
#include "bench/RawFrames.h"
#include "imaging/DistortionCorrection.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: lens_correction_frames <file> <frames> <amount> "
                             "<interpolation> <threads>\n");
        return 2;
    }
    CDistortionCorrection correction;
    CDistortionCorrectionParams params;
    params.amount = std::atoi(argv[3]);
    params.interpolation = std::atoi(argv[4]);
    return FilterRawFrames(argv[1], std::atoi(argv[2]), std::atoi(argv[5]),
                           [&](const CDIBPtr& frame) { return correction.Run(frame, params); });
}
