// What GDI handles point at: the objects behind HPEN, HBRUSH, HFONT, HBITMAP, HRGN and HDC.
#pragma once

#include "platform/mfc/EnhMetaFile.h"
#include "platform/mfc/WinGdi.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <memory>
#include <optional>
#include <vector>

class CGdiObject;
class CDC;

namespace rf::mfc::detail {

enum class GdiKind { Pen, Brush, Font, Bitmap, Region };

struct GdiObjectData {
    explicit GdiObjectData(GdiKind k) : kind(k) {}
    virtual ~GdiObjectData();
    GdiKind kind;
    bool stock = false;
    CGdiObject* owner = nullptr;             // the wrapper that deletes this handle
    std::unique_ptr<CGdiObject> tempWrapper; // FromHandle's non-owning wrapper
    int selectedCount = 0;                   // DCs that have it selected
    HWND systemOwner = nullptr;              // a window shape (SetWindowRgn) owns the region
};

struct PenData : GdiObjectData {
    PenData() : GdiObjectData(GdiKind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
    bool squareCap = false;
};

struct BrushData : GdiObjectData {
    BrushData() : GdiObjectData(GdiKind::Brush) {}
    bool hollow = false;
    COLORREF color = 0;
};

struct FontData : GdiObjectData {
    FontData() : GdiObjectData(GdiKind::Font) {}
    LOGFONTW logFont{};
    QFont font;
};

struct BitmapData : GdiObjectData {
    BitmapData() : GdiObjectData(GdiKind::Bitmap) {}
    QImage image; // Format_ARGB32_Premultiplied
    WORD bitsPixel = 32;
    bool dibSection = false;
};

struct RegionData : GdiObjectData {
    RegionData() : GdiObjectData(GdiKind::Region) {}
    QRegion region;
};

// Handles: a live object's address. Lookups check that the address is live and of the kind.
HGDIOBJ AddGdiObject(std::unique_ptr<GdiObjectData> object);
GdiObjectData* FindGdiObject(HGDIOBJ handle);
template <class T>
T* FindGdi(HGDIOBJ handle, GdiKind kind) {
    GdiObjectData* o = FindGdiObject(handle);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
// Deletes a region a window owned; clears the handle out of any wrapper still holding it.
void DeleteSystemOwned(HGDIOBJ handle);
// FALSE for stock objects and unknown handles. A selected object is deleted once unselected.
BOOL DeleteGdiObject(HGDIOBJ handle);
void ReleaseSelection(HGDIOBJ handle);
HGDIOBJ StockObject(int index);
QFont FontFromLogFont(const LOGFONTW& lf);
QColor ColorOf(COLORREF c);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int RegionType(const QRegion& r);

inline QRect ToQRect(const RECT& rc) {
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}
// An empty rectangle comes back as all zeros, as GDI reports it.
inline RECT ToRect(const QRect& r) {
    return r.isEmpty() ? RECT{0, 0, 0, 0} : RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

enum class DcKind { Memory, Client, Window, Paint, Screen, Metafile };

struct DcSaved {
    HGDIOBJ pen, brush, font, bitmap;
    COLORREF textColor, bkColor;
    int bkMode, stretchMode;
    QPoint viewportOrg, windowOrg, currentPos;
    std::optional<QRegion> clip;
};

struct DcData {
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;
    QPoint deviceOrigin; // where logical (0, 0) of the client lies on the surface
    QRect bounds;        // the drawable part of the surface, surface coordinates
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    QPoint viewportOrg;
    QPoint windowOrg;
    QPoint currentPos;
    std::optional<QRegion> clip;      // surface coordinates
    std::optional<QRegion> paintClip; // the update region of a paint DC
    std::vector<DcSaved> saved;
    std::unique_ptr<CDC> tempWrapper;
    CDC* owner = nullptr;
    // A metafile DC's calls, in logical units, and its frame (none: the bounds of the calls).
    std::vector<EnhMetaRecord> records;
    std::optional<RECT> frame;
};

HDC AddDc(std::unique_ptr<DcData> dc);
DcData* FindDc(HDC handle);
BOOL RemoveDc(HDC handle);
// The image a DC draws into, nullptr when there is none.
QImage* TargetOf(DcData& dc);
// The effective clip of a DC in surface coordinates.
QRegion ClipOf(DcData& dc);
// Logical point to surface point.
QPoint ToDevice(const DcData& dc, QPoint logical);
// Starts a painter on the DC's target with its clip; inactive when there is nothing to draw on.
std::unique_ptr<QPainter> PainterFor(DcData& dc);
// After drawing on a window DC, shows the result.
void Touch(DcData& dc);

} // namespace rf::mfc::detail

namespace rf::mfc::detail {
// Window side: the surface of a window, and showing what was drawn on it.
QImage* SurfaceOf(HWND hwnd);
void ShowSurface(HWND hwnd);
// A fresh DC of the given kind with Windows' initial selections.
std::unique_ptr<DcData> NewDcData(DcKind kind);
} // namespace rf::mfc::detail
