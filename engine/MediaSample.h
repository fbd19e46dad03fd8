// Our picture and sound samples.
#pragma once

#include "engine/FfmpegHolders.h"
#include "engine/RefCounted.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Sample.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace QorVE::impl {

// A 32-bit picture with a pitch of exactly width x 4 bytes.
class PictureSample final : public RefCounted<QorVEMediaSample> {
public:
    // Null for a size below 1 or when the memory cannot be had. Create clears the pixels to
    // 0; CreateUncleared leaves them as found, for callers that write every one of them.
    static ComPtr<PictureSample> Create(INT width, INT height);
    static ComPtr<PictureSample> CreateUncleared(INT width, INT height);
    // Over a pool block of width x height x 4 bytes, taken over (given back when this fails).
    static ComPtr<PictureSample> Adopt(INT width, INT height, BYTE* block);

    int Kind() const override { return kSampleKindPicture; }
    QorVEMediaSample* Keep() override {
        AddRef();
        return this;
    }
    INT Width() const override { return width_; }
    INT Height() const override { return height_; }
    INT BitsPerPixel() const override { return 32; }
    UINT ByteLength() const override { return static_cast<UINT>(bytes_); }
    BYTE* Pixels() override {
        touched_.store(true, std::memory_order_relaxed);
        return pixels_.get();
    }
    const BYTE* ReadOnlyPixels() override { return pixels_.get(); }
    INT Pitch() const override { return width_ * 4; }
    bool Opaque() const override { return opaque_; }
    void SetOpaque(bool opaque) { opaque_ = opaque; }

    // The decoded planes the pixels were converted from, kept beside them (a reference, not a
    // copy) for an encoder that takes the same planes: the pixels must show exactly this
    // picture, at its size, everywhere but inside `differs` (image rows, top first; empty: the
    // whole picture shows the planes).
    void KeepSource(FramePtr frame, RECT differs = {}) {
        source_ = std::move(frame);
        differs_ = differs;
        touched_.store(false, std::memory_order_relaxed);
    }
    // Those planes while nothing can have written the pixels since (Pixels() was never asked
    // for); null otherwise. Without `differs`, only planes the whole picture shows; with it,
    // also planes it shows outside *differs, which is set (empty for the whole picture).
    const AVFrame* UntouchedSource(RECT* differs = nullptr) const {
        if (touched_.load(std::memory_order_relaxed) || !source_)
            return nullptr;
        const bool whole = differs_.right <= differs_.left || differs_.bottom <= differs_.top;
        if (differs)
            *differs = whole ? RECT{} : differs_;
        else if (!whole)
            return nullptr;
        return source_.get();
    }

    const BYTE* Data() const override { return nullptr; }
    UINT Offset() const override { return 0; }
    UINT Length() const override { return 0; }
    void SetRange(UINT, UINT) override {}
    INT SampleRate() const override { return 0; }
    INT Channels() const override { return 0; }

    double TimeSeconds() const override { return seconds_; }
    VETimeStamp Time() const override { return time_; }
    void SetTime(double seconds, VETimeStamp time) {
        seconds_ = seconds;
        time_ = time;
    }

private:
    PictureSample(INT width, INT height);
    ~PictureSample() override = default;

    static ComPtr<PictureSample> Make(INT width, INT height, bool cleared);

    // Hands the pixels back to the shared block pool, which gives them to the next picture of
    // the size: decoding and composing make and drop several frames a frame time.
    struct BlockDeleter {
        void operator()(BYTE* block) const;
    };

    INT width_;
    INT height_;
    std::unique_ptr<BYTE, BlockDeleter> pixels_;
    size_t bytes_ = 0;
    bool opaque_ = false;
    double seconds_ = 0;
    VETimeStamp time_;
    FramePtr source_;
    RECT differs_{};
    std::atomic<bool> touched_{false};
};

// 16-bit signed interleaved sound with a read position.
class SoundSample final : public RefCounted<QorVEMediaSample> {
public:
    static ComPtr<SoundSample> Create(std::vector<BYTE> bytes, INT sampleRate, INT channels,
                                      double seconds, VETimeStamp time);

    int Kind() const override { return kSampleKindSound; }
    QorVEMediaSample* Keep() override {
        AddRef();
        return this;
    }
    INT Width() const override { return 0; }
    INT Height() const override { return 0; }
    INT BitsPerPixel() const override { return 0; }
    UINT ByteLength() const override { return static_cast<UINT>(bytes_.size()); }
    BYTE* Pixels() override { return nullptr; }
    INT Pitch() const override { return 0; }

    const BYTE* Data() const override { return bytes_.data() + offset_; }
    UINT Offset() const override { return offset_; }
    UINT Length() const override { return length_; }
    void SetRange(UINT offset, UINT length) override;
    INT SampleRate() const override { return rate_; }
    INT Channels() const override { return channels_; }

    double TimeSeconds() const override { return seconds_; }
    VETimeStamp Time() const override { return time_; }

private:
    SoundSample() = default;
    ~SoundSample() override = default;

    std::vector<BYTE> bytes_;
    UINT offset_ = 0;
    UINT length_ = 0;
    INT rate_ = 0;
    INT channels_ = 0;
    double seconds_ = 0;
    VETimeStamp time_;
};

} // namespace QorVE::impl
