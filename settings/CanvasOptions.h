// CCanvasOptions: the canvas a new project starts with, and the answer to the prompt shown when
// media of another resolution is added.
#pragma once

#include "settings/OptionsTemplate.h"

struct CCanvasDefaults {
    int width = 1920;           // "Width", pixels
    int height = 1080;          // "Height", pixels
    int lockRatio = 0;          // "LockRatio"
    int showMatchDimMsgBox = 1; // "ShowMatchDimMsgBox": 1 ask, 0 use the remembered answer
    int matchMediaDim = 1;      // "MatchMediaDim": 1 match the media, 0 keep the project
};

// Used only under its holder's lock.
class CCanvasOptions : public COptionsTemplate, public CCanvasDefaults {
public:
    // The defaults, then Load.
    explicit CCanvasOptions(const CString& registryKey);

    void Load() override;
    void Save() override;
    void ResetToDefaults() override;
};
