// Test helper of the crash handling, in two roles:
//   crash_child crash <record file>: arms the editor's crash handling with this program as the
//     message program (in its "record" role), then crashes;
//   crash_child record <record file> <arguments...>: writes its arguments, one a line.
#include "app/CrashHandling.h"

#include <cstring>
#include <fstream>

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "record") == 0) {
        std::ofstream out(argv[2]);
        for (int i = 3; i < argc; ++i)
            out << argv[i] << '\n';
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "crash") != 0)
        return 2;
    CrashHandlingSetup setup;
    setup.messageCommand = {argv[0], "record", argv[2]};
    InstallCrashHandling(setup);
    if (!SetTopLevelExceptionFilter())
        return 3;
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
