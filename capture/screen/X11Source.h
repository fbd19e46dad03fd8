// Pictures from the X server: the grabber's rectangle with the pointer and the click rings.
#pragma once

#include "capture/screen/CaptureSource.h"

namespace rf::capture {

std::unique_ptr<CaptureSource> OpenX11Source(const RecorderVideoBlock& block, int width, int height,
                                             std::string* reason);

} // namespace rf::capture
