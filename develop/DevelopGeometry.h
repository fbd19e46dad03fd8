// CDevelopGeometry: how large a RAW development becomes after each geometric stage of its
// settings, and where a point of the undeveloped picture lands in the developed one, without
// touching pixels. The stages act in this order: horizontal mirroring, right-angle rotation,
// lens distortion, perspective, straightening, crop. Build it, call ComputeSizes once, then map.
#pragma once

#include "imaging/DevelopFilterParams.h"
#include "imaging/DevelopParams.h"
#include "imaging/LensFunModWrapper.h"
#include "platform/win/Rect.h"

#include <functional>
#include <memory>

// An eye rectangle as fractions of the developed size, in the order the red-eye settings keep
// them: left, right, top, bottom.
struct RelativeEyeRect {
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
};

class CDevelopGeometry {
public:
    // Makes a lens modifier for a lens record; null when none can be had.
    using LensModifierFactory =
        std::function<std::shared_ptr<CLensFunModWrapper>(const AutoLensCorrectionParams&)>;

    // A private copy of settings (the defaults when null: only extraRotation and mirroring
    // act); noCrop switches the copy's crop off, then cropOverride's Active, Left, Top, Right
    // and Bottom replace the copy's.
    CDevelopGeometry(const CDevelopParams* settings, SIZE inputSize, int extraRotation,
                     int mirrorHorizontally, int noCrop, const DevelopCrop* cropOverride);
    CDevelopGeometry(const CDevelopGeometry&) = delete;
    CDevelopGeometry& operator=(const CDevelopGeometry&) = delete;

    // Fills every size member; call before mapping.
    void ComputeSizes();
    // One source point into the developed picture (in and out may be one point); the result
    // may lie outside OutputSize.
    void MapPoint(const POINT& in, POINT& out);
    // The bounding square of an eye (centre as fractions of the source, radius as a fraction
    // of its diagonal) in developed pixels, rescaled into targetSize when that differs.
    void MapEyeRect(const DoublePoint& relativeCentre, double sizeFactor, SIZE targetSize,
                    RelativeEyeRect& relativeRect, RECT& rect);
    // Turns points of an inputSize picture by angle degrees into an outputSize picture, about
    // both centres.
    static void StraightenPoints(SIZE inputSize, SIZE outputSize, double angle, POINT* points,
                                 int count);

    // The lens modifiers come from the lens bridge unless a test hands in its own maker.
    void SetLensModifierFactory(LensModifierFactory factory) {
        m_createLensModifier = std::move(factory);
    }
    const CDevelopParams& GetSettings() const { return *Settings; }

    SIZE InputSize{};
    SIZE PreRotationSize{};
    SIZE RotatedSize{};
    SIZE StraightenedSize{};
    SIZE CroppedSize{};
    SIZE PerspectiveSize{};
    SIZE StraightenOutputSize{};
    SIZE PerspectiveInputSize{};
    SIZE PerspectiveOutputSize{};
    SIZE OutputSize{};

private:
    int TotalRotation() const;
    bool PerspectiveActive() const;
    bool StraighteningActive() const;
    bool LensDistortionActive() const;
    bool CropActive() const;
    // The lens modifier for the current size, kept while it still matches.
    void PrepareLensModifier(SIZE current);

    std::unique_ptr<CDevelopParams> Settings;
    std::shared_ptr<CLensFunModWrapper> LensModifier;
    int ExtraRotation = 0;
    int MirrorHorizontally = 0;
    LensModifierFactory m_createLensModifier;
};

// The scale percent the lens distortion stage zooms by, for a picture of that size.
int LensDistortionScalePercent(const DevelopLensDistortion& lens, SIZE size);
