/*
 * Loads pictures by resource id or file path as bitmap and icon handles, and copies, draws, builds
 * and takes apart the icons. A load goes through Decode to straight bottom-up rows; a bitmap keeps
 * them for its section, while an icon turns them into a premultiplied top-down QImage that AddIcon
 * stores in one shared table. The HICON is the address of the stored entry and serves as its key.
 * Handles are looked up there before use, so an unknown or destroyed icon makes the call fail. An
 * entry lives until DestroyIcon.
 */
#include "platform/mfc/ResourcePictures.h"

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/WinGdiDib.h"
#include "platform/mfc/WindowIcon.h"
#include "platform/mfc/detail/Gdi.h"
#include "platform/mfc/detail/PictureDecoder.h"
#include "platform/mfc/detail/WindowTable.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

using namespace rf::mfc;
using namespace rf::mfc::detail;

namespace {

struct IconData {
    QImage image; // Format_ARGB32_Premultiplied
};

// The map is allocated once and not freed, so an icon destroyed by another static object's
// destructor at exit still finds a live table.
std::unordered_map<HICON, std::unique_ptr<IconData>>& Icons() {
    static auto* icons = new std::unordered_map<HICON, std::unique_ptr<IconData>>;
    return *icons;
}

// The handle is compared as a key and not followed, so null or a destroyed handle gives null here.
IconData* FindIcon(HICON icon) {
    const auto it = Icons().find(icon);
    return it == Icons().end() ? nullptr : it->second.get();
}

// Ids are 16-bit numbers carried in the pointer, so 128 >> 16 is 0 and passes while a real
// string's address does not. Null passes too, which is why callers that need a name test for null
// first.
bool IsIntResource(LPCWSTR name) {
    return (reinterpret_cast<UINT_PTR>(name) >> 16) == 0;
}

// The flag and the form of the name must agree: a path needs a real string, and a resource needs
// an id because the files define no string names. Each mismatch, like an unknown id, gives an
// empty picture, which the loaders detect with IsNull.
DecodedPicture Decode(LPCWSTR name, PictureKind kind, UINT flags) {
    if (!name)
        return {};
    if (flags & LR_LOADFROMFILE)
        return IsIntResource(name) ? DecodedPicture{} : DecodePictureFile(name);
    if (!IsIntResource(name))
        return {};
    const UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
    const std::wstring* file = ProgramResources().FindPicture(kind, id);
    return file ? DecodePictureFile(*file) : DecodedPicture{};
}

// Nearest-neighbour, as a stretched blit of the rows would take them.
DecodedPicture Stretch(const DecodedPicture& from, int width, int height) {
    DecodedPicture to;
    to.width = width;
    to.height = height;
    to.bitsPerPixel = from.bitsPerPixel;
    const int bytes = from.bitsPerPixel / 8;
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes for 15 of pixels.
    to.stride = static_cast<LONG>(((width * from.bitsPerPixel + 31) / 32) * 4);
    to.bits = std::make_unique<BYTE[]>(static_cast<std::size_t>(to.stride) * height);
    for (int y = 0; y < height; ++y) {
        // Going from 2 rows to 4, y = 0, 1, 2, 3 takes rows 0, 0, 1, 1; y stays below height, so
        // the result stays below from.height. Columns work the same way, and the bottom-up order
        // is kept.
        const BYTE* src =
            from.bits.get() + static_cast<std::size_t>(y * from.height / height) * from.stride;
        BYTE* dst = to.bits.get() + static_cast<std::size_t>(y) * to.stride;
        for (int x = 0; x < width; ++x)
            std::memcpy(dst + x * bytes, src + (x * from.width / width) * bytes, bytes);
    }
    return to;
}

// Straight B, G, R(, A) bottom-up rows to premultiplied pixels, truncating.
QImage Premultiplied(const DecodedPicture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    const int bytes = picture.bitsPerPixel / 8;
    for (int y = 0; y < picture.height; ++y) {
        // The stored rows run upwards and the image's downwards: with 3 rows, y = 0 reads row 2.
        const BYTE* src =
            picture.bits.get() + static_cast<std::size_t>(picture.height - 1 - y) * picture.stride;
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < picture.width; ++x, src += bytes) {
            // A 24-bit pixel counts as opaque. With alpha 128 a colour of 200 becomes 200 * 128 /
            // 255 = 100, so no colour exceeds its alpha, as the premultiplied format requires.
            const unsigned a = bytes == 4 ? src[3] : 255;
            const unsigned b = src[0] * a / 255, g = src[1] * a / 255, r = src[2] * a / 255;
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

// The image must already be Format_ARGB32_Premultiplied, which the drawing and the row copies of
// GetIconInfo rely on.
HICON AddIcon(QImage image) {
    auto data = std::make_unique<IconData>();
    data->image = std::move(image);
    // Taken before data is moved from. The entry is a separate allocation, so the address stays
    // the same when the map grows.
    const auto handle = reinterpret_cast<HICON>(data.get());
    Icons().emplace(handle, std::move(data));
    return handle;
}

HICON LoadIconPicture(LPCWSTR name, int cx, int cy, UINT flags) {
    const DecodedPicture picture = Decode(name, PictureKind::Icon, flags);
    // Premultiplied reads three or four bytes per pixel, so other depths are refused.
    if (picture.IsNull() || (picture.bitsPerPixel != 24 && picture.bitsPerPixel != 32))
        return nullptr;
    // The default fills just the side left at 0: cx = 16 with cy = 0 keeps the 16 and takes the
    // system height.
    if (cx == 0 && (flags & LR_DEFAULTSIZE))
        cx = GetSystemMetrics(SM_CXICON);
    if (cy == 0 && (flags & LR_DEFAULTSIZE))
        cy = GetSystemMetrics(SM_CYICON);
    QImage image = Premultiplied(picture);
    const int width = cx > 0 ? cx : image.width();
    const int height = cy > 0 ? cy : image.height();
    if (image.isNull())
        return nullptr;
    // Scaling comes after premultiplying so that the colours of transparent pixels do not bleed
    // into the edges. The result is converted back because scaled may choose another format.
    if (width != image.width() || height != image.height())
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return AddIcon(std::move(image));
}

// Works on the decoded rows and not through a QImage, so straight alpha and row order reach the
// section as they were. The rows are moved into it.
HBITMAP LoadBitmapPicture(LPCWSTR name, int cx, int cy, UINT flags) {
    DecodedPicture picture = Decode(name, PictureKind::Bitmap, flags);
    if (picture.IsNull())
        return nullptr;
    const int width = cx > 0 ? cx : picture.width;
    const int height = cy > 0 ? cy : picture.height;
    if (width != picture.width || height != picture.height)
        picture = Stretch(picture, width, height);
    return CreatePictureSection(std::move(picture), nullptr);
}

} // namespace

HANDLE LoadImage(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    // Negative sizes are refused for all types, so the loaders need only tell 0 from a real size.
    if (cx < 0 || cy < 0)
        return nullptr;
    switch (type) {
    case IMAGE_BITMAP:
        // Without LR_CREATEDIBSECTION Windows makes a device bitmap; ours are all memory
        // pictures, so a section serves both.
        return LoadBitmapPicture(name, cx, cy, flags);
    case IMAGE_ICON:
        return LoadIconPicture(name, cx, cy, flags);
    case IMAGE_CURSOR:
        if (!name || !IsIntResource(name) || (flags & LR_LOADFROMFILE))
            return nullptr;
        return LoadResourceCursor(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)), cx, cy);
    default:
        return nullptr;
    }
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name) {
    return static_cast<HBITMAP>(LoadImage(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

namespace {

// The style's picture of a message-box icon kind, or null for other ids.
HICON LoadSystemIcon(LPCWSTR name) {
    QStyle::StandardPixmap kind;
    // The IDI_ values are ids in pointer form, so comparing the pointers compares the ids.
    if (name == IDI_ERROR)
        kind = QStyle::SP_MessageBoxCritical;
    else if (name == IDI_QUESTION)
        kind = QStyle::SP_MessageBoxQuestion;
    else if (name == IDI_WARNING)
        kind = QStyle::SP_MessageBoxWarning;
    else if (name == IDI_INFORMATION)
        kind = QStyle::SP_MessageBoxInformation;
    else
        return nullptr;
    // QApplication::style needs an application object; without one LoadIcon goes on to the
    // resource files.
    if (!QApplication::instance())
        return nullptr;
    const int size = GetSystemMetrics(SM_CXICON);
    QImage image = QApplication::style()->standardIcon(kind).pixmap(size, size).toImage();
    if (image.isNull())
        return nullptr;
    return AddIcon(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

} // namespace

HICON LoadIcon(HINSTANCE instance, LPCWSTR name) {
    // When the style gives no picture, the same id is tried as an ICON entry. A given instance
    // skips the style altogether.
    if (!instance && IsIntResource(name))
        if (HICON system = LoadSystemIcon(name))
            return system;
    return static_cast<HICON>(LoadImage(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

// Erasing the entry frees its pixels. A second call with the same handle finds nothing and returns
// FALSE.
BOOL DestroyIcon(HICON icon) {
    return Icons().erase(icon) > 0;
}

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT) {
    const IconData* data = type == IMAGE_ICON ? FindIcon(static_cast<HICON>(image)) : nullptr;
    if (!data)
        return nullptr;
    const int width = cx > 0 ? cx : data->image.width();
    const int height = cy > 0 ? cy : data->image.height();
    // An unchanged size skips the resampling, which keeps the pixels exact.
    if (width == data->image.width() && height == data->image.height())
        return AddIcon(data->image.copy());
    return AddIcon(
        data->image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
    const IconData* data = FindIcon(icon);
    DcData* target = FindDc(dc);
    if (!data || !target)
        return FALSE;
    if (!(flags & DI_IMAGE))
        return TRUE;
    const int width = cx > 0 ? cx : data->image.width();
    const int height = cy > 0 ? cy : data->image.height();
    // The painter ends with this block, before Touch. If none is active the drawing is skipped,
    // yet the call still returns TRUE.
    if (auto painter = PainterFor(*target); painter && painter->isActive()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRect(ToDevice(*target, QPoint(x, y)), QSize(width, height)),
                           data->image);
    }
    Touch(*target);
    return TRUE;
}

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmColor)
        return nullptr;
    BITMAP bm{};
    // Without bmBits there are no pixels to read, and the row copy below needs four bytes per
    // pixel. The height may be negative, so just 0 is refused.
    if (!GetObject(info->hbmColor, sizeof(bm), &bm) || bm.bmBitsPixel != 32 || !bm.bmBits ||
        bm.bmWidth <= 0 || bm.bmHeight == 0)
        return nullptr;
    const int width = bm.bmWidth, height = std::abs(bm.bmHeight);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y),
                    static_cast<const BYTE*>(bm.bmBits) +
                        static_cast<std::size_t>(y) * bm.bmWidthBytes,
                    static_cast<std::size_t>(width) * 4);
    return AddIcon(std::move(image));
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    const IconData* data = FindIcon(icon);
    if (!data || !info)
        return FALSE;
    const int width = data->image.width(), height = data->image.height();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // The negative height asks for top-down rows, matching QImage. Rows of 32-bit pixels need no
    // padding, so one row is width * 4 bytes.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!color || !bits)
        return FALSE;
    // 32-bit sections are top-down, like the icon's image.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<BYTE*>(bits) + static_cast<std::size_t>(y) * width * 4,
                    data->image.constScanLine(y), static_cast<std::size_t>(width) * 4);
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(width / 2);
    info->yHotspot = static_cast<DWORD>(height / 2);
    info->hbmColor = color;
    CBitmap mask;
    // Detach releases the bitmap from the local object, whose destructor would otherwise delete
    // what the caller receives.
    mask.CreateBitmap(width, height, 1, 1, nullptr);
    info->hbmMask = static_cast<HBITMAP>(mask.Detach());
    return TRUE;
}

UINT ExtractIconExW(LPCWSTR, int, HICON* large, HICON* small, UINT icons) {
    // Either array may be null; one that is given must have room for icons handles.
    for (UINT i = 0; i < icons; ++i) {
        if (large)
            large[i] = nullptr;
        if (small)
            small[i] = nullptr;
    }
    return 0;
}

BOOL CBitmap::LoadBitmap(UINT id) {
    // The :: is needed, as the plain name would find this member and not the global function.
    return Attach(::LoadBitmap(nullptr, MAKEINTRESOURCE(id)));
}

BOOL SetWindowIcon(HWND hwnd, HICON icon) {
    const IconData* data = FindIcon(icon);
    CWnd* wnd = LookupWindow(hwnd);
    if (!data || !wnd)
        return FALSE;
    QWidget* widget = WndAccess::State(wnd).widget;
    if (!widget)
        return FALSE;
    // The icon goes to the top-level window even when hwnd is a child. The pixels are converted to
    // a pixmap of their own, so the handle may be destroyed afterwards.
    widget->window()->setWindowIcon(QIcon(QPixmap::fromImage(data->image)));
    return TRUE;
}
