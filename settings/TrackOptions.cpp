/*
 * Reads and writes one integer of the settings key; Load falls back to 30 when none is stored.
 */
#include "settings/TrackOptions.h"

void CTrackOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    trackHeightFactor = rf::options::ReadInt(key, L"TrackHeightFactor", kDefaultTrackHeightFactor);
}

void CTrackOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteInt(key, L"TrackHeightFactor", trackHeightFactor);
}
