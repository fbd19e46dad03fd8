/*
 * Decodes a file's pictures and sound on one background thread into two bounded queues that the
 * readers empty. Open starts the thread, ReadAhead fills the queue that lags, Read takes from the
 * front, and Seek empties both while the thread runs on. mutex_ guards the queues and flags, and
 * changed_ lets the thread and the readers wake each other. The decoders have a lock of their own,
 * so a queued sample can be taken while the next one is being decoded.
 */
#include "engine/SingleFilePlayer.h"

#include "engine/MediaFile.h"
#include "engine/StreamInfoImpl.h"
#include "engine_api/SampleRates.h"

#include <algorithm>
#include <cmath>

namespace QorVE::impl {
namespace {

// About a quarter of a second of pictures at 30 per second, and of sound in decoder-sized
// pieces: enough to ride over a slow key frame, small enough that a seek wastes little.
constexpr size_t kVideoAhead = 8;
constexpr size_t kSoundAhead = 16;

} // namespace

bool SingleFilePlayer::Open(const options::QorVESinglePlayOption& option) {
    Close();
    const std::string path = WidePathToUtf8(option.GetSourcePath());
    ComPtr<MediaInfo> info = ProbeMediaFile(path, false);
    if (!info)
        return false;
    const int streams = option.GetStreams();
    const double fps = option.GetFrameRate();
    // The option's rate wins, then the file's, then 30. Rates are rounded to whole numbers: 29.97
    // becomes 30, while 0.4 becomes 0 and falls through to the next choice.
    int timeRate = fps > 0 ? static_cast<int>(std::lround(fps)) : 0;
    if (timeRate <= 0 && info->video_ && info->video_->GetFrameRate() > 0)
        timeRate = static_cast<int>(std::lround(info->video_->GetFrameRate()));
    if (timeRate <= 0)
        timeRate = 30;

    std::lock_guard decodeLock(decodeMutex_);
    const bool wantVideo = (streams & options::kStreamsVideo) && info->video_;
    const bool wantSound = (streams & options::kStreamsSound) && info->audio_;
    const bool videoOpen = wantVideo && video_.Open(path, std::max(0, option.GetWidth()),
                                                    std::max(0, option.GetHeight()), timeRate);
    const int rate = option.GetSampleRate() > 0 ? option.GetSampleRate() : kDefaultSampleRate;
    const int channels = option.GetChannels() == 1 ? 1 : 2;
    const bool soundOpen = wantSound && sound_.Open(path, rate, channels, timeRate);
    if (!videoOpen && !soundOpen)
        return false;

    double duration = 0;
    if (videoOpen)
        duration = info->video_->GetDuration();
    if (soundOpen)
        duration = std::max(duration, info->audio_->GetDuration());
    if (VETimeStamp* out = option.GetLengthOut())
        *out = TimeStampFromSeconds(duration, timeRate);

    // The new thread's first step is to take mutex_, so it cannot see the state half set. Close
    // has joined the old thread; assigning over a joinable one would terminate the program.
    std::lock_guard lock(mutex_);
    videoQueue_ = Queue();
    soundQueue_ = Queue();
    videoQueue_.open = videoOpen;
    soundQueue_.open = soundOpen;
    playEnd_.reset();
    quit_ = false;
    isOpen_ = true;
    duration_ = duration;
    timeRate_ = timeRate;
    thread_ = std::thread([this] { ReadAhead(); });
    return true;
}

void SingleFilePlayer::Close() {
    {
        // Set under the lock, so that ReadAhead cannot miss the wake-up between testing quit_ and
        // starting to wait.
        std::lock_guard lock(mutex_);
        quit_ = true;
        isOpen_ = false;
    }
    changed_.notify_all();
    // Join before taking decodeMutex_: the thread may need that lock to finish its last decode,
    // and holding it here would deadlock.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard decodeLock(decodeMutex_);
    video_ = VideoDecoder();
    sound_ = AudioDecoder();
    std::lock_guard lock(mutex_);
    videoQueue_ = Queue();
    soundQueue_ = Queue();
    duration_ = 0;
}

void SingleFilePlayer::SetPlayEnd(std::optional<double> endSeconds) {
    {
        std::lock_guard lock(mutex_);
        playEnd_ = endSeconds;
    }
    changed_.notify_all();
}

double SingleFilePlayer::Duration() const {
    std::lock_guard lock(mutex_);
    return duration_;
}

bool SingleFilePlayer::WantsMore(const Queue& queue, size_t limit) const {
    return queue.open && !queue.ended && queue.samples.size() < limit;
}

void SingleFilePlayer::ReadAhead() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        const bool wantVideo = WantsMore(videoQueue_, kVideoAhead);
        const bool wantSound = WantsMore(soundQueue_, kSoundAhead);
        if (!wantVideo && !wantSound) {
            changed_.wait(lock);
            continue;
        }
        // Keep both kinds level in time, so that a reader of one is never starved by the
        // other's full queue.
        bool doVideo = wantVideo;
        if (wantVideo && wantSound) {
            // An empty queue counts as -1 and so goes first; with both empty, pictures do. With
            // tails at 0.20 s for pictures and 0.25 s for sound, a picture is decoded next.
            const double videoTail =
                videoQueue_.samples.empty() ? -1 : videoQueue_.samples.back()->TimeSeconds();
            const double soundTail =
                soundQueue_.samples.empty() ? -1 : soundQueue_.samples.back()->TimeSeconds();
            doVideo = videoTail <= soundTail;
        }
        // mutex_ must be released before decodeMutex_ is taken, to keep the lock order that Seek
        // also follows.
        lock.unlock();
        ComPtr<QorVEMediaSample> sample;
        unsigned generation = 0;
        {
            std::lock_guard decodeLock(decodeMutex_);
            {
                std::lock_guard stateLock(mutex_);
                // Read while holding decodeMutex_, which Seek holds throughout, so the number
                // cannot change during the decode.
                generation = generation_;
            }
            if (doVideo)
                sample = ComPtr<QorVEMediaSample>(video_.Next().Detach(), kAdopt);
            else
                sample = ComPtr<QorVEMediaSample>(sound_.Next().Detach(), kAdopt);
        }
        lock.lock();
        // A seek came between the decode and this lock: the sample, or the end it reported,
        // belongs to the old position and is dropped.
        if (generation != generation_)
            continue;
        Queue& queue = doVideo ? videoQueue_ : soundQueue_;
        if (sample)
            queue.samples.push_back(std::move(sample));
        else
            queue.ended = true;
        changed_.notify_all();
    }
}

bool SingleFilePlayer::Read(Queue& queue, EngineSampleRecord* record) {
    if (!record)
        return false;
    std::unique_lock lock(mutex_);
    // The previous sample is let go before the wait, so it is gone even if this read returns
    // false.
    queue.delivered.Reset();
    changed_.wait(lock,
                  [&] { return !isOpen_ || !queue.open || !queue.samples.empty() || queue.ended; });
    if (!isOpen_ || queue.samples.empty())
        return false;
    ComPtr<QorVEMediaSample> sample = queue.samples.front();
    // A sample that starts at or after the play end is not played.
    if (playEnd_ && sample->TimeSeconds() >= *playEnd_ - 1e-9)
        return false;
    queue.samples.pop_front();
    queue.delivered = sample;
    record->sample = sample.Get();
    record->time = sample->Time();
    changed_.notify_all();
    return true;
}

bool SingleFilePlayer::ReadVideo(EngineSampleRecord* record) {
    return Read(videoQueue_, record);
}

bool SingleFilePlayer::ReadSound(EngineSampleRecord* record) {
    return Read(soundQueue_, record);
}

bool SingleFilePlayer::Seek(double seconds) {
    if (!std::isfinite(seconds))
        return false;
    // Waits for a decode in progress and keeps the thread off the decoders until the queues are
    // cleared.
    std::lock_guard decodeLock(decodeMutex_);
    bool videoOk = false;
    bool soundOk = false;
    bool videoOpen = false;
    bool soundOpen = false;
    {
        std::lock_guard lock(mutex_);
        if (!isOpen_)
            return false;
        videoOpen = videoQueue_.open;
        soundOpen = soundQueue_.open;
    }
    if (videoOpen)
        videoOk = video_.Seek(seconds);
    if (soundOpen)
        soundOk = sound_.Seek(seconds);
    {
        std::lock_guard lock(mutex_);
        // Clearing the queues is not enough, as the thread may hold a decoded sample it has not
        // queued yet; the new number makes it drop that one.
        ++generation_;
        for (Queue* queue : {&videoQueue_, &soundQueue_}) {
            queue->samples.clear();
            queue->delivered.Reset();
        }
        // A stream that cannot reach the position has nothing more to give.
        videoQueue_.ended = !videoOk;
        soundQueue_.ended = !soundOk;
    }
    // Wakes the thread, which may be asleep after both streams ended or their queues filled, and
    // the readers.
    changed_.notify_all();
    return videoOk || soundOk;
}

} // namespace QorVE::impl
