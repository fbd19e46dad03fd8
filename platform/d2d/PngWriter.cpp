#include "platform/d2d/PngWriter.h"

#include "platform/d2d/ComBase.h"
#include "platform/d2d/D2DTypes.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>
#include <cstring>

bool WriteBitmapToPng(ID2D1DeviceContext* context, ID2D1Bitmap1* bitmap, const std::wstring& path) {
    const std::string name = WideToUtf8(path);
    if (!context || !bitmap) {
        LogError("png", "\"%s\": no bitmap", name.c_str());
        return false;
    }
    const D2D1_SIZE_U size = bitmap->GetPixelSize();
    if (size.width == 0 || size.height == 0) {
        LogError("png", "\"%s\": the bitmap is empty", name.c_str());
        return false;
    }
    // The target is drawn into, not read: a CPU-readable copy is mapped instead.
    ComPtr<ID2D1Bitmap1> readable;
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW, bitmap->GetPixelFormat());
    const D2D1_POINT_2U origin{0, 0};
    const D2D1_RECT_U whole{0, 0, size.width, size.height};
    D2D1_MAPPED_RECT mapped{};
    if (context->CreateBitmap(size, nullptr, 0, &properties, &readable) != S_OK ||
        readable->CopyFromBitmap(&origin, bitmap, &whole) != S_OK ||
        readable->Map(D2D1_MAP_OPTIONS_READ, &mapped) != S_OK) {
        LogError("png", "\"%s\": the bitmap cannot be read", name.c_str());
        return false;
    }
    // B, G, R, A bytes are Qt's 32-bit ARGB on a little-endian machine.
    QImage image(static_cast<int>(size.width), static_cast<int>(size.height),
                 QImage::Format_ARGB32_Premultiplied);
    for (UINT32 y = 0; y < size.height; ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)), mapped.bits + size_t(y) * mapped.pitch,
                    size_t(size.width) * 4);
    readable->Unmap();
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);

    QSaveFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::WriteOnly)) {
        LogError("png", "\"%s\": %s", name.c_str(), file.errorString().toStdString().c_str());
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(straight)) {
        LogError("png", "\"%s\": %s", name.c_str(), writer.errorString().toStdString().c_str());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        LogError("png", "\"%s\": %s", name.c_str(), file.errorString().toStdString().c_str());
        return false;
    }
    return true;
}
