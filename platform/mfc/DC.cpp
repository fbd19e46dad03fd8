/*
 * Carries out GDI drawing calls on QImages with QPainter. A handle is the address of a DcData held
 * in one table; the free functions look it up there, and CDC methods either call them or work on
 * the same DcData. Drawing usually asks PainterFor for a painter that is already clipped and
 * shifted to logical coordinates, ends that painter, and then calls Touch to show the window's
 * surface. Metafile DCs have no image, so fills and ellipses are stored as records instead.
 * Selected objects are counted, and slots, saved states and removal must keep those counts in
 * balance. The window DC classes at the end pair each acquired DC with its release.
 */
#include "platform/mfc/DC.h"

#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinUser.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/Blend.h"
#include "platform/mfc/detail/DibSection.h"
#include "platform/mfc/detail/Gdi.h"
#include "platform/mfc/detail/TextLayout.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/win/NoDestructor.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace rf::mfc::detail {
namespace {

// The table owns each DcData through a pointer, so its address, which serves as the handle, stays
// the same when the table grows.
std::unordered_map<DcData*, std::unique_ptr<DcData>>& Dcs() {
    static NoDestructor<std::unordered_map<DcData*, std::unique_ptr<DcData>>> dcs;
    return dcs.get();
}

// The bitmap a new memory DC starts with. It is marked as stock because many DCs hold it at the
// same time, which SelectObject forbids for other bitmaps.
HGDIOBJ DefaultBitmap() {
    static HGDIOBJ bitmap = [] {
        auto b = std::make_unique<BitmapData>();
        b->image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        b->image.fill(0);
        b->bitsPixel = 1;
        b->stock = true;
        return AddGdiObject(std::move(b));
    }();
    return bitmap;
}

// The new object is counted before the old one is released. When both are the same, its count goes
// from 1 to 2 and back to 1 and never touches zero on the way. A null object just empties the
// slot, as RemoveDc does.
void Select(HGDIOBJ& slot, HGDIOBJ object) {
    if (GdiObjectData* o = FindGdiObject(object))
        ++o->selectedCount;
    HGDIOBJ old = slot;
    slot = object;
    ReleaseSelection(old);
}

// Lets LayOutText measure with a Qt font, so that layout and the later drawing in DrawText use the
// same widths and line height.
class FontMeasurer : public TextMeasurer {
public:
    explicit FontMeasurer(const QFont& font) : m_metrics(font) {}
    int Width(std::wstring_view text) const override {
        return m_metrics.horizontalAdvance(
            QString::fromWCharArray(text.data(), static_cast<int>(text.size())));
    }
    int LineHeight() const override { return m_metrics.height(); }
    const QFontMetrics& Metrics() const { return m_metrics; }

private:
    QFontMetrics m_metrics;
};

// Falls back to the system font when the slot's handle leads to no font. The reference points into
// the font object, so it must not be kept beyond that object's life.
const QFont& FontOf(const DcData& dc) {
    if (auto* f = FindGdi<FontData>(dc.font, GdiKind::Font))
        return f->font;
    return FindGdi<FontData>(StockObject(SYSTEM_FONT), GdiKind::Font)->font;
}

} // namespace

// Fills the slots through Select, so the starting objects are counted like later ones and RemoveDc
// can release them all in one way. Only a memory DC gets a bitmap; the other kinds draw elsewhere.
std::unique_ptr<DcData> NewDcData(DcKind kind) {
    auto dc = std::make_unique<DcData>();
    dc->kind = kind;
    Select(dc->pen, StockObject(BLACK_PEN));
    Select(dc->brush, StockObject(WHITE_BRUSH));
    Select(dc->font, StockObject(SYSTEM_FONT));
    if (kind == DcKind::Memory) {
        Select(dc->bitmap, DefaultBitmap());
        dc->bounds = QRect(0, 0, 1, 1);
    }
    return dc;
}

HDC AddDc(std::unique_ptr<DcData> dc) {
    DcData* raw = dc.get();
    Dcs().emplace(raw, std::move(dc));
    return reinterpret_cast<HDC>(raw);
}

// The handle is only compared as a key and never followed, so null or an unknown value gives null
// instead of a bad read.
DcData* FindDc(HDC handle) {
    auto& dcs = Dcs();
    const auto it = dcs.find(reinterpret_cast<DcData*>(handle));
    return it == dcs.end() ? nullptr : it->second.get();
}

// Gives up every reference before the entry goes: the current slots first, then each state saved
// by SaveDC and not yet restored. Skipping either would leave objects counted as selected for
// good.
BOOL RemoveDc(HDC handle) {
    DcData* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    for (HGDIOBJ* slot : {&dc->pen, &dc->brush, &dc->font, &dc->bitmap})
        Select(*slot, nullptr);
    for (DcSaved& s : dc->saved)
        for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap})
            ReleaseSelection(h);
    // The wrapper forgets the handle here, so its destructor will not try to delete a DC that is
    // already gone.
    if (dc->owner)
        dc->owner->m_hDC = nullptr;
    Dcs().erase(dc);
    return TRUE;
}

// Finds the image to draw on: the selected bitmap for a memory DC, the window's surface for a
// window DC. Screen and metafile DCs have none, so callers must handle null.
QImage* TargetOf(DcData& dc) {
    if (dc.kind == DcKind::Memory) {
        auto* b = FindGdi<BitmapData>(dc.bitmap, GdiKind::Bitmap);
        return b ? &b->image : nullptr;
    }
    if (dc.kind == DcKind::Screen || dc.kind == DcKind::Metafile)
        return nullptr;
    return SurfaceOf(dc.hwnd);
}

// Works in device coordinates. A memory DC is bounded by the bitmap selected now, as its stored
// bounds still describe the 1 by 1 default. The program's clip and the paint clip are kept apart,
// so replacing or removing the first can never open up more than the second allows.
QRegion ClipOf(DcData& dc) {
    QRect bounds = dc.bounds;
    if (dc.kind == DcKind::Memory) {
        if (QImage* img = TargetOf(dc))
            bounds = img->rect();
    }
    QRegion r(bounds);
    if (dc.clip)
        r &= *dc.clip;
    if (dc.paintClip)
        r &= *dc.paintClip;
    return r;
}

// The mapping only shifts, it never scales. With a window origin of 10, a viewport origin of 5 and
// a device origin of 100, the logical x of 20 lands on 20 - 10 + 5 + 100 = 115.
QPoint ToDevice(const DcData& dc, QPoint logical) {
    return logical - dc.windowOrg + dc.viewportOrg + dc.deviceOrigin;
}

// Gives null when there is nothing to draw on. Callers must destroy the painter before they call
// Touch, so that drawing on the image has ended by then.
std::unique_ptr<QPainter> PainterFor(DcData& dc) {
    QImage* target = TargetOf(dc);
    if (!target || target->isNull())
        return nullptr;
    auto p = std::make_unique<QPainter>(target);
    // The clip is set before the shift because ClipOf answers in device coordinates; after
    // translate the same region would be moved a second time. From then on callers pass logical
    // coordinates.
    p->setClipRegion(ClipOf(dc));
    const QPoint shift = ToDevice(dc, QPoint(0, 0));
    p->translate(shift.x(), shift.y());
    return p;
}

// Memory and other DCs without a window have nothing to show, so this does nothing for them.
void Touch(DcData& dc) {
    if (dc.hwnd)
        ShowSurface(dc.hwnd);
}

} // namespace rf::mfc::detail

using namespace rf::mfc::detail;

namespace {

// The common way to fill a rectangle, given in logical coordinates. An empty rectangle is neither
// drawn nor recorded.
void FillWith(DcData& dc, const QRect& logical, const QColor& color) {
    if (logical.isEmpty())
        return;
    if (dc.kind == DcKind::Metafile) {
        // QRect's right and bottom are the last pixels inside, while the record stores the edges
        // just past them, hence the + 1: columns 0 to 9 are recorded as 0 and 10.
        dc.records.push_back({kEnhMetaFillRect, RGB(color.red(), color.green(), color.blue()),
                              logical.left(), logical.top(), logical.right() + 1,
                              logical.bottom() + 1});
        return;
    }
    if (auto p = PainterFor(dc)) {
        // Source mode writes the colour over the old pixel, alpha included, instead of blending
        // with it.
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->fillRect(logical, color);
        p.reset();
        Touch(dc);
    }
}

BrushData* BrushOf(const DcData& dc) {
    return FindGdi<BrushData>(dc.brush, GdiKind::Brush);
}
PenData* PenOf(const DcData& dc) {
    return FindGdi<PenData>(dc.pen, GdiKind::Pen);
}

// A missing pen or PS_NULL draws no outline, and a missing or hollow brush no filling. Pen styles
// other than dash and dot come out solid.
void SetUpPenAndBrush(QPainter& p, const DcData& dc) {
    PenData* pen = PenOf(dc);
    if (!pen || pen->style == PS_NULL) {
        p.setPen(Qt::NoPen);
    } else {
        QPen qp(ColorOf(pen->color));
        qp.setWidth(pen->width);
        qp.setCapStyle(pen->squareCap ? Qt::SquareCap : Qt::FlatCap);
        qp.setStyle(pen->style == PS_DASH  ? Qt::DashLine
                    : pen->style == PS_DOT ? Qt::DotLine
                                           : Qt::SolidLine);
        p.setPen(qp);
    }
    BrushData* brush = BrushOf(dc);
    if (!brush || brush->hollow)
        p.setBrush(Qt::NoBrush);
    else
        p.setBrush(ColorOf(brush->color));
}

} // namespace

// --- free functions
// --------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
    return AddDc(NewDcData(DcKind::Memory));
}

// Deletes memory DCs only; a window's or the screen's DC answers FALSE and stays in the table.
BOOL DeleteDC(HDC dc) {
    DcData* d = FindDc(dc);
    if (!d || d->kind != DcKind::Memory)
        return FALSE;
    return RemoveDc(dc);
}

// Returns the object that was selected before, which the caller usually selects again when done.
// An unknown DC or object changes nothing and gives null. A region is the exception: it is copied
// into the clip, takes no slot and no count, and the result is the region's type cast to a handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DcData* d = FindDc(dc);
    GdiObjectData* o = FindGdiObject(object);
    if (!d || !o)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case GdiKind::Pen:
        old = d->pen;
        Select(d->pen, object);
        break;
    case GdiKind::Brush:
        old = d->brush;
        Select(d->brush, object);
        break;
    case GdiKind::Font:
        old = d->font;
        Select(d->font, object);
        break;
    case GdiKind::Bitmap:
        // A bitmap lives in one memory DC at a time.
        if (d->kind != DcKind::Memory || (o->selectedCount > 0 && !o->stock && d->bitmap != object))
            return nullptr;
        old = d->bitmap;
        Select(d->bitmap, object);
        // A section below 32 bits is drawn from as its bits stand when it is selected.
        if (auto* section = dynamic_cast<DibSectionData*>(o))
            RefreshDibSectionImage(*section);
        break;
    case GdiKind::Region: {
        // Region coordinates are device coordinates of the DC, so only the device origin is added;
        // the viewport and window origins play no part.
        const QRegion r = static_cast<RegionData*>(o)->region.translated(d->deviceOrigin);
        d->clip = r;
        return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(RegionType(r)));
    }
    }
    return old;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    DcData* d = FindDc(dc);
    if (!d)
        return CLR_INVALID;
    return std::exchange(d->textColor, color);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    DcData* d = FindDc(dc);
    if (!d)
        return CLR_INVALID;
    return std::exchange(d->bkColor, color);
}

// A mode other than TRANSPARENT or OPAQUE is refused with 0 and the old mode stays.
int SetBkMode(HDC dc, int mode) {
    DcData* d = FindDc(dc);
    if (!d || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(d->bkMode, mode);
}

int SetStretchBltMode(HDC dc, int mode) {
    DcData* d = FindDc(dc);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(d->stretchMode, mode);
}

// Resolution and colour depth are the same for every DC, even an unknown one. For a memory DC the
// size is that of its selected bitmap; for the others it is the primary monitor's.
int GetDeviceCaps(HDC dc, int index) {
    DcData* d = FindDc(dc);
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return GetScreenDpi();
    case BITSPIXEL:
        return 32;
    case HORZRES:
    case VERTRES: {
        if (d && d->kind == DcKind::Memory) {
            QImage* img = TargetOf(*d);
            return img ? (index == HORZRES ? img->width() : img->height()) : 0;
        }
        RECT work{};
        MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
        GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
        work = info.rcMonitor;
        return index == HORZRES ? work.right - work.left : work.bottom - work.top;
    }
    default:
        return 0;
    }
}

int FillRect(HDC dc, const RECT* rc, HBRUSH brush) {
    DcData* d = FindDc(dc);
    if (!d || !rc)
        return FALSE;
    // The handle may be a small number instead of a real brush. The value 6, for example, is
    // COLOR_WINDOW + 1 and fills with system colour 5; the one is added so that colour 0 does not
    // look like a null handle.
    const std::intptr_t value = reinterpret_cast<std::intptr_t>(brush);
    // A small number is a system colour plus one, as in window classes.
    if (value > 0 && value <= 31) {
        FillWith(*d, ToQRect(*rc), ColorOf(GetSysColor(static_cast<int>(value - 1))));
        return TRUE;
    }
    auto* b = FindGdi<BrushData>(brush, GdiKind::Brush);
    if (!b)
        return FALSE;
    // A hollow brush paints nothing but still counts as success.
    if (!b->hollow)
        FillWith(*d, ToQRect(*rc), ColorOf(b->color));
    return TRUE;
}

int FrameRect(HDC dc, const RECT* rc, HBRUSH brush) {
    if (!rc || rc->right <= rc->left || rc->bottom <= rc->top)
        return FALSE;
    // Four strips one pixel thick, all inside the rectangle. For 0, 0, 10, 5 they are row 0, row
    // 4, column 0 and column 9. The corners are filled twice, which does no harm with a solid
    // colour.
    const RECT edges[] = {{rc->left, rc->top, rc->right, rc->top + 1},
                          {rc->left, rc->bottom - 1, rc->right, rc->bottom},
                          {rc->left, rc->top, rc->left + 1, rc->bottom},
                          {rc->right - 1, rc->top, rc->right, rc->bottom}};
    for (const RECT& e : edges)
        if (!FillRect(dc, &e, brush))
            return FALSE;
    return TRUE;
}

// Layout comes first and is shared by measuring and drawing, so a rectangle from DT_CALCRECT fits
// what is drawn later with the same font and format. With DT_CALCRECT the rectangle is updated and
// nothing is painted.
int DrawText(HDC dc, LPCWSTR text, int length, RECT* rc, UINT format) {
    DcData* d = FindDc(dc);
    if (!d || !text || !rc)
        return 0;
    // A negative length means that the text ends at its terminator; otherwise exactly that many
    // characters are read.
    const std::wstring_view view =
        length < 0 ? std::wstring_view(text) : std::wstring_view(text, static_cast<size_t>(length));
    const FontMeasurer measure(FontOf(*d));
    const TextLayout layout = LayOutText(view, *rc, format, measure);
    if (format & DT_CALCRECT) {
        *rc = layout.extent;
        return layout.result;
    }
    auto p = PainterFor(*d);
    if (!p)
        return layout.result;
    // Intersecting keeps the DC's own clip in force; replacing it would let text run outside the
    // area being painted.
    if (!(format & DT_NOCLIP))
        p->setClipRect(ToQRect(*rc), Qt::IntersectClip);
    p->setFont(FontOf(*d));
    // Qt places text by its baseline, while the layout gives the top of each line, so the ascent
    // is added to y.
    const int ascent = measure.Metrics().ascent();
    for (const LaidOutLine& line : layout.lines) {
        const QString s = QString::fromStdWString(line.text);
        if (d->bkMode == OPAQUE)
            p->fillRect(QRect(line.x, line.y, line.width, measure.LineHeight()),
                        ColorOf(d->bkColor));
        p->setPen(ColorOf(d->textColor));
        p->drawText(QPoint(line.x, line.y + ascent), s);
        // The index is negative when the line has no underlined character. The check against the
        // size keeps it inside the converted string.
        if (line.underline >= 0 && line.underline < s.size()) {
            // The bar starts after the width of the text before the character and is as wide as
            // that character alone, one pixel below the baseline.
            const int x0 = line.x + measure.Metrics().horizontalAdvance(s.left(line.underline));
            const int w = measure.Metrics().horizontalAdvance(s.mid(line.underline, 1));
            p->fillRect(QRect(x0, line.y + ascent + 1, w, 1), ColorOf(d->textColor));
        }
    }
    p.reset();
    Touch(*d);
    return layout.result;
}

// Measures a single line with no treatment of prefixes or line breaks. A negative length counts as
// zero, and null text is accepted when the length is not positive; the height is still one line
// then.
BOOL GetTextExtentPoint32(HDC dc, LPCWSTR text, int length, SIZE* size) {
    DcData* d = FindDc(dc);
    if (!d || !size || (!text && length > 0))
        return FALSE;
    const FontMeasurer measure(FontOf(*d));
    const std::wstring_view view =
        text ? std::wstring_view(text, static_cast<size_t>(std::max(length, 0)))
             : std::wstring_view();
    *size = SIZE{measure.Width(view), measure.LineHeight()};
    return TRUE;
}

namespace {

// The source rectangle in source-surface coordinates, or empty when it leaves the source.
bool SourceRect(DcData& src, int x, int y, int w, int h, QRect& out) {
    QImage* img = TargetOf(src);
    if (!img)
        return false;
    const QPoint origin = ToDevice(src, QPoint(x, y));
    out = QRect(origin.x(), origin.y(), w, h);
    return true;
}

} // namespace

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
    DcData* d = FindDc(dst);
    if (!d || width <= 0 || height <= 0)
        return FALSE;
    // These codes need no source, so they are dealt with before src is looked up, and callers may
    // pass null for it.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
        QColor c = rop == BLACKNESS   ? QColor(0, 0, 0)
                   : rop == WHITENESS ? QColor(255, 255, 255)
                                      : QColor();
        if (rop == PATCOPY) {
            BrushData* b = BrushOf(*d);
            // Without a solid brush the pattern fill falls back to white.
            c = b && !b->hollow ? ColorOf(b->color) : QColor(255, 255, 255);
        }
        FillWith(*d, QRect(x, y, width, height), c);
        return TRUE;
    }
    DcData* s = FindDc(src);
    QRect srcRect;
    if (!s || wSrc <= 0 || hSrc <= 0 || !SourceRect(*s, xSrc, ySrc, wSrc, hSrc, srcRect))
        return FALSE;
    // Copy first: source and destination may be the same surface.
    const QImage part = TargetOf(*s)->copy(srcRect);
    // The painter is made after the source was copied, so a blit within one bitmap reads the old
    // pixels and not ones already overwritten.
    auto p = PainterFor(*d);
    if (!p)
        return FALSE;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // HALFTONE asks for smoothed scaling; other modes take the nearest pixel. At equal sizes the
    // choice makes no difference.
    p->setRenderHint(QPainter::SmoothPixmapTransform, d->stretchMode == HALFTONE);
    p->drawImage(QRect(x, y, width, height), part);
    p.reset();
    Touch(*d);
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    return StretchBlt(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

// Blends pixel by pixel straight into the image's memory. No QPainter is involved, so clipping and
// the shift to device coordinates have to be done here by hand.
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                int hSrc, BLENDFUNCTION blend) {
    DcData* d = FindDc(dst);
    DcData* s = FindDc(src);
    if (!d || !s || width <= 0 || height <= 0 || wSrc <= 0 || hSrc <= 0 ||
        blend.BlendOp != AC_SRC_OVER)
        return FALSE;
    QImage* dstImg = TargetOf(*d);
    QImage* srcImg = TargetOf(*s);
    QRect srcRect;
    if (!dstImg || !srcImg || !SourceRect(*s, xSrc, ySrc, wSrc, hSrc, srcRect))
        return FALSE;
    // Windows refuses a source rectangle that leaves the source bitmap.
    if (!srcImg->rect().contains(srcRect))
        return FALSE;
    // A copy of its own lets source and destination be the same surface without blended pixels
    // being read back as source.
    const QImage source = srcImg->copy(srcRect);
    const QPoint origin = ToDevice(*d, QPoint(x, y));
    const QRect destRect(origin.x(), origin.y(), width, height);
    // Only the visible part of the destination is walked. Source positions are still worked out
    // from destRect, so a clipped blend shows the same picture as a full one, just cut off.
    const QRegion region = ClipOf(*d) & QRegion(destRect);
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    for (const QRect& r : region) {
        for (int py = r.top(); py <= r.bottom(); ++py) {
            auto* row = reinterpret_cast<std::uint32_t*>(dstImg->scanLine(py));
            // Nearest source pixel when stretching.
            const int sy =
                static_cast<int>((static_cast<long long>(py - destRect.top()) * hSrc) / height);
            const auto* srow = reinterpret_cast<const std::uint32_t*>(source.constScanLine(sy));
            for (int px = r.left(); px <= r.right(); ++px) {
                // Stretching 2 source columns over 4 gives the source columns 0, 0, 1, 1 for the
                // offsets 0 to 3. The offset is below width, so the result stays below wSrc; the
                // product is formed in 64 bits because it could overflow an int.
                const int sx =
                    static_cast<int>((static_cast<long long>(px - destRect.left()) * wSrc) / width);
                row[px] = BlendPixel(row[px], srow[sx], blend.SourceConstantAlpha, perPixel);
            }
        }
    }
    Touch(*d);
    return TRUE;
}

namespace {
// A DIB's pixels as a top-down 32-bit image; rows of a positive height are stored bottom-up.
QImage ImageFromDib(const void* bits, const BITMAPINFO* info) {
    // A null result image means unusable input, and StretchDIBits turns it into 0. A height of
    // zero has no rows, while a negative one is valid and means that the rows are stored from the
    // top.
    if (!bits || !info || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0)
        return {};
    const int w = info->bmiHeader.biWidth;
    const int h = std::abs(info->bmiHeader.biHeight);
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    const int bpp = info->bmiHeader.biBitCount;
    // Only 24 and 32 bits per pixel are unpacked here; other depths go to the shared converter.
    if (bpp != 32 && bpp != 24)
        return ImageFromDibBits(bits, info);
    // DIB rows are padded to whole 4-byte units. At 3 pixels of 24 bits a row has 9 bytes of data
    // and (72 + 31) / 32 * 4 = 12 bytes in store.
    const int stride = ((w * bpp + 31) / 32) * 4;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        // For a bottom-up DIB of 10 rows, image row 0 is read from stored row 9 and image row 9
        // from stored row 0.
        const auto* srow =
            static_cast<const BYTE*>(bits) + static_cast<size_t>(bottomUp ? h - 1 - y : y) * stride;
        auto* drow = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
        if (bpp == 32) {
            // The 32-bit layout already matches the image's, so the row is copied whole, its alpha
            // byte as it stands.
            std::memcpy(drow, srow, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const BYTE* p = srow + x * (bpp / 8);
            const std::uint32_t a = bpp == 32 ? p[3] : 255;
            // The bytes of a pixel are stored as blue, green, red, and are put together here into
            // one 32-bit value with alpha on top.
            drow[x] = (a << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        }
    }
    return img;
}
} // namespace

// Answers with the number of source rows, or 0 when nothing could be drawn. Source mode copies the
// pixels without blending them.
int StretchDIBits(HDC dc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                  int hSrc, const void* bits, const BITMAPINFO* info, UINT, DWORD) {
    DcData* d = FindDc(dc);
    const QImage img = ImageFromDib(bits, info);
    if (!d || img.isNull() || wDest <= 0 || hDest <= 0)
        return 0;
    auto p = PainterFor(*d);
    if (!p)
        return 0;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->setRenderHint(QPainter::SmoothPixmapTransform, d->stretchMode == HALFTONE);
    p->drawImage(QRect(xDest, yDest, wDest, hDest), img, QRect(xSrc, ySrc, wSrc, hSrc));
    p.reset();
    Touch(*d);
    return hSrc;
}

// Draws at the original size through StretchDIBits and on success reports the caller's line count
// rather than the height.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    return StretchDIBits(dc, xDest, yDest, w, h, xSrc, ySrc, w, h, bits, info, usage, SRCCOPY)
               ? static_cast<int>(lines)
               : 0;
}

// --- CDC
// --------------------------------------------------------------------------------------------

CDC::~CDC() {
    if (m_owned && m_hDC)
        ::DeleteDC(m_hDC);
    else if (DcData* d = FindDc(m_hDC); d && d->owner == this)
        d->owner = nullptr;
}

// Prefers the object that registered itself as owner. Otherwise a wrapper is made once and kept
// inside the DcData, so repeated calls return the same pointer and it dies with the DC; callers
// neither delete nor keep it.
CDC* CDC::FromHandle(HDC dc) {
    DcData* d = FindDc(dc);
    if (!d)
        return nullptr;
    if (d->owner)
        return d->owner;
    if (!d->tempWrapper) {
        d->tempWrapper = std::make_unique<CDC>();
        d->tempWrapper->m_hDC = dc;
        d->tempWrapper->m_hAttribDC = dc;
    }
    return d->tempWrapper.get();
}

// Refuses an unknown DC, and an object that already holds one, since the old handle would be lost.
BOOL CDC::Attach(HDC dc) {
    DcData* d = FindDc(dc);
    if (!d || m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = dc;
    // The first wrapper stays the owner. A second one may use the DC too, but FromHandle goes on
    // returning the first.
    if (!d->owner)
        d->owner = this;
    m_owned = false;
    return TRUE;
}

// Gives the handle to the caller with no deletion, even if this object had created it; whoever
// receives it must release it.
HDC CDC::Detach() {
    HDC h = m_hDC;
    if (DcData* d = FindDc(h); d && d->owner == this)
        d->owner = nullptr;
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return h;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    if (m_hDC)
        return FALSE;
    m_hDC = m_hAttribDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    if (!m_hDC)
        return FALSE;
    // Registers this object, so that FromHandle finds it and RemoveDc can clear its handle.
    FindDc(m_hDC)->owner = this;
    m_owned = true;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return FALSE;
    // On the way RemoveDc may already set m_hDC to null through the owner link. The members are
    // reset below in any case, also when the DC was of a kind that cannot be deleted and stays
    // alive.
    const BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return ok;
}

// Returns the number of saved states, so the first save gives 1, a value that RestoreDC takes
// back. Zero means failure. The paint clip and the device origin are not saved, as they belong to
// the window and not to the caller's settings.
int CDC::SaveDC() {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return 0;
    DcSaved s{d->pen,    d->brush,       d->font,        d->bitmap,    d->textColor,  d->bkColor,
              d->bkMode, d->stretchMode, d->viewportOrg, d->windowOrg, d->currentPos, d->clip};
    // The saved copy holds references of its own, so an object that is deselected afterwards still
    // counts as in use until the state is restored or dropped.
    for (HGDIOBJ h : {s.pen, s.brush, s.font, s.bitmap})
        if (GdiObjectData* o = FindGdiObject(h))
            ++o->selectedCount;
    d->saved.push_back(s);
    return static_cast<int>(d->saved.size());
}

// Goes back to a saved state and discards it along with all later ones, so the same number cannot
// be restored twice.
BOOL CDC::RestoreDC(int savedDC) {
    DcData* d = FindDc(m_hDC);
    if (!d || d->saved.empty())
        return FALSE;
    const int count = static_cast<int>(d->saved.size());
    // Negative numbers count back from the latest. With three states saved, -1 gives index 2 and
    // -3 gives index 0, while the positive number 1 gives index 0. Zero becomes -1 and is refused.
    const int index = savedDC < 0 ? count + savedDC : savedDC - 1;
    if (index < 0 || index >= count)
        return FALSE;
    // Copied, because the resize below removes the entry itself.
    const DcSaved s = d->saved[static_cast<size_t>(index)];
    // The states saved after the restored one are dropped with their references.
    for (auto it = d->saved.begin() + index + 1; it != d->saved.end(); ++it)
        for (HGDIOBJ h : {it->pen, it->brush, it->font, it->bitmap})
            ReleaseSelection(h);
    // The restored entry goes too, but without a release: its counts are still owed to the objects
    // that now move into the slots.
    d->saved.resize(static_cast<size_t>(index));
    // The restored state's own references move back into the DC's slots.
    for (auto [slot, value] : {std::pair{&d->pen, s.pen}, std::pair{&d->brush, s.brush},
                               std::pair{&d->font, s.font}, std::pair{&d->bitmap, s.bitmap}}) {
        // The value goes in without being counted again, as SaveDC did that already; only the
        // object it pushes out is released. Using Select here would count it twice.
        HGDIOBJ old = *slot;
        *slot = value;
        ReleaseSelection(old);
    }
    d->textColor = s.textColor;
    d->bkColor = s.bkColor;
    d->bkMode = s.bkMode;
    d->stretchMode = s.stretchMode;
    d->viewportOrg = s.viewportOrg;
    d->windowOrg = s.windowOrg;
    d->currentPos = s.currentPos;
    d->clip = s.clip;
    return TRUE;
}

int CDC::GetDeviceCaps(int index) const {
    return ::GetDeviceCaps(m_hDC, index);
}

// The typed overloads return the previous object in its wrapper, ready to be selected back. A null
// argument changes nothing and returns null.
CPen* CDC::SelectObject(CPen* pen) {
    return pen ? CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->m_hObject)))
               : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject)))
                 : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
    return font ? CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject)))
                : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap
               ? CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)))
               : nullptr;
}
// Selecting a region sets the clip, so the result is a region type and not an earlier object.
int CDC::SelectObject(CRgn* region) {
    return SelectClipRgn(region);
}
HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
    return ::SelectObject(m_hDC, object);
}
CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}
CPen* CDC::GetCurrentPen() const {
    DcData* d = FindDc(m_hDC);
    return d ? CPen::FromHandle(static_cast<HPEN>(d->pen)) : nullptr;
}
CBrush* CDC::GetCurrentBrush() const {
    DcData* d = FindDc(m_hDC);
    return d ? CBrush::FromHandle(static_cast<HBRUSH>(d->brush)) : nullptr;
}
CFont* CDC::GetCurrentFont() const {
    DcData* d = FindDc(m_hDC);
    return d ? CFont::FromHandle(static_cast<HFONT>(d->font)) : nullptr;
}
CBitmap* CDC::GetCurrentBitmap() const {
    DcData* d = FindDc(m_hDC);
    return d ? CBitmap::FromHandle(static_cast<HBITMAP>(d->bitmap)) : nullptr;
}

COLORREF CDC::SetTextColor(COLORREF color) {
    return ::SetTextColor(m_hDC, color);
}
COLORREF CDC::GetTextColor() const {
    DcData* d = FindDc(m_hDC);
    return d ? d->textColor : CLR_INVALID;
}
COLORREF CDC::SetBkColor(COLORREF color) {
    return ::SetBkColor(m_hDC, color);
}
COLORREF CDC::GetBkColor() const {
    DcData* d = FindDc(m_hDC);
    return d ? d->bkColor : CLR_INVALID;
}
int CDC::SetBkMode(int mode) {
    return ::SetBkMode(m_hDC, mode);
}
int CDC::GetBkMode() const {
    DcData* d = FindDc(m_hDC);
    return d ? d->bkMode : 0;
}
int CDC::SetStretchBltMode(int mode) {
    return ::SetStretchBltMode(m_hDC, mode);
}
int CDC::GetStretchBltMode() const {
    DcData* d = FindDc(m_hDC);
    return d ? d->stretchMode : 0;
}

namespace {
// Stores the new value and returns the old one in the MFC type, which lets callers put the origin
// back later.
CPoint Swap(QPoint& slot, QPoint value) {
    const QPoint old = std::exchange(slot, value);
    return CPoint(old.x(), old.y());
}
} // namespace

CPoint CDC::SetViewportOrg(int x, int y) {
    DcData* d = FindDc(m_hDC);
    return d ? Swap(d->viewportOrg, QPoint(x, y)) : CPoint();
}
CPoint CDC::GetViewportOrg() const {
    DcData* d = FindDc(m_hDC);
    return d ? CPoint(d->viewportOrg.x(), d->viewportOrg.y()) : CPoint();
}
// Adds to the current origin, so repeated calls add up: 5 and then 3 move the drawing by 8. The
// result is the origin from before the call.
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    DcData* d = FindDc(m_hDC);
    return d ? Swap(d->viewportOrg, d->viewportOrg + QPoint(dx, dy)) : CPoint();
}
CPoint CDC::SetWindowOrg(int x, int y) {
    DcData* d = FindDc(m_hDC);
    return d ? Swap(d->windowOrg, QPoint(x, y)) : CPoint();
}
CPoint CDC::GetWindowOrg() const {
    DcData* d = FindDc(m_hDC);
    return d ? CPoint(d->windowOrg.x(), d->windowOrg.y()) : CPoint();
}
// Moves the drawing the opposite way to the viewport offset, since ToDevice subtracts the window
// origin.
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
    DcData* d = FindDc(m_hDC);
    return d ? Swap(d->windowOrg, d->windowOrg + QPoint(dx, dy)) : CPoint();
}

namespace {
// Only the corner needs mapping; the mapping never scales, so width and height carry over
// unchanged.
QRect DeviceRect(const DcData& d, int l, int t, int r, int b) {
    const QPoint tl = ToDevice(d, QPoint(l, t));
    return QRect(tl.x(), tl.y(), r - l, b - t);
}
} // namespace

// Sets the clip anew instead of narrowing it, and null removes it. The paint clip stays in force
// either way, so the type returned is that of what can really be drawn on.
int CDC::SelectClipRgn(CRgn* region) {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return ERROR;
    if (!region) {
        d->clip.reset();
        return RegionType(ClipOf(*d));
    }
    auto* r = FindGdi<RegionData>(region->m_hObject, GdiKind::Region);
    if (!r)
        return ERROR;
    // The region is in device coordinates and is moved only by the device origin, unlike the
    // rectangles of ExcludeClipRect and IntersectClipRect, which go through the full logical
    // mapping. The copy means that later changes to the caller's region have no effect.
    d->clip = r->region.translated(d->deviceOrigin);
    return RegionType(ClipOf(*d));
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return ERROR;
    // Starts from ClipOf, so that a DC without a clip begins with its whole area. Cutting columns
    // 40 to 60 out of a width of 100 leaves two bands, 0 to 40 and 60 to 100.
    d->clip = ClipOf(*d).subtracted(QRegion(DeviceRect(*d, left, top, right, bottom)));
    return RegionType(*d->clip);
}
int CDC::ExcludeClipRect(LPCRECT rc) {
    return rc ? ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom) : ERROR;
}
int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return ERROR;
    // Can only make the drawable area smaller; to widen it again, callers restore a saved state or
    // select a new region.
    d->clip = ClipOf(*d).intersected(QRegion(DeviceRect(*d, left, top, right, bottom)));
    return RegionType(*d->clip);
}
int CDC::IntersectClipRect(LPCRECT rc) {
    return rc ? IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom) : ERROR;
}
int CDC::GetClipBox(LPRECT rc) const {
    DcData* d = FindDc(m_hDC);
    if (!d || !rc)
        return ERROR;
    // The clip is kept in device coordinates, so the bounding box is shifted back by the full
    // origin and comes out in the coordinates the caller draws with.
    const QRegion r = ClipOf(*d);
    *rc = ToRect(r.boundingRect().translated(-ToDevice(*d, QPoint(0, 0))));
    return RegionType(r);
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color) {
    DcData* d = FindDc(m_hDC);
    if (!d || !rc)
        return;
    // As in MFC, the fill goes through the background colour, which keeps the new value.
    d->bkColor = color;
    FillWith(*d, ToQRect(*rc), ColorOf(color));
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    const RECT rc{x, y, x + cx, y + cy};
    FillSolidRect(&rc, color);
}
void CDC::FillRect(LPCRECT rc, CBrush* brush) {
    ::FillRect(m_hDC, rc, brush ? static_cast<HBRUSH>(*brush) : nullptr);
}
void CDC::FrameRect(LPCRECT rc, CBrush* brush) {
    ::FrameRect(m_hDC, rc, brush ? static_cast<HBRUSH>(*brush) : nullptr);
}

// Fails for an unknown DC, region or brush, but a hollow brush or a DC without an image is a
// success that draws nothing.
BOOL CDC::FillRgn(CRgn* region, CBrush* brush) {
    DcData* d = FindDc(m_hDC);
    auto* r = region ? FindGdi<RegionData>(region->m_hObject, GdiKind::Region) : nullptr;
    auto* b = brush ? FindGdi<BrushData>(brush->m_hObject, GdiKind::Brush) : nullptr;
    if (!d || !r || !b)
        return FALSE;
    if (auto p = PainterFor(*d); p && !b->hollow) {
        // The painter is already shifted, so this region counts as logical. Filling its bounding
        // rectangle then colours just the region, within the DC's own clip.
        p->setClipRegion(r->region, Qt::IntersectClip);
        p->fillRect(r->region.boundingRect(), ColorOf(b->color));
        p.reset();
        Touch(*d);
    }
    return TRUE;
}

BOOL CDC::FrameRgn(CRgn* region, CBrush* brush, int width, int height) {
    DcData* d = FindDc(m_hDC);
    auto* r = region ? FindGdi<RegionData>(region->m_hObject, GdiKind::Region) : nullptr;
    auto* b = brush ? FindGdi<BrushData>(brush->m_hObject, GdiKind::Brush) : nullptr;
    if (!d || !r || !b || width <= 0 || height <= 0)
        return FALSE;
    // The frame is the region less the region shrunk by width and height on every side.
    QRegion inner = r->region;
    // A pixel stays in the inner part only if the region also covers the points width to its left
    // and right and height above and below. For a 10 by 10 square with width 2 and height 1, that
    // leaves columns 2 to 7 and rows 1 to 8.
    inner &= r->region.translated(width, 0);
    inner &= r->region.translated(-width, 0);
    inner &= r->region.translated(0, height);
    inner &= r->region.translated(0, -height);
    const QRegion frame = r->region.subtracted(inner);
    if (auto p = PainterFor(*d); p && !b->hollow) {
        p->setClipRegion(frame, Qt::IntersectClip);
        p->fillRect(frame.boundingRect(), ColorOf(b->color));
        p.reset();
        Touch(*d);
    }
    return TRUE;
}

// Accepts its corners in either order. Filling and outline both go through FillWith, so a metafile
// DC records them as rectangles.
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return FALSE;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    BrushData* brush = BrushOf(*d);
    // The filling covers the full rectangle and comes first, since the outline has to lie on top
    // of it.
    if (brush && !brush->hollow)
        FillWith(*d, QRect(left, top, right - left, bottom - top), ColorOf(brush->color));
    PenData* pen = PenOf(*d);
    if (pen && pen->style != PS_NULL) {
        // The outline lies inside the rectangle's right and bottom edges, as GDI draws it.
        const int w = pen->width;
        const QColor c = ColorOf(pen->color);
        // Each strip is as thick as the pen and grows inwards. With a pen of 2 and a right edge of
        // 10, the right strip covers columns 8 and 9.
        FillWith(*d, QRect(left, top, right - left, w), c);
        FillWith(*d, QRect(left, bottom - w, right - left, w), c);
        FillWith(*d, QRect(left, top, w, bottom - top), c);
        FillWith(*d, QRect(right - w, top, w, bottom - top), c);
    }
    return TRUE;
}
BOOL CDC::Rectangle(LPCRECT rc) {
    return rc ? Rectangle(rc->left, rc->top, rc->right, rc->bottom) : FALSE;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return FALSE;
    if (auto p = PainterFor(*d)) {
        SetUpPenAndBrush(*p, *d);
        // Qt's outline reaches one pixel past the size given, so the size is one less: from 0 to
        // 10 a width of 9 draws on columns 0 to 9. Qt wants radii where GDI gives the full ellipse
        // size, hence the halves.
        p->drawRoundedRect(QRectF(left, top, right - left - 1, bottom - top - 1),
                           ellipseWidth / 2.0, ellipseHeight / 2.0);
        p.reset();
        Touch(*d);
    }
    return TRUE;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return FALSE;
    if (d->kind == DcKind::Metafile) {
        const BrushData* brush = BrushOf(*d);
        // The record keeps the brush colour and the edges as given, without the pen and without
        // any origin. A hollow brush adds no record, yet the call succeeds.
        if (brush != nullptr && !brush->hollow)
            d->records.push_back({kEnhMetaEllipse, brush->color, left, top, right, bottom});
        return TRUE;
    }
    if (auto p = PainterFor(*d)) {
        SetUpPenAndBrush(*p, *d);
        p->drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
        p.reset();
        Touch(*d);
    }
    return TRUE;
}
BOOL CDC::Ellipse(LPCRECT rc) {
    return rc ? Ellipse(rc->left, rc->top, rc->right, rc->bottom) : FALSE;
}

// The last point is joined to the first by Qt, so callers need not repeat it. Areas covered an
// even number of times stay unfilled.
BOOL CDC::Polygon(const POINT* points, int count) {
    DcData* d = FindDc(m_hDC);
    if (!d || !points || count < 2)
        return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    if (auto p = PainterFor(*d)) {
        SetUpPenAndBrush(*p, *d);
        p->drawPolygon(poly, Qt::OddEvenFill);
        p.reset();
        Touch(*d);
    }
    return TRUE;
}

// Sets where the next LineTo starts and returns the old position.
CPoint CDC::MoveTo(int x, int y) {
    DcData* d = FindDc(m_hDC);
    return d ? Swap(d->currentPos, QPoint(x, y)) : CPoint();
}

BOOL CDC::LineTo(int x, int y) {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return FALSE;
    const QPoint from = d->currentPos;
    const QPoint to(x, y);
    // The position moves on even when nothing is drawn, as with a null pen, so a chain of calls
    // keeps its shape.
    d->currentPos = to;
    PenData* pen = PenOf(*d);
    if (!pen || pen->style == PS_NULL || from == to)
        return TRUE;
    const int w = pen->width;
    // GDI leaves out the last pixel of a line; straight lines are filled exactly.
    if ((from.y() == to.y() || from.x() == to.x()) && pen->style == PS_SOLID && !pen->squareCap) {
        // From x 2 to 6 the bar starts at 2 and is 4 wide, covering 2 to 5. From 6 to 2 it starts
        // at min(6, 3) = 3 and covers 3 to 6. Either way the end point is left out. A pen of width
        // 3 starts (3 - 1) / 2 = 1 pixel before the line and so lies centred on it.
        QRect r;
        if (from.y() == to.y())
            r = QRect(QPoint(std::min(from.x(), to.x() + 1), from.y() - (w - 1) / 2),
                      QSize(std::abs(to.x() - from.x()), w));
        else
            r = QRect(QPoint(from.x() - (w - 1) / 2, std::min(from.y(), to.y() + 1)),
                      QSize(w, std::abs(to.y() - from.y())));
        FillWith(*d, r, ColorOf(pen->color));
        return TRUE;
    }
    if (auto p = PainterFor(*d)) {
        // Slanted, dashed, dotted and square-capped lines are left to Qt, which handles caps and
        // patterns itself.
        SetUpPenAndBrush(*p, *d);
        p->drawLine(from, to);
        p.reset();
        Touch(*d);
    }
    return TRUE;
}

namespace {

// The screen as the program can see it: its own windows, each as it last painted itself.
// Elsewhere there is nothing to read.
COLORREF ScreenPixel(QPoint global) {
    CWnd* wnd = rf::mfc::detail::WindowAt(global);
    if (!wnd)
        return CLR_INVALID;
    // Outstanding painting is done first; otherwise the surface could still hold the window's
    // earlier look.
    rf::mfc::detail::PaintPending(wnd);
    QImage* surface = SurfaceOf(wnd->GetSafeHwnd());
    const QPoint local = global - rf::mfc::detail::WindowOriginOnScreen(wnd);
    if (!surface || !surface->rect().contains(local))
        return CLR_INVALID;
    // The 32-bit pixel has red above green above blue, the reverse of a COLORREF: 0xFF102030 is
    // read as red 0x10, green 0x20, blue 0x30.
    const std::uint32_t v =
        reinterpret_cast<const std::uint32_t*>(surface->constScanLine(local.y()))[local.x()];
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

} // namespace

// Borrows the DC for one call. If another wrapper owns it, Attach and Detach leave that link
// alone, and since the temporary does not own the DC, it is not deleted here.
COLORREF GetPixel(HDC dc, int x, int y) {
    CDC wrapper;
    wrapper.Attach(dc);
    const COLORREF color = wrapper.GetPixel(x, y);
    wrapper.Detach();
    return color;
}

COLORREF CDC::GetPixel(int x, int y) const {
    DcData* d = FindDc(m_hDC);
    // The screen DC has no image of its own, so it must be handled before TargetOf, which would
    // give null for it.
    if (d && d->kind == DcKind::Screen)
        return ScreenPixel(QPoint(x, y));
    QImage* img = d ? TargetOf(*d) : nullptr;
    if (!img)
        return CLR_INVALID;
    const QPoint p = ToDevice(*d, QPoint(x, y));
    // Points outside the image give CLR_INVALID. The clip is not consulted, so a pixel that cannot
    // be drawn on can still be read.
    if (!img->rect().contains(p))
        return CLR_INVALID;
    const std::uint32_t v =
        reinterpret_cast<const std::uint32_t*>(img->constScanLine(p.y()))[p.x()];
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    DcData* d = FindDc(m_hDC);
    QImage* img = d ? TargetOf(*d) : nullptr;
    if (!img)
        return CLR_INVALID;
    const QPoint p = ToDevice(*d, QPoint(x, y));
    // The pixel is written directly, past QPainter, so the clip has to be tested here.
    if (!ClipOf(*d).contains(p))
        return CLR_INVALID;
    // Alpha is set to full: a COLORREF carries none, and with zero the pixel would count as
    // transparent.
    reinterpret_cast<std::uint32_t*>(img->scanLine(p.y()))[p.x()] =
        0xFF000000u | (std::uint32_t{GetRValue(color)} << 16) |
        (std::uint32_t{GetGValue(color)} << 8) | GetBValue(color);
    Touch(*d);
    return color;
}

// Combines the frame with the pixels by exclusive or, so that a second call with the same
// rectangle takes it away again. The size is one less than the rectangle's because Qt's outline
// adds a pixel.
void CDC::DrawFocusRect(LPCRECT rc) {
    DcData* d = FindDc(m_hDC);
    if (!d || !rc)
        return;
    if (auto p = PainterFor(*d)) {
        p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPen pen(QColor(255, 255, 255), 1, Qt::DotLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRect(rc->left, rc->top, rc->right - rc->left - 1, rc->bottom - rc->top - 1));
        p.reset();
        Touch(*d);
    }
}

int CDC::DrawText(const CString& text, LPRECT rc, UINT format) {
    return ::DrawText(m_hDC, text.GetString(), text.GetLength(), rc, format);
}
int CDC::DrawText(LPCWSTR text, int length, LPRECT rc, UINT format) {
    return ::DrawText(m_hDC, text, length, rc, format);
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    DcData* d = FindDc(m_hDC);
    if (!d)
        return FALSE;
    // The text is measured first, so the rectangle starts at x, y and fits it exactly. DT_NOPREFIX
    // shows an ampersand as a character instead of an underline, and DT_NOCLIP leaves parts of
    // letters that reach past their measured width.
    SIZE size{};
    GetTextExtentPoint32(m_hDC, text.GetString(), text.GetLength(), &size);
    RECT rc{x, y, x + size.cx, y + size.cy};
    ::DrawText(m_hDC, text.GetString(), text.GetLength(), &rc,
               DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
    return TRUE;
}

CSize CDC::GetTextExtent(const CString& text) const {
    return GetTextExtent(text.GetString(), text.GetLength());
}
// The size starts at zero, which is what callers get when measuring fails.
CSize CDC::GetTextExtent(LPCWSTR text, int length) const {
    SIZE size{0, 0};
    GetTextExtentPoint32(m_hDC, text, length, &size);
    return CSize(size);
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    DcData* d = FindDc(m_hDC);
    if (!d || !metrics)
        return FALSE;
    // Measures with FontOf, which has a fallback, while the weight below needs the font object
    // itself and so checks f for null.
    const QFontMetrics fm(FontOf(*d));
    auto* f = FindGdi<FontData>(d->font, GdiKind::Font);
    metrics->tmAscent = fm.ascent();
    metrics->tmDescent = fm.descent();
    metrics->tmHeight = fm.ascent() + fm.descent();
    // The part of the height beyond the font size: an ascent of 13 and a descent of 3 with a pixel
    // size of 13 give 16 - 13 = 3. It is held at zero for fonts that are lower than their size.
    metrics->tmInternalLeading = std::max(0, metrics->tmHeight - FontOf(*d).pixelSize());
    metrics->tmExternalLeading = std::max(0, fm.leading());
    metrics->tmAveCharWidth = fm.averageCharWidth();
    metrics->tmMaxCharWidth = fm.maxWidth();
    // A weight of zero means that none was asked for, and it is reported as normal.
    metrics->tmWeight = f && f->logFont.lfWeight ? f->logFont.lfWeight : FW_NORMAL;
    return TRUE;
}

// src may be null for codes that need no source, such as PATCOPY; a copy without one returns
// FALSE.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
}
BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int wSrc,
                     int hSrc, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc,
                        hSrc, rop);
}
BOOL CDC::AlphaBlend(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int wSrc,
                     int hSrc, BLENDFUNCTION blend) {
    return ::AlphaBlend(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc,
                        hSrc, blend);
}

// --- window DCs -------------------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

// Detaches first, so that the DC no longer points back at this object when EndPaint deals with it,
// and the base destructor finds no handle left.
CPaintDC::~CPaintDC() {
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

// Holds the window's DC for the life of the object. The window handle is stored because the
// release needs it after the CWnd pointer is no longer at hand.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    Attach(::GetDC(m_hWnd));
}

// Detach both unlinks the wrapper and supplies the handle to release, so the base destructor has
// nothing left to do.
CClientDC::~CClientDC() {
    ::ReleaseDC(m_hWnd, Detach());
}

// Works like CClientDC, with the DC taken from GetWindowDC.
CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC() {
    ::ReleaseDC(m_hWnd, Detach());
}
