/*
 * Serves the recorder one rectangle of the X screen per call: the grabber reads it, then the
 * pointer is drawn into the same pixels. OpenX11Source returns null, with the grabber's reason,
 * when the grabber cannot be opened.
 */
#include "capture/screen/X11Source.h"

#include "capture/screen/PointerOverlay.h"

namespace rf::capture {
namespace {

class X11Source final : public CaptureSource {
public:
    X11Source(std::unique_ptr<ScreenGrabber> grabber, const RecorderVideoBlock& block, int width,
              int height)
        : grabber_(std::move(grabber)), width_(width), height_(height),
          pointer_(grabber_->Connection(), grabber_->Root(), block.constant2C != 0,
                   block.constant30) {}

    // The time is read before the grab, and the pointer is drawn for that same moment.
    Take Grab(int x, int y, FrameView* frame, Clock::time_point* taken) override {
        *taken = Clock::now();
        if (!grabber_->Grab(x, y, width_, height_, frame))
            return Take::Failed;
        pointer_.Draw(*frame, x, y, *taken);
        return Take::Frame;
    }
    std::string Ended() const override { return {}; }

private:
    std::unique_ptr<ScreenGrabber> grabber_;
    const int width_;
    const int height_;
    // Has to stay declared after grabber_, whose connection it is built from.
    PointerOverlay pointer_;
};

} // namespace

std::unique_ptr<CaptureSource> OpenX11Source(const RecorderVideoBlock& block, int width, int height,
                                             std::string* reason) {
    auto grabber = ScreenGrabber::Open(width, height, reason);
    if (!grabber)
        return nullptr;
    return std::make_unique<X11Source>(std::move(grabber), block, width, height);
}

} // namespace rf::capture
