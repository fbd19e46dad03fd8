// Finding the hardware H.264 encoders of the machine through VA-API.
#pragma once

#include "engine_api/Engine.h"

#include <string>
#include <vector>

namespace QorVE::impl {

// Probes one DRM render node (such as "/dev/dri/renderD128"): appends an entry when the
// device's VA-API driver offers H.264 encoding. A missing or unusable device appends nothing.
// Logs one line with the verdict.
void ProbeVaapiEncoder(const std::string& devicePath, std::vector<HardwareEncoderEntry>& out);

// The render nodes to probe on this machine ("/dev/dri/renderD128" ... that exist).
std::vector<std::string> RenderNodes(const std::string& driFolder = "/dev/dri");

} // namespace QorVE::impl
