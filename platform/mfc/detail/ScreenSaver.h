// The desktop's screen saver held off while the program asks it to: the X screen-saver
// extension's suspend on X11 and the freedesktop inhibit call where a session bus offers it.
#pragma once

namespace rf::mfc::detail {

// False holds the screen saver off, true lets it start again; a repeated value changes nothing.
// True when the state was recorded (also where no desktop mechanism answers: a log line says so).
bool SetScreenSaverActive(bool active);
bool IsScreenSaverActive();

} // namespace rf::mfc::detail
