// The type ids of properties and of the layers that hold them, as the project file stores them
// in "layertype", and the keys the controller's layer queries take.
#pragma once

constexpr int kTimeStampPropertyType = 0;
constexpr int kImagePropertyType = 1;
// A transition half; the factory's argument is the transition type.
constexpr int kTransitionPropertyType = 2;
// The factory's id for a filter; the filter of sub-id n (1 to 28) has the type
// kFilterPropertyType + n, from kFirstFilterLayerType to kLastFilterLayerType.
constexpr int kFilterPropertyType = 3;
constexpr int kFirstFilterLayerType = 4;
constexpr int kLastFilterLayerType = 31;
constexpr int kClipSpeedType = 32;
constexpr int kAnimationPropertyType = 33;
constexpr int kBehaviorPropertyType = 34;
constexpr int kAudioPropertyType = 35;
constexpr int kFreezeFrameType = 36;
constexpr int kAnnotationPropertyType = 37;
// Version 3 files store each layer type this much higher.
constexpr int kVersion3LayerOffset = 101;

// Keys of the controller's layer removal and collection beside the plain types.
constexpr int kAllLayersKey = 0;
constexpr int kFilterLayersKey = kFilterPropertyType;

constexpr bool IsFilterLayerType(int type) {
    return type >= kFirstFilterLayerType && type <= kLastFilterLayerType;
}
constexpr int FilterLayerType(int subId) {
    return kFilterPropertyType + subId;
}
constexpr int FilterSubId(int layerType) {
    return layerType - kFilterPropertyType;
}
