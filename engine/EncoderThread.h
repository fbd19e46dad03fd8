// Converts and encodes a job's composed pictures on a thread of its own, in the order they are
// given, so that the job composes frame n + 1 while frame n is converted and encoded.
//
// Threads: Push and Finish belong to the job's thread. Between the constructor and Finish (or
// the destructor) the writer is the encoder thread's alone; its Failure() may be read again
// once Finish has returned.
#pragma once

#include "engine/MediaWriter.h"
#include "engine_api/ComPtr.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace QorVE::impl {

class EncoderThread {
public:
    // afterPicture(n) runs on the encoder thread once picture n is written (the job hands its
    // sound up to that frame over there); false from it stops the thread like a failed write.
    // With depth 0 there is no thread: Push writes at once on the caller's.
    EncoderThread(MediaWriter& writer, std::function<bool(int64_t)> afterPicture, size_t depth);
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;
    // Drops the pictures still waiting and joins the thread.
    ~EncoderThread();

    // Blocks while depth pictures wait. False once a write has failed. index is the picture's
    // frame number in the output (see MediaWriter::WritePicture).
    bool Push(ComPtr<QorVEMediaSample> picture, int64_t index = -1);
    enum class Offer { Taken, Full, Failed };
    // Push without waiting: a recording drops the picture rather than fall behind the clock.
    Offer TryPush(ComPtr<QorVEMediaSample> picture, int64_t index);
    // Waits until every picture pushed is written and stops the thread; false when a write
    // failed. Later calls return the same.
    bool Finish();

private:
    struct Waiting {
        ComPtr<QorVEMediaSample> picture;
        int64_t index = -1;
    };
    bool Write(QorVEMediaSample* picture, int64_t index);
    void Run();
    void Stop(bool drop);

    MediaWriter& writer_;
    const std::function<bool(int64_t)> afterPicture_;
    const size_t depth_;
    int64_t written_ = 0; // the encoder thread's (or, without one, the caller's)

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Waiting> waiting_;
    bool closed_ = false;
    bool failed_ = false;
    std::thread thread_;
};

} // namespace QorVE::impl
