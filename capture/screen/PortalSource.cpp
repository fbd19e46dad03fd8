/*
 * Turns a desktop screen cast into fixed-size pictures for the recording. Opening runs in
 * sequence: reach the portal, begin a cast with the stored restore token, store the token that
 * comes back, then connect to the PipeWire stream. After that each grab looks at the newest stream
 * picture under its lock, cuts the wanted region into a buffer the source owns and draws the
 * pointer on top. The token passes through the registry as UTF-16 text and is UTF-8 in memory.
 */
#include "capture/screen/PortalSource.h"

#include "capture/screen/PipeWireFrames.h"
#include "capture/screen/PointerOverlay.h"
#include "platform/portal/ScreenCastPortal.h"
#include "platform/win/Log.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstring>

namespace rf::capture {
namespace {

constexpr const char* kLog = "capture";
// The recorder's own key: the user's choice is kept with the recorder's settings.
constexpr const wchar_t* kRecorderKey = L"Software\\Qor Systems\\Kestra Reelforge\\40\\Reelcapture";

class PortalSource final : public CaptureSource {
public:
    // The pointer is drawn here only if the grant delivers it as metadata. The picture buffer is
    // sized once and not resized, so frames handed out keep pointing at valid memory while the
    // source lives.
    PortalSource(std::unique_ptr<portal::ScreenCastPortal> portal,
                 std::unique_ptr<PipeWireFrames> frames, const portal::ScreenCastGrant& grant,
                 bool drawPointer, int width, int height)
        : portal_(std::move(portal)), frames_(std::move(frames)), grant_(grant),
          drawPointer_(drawPointer && grant.cursor == portal::CursorMode::Metadata), width_(width),
          height_(height), picture_(size_t(width) * height * 4) {}

    // Leaves frame and taken untouched when it returns Unchanged. A returned frame points into
    // picture_, so the next new picture overwrites it.
    Take Grab(int x, int y, FrameView* frame, Clock::time_point* taken) override {
        Take take = Take::Unchanged;
        frames_->WithNewest([&](const StreamFrame& newest) {
            // Sequence 0 means nothing has arrived yet; an equal number means this picture was
            // already handed out.
            if (newest.sequence == 0 || newest.sequence == taken_)
                return;
            taken_ = newest.sequence;
            *taken = Clock::time_point(std::chrono::nanoseconds(newest.monotonicNs));
            // A window's picture is the whole stream; a monitor's is cut at the region's place
            // on it.
            const int left = grant_.sourceType == 2 ? 0 : x - (grant_.hasPosition ? grant_.x : 0);
            // For a region at y = 1100 on a monitor placed at 1080, top is 20. Without a known
            // position the monitor counts as starting at 0.
            const int top = grant_.sourceType == 2 ? 0 : y - (grant_.hasPosition ? grant_.y : 0);
            // Must come before the pointer is drawn, since it clears the whole picture.
            Crop(newest, left, top);
            take = Take::Frame;
            *frame = {picture_.data(), width_, height_, width_ * 4};
            if (drawPointer_ && newest.cursor.visible && newest.cursor.width > 0)
                DrawCursor(*frame, newest.cursor.x - newest.cursor.hotX - left,
                           newest.cursor.y - newest.cursor.hotY - top, newest.cursor.argb.data(),
                           newest.cursor.width, newest.cursor.height);
        });
        return take;
    }

    // The stream's own reason wins over the general one; an empty string means both are still
    // running.
    std::string Ended() const override {
        std::string why = frames_->Ended();
        if (why.empty() && portal_->Ended())
            why = "The desktop ended the screen share.";
        return why;
    }

private:
    // The stream's rectangle at (left, top) into the picture; what lies outside it is black.
    void Crop(const StreamFrame& from, int left, int top) {
        // Cleared every time, because the stream's size or the region's overlap may leave parts
        // that the copy does not reach.
        std::fill(picture_.begin(), picture_.end(), 0);
        // Bounds in picture coordinates: with left -100 the first 100 columns stay black and
        // copying starts at stream column 0.
        const int x0 = std::max(0, -left), y0 = std::max(0, -top);
        const int x1 = std::min(width_, from.width - left);
        const int y1 = std::min(height_, from.height - top);
        if (x1 <= x0 || y1 <= y0)
            return;
        for (int y = y0; y < y1; ++y)
            std::memcpy(picture_.data() + (size_t(y) * width_ + x0) * 4,
                        from.pixels.data() + (size_t(top + y) * from.width + left + x0) * 4,
                        size_t(x1 - x0) * 4);
    }

    // Declared before frames_, so it is destroyed after it: the stream closes while the portal
    // object still exists.
    std::unique_ptr<portal::ScreenCastPortal> portal_;
    std::unique_ptr<PipeWireFrames> frames_;
    const portal::ScreenCastGrant grant_;
    const bool drawPointer_;
    const int width_;
    const int height_;
    std::vector<uint8_t> picture_;
    uint64_t taken_ = 0;
};

} // namespace

// Gives an empty string when the key or value is absent, is not a string or cannot be read.
std::string LoadScreenCastRestoreToken() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRecorderKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    std::string token;
    if (RegQueryValueExW(key, kScreenCastRestoreTokenValue, nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && size >= 2) {
        // The registry counts bytes and the text has two to a unit: a size of 10 makes 5 units, of
        // which a stored terminator takes the last.
        std::u16string text(size / 2, u'\0');
        if (RegQueryValueExW(key, kScreenCastRestoreTokenValue, nullptr, &type,
                             reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS) {
            // The second query reports its own size, which may be smaller than the first.
            text.resize(std::min<size_t>(text.size(), size / 2));
            // REG_SZ data may or may not include its terminator, so trailing nulls are stripped
            // rather than assumed.
            while (!text.empty() && text.back() == u'\0')
                text.pop_back();
            token = WideToUtf8(Utf16ToWide(text));
        }
    }
    RegCloseKey(key);
    return token;
}

// Failing to open the key is logged and not passed on, so the recording can go ahead without a
// kept choice.
void SaveScreenCastRestoreToken(const std::string& token) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRecorderKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        LogWarning(kLog, "the screen share's choice cannot be kept: the recorder's key is closed");
        return;
    }
    const std::u16string text = WideToUtf16(Utf8ToWide(token));
    // The size is in bytes and includes the terminating null.
    RegSetValueExW(key, kScreenCastRestoreTokenValue, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.c_str()), DWORD((text.size() + 1) * 2));
    RegCloseKey(key);
}

// A nonzero constant2C asks for the pointer to be drawn. The token is saved before PipeWire is
// connected, because the old one is already spent even if that connection then fails.
std::unique_ptr<CaptureSource> OpenPortalSource(const RecorderVideoBlock& block, int width,
                                                int height, std::string* reason) {
    auto portal = portal::ScreenCastPortal::Open(reason);
    if (!portal)
        return nullptr;
    portal::ScreenCastRequest request;
    request.restoreToken = LoadScreenCastRestoreToken();
    portal::ScreenCastGrant grant;
    if (!portal->Begin(request, &grant, reason))
        return nullptr;
    // A token is good for one use: the new one stands for the same choice next time.
    if (!grant.restoreToken.empty())
        SaveScreenCastRestoreToken(grant.restoreToken);
    auto frames =
        PipeWireFrames::Connect(grant.pipewireFd, grant.node, block.framesPerSecond, reason);
    if (!frames)
        return nullptr;
    return std::make_unique<PortalSource>(std::move(portal), std::move(frames), grant,
                                          block.constant2C != 0, width, height);
}

} // namespace rf::capture
