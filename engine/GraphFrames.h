// The frame sets of a graph, frame n at origin + n / frame rate, decoded ahead of the reader.
//
// Threads: the constructor starts one thread that decodes frame sets ahead, in frame order; the
// pictures of one frame set are decoded at once on the process's row pool (rfpar), each
// distinct picture once, however many layers show it (a produce's cell decoders add threads of
// their own, see CellDecoderThreads). The destructor joins that thread, waiting for the frame
// set in progress, which stops at its next picture. Take and Restart belong to one consumer
// thread at a time (a job's own thread, or whoever holds LayerPlayer's videoMutex_: its video
// reader and its Seek); they must not run concurrently with each other or with the destructor.
#pragma once

#include "engine/LayerPictureSource.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace QorVE::impl {

// What a graph's frames are for: a preview plays them as they come, a produce renders them as
// fast as the cores allow.
enum class GraphKind { Preview, Produce };

// Decoding threads for each cell of a graph of `layers` layers on `cores` cores. The layers'
// pictures are decoded side by side, one per core, so a preview keeps one thread per cell (its
// frames come at the play rate, and the editor's other work needs the cores); a produce shares
// the cores beyond one per layer out among the layers.
int CellDecoderThreads(GraphKind kind, size_t layers, int cores);

// Whether the picture of layer `layer` at timeline second `seconds` hides every layer below it
// in the composed frame, true only where that is certain; asked first with no picture (could
// the layer hide them, given an opaque picture that fills the frame?), then with the decoded
// picture. Runs on the graph's decoding thread.
using HidesBelowTest =
    std::function<bool(size_t layer, double seconds, const QorVEMediaSample* picture)>;

// The most bytes of pictures a graph decodes ahead (at least one frame set is always ahead).
inline constexpr size_t kGraphAheadBytes = size_t{256} << 20;

class GraphFrames {
public:
    // Each cell decodes on CellDecoderThreads(kind, layers, usable cores) threads; a produce's
    // pictures keep their decoded planes for the encoder. At most `ahead` frame sets, and no
    // more than aheadBytes of their pictures, are decoded ahead. With a hides-below test the
    // layers are decoded from the top down: under a layer whose picture hides them, the layers
    // below are not decoded for that frame (their readers are let go) and have no picture.
    GraphFrames(const std::vector<LayerSpec>& layers, PictureSize box, double frameRate,
                double origin, size_t ahead, GraphKind kind, size_t aheadBytes = kGraphAheadBytes,
                HidesBelowTest hidesBelow = {});
    GraphFrames(const GraphFrames&) = delete;
    GraphFrames& operator=(const GraphFrames&) = delete;
    ~GraphFrames();

    size_t LayerCount() const { return layers_.size(); }
    size_t AheadBytes() const { return aheadBytes_; }
    double TimeOf(int64_t n) const { return origin_ + static_cast<double>(n) / frameRate_; }
    // Drops every decoded frame set and goes on from frame first; a frame set in progress
    // stops at its next picture. Does not block on decoding (it takes the lock only briefly).
    void Restart(int64_t first);
    // The pictures of every layer at frame n, in layer order. Blocks until frame n is decoded;
    // asking for a frame behind the decoding restarts it from that frame. *hiddenBelow (when
    // given) receives the layer whose picture hides those below it, 0 when none is hidden.
    std::vector<LayerPictures> Take(int64_t n, size_t* hiddenBelow = nullptr);
    // Pictures decoded and readers opened since the start (tests).
    uint64_t DecodedCount() const { return readers_.DecodedCount(); }
    uint64_t OpenedCount() const { return readers_.OpenedCount(); }

private:
    struct FrameSet {
        int64_t n = 0;
        std::vector<LayerPictures> pictures;
        size_t bytes = 0;
        size_t hiddenBelow = 0;
    };

    void Run();
    // False when a Restart or the destructor came first.
    bool Decode(int64_t n, unsigned generation, FrameSet& out);
    // The highest layer below `top` that may hide the layers below it at second t; top when
    // none may.
    size_t PossibleHider(const std::vector<LayerRequest>& wanted, size_t top, double t) const;
    // Runs the decodes from `first` on of the readers' plan into pictures; false when stale.
    bool DecodePlanned(size_t first, unsigned generation,
                       std::vector<ComPtr<PictureSample>>& pictures);
    bool Stale(unsigned generation) const;
    bool RoomAhead() const; // caller holds mutex_

    const double frameRate_;
    const double origin_;
    const std::vector<LayerSpec> layers_;
    const size_t ahead_;
    const size_t aheadBytes_;
    const HidesBelowTest hidesBelow_;
    SharedCellReaders readers_; // the decoding thread's alone

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FrameSet> queue_;
    size_t queuedBytes_ = 0;
    int64_t next_ = 0; // the frame decoded next
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace QorVE::impl
