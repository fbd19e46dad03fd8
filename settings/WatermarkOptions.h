// CWatermarkOptions: whether a picture is laid over the produced video, which one, where and
// how opaque.
#pragma once

#include "platform/d2d/D2DInterfaces.h"
#include "settings/OptionsTemplate.h"

#include <memory>

class CDirect2DContextWrapper;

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

    // The picture's bitmap when it was made on this same context, else none.
    ComPtr<ID2D1Bitmap1> GetCachedBitmap(const CDirect2DContextWrapper* context) const;
    // The renderer's picture of the current path, made on the context.
    void SetCachedBitmap(std::shared_ptr<CDirect2DContextWrapper> context,
                         ComPtr<ID2D1Bitmap1> bitmap);

    int enabled = 0;   // "EnableWatermark"
    int position = 4;  // "WatermarkPosition", one of nine placements, 0 to 8
    int opacity = 100; // "WatermarkOpacity", percent

private:
    // The one place the renderer's cached picture of the path is let go.
    void ReleaseCachedBitmap();

    CString m_path; // "WatermarkPath"
    std::shared_ptr<CDirect2DContextWrapper> m_cacheContext;
    ComPtr<ID2D1Bitmap1> m_cachedBitmap;
};
