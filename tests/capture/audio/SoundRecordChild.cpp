// Records the third microphone and the system sound into the folder it is given through the
// sound library, until it is killed.
#include "tests/capture/audio/SoundTestRecord.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    SoundLibrary library;
    if (!library.Loaded()) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    static SoundTestRecord test(argv[1], 2, true, true);
    library.Init(&test.record);
    library.Start();
    for (;;)
        pause();
}
