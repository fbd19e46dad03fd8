// reelcapture: the screen recorder. The one application object is made before main runs.
#include "platform/mfc/WinApp.h"
#include "platform/win/FileVersion.h"
#include "recorder/KestraCaptureApp.h"

RF_FILE_VERSION_RECORD(4, 0, 0, 933);

namespace {

CKestraCaptureApp theApp;

} // namespace

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
