/*
 * Turns encoded picture data into the rows of a bottom-up DIB and wraps them in a DIB section.
 * DecodePictureFile loads the file and passes it to DecodePicture, which checks the claimed size
 * before decoding; FromImage then repacks the pixels. A failure on the way yields a null
 * DecodedPicture, which CreatePictureSection answers with a null handle, so a caller can chain the
 * calls and check once at the end.
 */
#include "platform/mfc/detail/PictureDecoder.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/detail/DibSection.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

namespace rf::mfc::detail {

namespace {

DecodedPicture FromImage(const QImage& decoded) {
    if (decoded.isNull() || decoded.width() <= 0 || decoded.height() <= 0)
        return {};
    // Both target formats store a pixel as a 32-bit QRgb, so the copy loop below reads them alike.
    const bool alpha = decoded.hasAlphaChannel();
    // Format_ARGB32 keeps the alpha straight: never the premultiplied formats, whose conversion
    // rounds.
    const QImage image =
        decoded.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    DecodedPicture out;
    out.width = image.width();
    out.height = image.height();
    out.bitsPerPixel = alpha ? 32 : 24;
    // Rounds a row up to whole DWORDs: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // gives 16 bytes, 15 of pixels and 1 of padding.
    const long long stride = (static_cast<long long>(out.width) * out.bitsPerPixel + 31) / 32 * 4;
    // Dividing instead of multiplying keeps the test itself from overflowing; past it, stride
    // times height fits a LONG.
    if (stride > std::numeric_limits<LONG>::max() / out.height)
        return {};
    out.stride = static_cast<LONG>(stride);
    const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(out.height);
    // The trailing () zeroes the padding bytes, which the loop does not write. With nothrow, a
    // failed allocation becomes a null picture.
    out.bits.reset(new (std::nothrow) BYTE[bytes]());
    if (!out.bits)
        return {};
    const int bytesPerPixel = out.bitsPerPixel / 8;
    for (int y = 0; y < out.height; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Flips the rows: in a picture 3 high, y = 0 goes to row 2, the last in memory.
        BYTE* row = out.bits.get() + static_cast<std::size_t>(out.height - 1 - y) * out.stride;
        for (int x = 0; x < out.width; ++x) {
            BYTE* p = row + static_cast<std::size_t>(x) * bytesPerPixel;
            p[0] = static_cast<BYTE>(qBlue(in[x]));
            p[1] = static_cast<BYTE>(qGreen(in[x]));
            p[2] = static_cast<BYTE>(qRed(in[x]));
            if (alpha)
                p[3] = static_cast<BYTE>(qAlpha(in[x]));
        }
    }
    return out;
}

} // namespace

bool PictureSizeAllowed(int width, int height) {
    // Widened before multiplying, as 100000 x 100000 would overflow an int. The limit itself
    // passes: 5000 x 5000 is allowed.
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= kMaxPicturePixels;
}

DecodedPicture DecodePicture(const void* data, std::size_t size) {
    if (!data || size == 0 || size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    // fromRawData does not copy, so data must stay valid until this function returns. The result
    // has its own bits and does not depend on it.
    QByteArray bytes =
        QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    // The format comes from the content, whatever the file is called.
    QImageReader reader(&buffer);
    // Asks for the size before read(), so an oversized claim is refused before the pixels are
    // decoded.
    const QSize claimed = reader.size();
    if (claimed.isValid() && !PictureSizeAllowed(claimed.width(), claimed.height())) {
        LogError("mfc", "decode picture: %d x %d pixels exceed the limit of %lld", claimed.width(),
                 claimed.height(), kMaxPicturePixels);
        return {};
    }
    return FromImage(reader.read());
}

DecodedPicture DecodePictureFile(std::wstring_view path) {
    if (path.empty())
        return {};
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in)
        return {};
    // An empty file gives size 0, which DecodePicture turns into a null picture.
    const std::vector<char> data{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    return DecodePicture(data.data(), data.size());
}

HBITMAP CreatePictureSection(DecodedPicture&& picture, void** bits) {
    // Cleared first, so a null picture does not leave the caller an old pointer.
    if (bits)
        *bits = nullptr;
    if (picture.IsNull())
        return nullptr;
    auto s = std::make_unique<DibSectionData>();
    s->header.biSize = sizeof(BITMAPINFOHEADER);
    s->header.biWidth = picture.width;
    // A positive height declares the rows bottom-up, the order FromImage wrote them in.
    s->header.biHeight = picture.height;
    s->header.biPlanes = 1;
    s->header.biBitCount = static_cast<WORD>(picture.bitsPerPixel);
    s->header.biCompression = BI_RGB;
    s->header.biSizeImage = static_cast<DWORD>(picture.stride) * static_cast<DWORD>(picture.height);
    s->stride = picture.stride;
    s->bits = std::move(picture.bits);
    s->bitsPixel = static_cast<WORD>(picture.bitsPerPixel);
    // Moving the bits left the sizes behind; this resets them too, so the caller's picture is
    // wholly empty.
    picture = {};
    return AddDibSection(std::move(s), bits);
}

} // namespace rf::mfc::detail
