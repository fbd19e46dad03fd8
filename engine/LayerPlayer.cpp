/*
 * Plays a layer graph as two streams, pictures and mixed sound. Opening it builds both and starts
 * a thread that mixes blocks into a bounded queue for ReadSound, while ReadFrameSet takes pictures
 * by a running frame number. Each stream has its own mutex; code that needs both takes them
 * together or the video one first. A seek moves both positions under both locks and raises a
 * generation number, which makes the mixing thread drop the block it is working on.
 */
#include "engine/LayerPlayer.h"

#include "engine/TimeTolerance.h"
#include "engine_api/SampleRates.h"

#include <algorithm>
#include <cmath>

namespace QorVE::impl {
namespace {

// About a quarter of a second of pictures; half a second of sound in blocks of one frame.
constexpr size_t kFramesAhead = 8;
constexpr size_t kSoundBlocksAhead = 16;

// Sample times are stamped in whole frames of the graph's rate.
int TimeRateOf(double frameRate) {
    // 29.97 gives 30; a rate under one half would round to 0, so 1 is the least.
    return std::max(1, static_cast<int>(std::lround(frameRate)));
}

} // namespace

bool LayerPlayer::Open(const options::QorVELayerPlayOption& option) {
    Close();
    double fps = option.GetFrameRate();
    if (!std::isfinite(fps) || fps <= 0 || fps > 240)
        fps = 30;
    std::vector<LayerSpec> layers = CopyLayers(option.GetLayers());
    double duration = TimeStampToSeconds(option.GetDuration());
    // Written as a negation so that a NaN duration also falls back to the graph's end.
    if (!(duration > 0))
        duration = GraphEnd(layers);
    const int rate = option.GetSampleRate() >= 8000 && option.GetSampleRate() <= 192000
                         ? option.GetSampleRate()
                         : kDefaultSampleRate;
    const int channels = option.GetChannels() == 1 ? 1 : 2;
    const PictureSize box{std::max(0, option.GetFrameWidth()),
                          std::max(0, option.GetFrameHeight())};

    const size_t aheadBytes =
        option.GetAheadBytes() > 0 ? static_cast<size_t>(option.GetAheadBytes()) : kGraphAheadBytes;
    std::scoped_lock locks(videoMutex_, mutex_);
    frames_ = std::make_unique<GraphFrames>(layers, box, fps, 0.0, kFramesAhead, GraphKind::Preview,
                                            aheadBytes);
    nextFrame_ = 0;
    mixer_ = std::make_unique<SoundMixer>(std::move(layers), rate, channels);
    sound_.clear();
    nextSample_ = 0;
    // Counted in sample frames, whatever the channel count: 2.5 s at 48000 is 120000.
    totalSamples_ = static_cast<int64_t>(std::llround(duration * rate));
    frameRate_ = fps;
    duration_ = duration;
    // The play end of an earlier graph is dropped, so one for this graph has to be set after Open.
    playEnd_.reset();
    quit_ = false;
    open_ = true;
    mixThread_ = std::thread([this] { MixAhead(); });
    return true;
}

// The flags are set under the lock, then the wake-up reaches both the mixing thread and a
// ReadSound that waits. The join runs without the lock, which the thread needs in order to leave
// its loop, and the mixer goes only after it because Mix runs unlocked.
void LayerPlayer::Close() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        open_ = false;
    }
    changed_.notify_all();
    if (mixThread_.joinable())
        mixThread_.join();
    std::scoped_lock locks(videoMutex_, mutex_);
    frames_.reset();
    deliveredPictures_.clear();
    mixer_.reset();
    sound_.clear();
    deliveredSound_.Reset();
    duration_ = 0;
}

bool LayerPlayer::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void LayerPlayer::SetPlayEnd(std::optional<double> endSeconds) {
    {
        std::lock_guard lock(mutex_);
        playEnd_ = endSeconds;
    }
    changed_.notify_all();
}

double LayerPlayer::Duration() const {
    std::lock_guard lock(mutex_);
    return duration_;
}

int LayerPlayer::TimeRate() const {
    std::lock_guard lock(mutex_);
    return TimeRateOf(frameRate_);
}

// Called with mutex_ held. The kEdge tolerance keeps a time that rounding left just short of the
// end from counting as one more frame.
bool LayerPlayer::PastEnd(double t) const {
    return t >= duration_ - kEdge || (playEnd_ && t >= *playEnd_ - kEdge);
}

bool LayerPlayer::ReadFrameSet(EngineFrameSetRecord* record) {
    if (!record)
        return false;
    std::lock_guard videoLock(videoMutex_);
    // Releases the previous set even when this read then returns false.
    deliveredPictures_.clear();
    int rate = 30;
    {
        std::lock_guard lock(mutex_);
        if (!open_ || !frames_ || PastEnd(frames_->TimeOf(nextFrame_)))
            return false;
        rate = TimeRateOf(frameRate_);
    }
    // mutex_ is free again here, so waiting for pictures holds up neither the mixing nor
    // ReadSound.
    const int64_t n = nextFrame_++;
    std::vector<LayerPictures> pictures = frames_->Take(n);
    record->images.assign(pictures.size(), nullptr);
    record->masks.assign(pictures.size(), nullptr);
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The record gets plain pointers, null where a layer shows nothing; deliveredPictures_
        // holds the references that keep them valid.
        record->images[i] = pictures[i].image.Get();
        record->masks[i] = pictures[i].mask.Get();
        deliveredPictures_.push_back(std::move(pictures[i].image));
        deliveredPictures_.push_back(std::move(pictures[i].mask));
    }
    record->time = TimeStampFromSeconds(frames_->TimeOf(n), rate);
    return true;
}

void LayerPlayer::MixAhead() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (sound_.size() >= kSoundBlocksAhead || nextSample_ >= totalSamples_ || !mixer_) {
            changed_.wait(lock);
            continue;
        }
        const int64_t first = nextSample_;
        const unsigned generation = generation_;
        const int rate = mixer_->SampleRate();
        // One picture frame's worth of sound: 48000 at 30 fps gives 1600. The last block is cut to
        // what is left of the total.
        const int block = std::max(1, static_cast<int>(std::lround(rate / frameRate_)));
        const int count = static_cast<int>(std::min<int64_t>(block, totalSamples_ - first));
        const int timeRate = TimeRateOf(frameRate_);
        lock.unlock();
        const std::vector<int16_t> mixed = mixer_->Mix(first, count);
        std::vector<BYTE> bytes(mixed.size() * 2);
        std::copy_n(reinterpret_cast<const BYTE*>(mixed.data()), bytes.size(), bytes.begin());
        const double seconds = static_cast<double>(first) / rate;
        ComPtr<SoundSample> sample =
            SoundSample::Create(std::move(bytes), rate, mixer_->Channels(), seconds,
                                TimeStampFromSeconds(seconds, timeRate));
        lock.lock();
        // A seek came during the mix: this block belongs to the old position, and nextSample_
        // already holds the new one.
        if (generation != generation_)
            continue;
        if (sample)
            sound_.emplace_back(sample.Detach(), kAdopt);
        // Moves on even when no sample could be made, so a failure leaves a gap rather than mixing
        // the same block again.
        nextSample_ = first + count;
        changed_.notify_all();
    }
}

bool LayerPlayer::ReadSound(EngineFrameSetRecord* record) {
    if (!record)
        return false;
    std::unique_lock lock(mutex_);
    deliveredSound_.Reset();
    changed_.wait(lock, [&] { return !open_ || !sound_.empty() || nextSample_ >= totalSamples_; });
    if (!open_ || sound_.empty())
        return false;
    ComPtr<QorVEMediaSample> sample = sound_.front();
    // The block stays queued, so it can still be read once the play end is moved later or lifted.
    if (playEnd_ && sample->TimeSeconds() >= *playEnd_ - kEdge)
        return false;
    sound_.pop_front();
    deliveredSound_ = sample;
    record->images.assign(1, sample.Get());
    record->masks.clear();
    record->time = sample->Time();
    changed_.notify_all();
    return true;
}

bool LayerPlayer::Seek(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return false;
    std::scoped_lock locks(videoMutex_, mutex_);
    if (!open_ || !frames_ || !mixer_)
        return false;
    // The frame whose time span holds the position.
    const auto n = static_cast<int64_t>(std::floor(seconds * frameRate_ + kEdge));
    frames_->Restart(n);
    nextFrame_ = n;
    deliveredPictures_.clear();
    ++generation_;
    sound_.clear();
    deliveredSound_.Reset();
    // Sound starts at the exact position, pictures at the start of their frame: 0.05 s at 30 fps
    // and 48000 gives frame 1 and sample 2400. Past the end it stops at the total, which leaves
    // nothing to mix.
    nextSample_ =
        std::min(totalSamples_, static_cast<int64_t>(std::llround(seconds * mixer_->SampleRate())));
    changed_.notify_all();
    // False here still means both streams have moved.
    return seconds < duration_;
}

} // namespace QorVE::impl
