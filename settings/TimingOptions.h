// CTimingOptions: the default lengths of new timeline items, in seconds, stored as milliseconds.
#pragma once

#include "settings/OptionsTemplate.h"

struct CTimingDefaults {
    double transitionDuration = 2;  // "TransitionDuration" (older "TransitionTiming")
    double imageDuration = 5;       // "ImageDuration" (older "ImageTiming")
    double captionDuration = 4;     // "CaptionDuration" (older "CaptionTiming")
    double animationDuration = 1;   // "AnimationDuration"
    double freezeFrameDuration = 1; // "FreezeFrameDuration"
    double annotationDuration = 5;  // "AnnotationDuration": blur, highlight and mosaic clips
};

// Used only under its holder's lock. The older names, in whole seconds, are read when the new
// ones are missing and are never written.
class CTimingOptions : public COptionsTemplate, public CTimingDefaults {
public:
    // Not loaded here: the settings object loads it right after construction.
    explicit CTimingOptions(const CString& registryKey) : COptionsTemplate(registryKey) {}

    void Load() override;
    void Save() override;
    void ResetToDefaults() override;

    // The new name in milliseconds, else the older name in seconds, else the default.
    static double ReadDuration(const CFallbackRegKey& key, LPCWSTR name, LPCWSTR olderName,
                               double defaultSeconds);
    // Seconds as whole milliseconds, cut toward zero.
    static DWORD ToMilliseconds(double seconds);
};
