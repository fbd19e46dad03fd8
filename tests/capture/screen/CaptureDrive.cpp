// Records the screen through the screen library, as the recorder drives it, for the tests that
// need a recording in a process of its own and for the benchmark:
//   capture_drive LIBRARY FOLDER X Y WIDTH HEIGHT FPS SECONDS [POINTER]
// SECONDS 0 records until the process is killed. Prints the working file's name at the end.
#include "tests/capture/screen/ScreenLibrary.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 9) {
        std::fprintf(
            stderr, "usage: capture_drive LIBRARY FOLDER X Y WIDTH HEIGHT FPS SECONDS [POINTER]\n");
        return 2;
    }
    rf::capturetest::ScreenLibrary library(argv[1]);
    if (!library.Loaded()) {
        std::fprintf(stderr, "capture_drive: %s\n", library.Error().c_str());
        return 1;
    }
    rf::capturetest::TestRecord record(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                       std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
    record.Video().constant2C = argc > 9 ? std::atoi(argv[9]) : 1;
    const double seconds = std::atof(argv[8]);
    library.init(record.Get());
    library.start();
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    else
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    library.stop();
    library.wait();
    const std::string file = record.VideoFile();
    library.free();
    if (file.empty())
        return 1;
    std::printf("%s\n", file.c_str());
    return 0;
}
