/*
 * Adds the sound of several files into one output file. The writer is opened first because its
 * rate is the one every input is decoded to, after which samples can be added one to one. Each
 * round tops up a queue per input, sums what the queues hold and writes one block, until all
 * queues are empty.
 */
#include "engine/AudioDecoder.h"
#include "engine/Jobs.h"
#include "engine/MediaFile.h"
#include "engine/MediaWriter.h"
#include "engine/SoundMixer.h"
#include "engine/StreamInfoImpl.h"
#include "engine_api/FormatIds.h"
#include "engine_api/SampleRates.h"

#include <algorithm>
#include <deque>

namespace QorVE::impl {
namespace {

struct MixInput {
    AudioDecoder decoder;
    // Decoded samples not yet mixed, left and right in turn, so two entries make one sample frame.
    std::deque<int16_t> fifo;
    // Says that the decoder has no more to give; the queue may still hold samples, which are mixed
    // all the same.
    bool ended = false;
};

constexpr const char* kJob = "mix";

} // namespace

int RunMixJob(const MixAudioOption& option, QorVETranscoderCallback* callback) {
    const std::string path = WidePathToUtf8(option.outputPath_.c_str());
    if (option.inputs_.empty())
        return FailJob(callback, kJob, path, "no input");
    AudioOutput audio;
    if (option.audio_) {
        audio.codecId = option.audio_->GetCodecId();
        audio.sampleRate = option.audio_->GetSampleRate() > 0 ? option.audio_->GetSampleRate()
                                                              : kMixDefaultSampleRate;
        audio.channels = option.audio_->GetChannels() > 0 ? option.audio_->GetChannels() : 2;
        audio.bitRate = option.audio_->GetBitRate();
    }
    // Serves both a missing stream description and one that names no codec.
    if (!audio.codecId)
        audio.codecId = kCodecAac;
    MediaWriter writer;
    std::string reason;
    if (!writer.Open(path, option.containerId_, nullptr, &audio, 2, &reason))
        return FailJob(callback, kJob, path, reason);
    const int rate = writer.SoundRate();

    std::vector<std::unique_ptr<MixInput>> inputs;
    double longest = 0;
    for (const std::wstring& wide : option.inputs_) {
        const std::string inputPath = WidePathToUtf8(wide.c_str());
        ComPtr<MediaInfo> info = ProbeMediaFile(inputPath, false);
        auto input = std::make_unique<MixInput>();
        // An input that cannot be read would silently drop a whole source from the recording.
        if (!info || !info->audio_ || !input->decoder.Open(inputPath, rate, 2, 30))
            return FailJob(callback, kJob, path,
                           "cannot read the sound of \"" + inputPath + "\"" +
                               (info && !info->audio_ ? ": the file has no sound" : ""));
        // The mix lasts as long as its longest input; this value only scales the progress.
        longest = std::max(longest, info->audio_->GetDuration());
        inputs.push_back(std::move(input));
    }
    // At least 1, so that inputs without a known duration do not give a total of zero.
    const double total = std::max(1.0, longest * rate);
    constexpr size_t kBlock = 4096; // sample frames
    int64_t done = 0;
    for (;;) {
        if (!KeepGoing(callback))
            return FinishJob(callback, kJobCancelled);
        bool any = false;
        for (auto& in : inputs) {
            if (!in->ended)
                in->ended = !in->decoder.AppendTo(in->fifo, kBlock * 2);
            any = any || !in->fifo.empty();
        }
        if (!any)
            break;
        // The fullest queue sets the block, up to kBlock. With 8192 and 3000 samples queued that
        // is 4096 frames; the second input adds to the first 3000 samples and is silent for the
        // rest.
        size_t frames = 0;
        for (auto& in : inputs)
            frames = std::max(frames, std::min(kBlock, in->fifo.size() / 2));
        // Summed in 32 bits, since two samples of 30000 already exceed 16; the narrowing comes
        // once, after all inputs are in.
        std::vector<int32_t> sum(frames * 2, 0);
        for (auto& in : inputs) {
            const size_t n = std::min(sum.size(), in->fifo.size());
            for (size_t i = 0; i < n; ++i)
                sum[i] += in->fifo[i];
            in->fifo.erase(in->fifo.begin(), in->fifo.begin() + static_cast<std::ptrdiff_t>(n));
        }
        const std::vector<int16_t> block = Saturated(sum);
        if (!writer.WriteSound(block.data(), static_cast<int>(frames)))
            return FailJob(callback, kJob, path, writer.Failure());
        done += static_cast<int64_t>(frames);
        // Decoded sound can run longer than the stated duration, hence the cap.
        if (callback)
            callback->Progress(std::min(static_cast<double>(done), total), total);
    }
    if (!writer.Finish())
        return FailJob(callback, kJob, path, writer.Failure());
    return FinishJob(callback, kJobDone);
}

} // namespace QorVE::impl
