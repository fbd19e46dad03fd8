// Our side of the whole-process comparison with ffmpeg's hqdn3d: reads `frames` raw 24-bit
// B,G,R frames of 1920 x 1080 from a file and runs each through pyramid (kind 37) or hybrid
// (kind 9) noise removal on `threads` threads; the results are dropped, as ffmpeg's null output
// drops its.
// Usage: denoise_frames <file> <frames> <kind> <threads>
#include "DenoiseSettings.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: denoise_frames <file> <frames> <kind 9 or 37> <threads>\n");
        return 2;
    }
    constexpr int kWidth = 1920, kHeight = 1080;
    const int frames = std::atoi(argv[2]);
    const int kind = std::atoi(argv[3]);
    rfpar::SetThreadLimit(std::atoi(argv[4]));
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file)
        return 1;
    CreateDIBFactory();
    int status = 0;
    {
        CDIBPtr frame = GetDIBFactory()->GetDIB(kWidth, kHeight, 24, 0, nullptr, nullptr, FALSE, 0);
        CPyramidNoiseRemovalParams pyramid = rfbench::BenchPyramidSettings();
        CHybridNoiseRemovalParams hybrid = rfbench::BenchHybridSettings();
        const std::size_t row = std::size_t(kWidth) * 3;
        for (int f = 0; f < frames && status == 0; ++f) {
            for (int y = 0; y < kHeight; ++y)
                if (std::fread(frame->GetRow(kHeight - 1 - y), 1, row, file) != row)
                    status = 1;
            if (status != 0)
                break;
            const bool done = kind == CHybridNoiseRemoval::kKind
                                  ? bool(CHybridNoiseRemoval().Run(frame, hybrid))
                                  : bool(CPyramidNoiseRemoval().Run(frame, pyramid));
            status = done ? 0 : 1;
        }
    }
    std::fclose(file);
    DestroyDIBFactory();
    return status;
}
