/*
 * Turns an image backwards: each output pixel is mapped into the source and read or filled there,
 * so the turned picture has no holes. Apply settles the output size and takes the band image or
 * makes a new one; Rotate then sets up the mapping and hands CWarpRows one callback that fills a
 * run of pixels and one that reports progress. Both derive the canvas from the same picture size
 * and angle through RotatedBoundingSize, and these must stay in step or the pieces of a large
 * picture would no longer meet.
 */
#include "imaging/FreeAngleRotate.h"

#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "imaging/WarpRows.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegree = 0.017453292519943295;
// The rotation's own shortened constant; the product is formed in double.
constexpr double kShortDegree = 0.0174532925;

} // namespace

SIZE RotatedBoundingSize(SIZE size, double angle) {
    const double w = size.cx, h = size.cy;
    // A right angle: truncating would lose a row and a column at 180 degrees.
    if (std::fmod(angle, 90.0) == 0.0) {
        // fabs lets negative angles through the same test: -90 and 270 both leave 90 and swap the
        // sides, while 180 leaves 0 and keeps them.
        const bool swapped = std::fmod(std::fabs(angle), 180.0) == 90.0;
        return swapped ? SIZE{size.cy, size.cx} : size;
    }
    // Within one turn, this folds the angle so that sine and cosine share a sign: -30 becomes 330
    // and then 30, and 120 becomes 60. Angles between 180 and 270 stay as they are; both functions
    // are negative there, and side drops the sign of the sum.
    double a = angle;
    if (a < 0)
        a += 360.0;
    if (a > 90.0 && a < 180.0)
        a = 180.0 - a;
    else if (a >= 270.0)
        a = 360.0 - a;
    const double t = a * kDegree;
    const double s = std::sin(t), c = std::cos(t);
    // Held at the largest side a size can have; the byte guard refuses such outputs.
    const auto side = [](double v) {
        // The test is also false for NaN, so a NaN angle yields the largest side and never reaches
        // the cast.
        const double a = std::fabs(std::trunc(v));
        return a < 2147483647.0 ? static_cast<LONG>(a) : LONG(2147483647);
    };
    // For 100 x 50 at 30 degrees the width is 86.6 + 25 = 111.6 and the height 43.3 + 50 = 93.3,
    // giving 111 x 93.
    return SIZE{side(w * c + h * s), side(h * c + w * s)};
}

void RotatePointsByAngle(SIZE size, double angle, POINT* points, int count) {
    // The formulas below turn the other way, hence the negated angle. For 100 x 50 and 90 degrees,
    // b is 270 and the canvas 50 x 100, so the top left corner (0, 0) lands on (50, 0), the top
    // right.
    double b = -angle;
    if (b < 0)
        b += 360.0;
    const double t = b * kDegree;
    const double st = std::sin(t), ct = std::cos(t);
    const SIZE turned = RotatedBoundingSize(size, b);
    // Centres are whole pixels with odd sides rounded up, so a side of 5 has its centre at 3.
    const LONG cx = (size.cx + 1) / 2, cy = (size.cy + 1) / 2;
    const LONG tcx = (turned.cx + 1) / 2, tcy = (turned.cy + 1) / 2;
    for (int i = 0; i < count; ++i) {
        const double dx = points[i].x - cx, dy = points[i].y - cy;
        // Adding 0.5 before truncating rounds to the nearest pixel as long as the sum is not
        // negative.
        points[i].x = static_cast<LONG>(std::trunc(dy * st + dx * ct + tcx + 0.5));
        points[i].y = static_cast<LONG>(std::trunc(dy * ct - dx * st + tcy + 0.5));
    }
}

CFreeAngleRotate::CFreeAngleRotate() {
    supportedFormats = {PF_GRAY8, PF_BGR24, PF_BGRA32, PF_RGBA64};
    alphaMode = 2;
}

SIZE CFreeAngleRotate::GetOutputSize(const CDIBPtr& in, const CFilterParams& params) const {
    if (!in)
        return SIZE{0, 0};
    return RotatedBoundingSize(in->GetSize(),
                               static_cast<const CFreeAngleRotateParams&>(params).angle);
}

CDIBPtr CFreeAngleRotate::Apply(const CDIBPtr& in, CFilterParams& base) {
    // The cast is unchecked, so the caller must pass a CFreeAngleRotateParams.
    const auto& params = static_cast<const CFreeAngleRotateParams&>(base);
    if (!in)
        return CDIBPtr();
    currentInput = in;
    const CDIB& src = in.Deref();
    // With a region, the input is only a piece of a picture of regionSize, and the canvas must
    // come from that whole picture for the piece to turn about the right centre.
    const SIZE picture = params.useRegion ? params.regionSize : src.GetSize();
    const SIZE canvas = RotatedBoundingSize(picture, params.angle);
    const SIZE out = params.useOutputRect ? SIZE{params.outputRect.right - params.outputRect.left,
                                                 params.outputRect.bottom - params.outputRect.top}
                                          : canvas;
    CDIBPtr output;
    // A target that does not match leaves output empty; there is no fallback to a new image,
    // because the bands share this one.
    if (params.bandTarget) {
        const CDIB& target = params.bandTarget.Deref();
        if (target.GetWidth() == out.cx && target.GetHeight() == out.cy &&
            target.GetBitCount() == src.GetBitCount())
            output = params.bandTarget;
        else
            LogWarning("imaging", "rotation: the %d x %d x %d target is not the %d x %d output",
                       target.GetWidth(), target.GetHeight(), target.GetBitCount(), out.cx, out.cy);
    } else if (IsOutputSizeAllowed(out.cx, out.cy, src.GetBitCount())) {
        if (const std::shared_ptr<CDIBFactory> factory = GetDIBFactory())
            output = factory->GetDIB(out.cx, out.cy, src.GetBitCount(), src.GetPaletteSize(),
                                     src.GetPalette(), nullptr, FALSE, 0);
    }
    // A refused or cancelled run gives up the reference here, but rows already written to a band
    // target stay written.
    if (output && !Rotate(src, output.Deref(), params))
        output.DropRef();
    currentInput.DropRef();
    return output;
}

bool CFreeAngleRotate::Rotate(const CDIB& in, const CDIB& out,
                              const CFreeAngleRotateParams& params) {
    const bool blend = params.blendEdgesWithBackground != 0;
    const CWarpRows warp(in, params.backgroundColor, params.transparentBackground,
                         params.interpolation, blend, params.avoidTransparentTaps != 0);
    if (!warp.Ready()) {
        LogWarning("imaging", "rotation of a %d-bit image refused", in.GetBitCount());
        return false;
    }
    // Only this combination samples pixels whose nearest source position lies outside the input;
    // otherwise they take the background.
    const bool outsideSampling = blend && params.interpolation == 2;
    const int Ws = in.GetWidth(), Hs = in.GetHeight();
    const SIZE picture = params.useRegion ? params.regionSize : in.GetSize();
    const SIZE canvas = RotatedBoundingSize(picture, params.angle);
    const int Wo = out.GetWidth(), Ho = out.GetHeight();
    const int sl = params.useRegion ? params.sourceRect.left : 0;
    const int sb = params.useRegion ? params.sourceRect.bottom : Hs;
    const int ol = params.useOutputRect ? params.outputRect.left : 0;
    const int ob = params.useOutputRect ? params.outputRect.bottom : canvas.cy;

    const float halfWr = float(picture.cx) / 2, halfHr = float(picture.cy) / 2;
    const float halfW = float(canvas.cx) / 2, halfH = float(canvas.cy) / 2;
    const float t = static_cast<float>(-(params.angle * kShortDegree));
    const float ct = std::cos(t), st = std::sin(t);
    const float left = float(sl);
    // Rows are counted upwards from the bottom edge. If the picture is 100 high and the piece ends
    // at 40, 60 rows lie below it, so picture row 65 is row 5 of the input.
    const float belowSource = float(picture.cy - sb);
    const int bytes = warp.PixelBytes();

    const auto span = [&](int i, int first, int last) {
        BYTE* o = out.GetRow(i) + std::ptrdiff_t(bytes) * first;
        // Whole and half pixels are exact in single precision, so a span may start anywhere.
        float xr = float(ol) - halfW + float(first);
        const float yr = float(canvas.cy - ob + i) - halfH;
        WarpTile tile;
        for (int j = first; j < last; ++j, xr += 1.0f) {
            // The inverse turn about the centre, then the shift into the piece. At 90 degrees ct
            // is about 0 and st about -1, so sx falls as yr rises and the top output row reads the
            // left source column.
            const float sx = ct * xr + halfWr + st * yr - left;
            const float sy = ct * yr + halfHr - st * xr - belowSource;
            const int X = RoundCurrentMode(sx), Y = RoundCurrentMode(sy);
            const bool covered = X >= 0 && X < Ws && Y >= 0 && Y < Hs;
            if (covered || outsideSampling)
                tile.Sample(j - first, sx, sy, X, Y);
            else
                tile.Background(j - first);
        }
        warp.WriteTile(tile, last - first, o);
    };
    const auto report = [&](int done) {
        return !params.progress || params.progress(params.progressUser, UINT(done), UINT(Ho)) != 0;
    };
    return warp.RunRows(Ho, Wo, span, report);
}
