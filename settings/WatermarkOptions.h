// CWatermarkOptions: whether a picture is laid over the produced video, which one, where and
// how opaque.
#pragma once

#include "settings/OptionsTemplate.h"

// Used only under its holder's lock.
class CWatermarkOptions : public COptionsTemplate {
public:
    // Path empty, position 4, opacity 100, then Load.
    explicit CWatermarkOptions(const CString& registryKey);

    // A stored path that cannot be read or names no existing file gives the demo picture.
    void Load() override;
    void Save() override;
    void ResetToDefaults() override;

    CString GetPath() const { return m_path; }
    // A path that differs other than in letter case drops the cached picture; the new text is
    // stored either way.
    void SetWatermarkPath(const CString& path);

    // The theme's demo picture for the screen's stepped DPI.
    static CString GetDemoPicturePath();

    int enabled = 0;   // "EnableWatermark"
    int position = 4;  // "WatermarkPosition", one of nine placements, 0 to 8
    int opacity = 100; // "WatermarkOpacity", percent

private:
    // The one place the renderer's cached picture of the path is let go. The group keeps no
    // picture yet: the renderer's Direct2D cache is added here when the renderer keeps one.
    void ReleaseCachedBitmap() {}

    CString m_path; // "WatermarkPath"
};
