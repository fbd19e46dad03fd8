// Plays a graph of layers: frame sets at the graph's frame rate and its mixed sound, both
// decoded ahead of the readers.
#pragma once

#include "engine/GraphFrames.h"
#include "engine/SoundMixer.h"
#include "engine_api/PlayOptions.h"
#include "engine_api/Sample.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace QorVE::impl {

class LayerPlayer {
public:
    LayerPlayer() = default;
    LayerPlayer(const LayerPlayer&) = delete;
    LayerPlayer& operator=(const LayerPlayer&) = delete;
    ~LayerPlayer() { Close(); }

    // Closes what is open, then opens the option's graph; reads deliver from its start.
    bool Open(const options::QorVELayerPlayOption& option);
    void Close();
    bool IsOpen() const;
    void SetPlayEnd(std::optional<double> endSeconds);
    // One picture and one mask entry per layer. The samples stay valid until the next read
    // of the same kind or Close.
    bool ReadFrameSet(EngineFrameSetRecord* record);
    // The next block of the mix as the first image entry.
    bool ReadSound(EngineFrameSetRecord* record);
    bool Seek(double seconds);
    double Duration() const;
    int TimeRate() const;

    // The bound of the open graph's pictures decoded ahead, 0 while closed (tests).
    size_t AheadBytes() const {
        std::lock_guard lock(videoMutex_);
        return frames_ ? frames_->AheadBytes() : 0;
    }

private:
    void MixAhead();
    bool PastEnd(double t) const;

    // The video side: one reader at a time.
    mutable std::mutex videoMutex_;
    std::unique_ptr<GraphFrames> frames_;
    int64_t nextFrame_ = 0;
    std::vector<ComPtr<QorVEMediaSample>> deliveredPictures_;

    mutable std::mutex mutex_; // everything below
    std::condition_variable changed_;
    std::unique_ptr<SoundMixer> mixer_; // the mixing thread's alone while it runs
    std::deque<ComPtr<QorVEMediaSample>> sound_;
    ComPtr<QorVEMediaSample> deliveredSound_;
    int64_t nextSample_ = 0; // the sample frame the mixing thread mixes next
    int64_t totalSamples_ = 0;
    unsigned generation_ = 0;
    bool open_ = false;
    bool quit_ = false;
    double frameRate_ = 30;
    double duration_ = 0;
    std::optional<double> playEnd_;
    std::thread mixThread_;
};

} // namespace QorVE::impl
