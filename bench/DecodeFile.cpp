// Decodes every picture of a video file to bottom-up BGRA through the engine's decoder, as the
// preview and produce paths do, and exits: our side of the whole-process decode comparison.
#include "engine/VideoDecoder.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: engine_decode_file <video file>\n");
        return 2;
    }
    QorVE::impl::VideoDecoder decoder;
    if (!decoder.Open(argv[1], 0, 0, 30)) {
        std::fprintf(stderr, "engine_decode_file: cannot open %s\n", argv[1]);
        return 1;
    }
    long frames = 0;
    while (auto picture = decoder.Next())
        frames += picture->Pixels() != nullptr;
    std::printf("%ld\n", frames);
    return frames > 0 ? 0 : 1;
}
