/*
 * Emulates GDI pens, brushes, fonts, bitmaps and regions on top of Qt types. One map owns the
 * objects, keyed by address, and that address is the handle, so a call starts by looking its
 * handle up. Free functions build an object, register it with AddGdiObject and return the handle;
 * the wrapper classes then Attach it and become its owner. Deletion goes through DeleteGdiObject,
 * which refuses stock and window-owned objects and puts off that of a selected pen, brush, font or
 * region until ReleaseSelection drops the last selection.
 */
#include "platform/mfc/GdiObject.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/detail/DibSection.h"
#include "platform/mfc/detail/Gdi.h"
#include "platform/win/NoDestructor.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace rf::mfc::detail {
namespace {

// The one registry of live GDI objects. Erasing an entry frees the object, so a raw pointer taken
// from here is good only until that handle is deleted.
std::unordered_map<GdiObjectData*, std::unique_ptr<GdiObjectData>>& Objects() {
    // Never destroyed: fonts and images must not outlive the window system at exit.
    static NoDestructor<std::unordered_map<GdiObjectData*, std::unique_ptr<GdiObjectData>>> objects;
    return objects.get();
}

} // namespace

// The body runs before the members are destroyed, so the wrapper's own destructor finds a null
// handle and returns at once instead of searching Objects() in the middle of an erase.
GdiObjectData::~GdiObjectData() {
    // The wrapper FromHandle handed out goes with the object and must not reach back for it.
    if (tempWrapper)
        tempWrapper->m_hObject = nullptr;
}

// Takes ownership and returns the object's address as its handle. The raw pointer is read before
// the move, since object is empty after it.
HGDIOBJ AddGdiObject(std::unique_ptr<GdiObjectData> object) {
    GdiObjectData* raw = object.get();
    Objects().emplace(raw, std::move(object));
    return raw;
}

// The handle is only compared as a key, not dereferenced, so null or a handle that is no longer
// registered can be passed in and gives null.
GdiObjectData* FindGdiObject(HGDIOBJ handle) {
    auto& objects = Objects();
    const auto it = objects.find(static_cast<GdiObjectData*>(handle));
    return it == objects.end() ? nullptr : it->second.get();
}

namespace {
// Lets ReleaseSelection return without searching the list when no deletion is waiting.
bool g_deletePending = false;
std::vector<GdiObjectData*>& PendingDeletes() {
    static NoDestructor<std::vector<GdiObjectData*>> pending;
    return pending.get();
}
} // namespace

// FALSE means nothing was deleted or queued; TRUE means the object is gone or will go at its last
// release. A queued object stays in Objects(), so a DC that holds it can still find it by handle.
BOOL DeleteGdiObject(HGDIOBJ handle) {
    GdiObjectData* o = FindGdiObject(handle);
    // Windows forbids deleting a region a window owns; refusing keeps the window's shape.
    if (!o || o->stock || o->systemOwner)
        return FALSE;
    if (o->selectedCount > 0) {
        // Windows refuses to delete a bitmap selected into a DC; for the other kinds the
        // deletion takes effect when the DC lets go of the object.
        if (o->kind == GdiKind::Bitmap)
            return FALSE;
        PendingDeletes().push_back(o);
        g_deletePending = true;
        return TRUE;
    }
    Objects().erase(o);
    return TRUE;
}

// The systemOwner mark has to be cleared first, or DeleteGdiObject would refuse. A wrapper that
// owns the handle is emptied as well, so its destructor has nothing left to delete.
void DeleteSystemOwned(HGDIOBJ handle) {
    GdiObjectData* o = FindGdiObject(handle);
    if (!o)
        return;
    o->systemOwner = nullptr;
    if (o->owner)
        o->owner->m_hObject = nullptr;
    o->owner = nullptr;
    DeleteGdiObject(handle);
}

// Drops one selection and carries out a waiting deletion at zero. Example: a pen selected twice
// and then deleted has count 2; the first release leaves 1 and returns, the second reaches 0,
// takes the pen off the list and erases it.
void ReleaseSelection(HGDIOBJ handle) {
    GdiObjectData* o = FindGdiObject(handle);
    if (!o)
        return;
    if (o->selectedCount > 0)
        --o->selectedCount;
    if (!g_deletePending || o->selectedCount > 0)
        return;
    auto& pending = PendingDeletes();
    const auto it = std::find(pending.begin(), pending.end(), o);
    if (it != pending.end()) {
        pending.erase(it);
        Objects().erase(o);
    }
    g_deletePending = !pending.empty();
}

// COLORREF keeps red in the low byte, the reverse of Qt's order, so the channels are passed one by
// one: 0x00D77800 gives red 0, green 120, blue 215.
QColor ColorOf(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Uses height, width, weight, face and the italic, underline and strike-out flags. Other members,
// such as the escapement, are not read here; they remain in the logFont that FontData keeps.
QFont FontFromLogFont(const LOGFONTW& lf) {
    QFont font;
    // The name array need not be terminated when it is full, so the length is bounded.
    std::wstring face(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
    font.setFamily(QString::fromStdWString(face.empty() ? std::wstring(L"Tahoma") : face));
    // Weight 0 leaves the choice to the system and becomes FW_NORMAL; the rest is held within 100
    // to 900, so 50 gives 100 and 1000 gives 900.
    font.setWeight(static_cast<QFont::Weight>(
        std::clamp<int>(lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setStyleStrategy(QFont::PreferDefault);
    // A negative height is the character (em) height; a positive one the whole cell, ascent
    // plus descent, which is found by scaling the em size by the face's proportions.
    int height = lf.lfHeight == 0 ? -11 : lf.lfHeight;
    if (height < 0) {
        font.setPixelSize(-height);
    } else {
        font.setPixelSize(height);
        // Without an application (model code in tests) there are no face metrics to ask.
        if (!qGuiApp)
            return font;
        // Measured with the wanted cell height as a trial em size. Ascent and descent grow with
        // the em size, so one proportion corrects it: height 16 with a measured cell of 19 gives
        // 16 * 16 / 19 = 13.47, rounded to 13. The lower bound of 1 is there because Qt needs a
        // pixel size above zero.
        const int cell = QFontMetrics(font).ascent() + QFontMetrics(font).descent();
        if (cell > 0 && cell != height) {
            const int em = std::max(1, static_cast<int>(std::lround(1.0 * height * height / cell)));
            font.setPixelSize(em);
        }
    }
    // A width is the characters' average width: the face is stretched or condensed to it.
    if (lf.lfWidth > 0 && qGuiApp) {
        // Measured after the final pixel size is set, since the stretch is a percentage of the
        // natural width at that size: lfWidth 6 against an average of 8 gives 75.
        const int average = QFontMetrics(font).averageCharWidth();
        if (average > 0)
            font.setStretch(
                std::clamp(static_cast<int>(std::lround(100.0 * lf.lfWidth / average)), 1, 4000));
    }
    return font;
}

namespace {

// Makes a new object on each call; StockObject keeps the first one, so callers go through that.
// The stock flag makes DeleteGdiObject refuse the object and keeps Attach from taking ownership.
HGDIOBJ MakeStock(int index) {
    switch (index) {
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case GRAY_BRUSH:
    case DKGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: {
        auto b = std::make_unique<BrushData>();
        // Indexed by the stock number itself, so the entries must stay in the order of the
        // constants, WHITE_BRUSH (0) to NULL_BRUSH (5). The last one needs an entry too, though
        // hollow is what marks it.
        static const COLORREF colors[] = {RGB(255, 255, 255), RGB(192, 192, 192),
                                          RGB(128, 128, 128), RGB(64, 64, 64),
                                          RGB(0, 0, 0),       RGB(0, 0, 0)};
        b->color = colors[index];
        b->hollow = index == NULL_BRUSH;
        b->stock = true;
        return AddGdiObject(std::move(b));
    }
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: {
        auto p = std::make_unique<PenData>();
        p->color = index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
        p->style = index == NULL_PEN ? PS_NULL : PS_SOLID;
        p->stock = true;
        return AddGdiObject(std::move(p));
    }
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
        // The dialog font is "MS Shell Dlg" 8 pt, 11 pixels at 96 DPI; a new DC starts with the
        // bold 16-pixel system font.
        auto f = std::make_unique<FontData>();
        const bool system = index == SYSTEM_FONT;
        f->logFont.lfHeight = system ? 16 : -11;
        f->logFont.lfWeight = system ? FW_BOLD : FW_NORMAL;
        std::wcsncpy(f->logFont.lfFaceName, system ? L"System" : L"MS Shell Dlg", LF_FACESIZE - 1);
        f->font = FontFromLogFont(f->logFont);
        f->stock = true;
        return AddGdiObject(std::move(f));
    }
    default:
        return nullptr;
    }
}

} // namespace

// A stock object is made on first request and then shared, so the same index keeps giving the same
// handle. An unknown index gives null and is not cached.
HGDIOBJ StockObject(int index) {
    static NoDestructor<std::unordered_map<int, HGDIOBJ>> stock;
    const auto it = stock->find(index);
    if (it != stock->end())
        return it->second;
    HGDIOBJ made = MakeStock(index);
    if (made)
        stock->emplace(index, made);
    return made;
}

} // namespace rf::mfc::detail

using namespace rf::mfc::detail;

// --- free functions
// --------------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index) {
    return StockObject(index);
}

// The owner is read up front, because the object may already be freed once DeleteGdiObject returns
// TRUE. On a refusal the wrapper keeps its handle.
BOOL DeleteObject(HGDIOBJ object) {
    GdiObjectData* o = FindGdiObject(object);
    CGdiObject* owner = o ? o->owner : nullptr;
    if (!DeleteGdiObject(object))
        return FALSE;
    // The wrapper that held the handle must not delete it a second time.
    if (owner)
        owner->m_hObject = nullptr;
    return TRUE;
}

// Only the low four bits of the style, the line pattern, are kept. A width of 0 or less becomes 1,
// in line with GDI, where width 0 means one pixel.
HPEN CreatePen(int style, int width, COLORREF color) {
    auto p = std::make_unique<PenData>();
    p->style = style & 0x0F;
    p->width = std::max(1, width);
    p->color = color;
    return static_cast<HPEN>(AddGdiObject(std::move(p)));
}

// The colour is taken from the brush, so there is no pen without one. Pattern and end cap are
// separate bit fields of the style, hence the two masks.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD, const DWORD*) {
    if (!brush)
        return nullptr;
    auto p = std::make_unique<PenData>();
    p->style = static_cast<int>(style & 0x0F);
    p->width = std::max<int>(1, static_cast<int>(width));
    p->color = brush->lbColor;
    p->squareCap = (style & 0x0F00) == PS_ENDCAP_SQUARE;
    return static_cast<HPEN>(AddGdiObject(std::move(p)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto b = std::make_unique<BrushData>();
    b->color = color;
    return static_cast<HBRUSH>(AddGdiObject(std::move(b)));
}

// One shared brush per index, marked stock so that DeleteObject refuses it. The cache cannot go
// stale, as GetSysColor returns fixed colours; an index it does not list gets a black brush.
HBRUSH GetSysColorBrush(int index) {
    static NoDestructor<std::unordered_map<int, HGDIOBJ>> brushes;
    const auto it = brushes->find(index);
    if (it != brushes->end())
        return static_cast<HBRUSH>(it->second);
    auto b = std::make_unique<BrushData>();
    b->color = GetSysColor(index);
    b->stock = true;
    HGDIOBJ h = AddGdiObject(std::move(b));
    brushes->emplace(index, h);
    return static_cast<HBRUSH>(h);
}

DWORD GetSysColor(int index) {
    // Windows' default ("classic light") colours.
    switch (index) {
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT:
        return RGB(0, 0, 0);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    default:
        return RGB(0, 0, 0);
    }
}

HFONT CreateFontIndirect(const LOGFONTW* lf) {
    if (!lf)
        return nullptr;
    auto f = std::make_unique<FontData>();
    f->logFont = *lf;
    // The caller's name may fill the array without a terminator; the kept copy is cut by one
    // character so that GetObject hands out a terminated name.
    f->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    f->font = FontFromLogFont(f->logFont);
    return static_cast<HFONT>(AddGdiObject(std::move(f)));
}

namespace {
// The pixels are 32-bit premultiplied ARGB whatever depth is asked for; bitsPixel is the depth
// GetObject reports, and dib decides whether it also gives out the pixel address.
HBITMAP MakeBitmap(int width, int height, WORD bitsPixel, bool dib) {
    if (width <= 0 || height <= 0)
        return nullptr;
    auto b = std::make_unique<BitmapData>();
    b->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage signals a failed allocation by a null image. The fill below is needed because a new
    // QImage holds uninitialised memory.
    if (b->image.isNull())
        return nullptr;
    b->image.fill(0);
    b->bitsPixel = bitsPixel;
    b->dibSection = dib;
    return static_cast<HBITMAP>(AddGdiObject(std::move(b)));
}
} // namespace

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    return MakeBitmap(width, height, 32, false);
}

// The out pointer is cleared before the checks, so a refused request leaves null in it. For 32
// bits the caller gets the QImage's own memory and draws into the bitmap by writing there.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
    if (bits)
        *bits = nullptr;
    if (!info || info->bmiHeader.biWidth <= 0 || info->bmiHeader.biHeight == 0)
        return nullptr;
    if (info->bmiHeader.biBitCount != 32)
        return CreateDibLayoutSection(info, bits);
    // A negative biHeight is legal and marks a top-down bitmap: -20 gives 20 rows.
    const int height = std::abs(info->bmiHeader.biHeight);
    HBITMAP h = MakeBitmap(info->bmiHeader.biWidth, height, info->bmiHeader.biBitCount, true);
    if (h && bits) {
        // Rows are kept top-down whatever the sign of biHeight: callers walk them by the pitch.
        *bits = FindGdi<BitmapData>(h, GdiKind::Bitmap)->image.bits();
    }
    return h;
}

// Right and bottom are exclusive: (2, 3, 10, 8) covers 8 by 5 pixels. Without a positive width and
// height the result is still a valid handle, to an empty region, which can serve as the
// destination of CombineRgn.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto r = std::make_unique<RegionData>();
    if (right > left && bottom > top)
        r->region = QRegion(left, top, right - left, bottom - top);
    return static_cast<HRGN>(AddGdiObject(std::move(r)));
}

// The fill mode matters where the outline crosses itself: a five-pointed star drawn in one stroke
// is filled in the middle under WINDING and has a hole there otherwise.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    if (!points || count < 3)
        return nullptr;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    auto r = std::make_unique<RegionData>();
    r->region = QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return static_cast<HRGN>(AddGdiObject(std::move(r)));
}

// A square minus a smaller one in its middle is a frame of several rectangles, so COMPLEXREGION; a
// square minus itself is empty, so NULLREGION.
int rf::mfc::detail::RegionType(const QRegion& r) {
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The destination must already be a region. It may be the same handle as a source, since QRegion's
// operations build a new region before the assignment. Only RGN_COPY works without b, and on ERROR
// the destination is unchanged.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    RegionData* d = FindGdi<RegionData>(dst, GdiKind::Region);
    RegionData* ra = FindGdi<RegionData>(a, GdiKind::Region);
    RegionData* rb = FindGdi<RegionData>(b, GdiKind::Region);
    if (!d || !ra || (mode != RGN_COPY && !rb))
        return ERROR;
    switch (mode) {
    case RGN_AND:
        d->region = ra->region.intersected(rb->region);
        break;
    case RGN_OR:
        d->region = ra->region.united(rb->region);
        break;
    case RGN_XOR:
        d->region = ra->region.xored(rb->region);
        break;
    case RGN_DIFF:
        d->region = ra->region.subtracted(rb->region);
        break;
    case RGN_COPY:
        d->region = ra->region;
        break;
    default:
        return ERROR;
    }
    return RegionType(d->region);
}

BOOL PtInRegion(HRGN region, int x, int y) {
    RegionData* r = FindGdi<RegionData>(region, GdiKind::Region);
    return r && r->region.contains(QPoint(x, y));
}

// Compares the covered area, so two empty regions are equal, while a handle that is not a region
// equals nothing, not even itself.
BOOL EqualRgn(HRGN a, HRGN b) {
    RegionData* ra = FindGdi<RegionData>(a, GdiKind::Region);
    RegionData* rb = FindGdi<RegionData>(b, GdiKind::Region);
    return ra && rb && ra->region == rb->region;
}

int GetRgnBox(HRGN region, RECT* rc) {
    RegionData* r = FindGdi<RegionData>(region, GdiKind::Region);
    if (!r || !rc)
        return ERROR;
    *rc = ToRect(r->region.boundingRect());
    return RegionType(r->region);
}

// Meant for two calls: one with null data to learn the size, one with a buffer that big. A buffer
// that is too small also gets the needed size back with nothing written, so the caller has to
// compare the result with its own size.
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
    RegionData* r = FindGdi<RegionData>(region, GdiKind::Region);
    if (!r)
        return 0;
    const DWORD rects = static_cast<DWORD>(r->region.rectCount());
    const DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects * sizeof(RECT));
    if (!data || size < needed)
        return needed;
    data->rdh =
        RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, rects,
                      static_cast<DWORD>(rects * sizeof(RECT)), ToRect(r->region.boundingRect())};
    auto* out = reinterpret_cast<RECT*>(reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER));
    for (const QRect& rect : r->region)
        *out++ = ToRect(rect);
    return needed;
}

// A null buffer asks for the size of the kind's structure; a buffer smaller than that gets 0. The
// structures filled in here are copied with memcpy, so the buffer needs no particular alignment.
int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
    GdiObjectData* o = FindGdiObject(object);
    if (!o)
        return 0;
    switch (o->kind) {
    case GdiKind::Bitmap: {
        auto* b = static_cast<BitmapData*>(o);
        if (!buffer)
            return sizeof(BITMAP);
        // A DIB section with a buffer too small for DIBSECTION falls through to the plain BITMAP
        // below.
        if (size >= static_cast<int>(sizeof(DIBSECTION)) && b->dibSection)
            return FillDibSection(*b, size, buffer);
        if (size < static_cast<int>(sizeof(BITMAP)))
            return 0;
        BITMAP bm{};
        bm.bmWidth = b->image.width();
        bm.bmHeight = b->image.height();
        // The row length is that of the stored image, while bmBitsPixel is the recorded depth: a
        // bitmap 10 pixels wide made by CBitmap::CreateBitmap at depth 1 has 40 bytes per row and
        // reports 1.
        bm.bmWidthBytes = static_cast<LONG>(b->image.bytesPerLine());
        bm.bmPlanes = 1;
        bm.bmBitsPixel = b->bitsPixel;
        bm.bmBits = b->dibSection ? b->image.bits() : nullptr;
        std::memcpy(buffer, &bm, sizeof bm);
        return sizeof(BITMAP);
    }
    case GdiKind::Font: {
        if (!buffer)
            return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW)))
            return 0;
        std::memcpy(buffer, &static_cast<FontData*>(o)->logFont, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    case GdiKind::Pen: {
        if (!buffer)
            return sizeof(LOGPEN);
        if (size < static_cast<int>(sizeof(LOGPEN)))
            return 0;
        auto* p = static_cast<PenData*>(o);
        LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->color};
        std::memcpy(buffer, &lp, sizeof lp);
        return sizeof(LOGPEN);
    }
    case GdiKind::Brush: {
        if (!buffer)
            return sizeof(LOGBRUSH);
        if (size < static_cast<int>(sizeof(LOGBRUSH)))
            return 0;
        auto* b = static_cast<BrushData*>(o);
        LOGBRUSH lb{b->hollow ? BS_NULL : BS_SOLID, b->color, 0};
        std::memcpy(buffer, &lb, sizeof lb);
        return sizeof(LOGBRUSH);
    }
    case GdiKind::Region:
        return 0;
    }
    return 0;
}

// --- wrappers ---------------------------------------------------------------------------------

CGdiObject::~CGdiObject() {
    DeleteObject();
}

// Refuses when a handle is already held, so that it is not overwritten, and when the object is
// unknown. Null counts as unknown, which is how a failed create function becomes FALSE in the
// wrappers' Create methods. A stock object is held without an owner.
BOOL CGdiObject::Attach(HGDIOBJ object) {
    GdiObjectData* o = FindGdiObject(object);
    if (!o || m_hObject)
        return FALSE;
    m_hObject = object;
    if (!o->stock)
        o->owner = this;
    return TRUE;
}

// The caller takes over the duty to delete. Clearing the owner matters: a later deletion of the
// handle would otherwise write to this wrapper, which may be gone by then.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    if (GdiObjectData* o = FindGdiObject(h); o && o->owner == this)
        o->owner = nullptr;
    m_hObject = nullptr;
    return h;
}

// The wrapper is empty afterwards whatever the result. For a stock or temporary handle the owner
// is not this wrapper, so the object stays; the destructor relies on that.
BOOL CGdiObject::DeleteObject() {
    HGDIOBJ h = m_hObject;
    if (!h)
        return FALSE;
    GdiObjectData* o = FindGdiObject(h);
    m_hObject = nullptr;
    if (!o || o->owner != this)
        return FALSE; // a temporary wrapper does not own its handle
    // Cleared before the deletion, because a queued object outlives this call and perhaps this
    // wrapper.
    o->owner = nullptr;
    return DeleteGdiObject(h);
}

int CGdiObject::GetObject(int size, LPVOID buffer) const {
    return ::GetObject(m_hObject, size, buffer);
}

BOOL CGdiObject::CreateStockObject(int index) {
    HGDIOBJ h = StockObject(index);
    if (!h || m_hObject)
        return FALSE;
    m_hObject = h;
    return TRUE;
}

namespace {
// Prefers the wrapper that owns the handle; otherwise it keeps one temporary wrapper inside the
// object, so repeated calls give the same pointer. The kind check stops a brush handle, say, from
// being seen as a CPen.
template <class Wrapper>
Wrapper* TempWrapper(HGDIOBJ handle, GdiKind kind) {
    GdiObjectData* o = FindGdiObject(handle);
    if (!o || o->kind != kind)
        return nullptr;
    if (auto* w = dynamic_cast<Wrapper*>(o->owner))
        return w;
    if (!o->tempWrapper || !dynamic_cast<Wrapper*>(o->tempWrapper.get())) {
        auto w = std::make_unique<Wrapper>();
        w->m_hObject = handle; // not owner: deleting the wrapper leaves the handle alone
        o->tempWrapper = std::move(w);
    }
    return static_cast<Wrapper*>(o->tempWrapper.get());
}
} // namespace

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    GdiObjectData* o = FindGdiObject(object);
    if (!o)
        return nullptr;
    switch (o->kind) {
    case GdiKind::Pen:
        return CPen::FromHandle(static_cast<HPEN>(object));
    case GdiKind::Brush:
        return CBrush::FromHandle(static_cast<HBRUSH>(object));
    case GdiKind::Font:
        return CFont::FromHandle(static_cast<HFONT>(object));
    case GdiKind::Bitmap:
        return CBitmap::FromHandle(static_cast<HBITMAP>(object));
    case GdiKind::Region:
        return CRgn::FromHandle(static_cast<HRGN>(object));
    }
    return nullptr;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    return Attach(::CreatePen(style, width, color));
}
BOOL CPen::CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount,
                     const DWORD* styles) {
    return Attach(::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), brush,
                                 static_cast<DWORD>(styleCount), styles));
}
CPen* CPen::FromHandle(HPEN pen) {
    return TempWrapper<CPen>(pen, GdiKind::Pen);
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
    return Attach(::CreateSolidBrush(color));
}
// The brush is shared through the cache, so the handle is set without Attach or an owner and
// outlives the wrapper.
BOOL CBrush::CreateSysColorBrush(int index) {
    if (m_hObject)
        return FALSE;
    m_hObject = ::GetSysColorBrush(index);
    return m_hObject != nullptr;
}
CBrush* CBrush::FromHandle(HBRUSH brush) {
    return TempWrapper<CBrush>(brush, GdiKind::Brush);
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) {
    return Attach(::CreateFontIndirect(font));
}
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCWSTR faceName) {
    // Zeroed first: copying at most LF_FACESIZE - 1 characters then leaves a terminator at the
    // end, and a null faceName leaves a blank name, for which FontFromLogFont takes Tahoma.
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (faceName)
        std::wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}
BOOL CFont::CreatePointFont(int pointSize, LPCWSTR faceName, CDC* dc) {
    const int dpi = ::GetDeviceCaps(dc ? dc->GetSafeHdc() : nullptr, LOGPIXELSY);
    LOGFONTW lf{};
    // An inch has 72 points, so 720 tenths: 80 at 96 DPI gives 80 * 96 / 720 = 10.67, rounded to
    // 11. The minus sign makes it the character height, not the cell height.
    lf.lfHeight = -MulDiv(pointSize, dpi, 720);
    lf.lfWeight = FW_NORMAL;
    if (faceName)
        std::wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}
int CFont::GetLogFont(LOGFONTW* font) const {
    return GetObject(sizeof(LOGFONTW), font);
}
CFont* CFont::FromHandle(HFONT font) {
    return TempWrapper<CFont>(font, GdiKind::Font);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return Attach(::CreateCompatibleBitmap(dc ? dc->GetSafeHdc() : nullptr, width, height));
}
BOOL CBitmap::CreateBitmap(int width, int height, UINT, UINT bitsPerPixel, const void* bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // Negative for top-down rows, the order in which the source rows are copied below.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // Device-dependent bitmaps are drawn into, so they stay 32-bit whatever depth they report.
    info.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP made = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!made)
        return FALSE;
    if (auto* b = FindGdi<BitmapData>(made, GdiKind::Bitmap)) {
        // Turns the section into a device-dependent bitmap: GetObject then gives no pixel address
        // and reports the depth the caller asked for.
        b->dibSection = false;
        b->bitsPixel = static_cast<WORD>(bitsPerPixel);
        if (bits && bitsPerPixel == 32)
            for (int y = 0; y < height; ++y)
                std::memcpy(b->image.scanLine(y), static_cast<const BYTE*>(bits) + y * width * 4,
                            static_cast<size_t>(width) * 4);
    }
    return Attach(made);
}
int CBitmap::GetBitmap(BITMAP* info) const {
    return GetObject(sizeof(BITMAP), info);
}
CSize CBitmap::GetBitmapDimension() const {
    BITMAP bm{};
    return GetBitmap(&bm) ? CSize(bm.bmWidth, bm.bmHeight) : CSize();
}
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
    return TempWrapper<CBitmap>(bitmap, GdiKind::Bitmap);
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    return Attach(::CreateRectRgn(left, top, right, bottom));
}
BOOL CRgn::CreateRectRgnIndirect(LPCRECT rc) {
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : FALSE;
}
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    return Attach(::CreatePolygonRgn(points, count, fillMode));
}
// This wrapper must already hold a region, for instance from CreateRectRgn; otherwise it passes
// null and gets ERROR. A null b becomes a null handle, which is what CopyRgn relies on.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr,
                        b ? static_cast<HRGN>(*b) : nullptr, mode);
}
int CRgn::CopyRgn(const CRgn* source) {
    return CombineRgn(source, nullptr, RGN_COPY);
}
BOOL CRgn::PtInRegion(int x, int y) const {
    return ::PtInRegion(*this, x, y);
}
int CRgn::GetRgnBox(LPRECT rc) const {
    return ::GetRgnBox(*this, rc);
}
// A negative size counts as 0; cast directly, -1 would become 4294967295 and pass for a huge
// buffer.
int CRgn::GetRegionData(LPRGNDATA data, int size) const {
    return static_cast<int>(::GetRegionData(*this, static_cast<DWORD>(std::max(size, 0)), data));
}
CRgn* CRgn::FromHandle(HRGN region) {
    return TempWrapper<CRgn>(region, GdiKind::Region);
}

#include "platform/mfc/detail/FontRules.h"

#include <QFontInfo>

// QFontInfo tells the family really matched, which can differ from the requested one when that
// face is not installed. A handle that is not a font gives an empty string.
std::string rf::mfc::detail::ResolvedFamily(HFONT font) {
    auto* f = FindGdi<FontData>(font, GdiKind::Font);
    return f ? QFontInfo(f->font).family().toStdString() : std::string();
}
