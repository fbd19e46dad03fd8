// Which kind of desktop session the programs run in. In a Wayland session X11 capture sees only
// XWayland's windows and X11 key grabs see no keys, so capture and global hotkeys go through
// the desktop portals there.
#pragma once

namespace rf {

enum class DesktopSession { X11, Wayland };

// From the two variables as the session sets them (null when unset): Wayland when
// WAYLAND_DISPLAY is set and not empty, or XDG_SESSION_TYPE is "wayland".
DesktopSession DesktopSessionOf(const char* waylandDisplay, const char* sessionType);
// The current process's session, from its environment.
DesktopSession CurrentDesktopSession();

} // namespace rf
