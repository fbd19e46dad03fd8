/*
 * Prepares the overlays once and then paints them into each frame handed to Draw. The constructor
 * turns the record's blocks into fonts, colours and a bitmap; whatever cannot be made stays null,
 * and Draw skips it. For each overlay Draw measures the content, asks TextCell or PictureCell for
 * its place, and paints through GDI+ straight into the frame's own pixels. The caption's line is
 * fixed at construction, while the time stamp's text is made anew on every call.
 */
#include "capture/screen/FrameOverlays.h"

#include "platform/gdiplus/Gdiplus.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace rf::capture {
namespace {

constexpr const char* kLog = "capture";

bool ValidPosition(int position) {
    return position >= 1 && position <= 9;
}

// Positions count from 1, row by row: 6 gives column 2 here and row 1 in Row, the right end of the
// middle row. Callers check ValidPosition first.
int Column(int position) {
    return (position - 1) % 3;
}
int Row(int position) {
    return (position - 1) / 3;
}

// One axis of a picture's place. In a length of 800, a size of 100 with margin 2 starts at 2, 350
// or 698 for cells 0, 1 and 2.
int Along(int cell, int length, int size, int margin) {
    return cell == 0 ? margin : cell == 1 ? (length - size) / 2 : length - margin - size;
}

// A COLORREF holds red in its lowest byte, so 0x0000FF becomes pure red; the alpha is passed
// separately.
Gdiplus::Color FromColorRef(uint32_t colour, BYTE alpha = 255) {
    return Gdiplus::Color(alpha, BYTE(colour), BYTE(colour >> 8), BYTE(colour >> 16));
}

std::wstring FaceName(const CaptionFontRecord& font) {
    // The search stops at the array's end, so a name that fills the array without a terminating
    // zero is still read within bounds.
    const uint16_t* end = std::find(std::begin(font.faceName), std::end(font.faceName), 0);
    return Utf16ToWide(std::u16string_view(reinterpret_cast<const char16_t*>(font.faceName),
                                           size_t(end - font.faceName)));
}

} // namespace

CellRect TextCell(int position, int frameWidth, int frameHeight, int textWidth, int textHeight) {
    if (!ValidPosition(position))
        return {};
    constexpr int kMargin = 5;
    const int row = Row(position);
    // Each half is rounded by itself, unlike in Along: a text 101 wide in a frame of 800 starts at
    // 400 - 50 = 350, where Along would give 349.
    const int left = Column(position) == 0   ? kMargin
                     : Column(position) == 1 ? frameWidth / 2 - textWidth / 2
                                             : frameWidth - textWidth - kMargin;
    int top = row == 0 ? kMargin : frameHeight / 2 - textHeight / 2;
    // In a frame 600 high, a text 20 high starts at 570 in position 7 and at 575 in positions 8
    // and 9.
    if (row == 2)
        top = frameHeight - textHeight - (position == 7 ? 2 * kMargin : kMargin);
    return {left, top, textWidth, textHeight};
}

CellRect PictureCell(int position, int frameWidth, int frameHeight, int pictureWidth,
                     int pictureHeight) {
    if (!ValidPosition(position))
        return {};
    constexpr int kMargin = 2;
    return {Along(Column(position), frameWidth, pictureWidth, kMargin),
            Along(Row(position), frameHeight, pictureHeight, kMargin), pictureWidth, pictureHeight};
}

std::wstring TimeStampText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::wstring FirstLine(const uint16_t* text) {
    if (!text)
        return {};
    size_t n = 0;
    while (text[n] && text[n] != u'\r' && text[n] != u'\n')
        ++n;
    return Utf16ToWide(std::u16string_view(reinterpret_cast<const char16_t*>(text), n));
}

FrameOverlays::FrameOverlays(const RecorderSettingsRecord& record) {
    const CaptureCaptionBlock& caption = record.caption;
    const CaptureTimeStampBlock& stamp = record.timeStamp;
    // Checked before the font database, so that a record without texts does not cause the warning
    // below.
    const bool wantsText = (caption.shown && caption.text && caption.text[0]) || stamp.shown;
    if (wantsText && !Gdiplus::FontDatabaseReady()) {
        LogWarning(kLog, "no font database in this program: the caption and the time stamp are "
                         "not drawn");
    } else {
        if (caption.shown && caption.text && caption.text[0]) {
            captionLine_ = FirstLine(caption.text);
            caption_ = MakeText(caption.font, caption.textColor, caption.backgroundColor,
                                caption.backgroundTransparent, caption.position);
        }
        if (stamp.shown)
            timeStamp_ = MakeText(stamp.font, stamp.textColor, stamp.backgroundColor,
                                  stamp.backgroundTransparent, stamp.position);
    }
    const CaptureWatermarkBlock& mark = record.watermark;
    if (!mark.shown)
        return;
    watermarkPosition_ = mark.position;
    watermarkOpacity_ = std::clamp(mark.opacity, 0, 100);
    // A picture in memory goes before the image file. One without pixels, without a size, or with
    // rows shorter than 4 bytes a pixel is passed over, and the file path is tried instead.
    if (const RecorderPicture* picture = mark.picture; picture && picture->pixels &&
                                                       picture->width > 0 && picture->height > 0 &&
                                                       picture->rowBytes >= picture->width * 4) {
        // Our own copy: the host's picture need not outlive the recording's start.
        watermark_ = std::make_unique<Gdiplus::Bitmap>(picture->width, picture->height,
                                                       Gdiplus::PixelFormat32bppPARGB);
        Gdiplus::BitmapData data{};
        const Gdiplus::Rect all(0, 0, picture->width, picture->height);
        if (watermark_->LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB,
                                 &data) == Gdiplus::Ok) {
            // Copied row by row because the source's rowBytes and the bitmap's Stride may differ.
            // The bytes are taken as premultiplied 32-bit pixels, without conversion.
            for (int y = 0; y < picture->height; ++y)
                std::copy_n(picture->pixels + size_t(y) * picture->rowBytes,
                            size_t(picture->width) * 4,
                            static_cast<BYTE*>(data.Scan0) + size_t(y) * data.Stride);
            watermark_->UnlockBits(&data);
        }
    } else if (mark.imagePath && mark.imagePath[0]) {
        const std::wstring path = FirstLine(mark.imagePath);
        watermark_ = Gdiplus::Bitmap::FromFile(path.c_str());
    }
    // Covers both ways of making the bitmap. After the reset, Draw and Empty treat the watermark
    // as not asked for.
    if (watermark_ && watermark_->GetLastStatus() != Gdiplus::Ok) {
        LogWarning(kLog, "the watermark picture cannot be read: it is not drawn");
        watermark_.reset();
    }
}

FrameOverlays::~FrameOverlays() = default;

std::unique_ptr<FrameOverlays::Text>
FrameOverlays::MakeText(const CaptionFontRecord& font, uint32_t textColor, uint32_t backgroundColor,
                        int32_t transparent, int32_t position) {
    auto text = std::make_unique<Text>();
    std::wstring face = FaceName(font);
    if (face.empty() || !Gdiplus::FontFamily(face.c_str()).IsAvailable())
        face = L"Arial";
    // The sign of the height is dropped, so -24 and 24 both give 24 pixels; 0 gives 16.
    const int pixels = font.height != 0 ? std::abs(font.height) : 16;
    const INT style = (font.weight >= 600 ? Gdiplus::FontStyleBold : 0) |
                      (font.italic ? Gdiplus::FontStyleItalic : 0) |
                      (font.underline ? Gdiplus::FontStyleUnderline : 0) |
                      (font.strikeOut ? Gdiplus::FontStyleStrikeout : 0);
    text->font = std::make_unique<Gdiplus::Font>(face.c_str(), Gdiplus::REAL(pixels), style,
                                                 Gdiplus::UnitPixel);
    if (!text->font->IsAvailable()) {
        LogWarning(kLog, "no font for an overlay text: it is not drawn");
        return nullptr;
    }
    text->textColor = textColor;
    text->backgroundColor = backgroundColor;
    text->transparent = transparent != 0;
    text->position = position;
    return text;
}

void FrameOverlays::DrawText(const FrameView& frame, const Text& text, const std::wstring& line) {
    // The bitmap wraps the frame's memory instead of copying it, so everything drawn below lands
    // in the frame itself.
    Gdiplus::Bitmap target(frame.width, frame.height, frame.stride, Gdiplus::PixelFormat32bppRGB,
                           frame.pixels);
    Gdiplus::Graphics graphics(&target);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    Gdiplus::RectF box;
    // The empty layout rectangle sets no limit, so the line is measured without wrapping. The size
    // is rounded up below so that the cell holds the whole text.
    graphics.MeasureString(line.c_str(), INT(line.size()), text.font.get(), Gdiplus::RectF(),
                           nullptr, &box);
    const CellRect cell = TextCell(text.position, frame.width, frame.height,
                                   int(std::ceil(box.Width)), int(std::ceil(box.Height)));
    // The width is 0 for a position outside 1-9.
    if (cell.width <= 0)
        return;
    if (!text.transparent) {
        Gdiplus::SolidBrush fill(FromColorRef(text.backgroundColor));
        // The background reaches 2 pixels past the text at the sides and 1 above and below: a 100
        // x 20 text at (5, 5) is backed by 104 x 22 at (3, 4).
        graphics.FillRectangle(&fill, cell.left - 2, cell.top - 1, cell.width + 4, cell.height + 2);
    }
    Gdiplus::SolidBrush ink(FromColorRef(text.textColor));
    graphics.DrawString(line.c_str(), INT(line.size()), text.font.get(),
                        Gdiplus::PointF(Gdiplus::REAL(cell.left), Gdiplus::REAL(cell.top)), &ink);
}

void FrameOverlays::Draw(const FrameView& frame, std::time_t now) {
    // The watermark goes first, so a text in the same cell is drawn over it.
    if (watermark_) {
        const int w = int(watermark_->GetWidth()), h = int(watermark_->GetHeight());
        const CellRect cell = PictureCell(watermarkPosition_, frame.width, frame.height, w, h);
        if (cell.width > 0) {
            Gdiplus::Bitmap target(frame.width, frame.height, frame.stride,
                                   Gdiplus::PixelFormat32bppRGB, frame.pixels);
            Gdiplus::Graphics graphics(&target);
            Gdiplus::ColorMatrix opacity{};
            for (int i = 0; i < 5; ++i)
                opacity.m[i][i] = 1;
            // The matrix is the identity except for the alpha factor: an opacity of 40 multiplies
            // the picture's alpha by 0.4 and leaves its colours as they are.
            opacity.m[3][3] = Gdiplus::REAL(watermarkOpacity_) / 100;
            Gdiplus::ImageAttributes attributes;
            attributes.SetColorMatrix(&opacity);
            graphics.DrawImage(watermark_.get(),
                               Gdiplus::RectF(Gdiplus::REAL(cell.left), Gdiplus::REAL(cell.top),
                                              Gdiplus::REAL(w), Gdiplus::REAL(h)),
                               0, 0, Gdiplus::REAL(w), Gdiplus::REAL(h), Gdiplus::UnitPixel,
                               &attributes);
        }
    }
    if (caption_)
        DrawText(frame, *caption_, captionLine_);
    if (timeStamp_)
        DrawText(frame, *timeStamp_, TimeStampText(now));
}

} // namespace rf::capture
