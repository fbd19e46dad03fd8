// Our side of the whole-process perspective comparison: reads `frames` raw 24-bit B,G,R frames
// of 1920 x 1080 from a file and warps each through CPerspectiveCorrection onto the given four
// corners, on `threads` threads; the results are dropped, as ffmpeg's null output drops its.
// Usage: geometry_perspective_frames <file> <frames> <interpolation> <threads> x0 y0 ... x3 y3
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PerspectiveCorrection.h"
#include "platform/win/ParallelRows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 13) {
        std::fprintf(stderr, "usage: geometry_perspective_frames <file> <frames> <interpolation> "
                             "<threads> x0 y0 x1 y1 x2 y2 x3 y3\n");
        return 2;
    }
    constexpr int kWidth = 1920, kHeight = 1080;
    const int frames = std::atoi(argv[2]);
    rfpar::SetThreadLimit(std::atoi(argv[4]));
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file)
        return 1;
    CreateDIBFactory();
    int status = 0;
    {
        CDIBPtr frame = GetDIBFactory()->GetDIB(kWidth, kHeight, 24, 0, nullptr, nullptr, FALSE, 0);
        CPerspectiveCorrection warp;
        CPerspectiveCorrectionParams params;
        params.referenceRect = RECT{0, 0, kWidth, kHeight};
        for (int k = 0; k < 4; ++k)
            params.cornerPoints.push_back(
                POINT{std::atoi(argv[5 + 2 * k]), std::atoi(argv[6 + 2 * k])});
        params.interpolation = std::atoi(argv[3]);
        params.skipQuadCheck = 1;
        const std::size_t row = std::size_t(kWidth) * 3;
        for (int f = 0; f < frames && status == 0; ++f) {
            for (int y = 0; y < kHeight; ++y)
                if (std::fread(frame->GetRow(kHeight - 1 - y), 1, row, file) != row)
                    status = 1;
            if (status == 0 && !warp.Run(frame, params))
                status = 1;
        }
    }
    std::fclose(file);
    DestroyDIBFactory();
    return status;
}
