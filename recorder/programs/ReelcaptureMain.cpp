// reelcapture: the screen recorder. The one application object is made before main runs.
#include "platform/mfc/WinApp.h"
#include "platform/win/DesktopSession.h"
#include "platform/win/FileVersion.h"
#include "recorder/KestraCaptureApp.h"

#include <cstdlib>

RF_FILE_VERSION_RECORD(4, 0, 0, 933);

namespace {

CKestraCaptureApp theApp;

} // namespace

int main(int argc, char** argv) {
    // The region frame, the border and the panel's placement need absolute screen positions,
    // which only X11 gives: in a Wayland session the windows go through XWayland, unless the
    // user chose a platform.
    if (rf::CurrentDesktopSession() == rf::DesktopSession::Wayland)
        setenv("QT_QPA_PLATFORM", "xcb", 0);
    return AfxWinMain(argc, argv);
}
