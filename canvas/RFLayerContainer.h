// CRFLayerContainer: one track's group of layers in the scene, in the order they were added.
#pragma once

#include <memory>
#include <vector>

class CRFLayer;

// A plain record; the scene's lock guards it.
struct CRFLayerContainer {
    std::vector<std::shared_ptr<CRFLayer>> layers;
    // The track position the group was asked for; -1 for a group that AddLayer appended.
    int trackIndex = -1;
    int visible = 1;
};
