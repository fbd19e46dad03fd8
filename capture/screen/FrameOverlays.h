// What the record asks to be drawn into every frame: the caption's first line, the time stamp
// and the watermark picture, each in its cell of the 3 x 3 grid, through the GDI+ layer. Made
// and used on the recording thread.
#pragma once

#include "capture/CaptureRecord.h"
#include "capture/screen/ScreenGrabber.h"

#include <ctime>
#include <memory>
#include <string>

namespace Gdiplus {
class Bitmap;
class Font;
} // namespace Gdiplus

namespace rf::capture {

struct CellRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Where an overlay of the given size sits in a frame for position 1-9 (row by row from the top
// left), as the option pages preview it: text 5 pixels in from the edges (the bottom-left cell
// 5 higher), pictures 2. An empty rectangle for another position.
CellRect TextCell(int position, int frameWidth, int frameHeight, int textWidth, int textHeight);
CellRect PictureCell(int position, int frameWidth, int frameHeight, int pictureWidth,
                     int pictureHeight);
// The time stamp's text for a local time: "YYYY-MM-DD HH:MM:SS".
std::wstring TimeStampText(std::time_t when);
// UTF-16 text up to its first line break.
std::wstring FirstLine(const uint16_t* text);

class FrameOverlays {
public:
    // Copies what it needs from the record's blocks. Text needs the program's font database;
    // without one the texts are left out with a log line.
    explicit FrameOverlays(const RecorderSettingsRecord& record);
    ~FrameOverlays();
    FrameOverlays(const FrameOverlays&) = delete;
    FrameOverlays& operator=(const FrameOverlays&) = delete;

    bool Empty() const { return !caption_ && !timeStamp_ && !watermark_; }
    void Draw(const FrameView& frame, std::time_t now);

private:
    struct Text {
        std::unique_ptr<Gdiplus::Font> font;
        uint32_t textColor = 0;
        uint32_t backgroundColor = 0;
        bool transparent = false;
        int position = 1;
    };
    static std::unique_ptr<Text> MakeText(const CaptionFontRecord& font, uint32_t textColor,
                                          uint32_t backgroundColor, int32_t transparent,
                                          int32_t position);
    void DrawText(const FrameView& frame, const Text& text, const std::wstring& line);

    std::unique_ptr<Text> caption_;
    std::wstring captionLine_;
    std::unique_ptr<Text> timeStamp_;
    std::unique_ptr<Gdiplus::Bitmap> watermark_;
    int watermarkPosition_ = 1;
    int watermarkOpacity_ = 100;
};

} // namespace rf::capture
