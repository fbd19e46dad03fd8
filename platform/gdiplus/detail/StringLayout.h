// Lays out a string the way DrawString and MeasureString see it: lines broken at words inside
// the layout width, trailing spaces measured only when asked, padding of a sixth of the em on
// each side unless the format is typographic.
#pragma once

#include "platform/gdiplus/GdiplusTypes.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>

namespace Gdiplus {
class StringFormat;
}

namespace Gdiplus::detail {

// Text is measured as the screen's fonts measure it, the same way the DC layer does, so that
// the measurements agree. Fractional pixel sizes go through points at the screen's resolution,
// as QFont keeps only whole pixels.
double ScreenDpi();
void SetPixelSize(QFont& font, double pixels);
double PixelSizeOf(const QFont& font);

struct StringLayout {
    std::unique_ptr<QTextLayout> layout; // lines positioned from (0, 0)
    QRectF box;                          // in layout-rectangle coordinates, padding included
    QPointF origin;                      // where the layout's (0, 0) goes
    INT lines = 0;
    INT codepoints = 0;
};

StringLayout LayOutString(const QString& text, const QFont& font, const RectF& rect,
                          const StringFormat* format);

QString ToQString(const WCHAR* text, INT length);

} // namespace Gdiplus::detail
