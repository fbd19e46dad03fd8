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

bool EncoderThread::Write(QorVEMediaSample* picture) {
    if (!writer_.WritePicture(picture))
        return false;
    return !afterPicture_ || afterPicture_(written_++);
}

bool EncoderThread::Push(ComPtr<QorVEMediaSample> picture) {
    if (!thread_.joinable()) {
        if (failed_ || closed_)
            return false;
        failed_ = !Write(picture.Get());
        return !failed_;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || waiting_.size() < depth_; });
    if (failed_ || closed_)
        return false;
    waiting_.push_back(std::move(picture));
    changed_.notify_all();
    return true;
}

void EncoderThread::Run() {
    for (;;) {
        ComPtr<QorVEMediaSample> picture;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
            if (waiting_.empty())
                return;
            picture = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
        }
        const bool written = Write(picture.Get());
        // Released here, before the next wait, so that a picture's memory goes back while the
        // job composes rather than whenever the queue moves on.
        picture = {};
        if (!written) {
            std::lock_guard lock(mutex_);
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
