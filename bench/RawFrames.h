// The frame loop of our side of the whole-process comparisons: raw 24-bit B,G,R frames of
// 1920 x 1080 read one after another from a file into one picture, each handed to a filter; the
// results are dropped, as ffmpeg's null output drops its.
#pragma once

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ParallelRows.h"

#include <cstdio>
#include <cstdlib>

constexpr int kRawFrameWidth = 1920, kRawFrameHeight = 1080;

// 0 when every frame was read and filtered; 1 at the first failure.
template <class Filter>
int FilterRawFrames(const char* path, int frames, int threads, Filter&& filter) {
    rfpar::SetThreadLimit(threads);
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return 1;
    CreateDIBFactory();
    int status = 0;
    {
        CDIBPtr frame = GetDIBFactory()->GetDIB(kRawFrameWidth, kRawFrameHeight, 24, 0, nullptr,
                                                nullptr, FALSE, 0);
        const std::size_t row = std::size_t(kRawFrameWidth) * 3;
        for (int f = 0; f < frames && status == 0; ++f) {
            for (int y = 0; y < kRawFrameHeight; ++y)
                if (std::fread(frame->GetRow(kRawFrameHeight - 1 - y), 1, row, file) != row)
                    status = 1;
            if (status == 0 && !filter(frame))
                status = 1;
        }
    }
    std::fclose(file);
    DestroyDIBFactory();
    return status;
}
