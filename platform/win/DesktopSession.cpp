/*
 * Chooses Wayland or X11 from two environment values; CurrentDesktopSession alone reads the
 * environment, so the rule itself can be run on strings a caller supplies.
 */
#include "platform/win/DesktopSession.h"

#include <cstdlib>
#include <cstring>

namespace rf {

DesktopSession DesktopSessionOf(const char* waylandDisplay, const char* sessionType) {
    if (waylandDisplay && *waylandDisplay)
        return DesktopSession::Wayland;
    if (sessionType && std::strcmp(sessionType, "wayland") == 0)
        return DesktopSession::Wayland;
    return DesktopSession::X11;
}

DesktopSession CurrentDesktopSession() {
    return DesktopSessionOf(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
}

} // namespace rf
