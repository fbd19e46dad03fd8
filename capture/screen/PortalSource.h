// Pictures from the desktop's screen cast (Wayland sessions): the portal's picker chooses a
// monitor or a window once, its restore token kept under the recorder's key so later
// recordings need no choice; the region is cut out of the monitor's stream at its place.
#pragma once

#include "capture/screen/CaptureSource.h"

namespace rf::capture {

// The value under the recorder's key that keeps the portal's restore token.
inline constexpr const wchar_t* kScreenCastRestoreTokenValue = L"ScreenCastRestoreToken";

std::string LoadScreenCastRestoreToken();
void SaveScreenCastRestoreToken(const std::string& token);

// Null, with a reason fit to show, when the portal refuses, the user cancels, the portal goes
// away or PipeWire does not connect.
std::unique_ptr<CaptureSource> OpenPortalSource(const RecorderVideoBlock& block, int width,
                                                int height, std::string* reason);

} // namespace rf::capture
