/*
 * Builds the fills of solid, gradient and texture brushes as a QBrush inside a shared BrushData
 * record. Constructors pass their arguments to a helper that fills a new record. Setters reach the
 * record through Writable, which first copies one that has other holders. Qt only repeats a
 * texture, so the flipping wrap modes are drawn into the texture image, and changing the mode
 * means rebuilding it. A texture brush without usable pixels still gets a record and reports the
 * problem through its status.
 */
#include "platform/gdiplus/Brush.h"

#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/detail/QtBridge.h"

#include <QLinearGradient>

namespace Gdiplus {

using detail::BrushData;

Brush::Brush(std::shared_ptr<BrushData> data) : m_data(std::move(data)) {}

Brush::~Brush() = default;

BrushType Brush::GetType() const {
    return m_data->type;
}

BrushData& Brush::Writable() {
    if (m_data.use_count() > 1)
        m_data = std::make_shared<BrushData>(*m_data);
    return *m_data;
}

namespace {

// Holds the colour twice, as the ARGB value GetColor returns and as the QBrush that paints;
// SetColor has to change both.
std::shared_ptr<BrushData> Solid(const Color& color) {
    auto d = std::make_shared<BrushData>();
    d->type = BrushTypeSolidColor;
    d->color = color.GetValue();
    d->brush = QBrush(detail::ToQColor(color));
    return d;
}

std::shared_ptr<BrushData> Gradient(QPointF a, QPointF b, const Color& c1, const Color& c2) {
    auto d = std::make_shared<BrushData>();
    d->type = BrushTypeLinearGradient;
    QLinearGradient g(a, b);
    g.setColorAt(0, detail::ToQColor(c1));
    g.setColorAt(1, detail::ToQColor(c2));
    // Beyond its ends a gradient brush repeats (its default wrap mode is tiling).
    g.setSpread(QGradient::RepeatSpread);
    d->brush = QBrush(g);
    return d;
}

std::shared_ptr<BrushData> GradientInRect(const RectF& r, const Color& c1, const Color& c2,
                                          LinearGradientMode mode) {
    // QRectF corners are exact sums, without QRect's minus one. For a rectangle at (10, 20) of 100
    // by 50, forward diagonal runs from (10, 20) to (110, 70) and backward diagonal from (110, 20)
    // to (10, 70). An unlisted mode is taken as horizontal.
    const QRectF q(r.X, r.Y, r.Width, r.Height);
    switch (mode) {
    case LinearGradientModeVertical:
        return Gradient(q.topLeft(), q.bottomLeft(), c1, c2);
    case LinearGradientModeForwardDiagonal:
        return Gradient(q.topLeft(), q.bottomRight(), c1, c2);
    case LinearGradientModeBackwardDiagonal:
        return Gradient(q.topRight(), q.bottomLeft(), c1, c2);
    default:
        return Gradient(q.topLeft(), q.topRight(), c1, c2);
    }
}

// Flipped tiling is a plain tiling of a 2x2 (or 2x1, 1x2) mosaic of mirrored copies.
QImage TileOf(const QImage& image, WrapMode mode) {
    const bool fx = mode == WrapModeTileFlipX || mode == WrapModeTileFlipXY;
    const bool fy = mode == WrapModeTileFlipY || mode == WrapModeTileFlipXY;
    // Clamp leaves here as well; only the recorded wrap mode tells it from plain tiling.
    if (!fx && !fy)
        return image;
    const int w = image.width(), h = image.height();
    QImage tile(w * (fx ? 2 : 1), h * (fy ? 2 : 1), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tile.height(); ++y) {
        // The second half runs backwards with the edge row doubled: for h = 3 the rows 0 to 5 read
        // source rows 0, 1, 2, 2, 1, 0. Columns below work the same way.
        const int sy = y < h ? y : 2 * h - 1 - y;
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
        auto* dst = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < tile.width(); ++x)
            dst[x] = src[x < w ? x : 2 * w - 1 - x];
    }
    return tile;
}

std::shared_ptr<BrushData> Texture(const Image* image, WrapMode mode, const QRect* source) {
    auto d = std::make_shared<BrushData>();
    d->type = BrushTypeTextureFill;
    d->wrap = mode;
    if (image && !image->Data().image.isNull()) {
        // TileOf reads rows as 32-bit QRgb, so other formats are converted first.
        QImage pixels = image->Data().image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (source)
            pixels = pixels.copy(*source);
        d->brush.setTextureImage(TileOf(pixels, mode));
    }
    return d;
}

} // namespace

SolidBrush::SolidBrush(const Color& color) : Brush(Solid(color)) {}

Status SolidBrush::GetColor(Color* color) const {
    if (!color)
        return InvalidParameter;
    *color = Color(m_data->color);
    return Ok;
}

Status SolidBrush::SetColor(const Color& color) {
    BrushData& d = Writable();
    d.color = color.GetValue();
    d.brush = QBrush(detail::ToQColor(color));
    return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1,
                                         const Color& c2)
    : Brush(Gradient(QPointF(p1.X, p1.Y), QPointF(p2.X, p2.Y), c1, c2)) {}

LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2,
                                         LinearGradientMode mode)
    : Brush(GradientInRect(rect, c1, c2, mode)) {}

Status LinearGradientBrush::SetWrapMode(WrapMode mode) {
    BrushData& d = Writable();
    auto* g = const_cast<QGradient*>(d.brush.gradient());
    // There is no gradient to spread in a brush of another style, and QGradient has no spread that
    // matches clamping by tiles, so both are refused.
    if (!g || mode == WrapModeClamp)
        return m_status = InvalidParameter;
    // QBrush offers no way to edit its gradient in place, so a changed copy replaces it.
    QLinearGradient copy = *static_cast<const QLinearGradient*>(g);
    // All three flip modes become the same reflection, as the colours vary along one line only.
    copy.setSpread(mode == WrapModeTile ? QGradient::RepeatSpread : QGradient::ReflectSpread);
    d.brush = QBrush(copy);
    return Ok;
}

TextureBrush::TextureBrush(const Image* image, WrapMode wrapMode)
    : Brush(Texture(image, wrapMode, nullptr)) {
    if (!image || image->Data().image.isNull())
        m_status = InvalidParameter;
}

TextureBrush::TextureBrush(const Image* image, WrapMode wrapMode, const RectF& sourceRect)
    : Brush(nullptr) {
    // Rounds outwards to whole pixels: X = 0.5 with Width = 10 spans 0.5 to 10.5 and becomes 11
    // pixels from 0. The base starts with a null record because this rectangle is needed before
    // Texture can run.
    const QRect src =
        QRectF(sourceRect.X, sourceRect.Y, sourceRect.Width, sourceRect.Height).toAlignedRect();
    m_data = Texture(image, wrapMode, &src);
    // A source reaching outside the image still yields a texture, but the status reports it.
    if (!image || image->Data().image.isNull() || !image->Data().image.rect().contains(src))
        m_status = InvalidParameter;
}

Status TextureBrush::SetTransform(const Matrix* matrix) {
    if (!matrix)
        return m_status = InvalidParameter;
    Writable().brush.setTransform(detail::ToQTransform(*matrix));
    return Ok;
}

Status TextureBrush::ResetTransform() {
    Writable().brush.setTransform(QTransform());
    return Ok;
}

Status TextureBrush::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
    // Changes a copy of the current matrix, so that the order argument is applied by Matrix, and
    // stores it through SetTransform, which also takes care of sharing.
    Matrix m = detail::FromQTransform(m_data->brush.transform());
    m.Translate(dx, dy, order);
    return SetTransform(&m);
}

Status TextureBrush::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
    Matrix m = detail::FromQTransform(m_data->brush.transform());
    m.Scale(sx, sy, order);
    return SetTransform(&m);
}

Status TextureBrush::SetWrapMode(WrapMode mode) {
    BrushData& d = Writable();
    if (mode == d.wrap)
        return Ok;
    // Rebuild the tile from its first quarter, which is always the image itself.
    const QImage tile = d.brush.textureImage();
    // The old mode, not the new one, tells how much of the tile is mirrored. A 64x32 image under
    // FlipX is stored as 128x32, is cut back to 64x32 here, and becomes 64x64 under FlipY.
    const bool fx = d.wrap == WrapModeTileFlipX || d.wrap == WrapModeTileFlipXY;
    const bool fy = d.wrap == WrapModeTileFlipY || d.wrap == WrapModeTileFlipXY;
    const QImage base = tile.copy(0, 0, tile.width() / (fx ? 2 : 1), tile.height() / (fy ? 2 : 1));
    const QTransform t = d.brush.transform();
    d.brush = QBrush(TileOf(base, mode));
    // The new QBrush starts with an identity transform, so the saved one is put back.
    d.brush.setTransform(t);
    // Must keep describing the stored tile, since the next change cuts by it.
    d.wrap = mode;
    return Ok;
}

WrapMode TextureBrush::GetWrapMode() const {
    return m_data->wrap;
}

} // namespace Gdiplus
