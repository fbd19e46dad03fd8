// Our side of the whole-process lens-correction comparison: reads `frames` raw 24-bit B,G,R
// frames of 1920 x 1080 from a file and corrects each through CDistortionCorrection (cubic model
// of the given amount, bilinear or nearest), on `threads` threads; the results are dropped, as
// ffmpeg's null output drops its.
// Usage: lens_correction_frames <file> <frames> <amount> <interpolation> <threads>
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DistortionCorrection.h"
#include "platform/win/ParallelRows.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: lens_correction_frames <file> <frames> <amount> "
                             "<interpolation> <threads>\n");
        return 2;
    }
    constexpr int kWidth = 1920, kHeight = 1080;
    const int frames = std::atoi(argv[2]);
    rfpar::SetThreadLimit(std::atoi(argv[5]));
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file)
        return 1;
    CreateDIBFactory();
    int status = 0;
    {
        CDIBPtr frame = GetDIBFactory()->GetDIB(kWidth, kHeight, 24, 0, nullptr, nullptr, FALSE, 0);
        CDistortionCorrection correction;
        CDistortionCorrectionParams params;
        params.amount = std::atoi(argv[3]);
        params.interpolation = std::atoi(argv[4]);
        const std::size_t row = std::size_t(kWidth) * 3;
        for (int f = 0; f < frames && status == 0; ++f) {
            for (int y = 0; y < kHeight; ++y)
                if (std::fread(frame->GetRow(kHeight - 1 - y), 1, row, file) != row)
                    status = 1;
            if (status == 0 && !correction.Run(frame, params))
                status = 1;
        }
    }
    std::fclose(file);
    DestroyDIBFactory();
    return status;
}
