// The webcam picture pasted into every frame of a recording, and the two callbacks the capture
// libraries call on their own threads.
#pragma once

#include "engine_api/Webcam.h"
#include "platform/win/Rect.h"

#include <cstdint>

namespace recorder {

// The box's top-left corner in a frame of frameWidth x frameHeight for grid cell 1-9 (row by
// row from the top left); (0, 0) for any other cell.
POINT GetOverlayGridPosition(int position, int frameWidth, int frameHeight, int boxWidth,
                             int boxHeight, int margin);

// The webcam page's range of the size, percent of the frame width.
constexpr int kWebcamSizeMinimum = 10;
constexpr int kWebcamSizeMaximum = 50;

// Where the camera's picture goes in the frame: its aspect kept, never higher than the frame;
// an empty box when it cannot be placed wholly inside the frame.
RECT WebcamOverlayBox(int frameWidth, int frameHeight, int sizePercent, int position,
                      int cameraWidth, int cameraHeight);

// Pastes the camera's current picture into a 32-bit frame whose row 0 is its top row. The size
// and position are read when needed (each under its own lock); nothing is written when the
// camera has no size or picture, or the frame is not of 32 bits.
template <typename ReadSize, typename ReadPosition>
void PasteWebcamPicture(void* frame, int width, int height, int bitsPerPixel,
                        QorVE::QorVEWebcamDevice& camera, ReadSize&& readSize,
                        ReadPosition&& readPosition);

// Called by the screen library for every frame while the overlay is on; context is the panel.
void WebcamOverlayCallback(void* frame, std::int32_t width, std::int32_t height,
                           std::int32_t bitsPerPixel, void* context);
// Called by the sound library when it polls; stores the panel's microphone-lost flag.
std::int32_t MicrophoneLostCallback(std::int32_t* lost, void* context);

// The paste with both values at hand (PasteWebcamPicture reads them, then calls this).
void PasteWebcamPictureAt(void* frame, int width, int height, QorVE::QorVEWebcamDevice& camera,
                          const RECT& box);

template <typename ReadSize, typename ReadPosition>
void PasteWebcamPicture(void* frame, int width, int height, int bitsPerPixel,
                        QorVE::QorVEWebcamDevice& camera, ReadSize&& readSize,
                        ReadPosition&& readPosition) {
    if (bitsPerPixel != 32 || !frame || width <= 0 || height <= 0)
        return;
    const int size = readSize();
    INT32 cameraWidth = 0;
    INT32 cameraHeight = 0;
    camera.GetFrameSize(&cameraWidth, &cameraHeight);
    if (cameraWidth <= 0 || cameraHeight <= 0)
        return;
    const RECT box =
        WebcamOverlayBox(width, height, size, readPosition(), cameraWidth, cameraHeight);
    if (box.right > box.left && box.bottom > box.top)
        PasteWebcamPictureAt(frame, width, height, camera, box);
}

} // namespace recorder
