// reelforge [files...]: the editor. The one application object is made before main runs.
#include "app/ReelforgeApp.h"
#include "platform/win/FileVersion.h"

RF_FILE_VERSION_RECORD(4, 0, 0, 933);

namespace {

CReelforgeApp theApp;

} // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
