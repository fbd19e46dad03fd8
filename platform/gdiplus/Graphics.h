// A drawing surface: a device context's image or a bitmap. Drawing happens at once; the
// destructor shows what was drawn on a window's DC. On a DC: main thread only; on a bitmap:
// any thread, one at a time (see Gdiplus.h).
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/gdiplus/Matrix.h"

#include <memory>

namespace Gdiplus {

namespace detail {
// Declared only, so that users of this header need none of the Qt types inside it.
struct GraphicsData;
}
// Declarations suffice here, as the methods below take these types by pointer.
class Brush;
class Pen;
class GraphicsPath;
class Region;
class Image;
class ImageAttributes;
class Font;
class StringFormat;

// Failures are returned and also remembered until GetLastStatus is called, so a caller may draw
// several things and check once. Overloads for INT, Point and Rect convert their arguments and
// pass them on to the REAL, PointF or RectF form, which does the work.
class Graphics {
public:
    // On the image the DC draws into, from the DC's logical origin, inside its clip. A DC
    // without an image gives a graphics object whose status is InvalidParameter.
    explicit Graphics(HDC dc);
    // On the image's pixels; Image must be a bitmap.
    explicit Graphics(Image* image);
    // Defined where GraphicsData is complete, because unique_ptr cannot delete an incomplete type.
    ~Graphics();
    // One object owns one drawing state. Declaring the copies deleted also rules out moves, so the
    // factories below return a pointer.
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // Check GetLastStatus on the result and not the pointer: a bad argument still gives an object.
    static std::unique_ptr<Graphics> FromHDC(HDC dc);
    static std::unique_ptr<Graphics> FromImage(Image* image);

    // These settings are read when a drawing begins; what is already on the surface does not
    // change.
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const;
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const;
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    PixelOffsetMode GetPixelOffsetMode() const;
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const;
    Status SetCompositingMode(CompositingMode mode);
    // Only pixels are supported: the surfaces here have no other resolution.
    Status SetPageUnit(Unit unit);
    // Stays UnitPixel even after SetPageUnit(UnitDisplay), as both mean the same here.
    Unit GetPageUnit() const { return UnitPixel; }

    // The shape is placed with the transform in force at the call. To clip in the coordinates of a
    // new transform, set the transform first.
    Status SetClip(const Rect& rect, CombineMode mode = CombineModeReplace);
    Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
    Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
    Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
    Status SetClip(HRGN region, CombineMode mode = CombineModeReplace);
    // Narrows the clip step by step: after SetClip on 0..10, intersecting with 5..15 leaves 5..10.
    Status IntersectClip(const RectF& rect) { return SetClip(rect, CombineModeIntersect); }
    Status ResetClip();

    // Prepend puts the new step before those already there. After a move by 10 in x, scaling by 2
    // takes x = 1 to 2 and then to 12; with append it goes to 11 and then to 22.
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status SetTransform(const Matrix* matrix);
    Status GetTransform(Matrix* matrix) const;
    Status ResetTransform();

    Status Clear(const Color& color);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    // RectF and Rect hold position and size, not two corners, so width and height pass through
    // unchanged.
    Status FillRectangle(const Brush* brush, const Rect& rect) {
        return FillRectangle(brush, RectF(rect));
    }
    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
        return FillRectangle(brush, RectF(x, y, width, height));
    }
    // The four numbers must all be INT or all be REAL: a mixed call fits neither overload better
    // and does not compile.
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
        return FillRectangle(brush, Rect(x, y, width, height));
    }
    // Overlaps follow the fill rule stored in the path, whereas FillPolygon takes it as an
    // argument.
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status FillPolygon(const Brush* brush, const PointF* points, INT count,
                       FillMode mode = FillModeAlternate);
    Status FillPolygon(const Brush* brush, const Point* points, INT count,
                       FillMode mode = FillModeAlternate);
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    // The casts select the REAL overload; without them this method would call itself without end.
    Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
        return FillEllipse(brush, REAL(x), REAL(y), REAL(width), REAL(height));
    }
    Status FillEllipse(const Brush* brush, const RectF& r) {
        return FillEllipse(brush, r.X, r.Y, r.Width, r.Height);
    }
    // Passes INT members, so the call goes through the INT overload above and reaches the REAL one
    // from there.
    Status FillEllipse(const Brush* brush, const Rect& r) {
        return FillEllipse(brush, r.X, r.Y, r.Width, r.Height);
    }
    // Fails when the angles or sizes cannot be made into a pie by GraphicsPath, whose AddPie
    // receives them unchanged.
    Status FillPie(const Brush* brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                   REAL sweepAngle);
    Status FillPie(const Brush* brush, INT x, INT y, INT width, INT height, REAL startAngle,
                   REAL sweepAngle) {
        return FillPie(brush, REAL(x), REAL(y), REAL(width), REAL(height), startAngle, sweepAngle);
    }
    Status FillPie(const Brush* brush, const Rect& r, REAL startAngle, REAL sweepAngle) {
        return FillPie(brush, r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle);
    }
    Status FillRegion(const Brush* brush, const Region* region);

    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    // As with the other INT forms, the casts keep it from calling itself.
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
        return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
    }
    Status DrawLine(const Pen* pen, const PointF& a, const PointF& b) {
        return DrawLine(pen, a.X, a.Y, b.X, b.Y);
    }
    Status DrawLine(const Pen* pen, const Point& a, const Point& b) {
        return DrawLine(pen, a.X, a.Y, b.X, b.Y);
    }
    // Needs at least two points and leaves the line open; DrawPolygon joins the ends.
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawLines(const Pen* pen, const Point* points, INT count);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    // The outline lies along the rectangle's edges, so a rectangle 10 wide starting at 0 has its
    // sides at x = 0 and x = 10.
    Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
        return DrawRectangle(pen, REAL(x), REAL(y), REAL(width), REAL(height));
    }
    Status DrawRectangle(const Pen* pen, const Rect& r) {
        return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height);
    }
    Status DrawRectangle(const Pen* pen, const RectF& r) {
        return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height);
    }
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, INT x, INT y, INT width, INT height) {
        return DrawEllipse(pen, REAL(x), REAL(y), REAL(width), REAL(height));
    }
    Status DrawEllipse(const Pen* pen, const Rect& r) {
        return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height);
    }
    Status DrawEllipse(const Pen* pen, const RectF& r) {
        return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height);
    }
    // Draws the curve alone; FillPie is the counterpart that includes the centre.
    Status DrawArc(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                   REAL sweepAngle);
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);

    // Uses the image's size in pixels as the size in world units.
    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, INT x, INT y) { return DrawImage(image, REAL(x), REAL(y)); }
    // Stretches the whole image onto dest, whatever its proportions.
    Status DrawImage(Image* image, const RectF& dest);
    Status DrawImage(Image* image, const Rect& dest) { return DrawImage(image, RectF(dest)); }
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
        return DrawImage(image, RectF(x, y, width, height));
    }
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height) {
        return DrawImage(image, Rect(x, y, width, height));
    }
    // The source rectangle in pixels of the image, stretched onto dest.
    Status DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth,
                     REAL srcHeight, Unit srcUnit, const ImageAttributes* attributes = nullptr);
    // With no attributes, source pixels outside the image count as transparent.
    Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth,
                     INT srcHeight, Unit srcUnit, const ImageAttributes* attributes = nullptr) {
        return DrawImage(image, RectF(dest), REAL(srcX), REAL(srcY), REAL(srcWidth),
                         REAL(srcHeight), srcUnit, attributes);
    }

    // A negative length means up to the terminating zero.
    Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layoutRect,
                      const StringFormat* format, const Brush* brush);
    // The forms with an origin have no layout rectangle, so the text is neither wrapped nor cut
    // off.
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                      const Brush* brush);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                      const StringFormat* format, const Brush* brush);
    // An empty layout rectangle (width or height 0) measures without wrapping or limits.
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layoutRect,
                         const StringFormat* format, RectF* boundingBox,
                         INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const;
    // Matches the DrawString form with an origin, so the box can be used to place text drawn that
    // way.
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                         const StringFormat* format, RectF* boundingBox) const;
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layoutRect,
                         RectF* boundingBox) const;

    // Call it to show drawings on a DC before this object is destroyed. Without new drawings it
    // does nothing.
    Status Flush();
    // Although const, it clears the stored status, so keep the result if it is needed twice.
    Status GetLastStatus() const;

private:
    // Gives changeable state even from const methods, which lets the getters and MeasureString
    // record a failure.
    detail::GraphicsData& D() const { return *m_data; }
    // Created by both constructors even when they fail, so D() can be used on any Graphics.
    std::unique_ptr<detail::GraphicsData> m_data;
};

} // namespace Gdiplus
