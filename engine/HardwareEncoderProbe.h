// Finding the hardware H.264 and H.265 encoders of the machine through VA-API.
#pragma once

#include "engine_api/Engine.h"

#include <string>
#include <vector>

namespace QorVE::impl {

// What one render node's VA-API driver offers.
struct VaapiNode {
    std::string path;
    int kind = 0; // as HardwareEncoderEntry::kind
    std::string vendor;
    bool h264 = false;
    bool h265 = false;
};

// Probes one DRM render node; false, with why, for a missing or unusable device.
bool ProbeVaapiNode(const std::string& devicePath, VaapiNode* node, std::string* why);

// The node to encode codecId (an engine codec id) on: among those that offer it, the first of
// the kind asked for, else the first. Null when none offers it.
const VaapiNode* ChooseVaapiNode(const std::vector<VaapiNode>& nodes, int codecId, int kind);

// Probes one DRM render node (such as "/dev/dri/renderD128"): appends an entry when the
// device's VA-API driver offers H.264 encoding. A missing or unusable device appends nothing.
// Logs one line with the verdict.
void ProbeVaapiEncoder(const std::string& devicePath, std::vector<HardwareEncoderEntry>& out);

// The render nodes to probe on this machine ("/dev/dri/renderD128" ... that exist).
std::vector<std::string> RenderNodes(const std::string& driFolder = "/dev/dri");

} // namespace QorVE::impl
