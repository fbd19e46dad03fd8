/*
 * Places and draws the webcam picture in a captured frame, and reports the recorder's
 * lost-microphone flag. Size and cell are first turned into a pixel box that lies inside the
 * frame; the camera then fills a sample of that box's size, whose rows are copied in. The two
 * callbacks receive the recorder dialog as an untyped context and reach the camera or the flag
 * through it.
 */
#include "recorder/WebcamOverlay.h"

#include "engine_api/Sample.h"
#include "recorder/OptionPage.h"
#include "recorder/QorSCDlg.h"
#include "recorder/WebCamOptions.h"

#include <algorithm>
#include <cstring>

namespace recorder {

namespace {

constexpr int kPreviewEngineModel = 1;

} // namespace

// Cells count from 1 at the top left, row by row, to 9 at the bottom right. The margin m applies
// at the edges, not to centred coordinates. For a 192x108 box in a 1920x1080 frame with m = 1,
// cell 9 is at (1727, 971) and cell 5 at (864, 486). An unknown cell gives the corner (0, 0),
// without margin.
POINT GetOverlayGridPosition(int position, int W, int H, int w, int h, int m) {
    const int centreX = W / 2 - w / 2;
    const int centreY = H / 2 - h / 2;
    const int right = W - w - m;
    const int bottom = H - h - m;
    switch (position) {
    case 1:
        return POINT{m, m};
    case 2:
        return POINT{centreX, m};
    case 3:
        return POINT{right, m};
    case 4:
        return POINT{m, centreY};
    case 5:
        return POINT{centreX, centreY};
    case 6:
        return POINT{right, centreY};
    case 7:
        return POINT{m, bottom};
    case 8:
        return POINT{centreX, bottom};
    case 9:
        return POINT{right, bottom};
    default:
        return POINT{0, 0};
    }
}

RECT WebcamOverlayBox(int width, int height, int sizePercent, int position, int cw, int ch) {
    // The empty rectangle is the answer whenever no box can be made; the test also keeps cw and ch
    // from being zero divisors below.
    if (width <= 0 || height <= 0 || cw <= 0 || ch <= 0)
        return RECT{};
    // A size edited in the registry would give a box wider than the frame.
    const int p = std::clamp(sizePercent, kWebcamSizeMinimum, kWebcamSizeMaximum);
    // The products are formed in 64 bits so that large sizes do not overflow. Height follows the
    // camera's proportions: a width of 192 with a 640x480 camera gives 144.
    long long w = static_cast<long long>(p) * width / 100;
    long long h = static_cast<long long>(ch) * w / cw;
    // In a low, wide frame the height becomes the limit and the width is worked out again. With
    // that camera, a width of 200 in a 1000x100 frame would need a height of 150, so the box
    // becomes 133x100.
    if (h > height) {
        h = height;
        w = static_cast<long long>(cw) * height / ch;
    }
    // The margin is one pixel, or none when the box fills the frame in one direction. A fixed
    // margin of 1 would then put the right or bottom cells at -1, and the check below would reject
    // them.
    int m = static_cast<int>(std::min<long long>(width - w, height - h));
    if (m > 1)
        m = 1;
    const POINT at = GetOverlayGridPosition(position, width, height, static_cast<int>(w),
                                            static_cast<int>(h), m);
    const RECT box{at.x, at.y, at.x + static_cast<LONG>(w), at.y + static_cast<LONG>(h)};
    // Rounding down can leave nothing to draw: 10 percent of a 5-pixel-wide frame is 0.
    if (w <= 0 || h <= 0 || box.left < 0 || box.top < 0 || box.right > width || box.bottom > height)
        return RECT{};
    return box;
}

// Does no clipping, so the box must lie within the frame. The frame is taken as 32-bit rows of
// width * 4 bytes, without padding.
void PasteWebcamPictureAt(void* frame, int width, int, QorVE::QorVEWebcamDevice& camera,
                          const RECT& box) {
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    // The sample has exactly the box's size, so rows are copied one to one with no scaling here.
    QorVE::QorVEMediaSample* sample = QorVE::CreateVideoSample(w, h, 32, kPreviewEngineModel);
    if (!sample)
        return;
    // If the camera delivers nothing the frame stays as it was; the sample is released either way.
    if (camera.FillOverlaySample(sample)) {
        // The sample's first row is the picture's bottom row; the frame's is its top.
        const BYTE* pixels = sample->Pixels();
        auto* out = static_cast<BYTE*>(frame);
        const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
        for (int i = 0; i < h; ++i) {
            // Source rows step by the sample's own pitch, target rows by the frame's width. The
            // casts come before the products so that the offsets are computed at pointer width.
            const BYTE* row = pixels + static_cast<std::ptrdiff_t>(h - 1 - i) * sample->Pitch();
            BYTE* to = out + (static_cast<std::ptrdiff_t>(box.top + i) * width + box.left) * 4;
            std::memcpy(to, row, rowBytes);
        }
    }
    sample->Release();
}

void WebcamOverlayCallback(void* frame, std::int32_t width, std::int32_t height,
                           std::int32_t bitsPerPixel, void* context) {
    // The copy works with four bytes per pixel, so frames of another depth are left unchanged.
    if (bitsPerPixel != 32 || !context)
        return;
    auto* panel = static_cast<CQorSCDlg*>(context);
    CWebcamPreview& preview = panel->WebcamPreview();
    if (!preview.IsWebcamOpen() || !preview.Device())
        return;
    // Each call fetches one value in its own access to the options, so changes made during a
    // recording can take effect. Size and position are not read as a pair.
    const auto read = [](int (CWebCamOptions::*get)() const) {
        int value = 0;
        WithAppGroup<CWebCamOptions>(&COptions::GetWebCamOptions,
                                     [&](CWebCamOptions& webcam) { value = (webcam.*get)(); });
        return value;
    };
    PasteWebcamPicture(
        frame, width, height, bitsPerPixel, *preview.Device(),
        [&] { return read(&CWebCamOptions::GetSize); },
        [&] { return read(&CWebCamOptions::GetPosition); });
}

// Gives the flag both through the pointer and as the result. If either pointer is null it returns
// 0 and writes nothing.
std::int32_t MicrophoneLostCallback(std::int32_t* lost, void* context) {
    if (!lost || !context)
        return 0;
    *lost = static_cast<CQorSCDlg*>(context)->MicrophoneLostFlag();
    return *lost;
}

} // namespace recorder
