// The pictures of one PipeWire video stream (a screen cast's), received in memory buffers on
// PipeWire's own thread; the newest one is kept for the recording to take.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rf::capture {

// The pointer as the stream's metadata describes it.
struct StreamCursor {
    bool visible = false;
    int x = 0, y = 0; // the hot spot, in stream pixels
    int hotX = 0, hotY = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> argb; // premultiplied, row after row
};

struct StreamFrame {
    uint64_t sequence = 0;   // 0 until the first picture; one more for every picture
    int64_t monotonicNs = 0; // when the producer made it (its PipeWire time)
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // B, G, R, unused; width * 4 bytes a row, top row first
    StreamCursor cursor;
};

class PipeWireFrames {
public:
    // Connects over the portal's PipeWire connection (taken over: closed with the stream) to
    // the node. Null, with the reason, when PipeWire refuses.
    static std::unique_ptr<PipeWireFrames> Connect(int fd, uint32_t node, int frameRate,
                                                   std::string* reason);
    ~PipeWireFrames();
    PipeWireFrames(const PipeWireFrames&) = delete;
    PipeWireFrames& operator=(const PipeWireFrames&) = delete;

    // Calls use(frame) under the frame's lock.
    template <typename Use>
    void WithNewest(Use&& use) const {
        std::lock_guard lock(mutex_);
        use(newest_);
    }
    // Why the stream ended (its node went, the connection broke); empty while it runs.
    std::string Ended() const;

    struct Impl;

private:
    PipeWireFrames();
    friend struct Impl;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
    StreamFrame newest_;
    std::string ended_;
};

} // namespace rf::capture
