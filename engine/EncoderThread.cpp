/*
 * Runs a bounded queue between the thread that composes pictures and the one that writes them.
 * Push and TryPush add at the back, Run takes from the front, and one condition variable signals
 * both room and work. mutex_ guards the queue and both flags while the thread runs; with depth 0
 * everything happens on the caller's thread without it.
 */
#include "engine/EncoderThread.h"

namespace QorVE::impl {

EncoderThread::EncoderThread(MediaWriter& writer, std::function<bool(int64_t)> afterPicture,
                             size_t depth)
    : writer_(writer), afterPicture_(std::move(afterPicture)), depth_(depth) {
    if (depth_ > 0)
        thread_ = std::thread([this] { Run(); });
}

EncoderThread::~EncoderThread() {
    Stop(true);
}

// Runs without the lock held, so pushing can go on during a slow encode. written_ counts
// successful writes from 0, whatever index the picture carries.
bool EncoderThread::Write(QorVEMediaSample* picture, int64_t index) {
    if (!writer_.WritePicture(picture, index))
        return false;
    return !afterPicture_ || afterPicture_(written_++);
}

bool EncoderThread::Push(ComPtr<QorVEMediaSample> picture, int64_t index) {
    // No thread means depth 0 or a stopped encoder; closed_ tells the two apart.
    if (!thread_.joinable()) {
        if (failed_ || closed_)
            return false;
        failed_ = !Write(picture.Get(), index);
        return !failed_;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || waiting_.size() < depth_; });
    if (failed_ || closed_)
        return false;
    waiting_.push_back({std::move(picture), index});
    changed_.notify_all();
    return true;
}

EncoderThread::Offer EncoderThread::TryPush(ComPtr<QorVEMediaSample> picture, int64_t index) {
    if (!thread_.joinable())
        return Push(std::move(picture), index) ? Offer::Taken : Offer::Failed;
    std::lock_guard lock(mutex_);
    if (failed_ || closed_)
        return Offer::Failed;
    if (waiting_.size() >= depth_)
        return Offer::Full;
    waiting_.push_back({std::move(picture), index});
    changed_.notify_all();
    return Offer::Taken;
}

void EncoderThread::Run() {
    for (;;) {
        Waiting next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
            // Empty here implies closed_. Pictures left in the queue at Finish are therefore
            // written before the thread ends.
            if (waiting_.empty())
                return;
            next = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
        }
        const bool written = Write(next.picture.Get(), next.index);
        // Released here, before the next wait, so that a picture's memory goes back while the
        // job composes rather than whenever the queue moves on.
        next.picture = {};
        if (!written) {
            std::lock_guard lock(mutex_);
            // Setting the flag and waking everyone frees a Push that waits for room nobody would
            // make any more.
            failed_ = true;
            waiting_.clear();
            changed_.notify_all();
            return;
        }
    }
}

void EncoderThread::Stop(bool drop) {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (drop)
            waiting_.clear();
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

bool EncoderThread::Finish() {
    Stop(false);
    return !failed_;
}

} // namespace QorVE::impl
