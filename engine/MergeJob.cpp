/*
 * Renders a set of layers over a time range into one media file, and holds the finish, failure and
 * cancel helpers that the other jobs share. RunMergeJob settles range, formats and sizes first,
 * because the writer, the mixer and the frame graph are all built from them. Pictures then go from
 * GraphFrames through the composition callback, or TopPicture without one, to an EncoderThread,
 * which also mixes the sound belonging to each frame. The count of mixed samples is shared between
 * that thread and the closing sound loop, so the encoder must be finished before the loop starts.
 * Closing the writer comes last and may run a second pass.
 */
#include "engine/EncoderThread.h"
#include "engine/GraphFrames.h"
#include "engine/Jobs.h"
#include "engine/MediaFile.h"
#include "engine/MediaWriter.h"
#include "engine/PictureOps.h"
#include "engine/SoundMixer.h"
#include "engine/StreamInfoImpl.h"
#include "engine/TimeTolerance.h"
#include "engine_api/FormatIds.h"
#include "engine_api/SampleRates.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace QorVE::impl {
namespace {

constexpr size_t kFramesAhead = 6;
// Composed frames that may wait for the encoder thread: enough to even out the frames that
// take longer on either side, few enough to keep the memory of a 4K frame each small.
constexpr size_t kFramesToEncode = 3;
// Opens the log line that FailJob writes for this job.
constexpr const char* kJob = "export";

// Without a composition callback the top-most layer with a picture is the frame.
ComPtr<QorVEMediaSample> TopPicture(const EngineFrameSetRecord& set, int width, int height) {
    // Images lie bottom to top, so the walk runs backwards; a null entry is a layer without a
    // picture at this time.
    for (auto it = set.images.rbegin(); it != set.images.rend(); ++it) {
        if (*it)
            return ComPtr<QorVEMediaSample>(Scaled(*it, width, height).Detach(), kAdopt);
    }
    // No layer has a picture here. A new one of the frame's size takes its place, so that a gap in
    // the layers still yields a frame and later frames keep their times.
    return ComPtr<QorVEMediaSample>(PictureSample::Create(width, height).Detach(), kAdopt);
}

// A produce at the coded size of a source with non-square pixels takes that source's pixel
// aspect: the pictures are composed as they show and written back at the coded size, tagged.
// nullopt when no picture cell matches.
std::optional<AVRational> MatchingSampleAspect(const std::vector<LayerSpec>& layers, int width,
                                               int height) {
    for (const LayerSpec& layer : layers)
        for (const auto& cell : layer.cells) {
            // Still images are passed over before the probe, which would otherwise read their
            // files for nothing.
            if (!cell->HasPicture() || cell->kind == layer::kMediaKindStillImage)
                continue;
            const ComPtr<MediaInfo> info = ProbeMediaFile(cell->path, false);
            const auto* video = info ? info->video_.Get() : nullptr;
            if (!video || video->GetWidth() != width || video->GetHeight() != height)
                continue;
            // Display ratio divided by coded ratio. A 720 x 576 source shown at 1024 x 576 gives
            // (1024 * 576) : (720 * 576), reduced to 64:45. The products are formed in 64 bits,
            // and av_reduce keeps both terms within 65536.
            AVRational sar{0, 0};
            av_reduce(&sar.num, &sar.den, int64_t(video->GetDisplayWidth()) * height,
                      int64_t(width) * video->GetDisplayHeight(), 1 << 16);
            // Square pixels do not end the search: a later cell of the same coded size may still
            // have another aspect.
            if (sar.num > 0 && sar.num != sar.den)
                return sar;
        }
    return std::nullopt;
}

} // namespace

// Each way out of the jobs passes through here, directly or by FailJob, so the callback hears of
// the end once. The status comes back unchanged, which lets a caller report and return in one
// statement.
int FinishJob(QorVETranscoderCallback* callback, int status) {
    if (callback)
        callback->Finished(status);
    return status;
}

// The path is that of the job's output; a caller that fails on an input names that input in the
// reason.
int FailJob(QorVETranscoderCallback* callback, const char* job, const std::string& path,
            const std::string& why) {
    LogError("engine", "%s \"%s\": %s", job, path.c_str(),
             why.empty() ? "no reason given" : why.c_str());
    return FinishJob(callback, kJobFailed);
}

// Without a callback there is nobody to cancel, so the job runs to its end.
bool KeepGoing(QorVETranscoderCallback* callback) {
    return !callback || callback->Continue();
}

int RunMergeJob(const LayerMergeOption& option, QorVETranscoderCallback* callback,
                int engineModel) {
    const std::string path = WidePathToUtf8(option.outputPath_.c_str());
    double begin = 0;
    double end = TimeStampToSeconds(option.duration_);
    // A range replaces the duration as a whole. Only its start is held at zero or later; an end
    // that does not lie after the start is dealt with below.
    if (option.hasRange_) {
        begin = std::max(0.0, TimeStampToSeconds(option.range_.begin));
        end = TimeStampToSeconds(option.range_.end);
    }
    std::vector<LayerSpec> layers = CopyLayers(option.Layers());
    // Without a usable end the layers decide, while the start is kept: a range from 10 to 5 s over
    // layers ending at 30 s becomes 10 to 30 s. Written as a negation, the test also catches a
    // NaN.
    if (!(end > begin))
        end = GraphEnd(layers);
    // Still empty when the layers are, or when the start lies at or beyond their end.
    if (!(end > begin))
        return FailJob(callback, kJob, path, "the range holds no time");

    VideoOutput video;
    const bool withVideo = static_cast<bool>(option.video_);
    if (withVideo) {
        const auto& info = *option.video_.Get();
        video.codecId = info.GetCodecId() ? info.GetCodecId() : kCodecH264;
        // Each value the stream description leaves at zero has its own fallback, so a caller may
        // give a codec and a bit rate alone and still get the size of the whole option.
        video.width = info.GetWidth() > 0 ? info.GetWidth() : option.width_;
        video.height = info.GetHeight() > 0 ? info.GetHeight() : option.height_;
        video.frameRate = info.GetFrameRate() > 0 ? info.GetFrameRate() : 30;
        video.bitRate = info.GetBitRate();
        video.loopCount = info.GetLoopCount();
        video.hardware = option.useGpu_ != 0;
        video.hardwareKind = option.gpuType_;
        if (video.width < 1 || video.height < 1)
            return FailJob(callback, kJob, path, "no picture size");
    }
    // Size at which frames are fetched and composed. It differs from the coded size in video only
    // when a source's pixel aspect is taken over below.
    PictureSize composed{video.width, video.height};
    if (withVideo && option.containerId_ != kOutputAnimatedGif)
        if (const auto sar = MatchingSampleAspect(layers, video.width, video.height)) {
            // Has to be set before the writer opens, since Open receives this structure.
            video.sampleAspectNum = sar->num;
            video.sampleAspectDen = sar->den;
            DisplaySizeOf(video.width, video.height, *sar, &composed.width, &composed.height);
        }
    AudioOutput audio;
    const bool withAudio = static_cast<bool>(option.audio_);
    if (withAudio) {
        const auto& info = *option.audio_.Get();
        audio.codecId = info.GetCodecId() ? info.GetCodecId() : kCodecAac;
        audio.sampleRate = info.GetSampleRate() > 0 ? info.GetSampleRate() : kDefaultSampleRate;
        audio.channels = info.GetChannels() > 0 ? info.GetChannels() : 2;
        audio.bitRate = info.GetBitRate();
    }
    // The output kind follows the container: an animated picture carries no sound.
    const bool gif = option.containerId_ == kOutputAnimatedGif;
    MediaWriter writer;
    std::string reason;
    if (!writer.Open(path, option.containerId_ ? option.containerId_ : kContainerMp4,
                     withVideo ? &video : nullptr, withAudio && !gif ? &audio : nullptr, 2,
                     &reason))
        return FailJob(callback, kJob, path, reason);
    const bool soundOut = withAudio && !gif;

    const double fps = video.frameRate;
    // Taken from the opened writer, not from the requested rate, so that the mixer and all sample
    // counts below use the rate at which the writer takes sound.
    const int rate = soundOut ? writer.SoundRate() : kDefaultSampleRate;
    std::unique_ptr<SoundMixer> mixer;
    if (soundOut)
        mixer = std::make_unique<SoundMixer>(layers, rate, 2);
    // Both count sample frames: a range from 1.5 to 4 s at 48000 Hz gives 120000 in total,
    // starting at 72000 on the layers' timeline.
    const auto totalSamples = static_cast<int64_t>(std::llround((end - begin) * rate));
    const auto firstSample = static_cast<int64_t>(std::llround(begin * rate));
    // Sample frames written so far, counted from the start of the range and not of the timeline.
    int64_t mixed = 0;
    // Brings the sound up to a target position and does nothing if it is already there, so callers
    // may pass overlapping or too large targets. False means that the writer refused a block.
    auto mixUpTo = [&](int64_t until) {
        until = std::min(until, totalSamples);
        while (mixed < until) {
            // A request for 10000 goes out as 4096, 4096 and 1808, which bounds the size of each
            // mixed block.
            const int count = static_cast<int>(std::min<int64_t>(4096, until - mixed));
            const std::vector<int16_t> block = mixer->Mix(firstSample + mixed, count);
            if (!writer.WriteSound(block.data(), count))
                return false;
            mixed += count;
        }
        return true;
    };

    // A part of a frame at the end counts as a whole one: 1.01 s at 30 fps is 30.3, so 31 frames.
    // Taking kEdge off first keeps a rounding error just above a whole number from adding a frame.
    const int64_t frames =
        withVideo ? static_cast<int64_t>(std::ceil((end - begin) * fps - kEdge)) : 0;
    // An animated GIF goes over its frames twice: progress covers both passes.
    const int64_t steps = writer.TwoPasses() ? 2 * frames : frames;
    if (withVideo) {
        // The time stamps need a whole rate, so 29.97 becomes 30; the lower bound keeps a rate
        // such as 0.4 from rounding to zero.
        const int timeRate = std::max(1, static_cast<int>(std::lround(fps)));
        // The frame set's time and the occlusion test's are one conversion of the same second.
        const auto frameTime = [timeRate](double seconds) {
            return TimeStampFromSeconds(seconds, timeRate);
        };
        HidesBelowTest hidesBelow;
        // The test gets the composition's context, so it is set only when there is a composition;
        // otherwise it stays empty.
        if (option.occlusion_.hidesBelow && option.compose_.compose)
            hidesBelow = [&option, frameTime](size_t layer, double seconds,
                                              const QorVEMediaSample* picture) {
                return option.occlusion_.hidesBelow(option.compose_.context,
                                                    static_cast<INT32>(layer), frameTime(seconds),
                                                    const_cast<QorVEMediaSample*>(picture)) != 0;
            };
        GraphFrames graph(layers, composed, fps, begin, kFramesAhead, GraphKind::Produce,
                          kGraphAheadBytes, std::move(hidesBelow));
        // The sound up to the end of each frame follows that frame, on the encoder's thread,
        // so that the file interleaves as it did when one thread wrote both.
        EncoderThread encoder(
            writer,
            [&](int64_t n) {
                // The target is worked out from the frame number each time, not summed up, so
                // rounding never accumulates. At 30 fps and 48000 Hz frame 0 brings the sound to
                // 1600 and frame 1 to 3200.
                return !soundOut ||
                       mixUpTo(static_cast<int64_t>(std::llround((n + 1) / fps * rate)));
            },
            kFramesToEncode);
        for (int64_t n = 0; n < frames; ++n) {
            if (!KeepGoing(callback))
                return FinishJob(callback, kJobCancelled);
            size_t hiddenBelow = 0;
            // Must live until the composition is done: the frame set below holds plain pointers
            // into these pictures and masks.
            std::vector<LayerPictures> pictures = graph.Take(n, &hiddenBelow);
            EngineFrameSetRecord set;
            for (const LayerPictures& p : pictures) {
                set.images.push_back(p.image.Get());
                set.masks.push_back(p.mask.Get());
            }
            set.time = frameTime(graph.TimeOf(n));
            set.hiddenBelow = static_cast<INT32>(hiddenBelow);
            ComPtr<QorVEMediaSample> frame;
            if (option.compose_.compose) {
                QorVEMediaSample* out = nullptr;
                INT32 w = 0;
                INT32 h = 0;
                const int result = option.compose_.compose(engineModel, &out, &set, &w, &h,
                                                           option.compose_.context);
                // Adopted before the result is checked, so that a picture handed out along with an
                // error is released too.
                frame = ComPtr<QorVEMediaSample>(out, kAdopt);
                // A frame that cannot be composed would be a wrong frame in the file.
                if (result != 0 || !frame)
                    return FailJob(callback, kJob, path,
                                   "the composition of frame " + std::to_string(n) + " failed (" +
                                       std::to_string(result) + ")");
            } else {
                frame = TopPicture(set, composed.width, composed.height);
            }
            if (!encoder.Push(std::move(frame))) {
                // The writer fails on the encoder's thread, so that thread is brought to its end
                // before the reason is read.
                encoder.Finish();
                return FailJob(callback, kJob, path, writer.Failure());
            }
            // Counts frames handed over, of which a few may still wait for the encoder. For a GIF
            // of 100 frames this pass ends at 100 of 200.
            if (callback)
                callback->Progress(static_cast<double>(n + 1), static_cast<double>(steps));
        }
        // Frames still queued after the last Push can fail as well, and only this call tells.
        if (!encoder.Finish())
            return FailJob(callback, kJob, path, writer.Failure());
    }
    // Without video all the sound is written here; with video, only what the frames left over.
    if (soundOut) {
        // A tenth of a second per round, 4800 at 48000 Hz, so that a cancel is noticed soon.
        const int block = std::max(1, rate / 10);
        while (mixed < totalSamples) {
            if (!KeepGoing(callback))
                return FinishJob(callback, kJobCancelled);
            if (!mixUpTo(mixed + block))
                return FailJob(callback, kJob, path, writer.Failure());
            // With video the progress already runs in frames, and sample counts would make it
            // jump.
            if (callback && !withVideo)
                callback->Progress(static_cast<double>(mixed), static_cast<double>(totalSamples));
        }
    }
    // Continues where the first pass stopped: with 100 frames, 1 done reports 101 of 200.
    // Returning false makes the writer stop.
    const auto secondPass = [&](int64_t done, int64_t) {
        if (!KeepGoing(callback))
            return false;
        if (callback)
            callback->Progress(static_cast<double>(frames + done), static_cast<double>(steps));
        return true;
    };
    // A stop asked for by the callback also ends in false, so the writer is asked which of the two
    // it was.
    if (!writer.Finish(secondPass))
        return writer.Cancelled() ? FinishJob(callback, kJobCancelled)
                                  : FailJob(callback, kJob, path, writer.Failure());
    return FinishJob(callback, kJobDone);
}

} // namespace QorVE::impl
