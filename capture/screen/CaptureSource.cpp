/*
 * Picks the picture source by the desktop session, the portal for Wayland and X11 for any other
 * answer; record.video must not be null, as both branches dereference it.
 */
#include "capture/screen/CaptureSource.h"

#include "capture/screen/PortalSource.h"
#include "capture/screen/X11Source.h"
#include "platform/win/DesktopSession.h"

namespace rf::capture {

std::unique_ptr<CaptureSource> OpenCaptureSource(const RecorderSettingsRecord& record, int width,
                                                 int height, std::string* reason) {
    if (CurrentDesktopSession() == DesktopSession::Wayland)
        return OpenPortalSource(*record.video, width, height, reason);
    return OpenX11Source(*record.video, width, height, reason);
}

} // namespace rf::capture
