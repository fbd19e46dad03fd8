// An area for clipping and hit tests: rectangles and paths combined.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

#include <memory>

namespace Gdiplus {

namespace detail {
struct RegionData;
}
class GraphicsPath;
class Graphics;

class Region {
public:
    // The infinite region.
    Region();
    explicit Region(const RectF& rect);
    explicit Region(const Rect& rect);
    explicit Region(const GraphicsPath* path);
    // A copy of a GDI region; an unknown handle gives an empty region with InvalidParameter.
    explicit Region(HRGN region);
    Region(const Region& other);
    Region& operator=(const Region& other);
    ~Region();

    static std::unique_ptr<Region> FromHRGN(HRGN region);

    Status MakeInfinite();
    Status MakeEmpty();
    Status Intersect(const RectF& rect);
    Status Intersect(const GraphicsPath* path);
    Status Intersect(const Region* region);
    Status Union(const RectF& rect);
    Status Union(const GraphicsPath* path);
    Status Union(const Region* region);
    Status Exclude(const RectF& rect);
    Status Exclude(const GraphicsPath* path);
    Status Exclude(const Region* region);
    Status Xor(const Region* region);
    Status Translate(REAL dx, REAL dy);
    BOOL IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
    BOOL IsVisible(INT x, INT y, const Graphics* g = nullptr) const {
        return IsVisible(REAL(x) + 0.5f, REAL(y) + 0.5f, g);
    }
    BOOL IsEmpty(const Graphics* g) const;
    BOOL IsInfinite(const Graphics* g) const;
    Status GetBounds(RectF* rect, const Graphics* g) const;
    Status GetLastStatus() const;

    detail::RegionData& Data() const { return *m_data; }

private:
    std::unique_ptr<detail::RegionData> m_data;
};

} // namespace Gdiplus
