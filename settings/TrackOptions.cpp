#include "settings/TrackOptions.h"

void CTrackOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    trackHeightFactor = options::ReadInt(key, L"TrackHeightFactor", kDefaultTrackHeightFactor);
}

void CTrackOptions::Save() {
    CFallbackRegKey key = OpenKey();
    options::WriteInt(key, L"TrackHeightFactor", trackHeightFactor);
}
