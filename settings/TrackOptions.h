// CTrackOptions: the track height factor that a new document starts with.
#pragma once

#include "settings/OptionsTemplate.h"

// Used only under its holder's lock. Nothing in the editor changes the value, and "Reset to
// Default" leaves it; Save writes back what was loaded.
class CTrackOptions : public COptionsTemplate {
public:
    static constexpr int kDefaultTrackHeightFactor = 30;

    // Not loaded here: the settings object loads it right after construction.
    explicit CTrackOptions(const CString& registryKey) : COptionsTemplate(registryKey) {}

    void Load() override;
    void Save() override;
    void ResetToDefaults() override {}

    int trackHeightFactor = kDefaultTrackHeightFactor; // "TrackHeightFactor"
};
