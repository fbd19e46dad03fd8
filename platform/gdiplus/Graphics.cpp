/*
 * Draws shapes, images and text through QPainter onto a DC or a bitmap, with GraphicsData holding
 * what lasts between drawings: surface, world transform, clip, modes and last failure. A drawing
 * method checks its arguments, gets a fresh painter from GraphicsData::Begin, draws, and lets the
 * painter end as it leaves scope. Setters only change the stored state, so they act on later
 * drawings. Clips become device coordinates when they are set, while shapes stay in world
 * coordinates until the painter maps them. Begin also marks the surface as drawn on, and Flush,
 * called by the destructor, reports that mark for a DC.
 */
#include "platform/gdiplus/Graphics.h"

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/ImageAttributes.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"
#include "platform/gdiplus/StringFormat.h"
#include "platform/gdiplus/detail/QtBridge.h"
#include "platform/gdiplus/detail/StringLayout.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/detail/Gdi.h"

#include <QPainter>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace Gdiplus {

namespace gdi = rf::mfc::detail;

namespace detail {

// State behind one Graphics. At most one of dc and image is set; both stay null when the
// constructor rejects its argument, and Begin then gives no painter.
struct GraphicsData {
    // The surface: a DC or an image. A painter is made for each drawing and ended after it,
    // so that GDI calls on the same DC may come between the drawings.
    HDC dc = nullptr;
    // Not owned: the image has to outlive this object, since Begin reaches through the pointer at
    // each drawing.
    Image* image = nullptr;
    // Taken once in the constructor, so a later change of the DC's origin does not move these
    // drawings.
    QTransform base;                  // logical origin of the surface
    std::optional<QRegion> baseClip;  // the DC's own clip, device coordinates
    // No value and an empty path are opposites: the first lets everything through, the second
    // nothing.
    std::optional<QPainterPath> clip; // ours, device coordinates; none = infinite
    Matrix world;
    SmoothingMode smoothing = SmoothingModeNone;
    InterpolationMode interpolation = InterpolationModeBilinear;
    PixelOffsetMode pixelOffset = PixelOffsetModeNone;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;
    CompositingMode compositing = CompositingModeSourceOver;
    Status status = Ok;
    // Set by Begin and cleared by Flush, so a flush with no drawing since the last one does
    // nothing.
    bool drew = false;

    // QTransform products apply the left factor first: a point goes through the world transform,
    // then through the surface origin. With world scaling by 2 and base moving by 10, x = 3 lands
    // on 16; the other order would give 26.
    QTransform Device() const { return ToQTransform(world) * base; }

    // A painter in the state the next drawing needs; none when the surface is gone or busy.
    std::unique_ptr<QPainter> Begin() {
        std::unique_ptr<QPainter> painter;
        if (dc) {
            // The DC is looked up again for each drawing, so one that has been deleted meanwhile
            // yields no painter rather than a stale pointer.
            if (gdi::DcData* d = gdi::FindDc(dc))
                painter = gdi::PainterFor(*d);
        } else if (image && !image->Data().locked && !image->Data().image.isNull()) {
            painter = std::make_unique<QPainter>(&image->Data().image);
        }
        // A painter that could not start on its device counts as no painter, so callers need only
        // the null test.
        if (!painter || !painter->isActive())
            return nullptr;
        QPainter& p = *painter;
        // Both clips are in device coordinates, so the transform must be identity while they are
        // set; Device() is installed only afterwards. Setting it first would map the clips a
        // second time.
        p.setTransform(QTransform());
        if (baseClip)
            p.setClipRegion(*baseClip);
        else
            p.setClipping(false);
        // With a DC clip in place ours may only narrow it. Without one, clipping has just been
        // switched off and our path becomes the whole clip.
        if (clip)
            p.setClipPath(*clip, baseClip ? Qt::IntersectClip : Qt::ReplaceClip);
        p.setTransform(Device());
        const bool smooth = smoothing == SmoothingModeAntiAlias ||
                            smoothing == SmoothingModeHighQuality ||
                            smoothing == SmoothingModeAntiAlias8x8;
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setRenderHint(QPainter::SmoothPixmapTransform,
                        interpolation != InterpolationModeNearestNeighbor);
        // The two single-bit hints turn text smoothing off; any other hint leaves it on.
        p.setRenderHint(QPainter::TextAntialiasing,
                        textHint != TextRenderingHintSingleBitPerPixel &&
                            textHint != TextRenderingHintSingleBitPerPixelGridFit);
        p.setCompositionMode(compositing == CompositingModeSourceCopy
                                 ? QPainter::CompositionMode_Source
                                 : QPainter::CompositionMode_SourceOver);
        // A new QPainter has a black pen by default. With neither pen nor brush set, a drawing
        // method gets only the outline or fill it asks for.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::NoBrush);
        // Set as soon as a painter is handed out, because from here on the caller may change
        // pixels.
        drew = true;
        return painter;
    }

    // Records the failure for GetLastStatus and returns it, so a method can fail in one statement.
    // Success never overwrites a recorded failure.
    Status Fail(Status s) {
        status = s;
        return s;
    }
};

} // namespace detail

using detail::GraphicsData;

namespace {

// Widens the points to Qt's polygon type. Callers have already checked the pointer and the count.
QPolygonF PolygonOf(const PointF* points, INT count) {
    QPolygonF poly;
    poly.reserve(count);
    for (INT i = 0; i < count; ++i)
        poly << QPointF(points[i].X, points[i].Y);
    return poly;
}

// Index into 0..n-1 for a wrapped coordinate; -1 outside a clamped image.
int WrapIndex(int v, int n, bool tile, bool flip) {
    if (v >= 0 && v < n)
        return v;
    if (!tile)
        return -1;
    // A flipped tiling repeats only after an image and its mirror, hence twice the length.
    const int period = flip ? 2 * n : n;
    // The remainder takes the sign of v in C++, so negative coordinates are lifted into
    // 0..period-1. For n = 4 without flip, v = -1 gives -1, then 3, the last pixel.
    int m = v % period;
    if (m < 0)
        m += period;
    // The second half of a flipped period runs backwards. For n = 4, v = 4 gives 8 - 1 - 4 = 3 and
    // v = 7 gives 0, so the edge pixel appears twice in a row. Without flip m is below n already.
    return m < n ? m : 2 * n - 1 - m;
}

// The source rectangle's pixels, reaching past the image as the wrap mode says.
QImage SampleSource(const QImage& image, const QRect& src, WrapMode mode, const QColor& border) {
    // Nothing to wrap, so a plain copy will do. The loop further down reads pixels as 32-bit
    // premultiplied values, which is why DrawImage converts the image first.
    if (image.rect().contains(src))
        return image.copy(src);
    const bool tile = mode != WrapModeClamp;
    const bool fx = mode == WrapModeTileFlipX || mode == WrapModeTileFlipXY;
    const bool fy = mode == WrapModeTileFlipY || mode == WrapModeTileFlipXY;
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    // Pixels beyond a clamped image take the border colour, premultiplied to suit the output
    // format. An invalid colour means no border was given and leaves them fully transparent.
    const QRgb outside = border.isValid() ? qPremultiply(border.rgba()) : 0;
    for (int y = 0; y < src.height(); ++y) {
        const int sy = WrapIndex(src.top() + y, image.height(), tile, fy);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        // A null row marks a line above or below a clamped image; the whole line then gets the
        // outside colour.
        const auto* row =
            sy >= 0 ? reinterpret_cast<const QRgb*>(image.constScanLine(sy)) : nullptr;
        for (int x = 0; x < src.width(); ++x) {
            const int sx = WrapIndex(src.left() + x, image.width(), tile, fx);
            dst[x] = row && sx >= 0 ? row[sx] : outside;
        }
    }
    return out;
}

// True for an identity matrix in which only the alpha factor at [3][3] may differ. The comparison
// is exact, so a tiny deviation elsewhere sends the matrix down the general path, as does a
// negative alpha factor.
bool OnlyScalesAlpha(const ColorMatrix& m) {
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            if (!(r == 3 && c == 3) && m.m[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
    return m.m[3][3] >= 0;
}

// The alpha factor a matrix that only scales alpha applies; 1 or more leaves every pixel as it
// is, since the factor is capped at 1.
double AlphaScaleOf(const ColorMatrix& m) {
    return std::min(1.0, double(m.m[3][3]));
}

// Lets DrawImage skip the pixel pass for an identity matrix, and for one whose alpha factor is
// above 1 but capped.
bool LeavesPixelsAsTheyAre(const ColorMatrix& m) {
    return OnlyScalesAlpha(m) && AlphaScaleOf(m) >= 1.0;
}

// The matrix works on straight colours; the pixels here are premultiplied.
void ApplyMatrix(QImage& image, const ColorMatrix& m) {
    if (OnlyScalesAlpha(m)) {
        // Scaling alpha of a straight colour scales every premultiplied channel alike, so one
        // table of the 256 channel values serves every pixel.
        const double k = AlphaScaleOf(m);
        // With k = 0.5 the value 200 becomes 100, and 255 becomes 128, as lround takes 127.5 away
        // from zero. Since k lies in 0..1, every result fits a byte.
        std::array<std::uint8_t, 256> scaled{};
        for (int v = 0; v < 256; ++v)
            scaled[v] = static_cast<std::uint8_t>(std::lround(v * k));
        for (int y = 0; y < image.height(); ++y) {
            auto* bytes = image.scanLine(y);
            // Counts only the bytes of real pixels, four each; a scan line may be longer than
            // that.
            const std::size_t n = std::size_t(image.width()) * 4;
            for (std::size_t i = 0; i < n; ++i)
                bytes[i] = scaled[bytes[i]];
        }
        return;
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A general matrix may mix channels or add offsets, which is only right on colours not
            // yet multiplied by alpha. Each pixel is therefore converted, transformed and
            // converted back.
            const QRgb straight = qUnpremultiply(row[x]);
            row[x] = qPremultiply(QRgb(ApplyColorMatrix(m, ARGB(straight))));
        }
    }
}

} // namespace

// Takes a snapshot of the DC through a painter that draws nothing and ends with the constructor,
// leaving the DC free for GDI calls. On failure dc stays null, so later drawings fail too.
Graphics::Graphics(HDC dc) : m_data(std::make_unique<GraphicsData>()) {
    gdi::DcData* d = gdi::FindDc(dc);
    if (!d) {
        m_data->status = InvalidParameter;
        return;
    }
    const std::unique_ptr<QPainter> probe = gdi::PainterFor(*d);
    if (!probe) {
        m_data->status = InvalidParameter;
        return;
    }
    // The DC's origin and clip as they are now, as a graphics object made on a DC keeps them.
    m_data->dc = dc;
    m_data->base = probe->transform();
    m_data->baseClip = gdi::ClipOf(*d);
}

// A missing or empty image is InvalidParameter, a locked one WrongState. In both cases the pointer
// is not kept, so unlocking the image later does not revive this object.
Graphics::Graphics(Image* image) : m_data(std::make_unique<GraphicsData>()) {
    if (!image || image->Data().image.isNull()) {
        m_data->status = InvalidParameter;
        return;
    }
    if (image->Data().locked) {
        m_data->status = WrongState;
        return;
    }
    m_data->image = image;
}

// The DC must still exist at this point for its drawing to be reported; Flush skips one it can no
// longer find.
Graphics::~Graphics() {
    Flush();
}

// The result is never null. A DC that cannot be drawn on shows only in the status of the object.
std::unique_ptr<Graphics> Graphics::FromHDC(HDC dc) {
    return std::make_unique<Graphics>(dc);
}

std::unique_ptr<Graphics> Graphics::FromImage(Image* image) {
    return std::make_unique<Graphics>(image);
}

// Reports drawings on a DC through Touch. A bitmap needs no such step, as its pixels were changed
// directly. No painter is open here, each one having ended with its drawing.
Status Graphics::Flush() {
    if (!m_data->drew)
        return Ok;
    m_data->drew = false;
    if (m_data->dc) {
        if (gdi::DcData* d = gdi::FindDc(m_data->dc))
            gdi::Touch(*d);
    }
    return Ok;
}

// Reading also resets: the first call after a failure returns it, the next returns Ok.
Status Graphics::GetLastStatus() const {
    return std::exchange(m_data->status, Ok);
}

// An invalid mode is recorded as a failure and leaves the previous mode in force.
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (mode == SmoothingModeInvalid)
        return D().Fail(InvalidParameter);
    D().smoothing = mode;
    return Ok;
}

SmoothingMode Graphics::GetSmoothingMode() const {
    return D().smoothing;
}

// Begin tells just two cases apart: nearest neighbour switches smooth scaling off, any other mode
// switches it on.
Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    if (mode == InterpolationModeInvalid)
        return D().Fail(InvalidParameter);
    D().interpolation = mode;
    return Ok;
}

InterpolationMode Graphics::GetInterpolationMode() const {
    return D().interpolation;
}

Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
    if (mode == PixelOffsetModeInvalid)
        return D().Fail(InvalidParameter);
    D().pixelOffset = mode;
    return Ok;
}

PixelOffsetMode Graphics::GetPixelOffsetMode() const {
    return D().pixelOffset;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
    D().textHint = hint;
    return Ok;
}

TextRenderingHint Graphics::GetTextRenderingHint() const {
    return D().textHint;
}

// Source copy makes Begin replace the pixels, alpha included, instead of blending over them.
Status Graphics::SetCompositingMode(CompositingMode mode) {
    D().compositing = mode;
    return Ok;
}

// Display units are accepted as another name for pixels. Nothing is stored, since the scale does
// not change.
Status Graphics::SetPageUnit(Unit unit) {
    if (unit != UnitPixel && unit != UnitDisplay)
        return D().Fail(NotImplemented);
    return Ok;
}

// --- clipping

namespace {

// Computes the new clip from the current one and an area, both in device coordinates. No current
// clip means an unlimited one.
QPainterPath Combined(const std::optional<QPainterPath>& current, const QPainterPath& area,
                      CombineMode mode) {
    QPainterPath everything;
    // Path operations need a finite shape, so a square from -4194304 to 4194304 on both axes
    // stands in for the unlimited clip. Excluding an area from no clip thus leaves this square
    // with a hole.
    everything.addRect(QRectF(-4194304.0, -4194304.0, 8388608.0, 8388608.0));
    const QPainterPath a = current ? *current : everything;
    switch (mode) {
    case CombineModeIntersect:
        return a.intersected(area);
    case CombineModeUnion:
        return a.united(area);
    case CombineModeXor:
        // What lies in either shape but not in both.
        return a.united(area).subtracted(a.intersected(area));
    case CombineModeExclude:
        return a.subtracted(area);
    case CombineModeComplement:
        // The reverse of exclude: the part of the new area outside the current clip.
        return area.subtracted(a);
    default:
        // Replace ends up here and ignores the current clip.
        return area;
    }
}

} // namespace

Status Graphics::SetClip(const RectF& rect, CombineMode mode) {
    QPainterPath p;
    p.addRect(rect.X, rect.Y, rect.Width, rect.Height);
    // Mapped with the transform of this moment, so changing the transform later does not move the
    // clip. A rotated world gives a rotated clip, which is why a path is kept and not a rectangle.
    D().clip = Combined(D().clip, D().Device().map(p), mode);
    return Ok;
}

Status Graphics::SetClip(const Rect& rect, CombineMode mode) {
    return SetClip(RectF(rect), mode);
}

Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode) {
    if (!path)
        return D().Fail(InvalidParameter);
    QPainterPath p = path->Data().path;
    p = D().Device().map(p);
    if (mode == CombineModeReplace)
        D().clip = p;
    else
        D().clip = Combined(D().clip, p, mode);
    return Ok;
}

Status Graphics::SetClip(const Region* region, CombineMode mode) {
    if (!region)
        return D().Fail(InvalidParameter);
    // An infinite region has no outline to map, so its effect is chosen by mode. Replace and union
    // remove the clip, exclude leaves an empty one that hides everything, and intersect rightly
    // changes nothing.
    if (region->IsInfinite(this)) {
        if (mode == CombineModeReplace || mode == CombineModeUnion)
            D().clip.reset();
        else if (mode == CombineModeExclude)
            D().clip = QPainterPath();
        return Ok;
    }
    D().clip = Combined(D().clip, D().Device().map(region->Data().path), mode);
    return Ok;
}

// The temporary region may end with this call, because the clip keeps a mapped path of its own.
Status Graphics::SetClip(HRGN hrgn, CombineMode mode) {
    const Region region(hrgn);
    if (region.GetLastStatus() != Ok)
        return D().Fail(InvalidParameter);
    return SetClip(&region, mode);
}

// Drops only our clip; the DC's own clip, held in baseClip, still limits each drawing.
Status Graphics::ResetClip() {
    D().clip.reset();
    return Ok;
}

// --- transforms

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
    // Only the world matrix changes here and in the methods below; the surface origin in base is
    // kept apart and applied after it.
    return D().world.Translate(dx, dy, order);
}

Status Graphics::RotateTransform(REAL angle, MatrixOrder order) {
    return D().world.Rotate(angle, order);
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
    return D().world.Scale(sx, sy, order);
}

Status Graphics::MultiplyTransform(const Matrix* matrix, MatrixOrder order) {
    if (!matrix)
        return D().Fail(InvalidParameter);
    return D().world.Multiply(matrix, order);
}

Status Graphics::SetTransform(const Matrix* matrix) {
    if (!matrix)
        return D().Fail(InvalidParameter);
    D().world = *matrix;
    return Ok;
}

// Gives back the world matrix alone, without the DC's origin, so passing it to SetTransform later
// restores the same state.
Status Graphics::GetTransform(Matrix* matrix) const {
    if (!matrix)
        return D().Fail(InvalidParameter);
    *matrix = D().world;
    return Ok;
}

// Back to the surface's own origin, which for a DC need not be the device's top left corner.
Status Graphics::ResetTransform() {
    return D().world.Reset();
}

// --- filling

Status Graphics::Clear(const Color& color) {
    // Begin has already set the clips, and they survive the change of transform below, so only the
    // visible area is cleared.
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    QPainter& p = *painter;
    // With an identity transform the device rectangle covers the whole surface, however the world
    // is scaled or turned.
    p.setTransform(QTransform());
    // Source mode writes the colour as it is, so clearing with a transparent colour really makes
    // the pixels transparent.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, p.device()->width(), p.device()->height()), detail::ToQColor(color));
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& rect) {
    // Negative sizes are refused, while a zero size passes and fills nothing.
    if (!brush || rect.Width < 0 || rect.Height < 0)
        return D().Fail(InvalidParameter);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    painter->fillRect(QRectF(rect.X, rect.Y, rect.Width, rect.Height), brush->Data()->brush);
    return Ok;
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
    if (!brush || !path)
        return D().Fail(InvalidParameter);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    painter->fillPath(path->Data().path, brush->Data()->brush);
    return Ok;
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode) {
    if (!brush || !points || count < 3)
        return D().Fail(InvalidParameter);
    QPainterPath path;
    path.addPolygon(PolygonOf(points, count));
    path.closeSubpath();
    // The rule decides about overlaps: in a five-pointed star drawn in one stroke, the centre
    // stays empty with the alternate mode and is filled with the winding mode.
    path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    painter->fillPath(path, brush->Data()->brush);
    return Ok;
}

Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode) {
    // Points and count are checked before the vector reads them; the brush is left to the overload
    // called below.
    if (!points || count < 3)
        return D().Fail(InvalidParameter);
    std::vector<PointF> f(points, points + count);
    return FillPolygon(brush, f.data(), count, mode);
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    if (!brush)
        return D().Fail(InvalidParameter);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    QPainterPath path;
    path.addEllipse(QRectF(x, y, width, height));
    painter->fillPath(path, brush->Data()->brush);
    return Ok;
}

Status Graphics::FillPie(const Brush* brush, REAL x, REAL y, REAL width, REAL height,
                         REAL startAngle, REAL sweepAngle) {
    if (!brush)
        return D().Fail(InvalidParameter);
    // The pie is built as a path first, so bad arguments are reported before a painter is opened,
    // and FillPath does the rest.
    GraphicsPath pie;
    if (pie.AddPie(x, y, width, height, startAngle, sweepAngle) != Ok)
        return D().Fail(InvalidParameter);
    return FillPath(brush, &pie);
}

Status Graphics::FillRegion(const Brush* brush, const Region* region) {
    if (!brush || !region)
        return D().Fail(InvalidParameter);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    // An infinite region has no path to fill, so the whole device rectangle is filled instead,
    // still inside the clip.
    if (region->IsInfinite(this)) {
        QPainter& p = *painter;
        p.setTransform(QTransform());
        p.fillRect(QRect(0, 0, p.device()->width(), p.device()->height()), brush->Data()->brush);
        return Ok;
    }
    painter->fillPath(region->Data().path, brush->Data()->brush);
    return Ok;
}

// --- outlines

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    if (!pen)
        return D().Fail(InvalidParameter);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    // Begin leaves no pen set, so without this line nothing would be drawn.
    painter->setPen(detail::ToQPen(*pen));
    painter->drawLine(QPointF(x1, y1), QPointF(x2, y2));
    return Ok;
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count) {
    if (!pen || !points || count < 2)
        return D().Fail(InvalidParameter);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    painter->setPen(detail::ToQPen(*pen));
    // An open line: the last point is not joined to the first, unlike in DrawPolygon.
    painter->drawPolyline(PolygonOf(points, count));
    return Ok;
}

Status Graphics::DrawLines(const Pen* pen, const Point* points, INT count) {
    if (!points || count < 2)
        return D().Fail(InvalidParameter);
    std::vector<PointF> f(points, points + count);
    return DrawLines(pen, f.data(), count);
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
    if (!pen || !path)
        return D().Fail(InvalidParameter);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    // The pen goes in directly, since strokePath ignores the painter's own pen.
    painter->strokePath(path->Data().path, detail::ToQPen(*pen));
    return Ok;
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    if (!pen)
        return D().Fail(InvalidParameter);
    QPainterPath path;
    path.addRect(x, y, width, height);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    painter->strokePath(path, detail::ToQPen(*pen));
    return Ok;
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    if (!pen)
        return D().Fail(InvalidParameter);
    QPainterPath path;
    path.addEllipse(QRectF(x, y, width, height));
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    painter->strokePath(path, detail::ToQPen(*pen));
    return Ok;
}

Status Graphics::DrawArc(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                         REAL sweepAngle) {
    if (!pen)
        return D().Fail(InvalidParameter);
    // Only the curve goes into the path, so stroking draws neither radii nor a chord.
    GraphicsPath arc;
    if (arc.AddArc(x, y, width, height, startAngle, sweepAngle) != Ok)
        return D().Fail(InvalidParameter);
    return DrawPath(pen, &arc);
}

Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count) {
    if (!pen || !points || count < 2)
        return D().Fail(InvalidParameter);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    painter->setPen(detail::ToQPen(*pen));
    // Closes the outline back to the first point. The inside stays unpainted because Begin set no
    // brush.
    painter->drawPolygon(PolygonOf(points, count));
    return Ok;
}

// --- images

Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
    if (!image)
        return D().Fail(InvalidParameter);
    // One image pixel per world unit; any scaling comes from the transform.
    return DrawImage(image, RectF(x, y, REAL(image->GetWidth()), REAL(image->GetHeight())));
}

Status Graphics::DrawImage(Image* image, const RectF& dest) {
    if (!image)
        return D().Fail(InvalidParameter);
    return DrawImage(image, dest, 0, 0, REAL(image->GetWidth()), REAL(image->GetHeight()),
                     UnitPixel, nullptr);
}

// Prepares the source pixels in full before opening the painter: convert, cut out or extend, then
// recolour. The image itself is not altered.
Status Graphics::DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth,
                           REAL srcHeight, Unit srcUnit, const ImageAttributes* attributes) {
    if (!image || image->Data().image.isNull())
        return D().Fail(InvalidParameter);
    if (srcUnit != UnitPixel)
        return D().Fail(NotImplemented);
    // Written as a negation so that NaN is refused as well as zero and negative sizes.
    if (!(srcWidth > 0) || !(srcHeight > 0))
        return D().Fail(InvalidParameter);
    const QImage source = image->Data().image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Grown outwards to whole pixels: a source from 0.5 to 10.5 needs pixels 0 to 10, so the
    // rectangle starts at 0 and is 11 wide.
    const QRect whole = QRectF(srcX, srcY, srcWidth, srcHeight).toAlignedRect();
    const WrapMode wrap = attributes ? attributes->Wrap() : WrapModeClamp;
    const QColor border = attributes ? detail::ToQColor(attributes->BorderColor()) : QColor();
    const ColorMatrix* matrix =
        attributes && attributes->Matrix() ? &*attributes->Matrix() : nullptr;
    const bool changesPixels = matrix && !LeavesPixelsAsTheyAre(*matrix);
    // The whole picture left as it is is drawn from the picture itself: no copy, no pass.
    const bool plain = !changesPixels && whole == source.rect();
    QImage sample = plain ? source : SampleSource(source, whole, wrap, border);
    // Runs only on a sample made by SampleSource; writing through scanLine would detach shared
    // pixels in any case.
    if (changesPixels)
        ApplyMatrix(sample, *matrix);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    // The exact source rectangle within the sample. In the example above it starts at 0.5 and is
    // 10 wide, so the fraction lost in rounding comes back here.
    const QRectF part(srcX - whole.x(), srcY - whole.y(), srcWidth, srcHeight);
    painter->drawImage(QRectF(dest.X, dest.Y, dest.Width, dest.Height), sample, part);
    return Ok;
}

// --- text

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font,
                            const RectF& layoutRect, const StringFormat* format,
                            const Brush* brush) {
    if (!text || !font || !brush || !font->IsAvailable())
        return D().Fail(InvalidParameter);
    const QString s = detail::ToQString(text, length);
    QFont qfont = font->Data().font;
    const bool aliased = D().textHint == TextRenderingHintSingleBitPerPixel ||
                         D().textHint == TextRenderingHintSingleBitPerPixelGridFit;
    // Set on a copy of the font, so the Font object keeps its own smoothing for other users.
    if (aliased)
        qfont.setStyleStrategy(QFont::NoAntialias);
    const detail::StringLayout laid = detail::LayOutString(s, qfont, layoutRect, format);
    const auto painter = D().Begin();
    if (!painter)
        return D().Fail(InvalidParameter);
    QPainter& p = *painter;
    const INT flags = format ? format->GetFormatFlags() : 0;
    // The rectangle is in world coordinates, as the transform is already set, and it narrows the
    // existing clip. An empty rectangle means no limit; clipping to it would hide the text.
    if (!(flags & StringFormatFlagsNoClip) && layoutRect.Width > 0 && layoutRect.Height > 0)
        p.setClipRect(QRectF(layoutRect.X, layoutRect.Y, layoutRect.Width, layoutRect.Height),
                      Qt::IntersectClip);
    // Text is drawn with the pen, so the brush is wrapped in one and its pattern or gradient
    // carries over to the letters.
    p.setPen(QPen(brush->Data()->brush, 0));
    laid.layout->draw(&p, laid.origin);
    return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
    // An empty rectangle at the origin: the text starts there, with neither wrapping nor clipping.
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

// Uses the same layout routine as DrawString but opens no painter, so it works without a usable
// surface and does not mark it as drawn on. The box is in world units, before the world transform.
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font,
                               const RectF& layoutRect, const StringFormat* format,
                               RectF* boundingBox, INT* codepointsFitted, INT* linesFilled) const {
    if (!text || !font || !boundingBox || !font->IsAvailable())
        return D().Fail(InvalidParameter);
    const detail::StringLayout laid = detail::LayOutString(detail::ToQString(text, length),
                                                           font->Data().font, layoutRect, format);
    *boundingBox = RectF(REAL(laid.box.x()), REAL(laid.box.y()), REAL(laid.box.width()),
                         REAL(laid.box.height()));
    // Both counts are optional; a caller that passes null simply does not get them.
    if (codepointsFitted)
        *codepointsFitted = laid.codepoints;
    if (linesFilled)
        *linesFilled = laid.lines;
    return Ok;
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font,
                               const PointF& origin, const StringFormat* format,
                               RectF* boundingBox) const {
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, boundingBox);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font,
                               const RectF& layoutRect, RectF* boundingBox) const {
    return MeasureString(text, length, font, layoutRect, nullptr, boundingBox);
}

} // namespace Gdiplus
