/*
 * Breaks a string into positioned lines and measures the box around them. LayOutString cleans the
 * text, shortens it if needed, lets QTextLayout break it, then shifts each line by the horizontal
 * alignment and the whole block by the vertical one. The result's origin says where to draw and
 * its box what was measured. A rectangle width or height of zero or less means no limit in that
 * direction.
 */
#include "platform/gdiplus/detail/StringLayout.h"

#include "platform/gdiplus/StringFormat.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QTextLine>
#include <cmath>
#include <cwchar>
#include <vector>

namespace Gdiplus::detail {

double ScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, or with an unusable resolution, 96 keeps the divisions by this value
    // valid.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

void SetPixelSize(QFont& font, double pixels) {
    // Sizes within a millionth of a whole number stay in pixels, at least 1. Others go through
    // points: 13.5 pixels at 96 dpi become 10.125 points.
    if (std::abs(pixels - std::round(pixels)) < 1e-6)
        font.setPixelSize(std::max(1, int(std::lround(pixels))));
    else
        font.setPointSizeF(pixels * 72.0 / ScreenDpi());
}

double PixelSizeOf(const QFont& font) {
    // pixelSize() is -1 for a font set in points, so the size is converted back: 10.125 points at
    // 96 dpi give 13.5.
    return font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF() * ScreenDpi() / 72.0;
}

QString ToQString(const WCHAR* text, INT length) {
    if (!text)
        return {};
    // A negative length means the text ends at its null character.
    const size_t n = length < 0 ? std::wcslen(text) : size_t(length);
    return QString::fromWCharArray(text, qsizetype(n));
}

StringLayout LayOutString(const QString& source, const QFont& font, const RectF& rect,
                          const StringFormat* format) {
    const StringFormat defaults;
    const StringFormat& f = format ? *format : defaults;
    const INT flags = f.GetFormatFlags();
    const double padding = f.IsTypographic() ? 0.0 : PixelSizeOf(font) / 6.0;
    const bool bounded = rect.Width > 0;
    const bool wrap = bounded && !(flags & StringFormatFlagsNoWrap);
    // With a 12-pixel font the padding is 2 a side, so a width of 100 leaves 96. A rectangle
    // narrower than its padding leaves 0, and 1e9 stands for no limit.
    const double available = bounded ? std::max(0.0, rect.Width - 2 * padding) : 1e9;

    QString text = source;
    // QTextLayout breaks at the line separator, not at a newline. Dropping carriage returns first
    // makes a CR LF pair one break.
    text.remove(QChar(u'\r'));
    text.replace(QChar(u'\n'), QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    // The comparison relies on the ellipsis kinds coming last in the enumeration; they all cut at
    // the right here.
    if (bounded && !wrap && f.GetTrimming() >= StringTrimmingEllipsisCharacter &&
        !text.contains(QChar::LineSeparator) && metrics.horizontalAdvance(text) > available)
        text = metrics.elidedText(text, Qt::ElideRight, available);

    StringLayout out;
    out.layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    if (flags & StringFormatFlagsMeasureTrailingSpaces)
        option.setFlags(QTextOption::IncludeTrailingSpaces);
    out.layout->setTextOption(option);
    out.layout->setCacheEnabled(true);

    const bool lineLimit = rect.Height > 0 && (flags & StringFormatFlagsLineLimit);
    const bool trailingSpaces = flags & StringFormatFlagsMeasureTrailingSpaces;
    std::vector<double> widths;
    double y = 0, width = 0;
    out.layout->beginLayout();
    for (;;) {
        QTextLine line = out.layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(available);
        // Every line takes the same height from the font metrics, so the block height is the line
        // count times this.
        const double h = metrics.lineSpacing();
        // The first line is kept even if it is too tall. With a height of 30 and lines of 14, the
        // second ends at 28 and stays, while the third would end at 42 and is dropped.
        if (lineLimit && out.lines > 0 && y + h > rect.Height + 1e-3) {
            // The line already belongs to the layout and cannot be taken back, so it is emptied
            // and moved far out of sight.
            line.setNumColumns(0);
            line.setPosition(QPointF(0, 1e9));
            break;
        }
        line.setPosition(QPointF(0, y));
        y += h;
        // Qt counts trailing spaces of the last line; measure up to the last character shown.
        int end = line.textStart() + line.textLength();
        if (end > line.textStart() && text.at(end - 1) == QChar::LineSeparator)
            --end;
        while (!trailingSpaces && end > line.textStart() && text.at(end - 1).isSpace())
            --end;
        const double w =
            end > line.textStart() ? line.cursorToX(end) - line.cursorToX(line.textStart()) : 0.0;
        widths.push_back(w);
        width = std::max(width, w);
        ++out.lines;
        // Counts to the end of the last kept line in the cleaned text, including characters left
        // out of the width.
        out.codepoints = line.textStart() + line.textLength();
    }
    out.layout->endLayout();
    // Place each line by the alignment inside the layout rectangle.
    for (int i = 0; i < out.lines; ++i) {
        // The loop stops at out.lines, so a dropped line keeps its far position.
        QTextLine line = out.layout->lineAt(i);
        const double w = widths[size_t(i)];
        // For a width of 100, a line of 40 and padding 2, x is 2 for near, 30 for centre and 58
        // for far. Without a width, lines are aligned about x = 0.
        double x = padding;
        if (f.GetAlignment() == StringAlignmentCenter)
            x = bounded ? (rect.Width - w) / 2 : -w / 2;
        else if (f.GetAlignment() == StringAlignmentFar)
            x = bounded ? rect.Width - padding - w : -w - padding;
        line.setPosition(QPointF(x, line.position().y()));
    }
    const double height = y;
    // Without a height, rect.Y itself is the anchor: the block is centred on it or ends at it.
    double top = 0;
    if (rect.Height > 0 && f.GetLineAlignment() == StringAlignmentCenter)
        top = (rect.Height - height) / 2;
    else if (rect.Height > 0 && f.GetLineAlignment() == StringAlignmentFar)
        top = rect.Height - height;
    else if (rect.Height <= 0 && f.GetLineAlignment() == StringAlignmentCenter)
        top = -height / 2;
    else if (rect.Height <= 0 && f.GetLineAlignment() == StringAlignmentFar)
        top = -height;
    double left = 0;
    // No lines means no padding either. A centred line of 40 with padding 2 gives a box of 44
    // starting at 28, so the text starts at 30, matching the line position above.
    const double boxWidth = out.lines > 0 ? width + 2 * padding : 0;
    if (f.GetAlignment() == StringAlignmentCenter)
        left = bounded ? (rect.Width - boxWidth) / 2 : -boxWidth / 2;
    else if (f.GetAlignment() == StringAlignmentFar)
        left = bounded ? rect.Width - boxWidth : -boxWidth;
    out.box = QRectF(rect.X + left, rect.Y + top, boxWidth, height);
    // Only the top is added, because the lines already carry their horizontal shift.
    out.origin = QPointF(rect.X, rect.Y + top);
    return out;
}

} // namespace Gdiplus::detail
