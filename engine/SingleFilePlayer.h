// Plays one file: decodes its pictures and sound ahead of the reader on a thread of its own.
#pragma once

#include "engine/AudioDecoder.h"
#include "engine/VideoDecoder.h"
#include "engine_api/ComPtr.h"
#include "engine_api/PlayOptions.h"
#include "engine_api/Sample.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace QorVE::impl {

class SingleFilePlayer {
public:
    SingleFilePlayer() = default;
    SingleFilePlayer(const SingleFilePlayer&) = delete;
    SingleFilePlayer& operator=(const SingleFilePlayer&) = delete;
    ~SingleFilePlayer() { Close(); }

    // Closes what is open, then opens the option's file. True when at least one of the
    // selected streams opened; reads then deliver from the start of the file.
    bool Open(const options::QorVESinglePlayOption& option);
    // Stops the read-ahead and releases the file; safe to call twice.
    void Close();
    // Reads end at this many seconds from the start; nullopt clears the end.
    void SetPlayEnd(std::optional<double> endSeconds);
    // Pictures and sound in play order; false at the end, after Close and when the stream is
    // absent. The sample stays valid until the next read of the same kind or Close.
    bool ReadVideo(EngineSampleRecord* record);
    bool ReadSound(EngineSampleRecord* record);
    bool Seek(double seconds);
    // Length of the open file in seconds (the longer stream), 0 when nothing is open.
    double Duration() const;
    int TimeRate() const { return timeRate_; }

private:
    struct Queue {
        std::deque<ComPtr<QorVEMediaSample>> samples;
        ComPtr<QorVEMediaSample> delivered; // kept alive for the reader until its next read
        bool open = false;
        bool ended = false;
    };

    void ReadAhead();
    bool Read(Queue& queue, EngineSampleRecord* record);
    bool WantsMore(const Queue& queue, size_t limit) const;

    // Lock order: decodeMutex_ before mutex_.
    std::mutex decodeMutex_; // the decoders
    VideoDecoder video_;
    AudioDecoder sound_;

    mutable std::mutex mutex_; // everything below
    std::condition_variable changed_;
    Queue videoQueue_;
    Queue soundQueue_;
    std::optional<double> playEnd_;
    unsigned generation_ = 0; // counts seeks; samples decoded before one are dropped
    bool quit_ = false;
    bool isOpen_ = false;
    double duration_ = 0;
    int timeRate_ = 30;
    std::thread thread_;
};

} // namespace QorVE::impl
