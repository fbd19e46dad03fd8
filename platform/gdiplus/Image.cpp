/*
 * Holds pictures as a QImage inside ImageData, together with the pixel format reported to callers,
 * a status and the state of a lock. Four builders fill an ImageData from a file, from nothing,
 * from caller memory or from a GDI bitmap; they report failure through its status and still return
 * an object. The constructors keep such a failed image, while the static From functions turn it
 * into a null pointer. LockBits hands out pixels in a requested format, and UnlockBits must follow
 * before the next lock.
 */
#include "platform/gdiplus/Image.h"

#include "platform/gdiplus/detail/QtBridge.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/detail/DibSection.h"
#include "platform/mfc/detail/Gdi.h"
#include "platform/mfc/detail/PictureDecoder.h"
#include "platform/win/Log.h"

#include <QFileInfo>
#include <QImageReader>
#include <cstring>

namespace Gdiplus {

using detail::ImageData;

namespace {

PixelFormat FormatOfQt(const QImage& image) {
    // Without alpha, any depth other than 24 is reported as 32 bpp, palette and grey pictures
    // included; LoadFile converts the pixels to match.
    if (!image.hasAlphaChannel())
        return image.depth() == 24 ? PixelFormat24bppRGB : PixelFormat32bppRGB;
    return image.format() == QImage::Format_ARGB32_Premultiplied ? PixelFormat32bppPARGB
                                                                 : PixelFormat32bppARGB;
}

std::unique_ptr<ImageData> LoadFile(const WCHAR* fileName) {
    auto d = std::make_unique<ImageData>();
    // A null name becomes an empty path and so ends as FileNotFound, the same as a directory or a
    // missing file.
    const QString path = fileName ? QString::fromWCharArray(fileName) : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        d->status = FileNotFound;
        return d;
    }
    QImageReader reader(path);
    // The size is asked for before decoding, so that an oversized picture is refused before memory
    // is spent on its pixels.
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        !rf::mfc::detail::PictureSizeAllowed(claimed.width(), claimed.height())) {
        LogError("gdiplus", "load picture %s: %d x %d pixels exceed the limit of %lld",
                 path.toUtf8().constData(), claimed.width(), claimed.height(),
                 rf::mfc::detail::kMaxPicturePixels);
        d->status = OutOfMemory;
        return d;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        d->status = UnknownImageFormat;
        return d;
    }
    d->format = FormatOfQt(image);
    d->image = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                       : image.convertToFormat(QImage::Format_RGB32);
    // The pixels were just converted to RGB32, so a 24 bpp source must be reported as 32 bpp for
    // the format to match what is stored.
    if (d->format == PixelFormat24bppRGB)
        d->format = PixelFormat32bppRGB;
    return d;
}

std::unique_ptr<ImageData> Blank(INT width, INT height, PixelFormat format) {
    auto d = std::make_unique<ImageData>();
    const QImage::Format q = detail::QtFormatOf(format);
    if (width <= 0 || height <= 0 || q == QImage::Format_Invalid) {
        d->status = InvalidParameter;
        return d;
    }
    d->format = format;
    d->image = QImage(width, height, q);
    // With the size and format already checked, a null image here is taken as a failed allocation.
    if (d->image.isNull()) {
        d->status = OutOfMemory;
        return d;
    }
    // A new QImage has uninitialised pixels, so it must be filled. Formats without alpha start
    // black, the others fully transparent.
    d->image.fill(format == PixelFormat32bppRGB || format == PixelFormat24bppRGB ? Qt::black
                                                                                 : Qt::transparent);
    return d;
}

std::unique_ptr<ImageData> Wrap(INT width, INT height, INT stride, PixelFormat format,
                                BYTE* scan0) {
    auto d = std::make_unique<ImageData>();
    const QImage::Format q = detail::QtFormatOf(format);
    const INT minStride = width * INT(GetPixelFormatSize(format) / 8);
    // Without caller memory this is an ordinary blank bitmap that owns its pixels, and the stride
    // is ignored.
    if (!scan0)
        return Blank(width, height, format);
    // The stride must hold a full row and be a multiple of 4: three pixels at 24 bpp need 9 bytes,
    // so 9 is refused and 12 accepted. Negative strides, used for bottom-up rows, fail the first
    // of these tests.
    if (width <= 0 || height <= 0 || q == QImage::Format_Invalid || stride < minStride ||
        stride % 4 != 0) {
        d->status = InvalidParameter;
        return d;
    }
    d->format = format;
    // This constructor uses the buffer in place and does not free it, so ownership stays with the
    // caller.
    d->image = QImage(scan0, width, height, stride, q);
    return d;
}

std::unique_ptr<ImageData> FromGdi(HBITMAP bitmap) {
    auto d = std::make_unique<ImageData>();
    using namespace rf::mfc::detail;
    // A null result passes through the dynamic_cast as null, so the single check after the refresh
    // covers it. The refresh has to come before the image is tested and copied.
    auto* b = FindGdi<rf::mfc::detail::BitmapData>(bitmap, GdiKind::Bitmap);
    // A section below 32 bits keeps its pixels in its bits, written since it was made.
    if (auto* section = dynamic_cast<rf::mfc::detail::DibSectionData*>(b))
        RefreshDibSectionImage(*section);
    if (!b || b->image.isNull()) {
        d->status = InvalidParameter;
        return d;
    }
    d->format = PixelFormat32bppRGB;
    d->image = b->image.convertToFormat(QImage::Format_RGB32);
    return d;
}

} // namespace

Image::Image(std::unique_ptr<ImageData> data) : m_data(std::move(data)) {}

Image::Image(const WCHAR* fileName, BOOL) : m_data(LoadFile(fileName)) {}

Image::~Image() = default;

std::unique_ptr<Image> Image::FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement) {
    auto image = std::make_unique<Image>(fileName, useEmbeddedColorManagement);
    // The reason for the failure is lost with the object; callers that need it use the constructor
    // and GetLastStatus.
    if (image->m_data->status != Ok)
        return nullptr;
    return image;
}

UINT Image::GetWidth() const {
    return UINT(std::max(0, m_data->image.width()));
}

UINT Image::GetHeight() const {
    return UINT(std::max(0, m_data->image.height()));
}

PixelFormat Image::GetPixelFormat() const {
    return m_data->format;
}

Status Image::GetLastStatus() const {
    // Tells how building the image went. Reading it does not reset it, and failures of LockBits,
    // UnlockBits, GetPixel and SetPixel are only returned, not stored here.
    return m_data->status;
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) : Image(Blank(width, height, format)) {}

Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0)
    : Image(Wrap(width, height, stride, format, scan0)) {}

Bitmap::Bitmap(const WCHAR* fileName, BOOL) : Image(LoadFile(fileName)) {}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) : Image(FromGdi(bitmap)) {}

std::unique_ptr<Bitmap> Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) {
    auto b = std::make_unique<Bitmap>(bitmap, palette);
    if (b->GetLastStatus() != Ok)
        return nullptr;
    return b;
}

std::unique_ptr<Bitmap> Bitmap::FromFile(const WCHAR* fileName, BOOL useEmbeddedColorManagement) {
    auto b = std::make_unique<Bitmap>(fileName, useEmbeddedColorManagement);
    if (b->GetLastStatus() != Ok)
        return nullptr;
    return b;
}

// Gives the caller a converted copy of the area, in its own buffer or in lockBuffer, and records
// the area and flags for UnlockBits. Every failure returns before locked is set, so a refused call
// leaves the bitmap unlocked.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData) {
    ImageData& d = *m_data;
    const QImage::Format q = detail::QtFormatOf(format);
    if (!lockedData || q == QImage::Format_Invalid || d.image.isNull())
        return InvalidParameter;
    if (d.locked)
        return WrongState;
    const QRect area = rect ? QRect(rect->X, rect->Y, rect->Width, rect->Height) : d.image.rect();
    if (area.isEmpty() || !d.image.rect().contains(area))
        return InvalidParameter;
    const INT bytesPerPixel = INT(GetPixelFormatSize(format) / 8);
    // Rounds the row up to a multiple of 4 bytes: 5 pixels at 24 bpp take 15 bytes, giving a
    // stride of 16.
    const INT stride = (area.width() * bytesPerPixel + 3) & ~3;
    const QImage part = d.image.copy(area).convertToFormat(q);
    BYTE* target = nullptr;
    INT targetStride = stride;
    if (flags & ImageLockModeUserInputBuf) {
        // A caller's buffer needs only room for the pixels of each row; its stride is kept as
        // given, without rounding.
        if (!lockedData->Scan0 || lockedData->Stride < area.width() * bytesPerPixel)
            return InvalidParameter;
        target = static_cast<BYTE*>(lockedData->Scan0);
        targetStride = lockedData->Stride;
    } else {
        // The buffer starts as zeros. Under a write-only lock the caller must therefore set every
        // pixel of the area, since UnlockBits stores all of it.
        d.lockBuffer.assign(size_t(stride) * size_t(area.height()), 0);
        target = d.lockBuffer.data();
    }
    if (flags & ImageLockModeRead) {
        const size_t row = size_t(area.width() * bytesPerPixel);
        // Copied row by row because the two strides may differ; padding bytes in the target are
        // left alone.
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(target + size_t(y) * size_t(targetStride), part.constScanLine(y), row);
    }
    lockedData->Width = UINT(area.width());
    lockedData->Height = UINT(area.height());
    lockedData->Stride = targetStride;
    lockedData->PixelFormat = format;
    lockedData->Scan0 = target;
    d.locked = true;
    d.lockFlags = flags;
    d.lockRect = area;
    return Ok;
}

// Expects the BitmapData that LockBits filled in: address, stride and format are taken from it,
// while the area comes from the stored lockRect.
Status Bitmap::UnlockBits(BitmapData* lockedData) {
    ImageData& d = *m_data;
    if (!lockedData)
        return InvalidParameter;
    if (!d.locked)
        return WrongState;
    if (d.lockFlags & ImageLockModeWrite) {
        // Wraps the locked buffer without copying. The conversion may share those pixels when the
        // formats are equal, so lockBuffer must live until the rows are stored.
        const QImage written(static_cast<const uchar*>(lockedData->Scan0), d.lockRect.width(),
                             d.lockRect.height(), lockedData->Stride,
                             detail::QtFormatOf(lockedData->PixelFormat));
        const QImage converted = written.convertToFormat(d.image.format());
        const size_t bytes = size_t(d.image.depth() / 8);
        for (int y = 0; y < d.lockRect.height(); ++y)
            std::memcpy(d.image.scanLine(d.lockRect.top() + y) + size_t(d.lockRect.left()) * bytes,
                        converted.constScanLine(y), size_t(d.lockRect.width()) * bytes);
    }
    d.locked = false;
    d.lockBuffer.clear();
    // clear alone would keep the capacity, so this asks for the memory of a possibly large lock to
    // be released.
    d.lockBuffer.shrink_to_fit();
    return Ok;
}

Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
    // valid also refuses every coordinate of a null image, so a bitmap that failed to build is
    // covered.
    if (!color || !m_data->image.valid(x, y))
        return InvalidParameter;
    const QColor c = m_data->image.pixelColor(x, y);
    *color = Color(BYTE(c.alpha()), BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
    if (!m_data->image.valid(x, y))
        return InvalidParameter;
    m_data->image.setPixelColor(x, y, detail::ToQColor(color));
    return Ok;
}

} // namespace Gdiplus
