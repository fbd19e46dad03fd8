/*
 * Puts the picture stream of one file and the sound stream of another into a new container without
 * decoding either. Each CopySource holds at most one waiting packet; the loop fills both, writes
 * the earlier one and empties that source again. Both streams must be added to the writer before
 * the first packet is written, because packets are renumbered to the output's streams.
 */
#include "engine/Jobs.h"
#include "engine/MediaFile.h"
#include "engine/MediaWriter.h"
#include "engine_api/FormatIds.h"

#include <algorithm>

namespace QorVE::impl {
namespace {

// One input's stream, read packet by packet.
struct CopySource {
    FormatInputPtr input;
    int stream = -1;
    // Index in the output, given by the writer; it stays -1 until the stream is added.
    int outStream = -1;
    PacketPtr packet;
    // The packet holds data not yet written; Fill leaves it alone until this is cleared.
    bool pending = false;
    bool ended = false;

    bool Open(const std::string& path, AVMediaType type) {
        input = OpenMediaInput(path);
        if (!input)
            return false;
        // Takes FFmpeg's choice when a file has several streams of the type; a negative result
        // means it has none to use.
        stream = av_find_best_stream(input.get(), type, -1, -1, nullptr, 0);
        packet.reset(av_packet_alloc());
        return stream >= 0 && packet;
    }
    const AVStream* Stream() const { return input->streams[stream]; }
    // Makes the next packet of the stream pending; false at the end.
    bool Fill() {
        // Returns at once while a packet waits, so the loop can call it on both sources each round
        // although only one was used.
        while (!pending && !ended) {
            if (av_read_frame(input.get(), packet.get()) < 0) {
                ended = true;
                break;
            }
            if (packet->stream_index == stream)
                pending = true;
            else
                av_packet_unref(packet.get());
        }
        return pending;
    }
    double Seconds() const {
        // Decoding time is preferred because packets are stored in that order; with B-frames the
        // presentation times jump back and forth. A value of 180000 in a time base of 1/90000 is 2
        // s.
        const int64_t t = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        return t == AV_NOPTS_VALUE ? 0 : t * av_q2d(Stream()->time_base);
    }
};

constexpr const char* kJob = "mux";

} // namespace

int RunMuxJob(const MuxVideoAudioOption& option, QorVETranscoderCallback* callback) {
    const std::string path = WidePathToUtf8(option.outputPath_.c_str());
    const std::string videoPath = WidePathToUtf8(option.videoInput_.c_str());
    const std::string soundPath = WidePathToUtf8(option.audioInput_.c_str());
    CopySource video;
    CopySource sound;
    if (!video.Open(videoPath, AVMEDIA_TYPE_VIDEO))
        return FailJob(callback, kJob, path,
                       "cannot read the picture stream of \"" + videoPath + "\"");
    if (!sound.Open(soundPath, AVMEDIA_TYPE_AUDIO))
        return FailJob(callback, kJob, path,
                       "cannot read the sound stream of \"" + soundPath + "\"");
    MediaWriter writer;
    std::string reason;
    if (!writer.OpenForCopy(path, option.containerId_ ? option.containerId_ : kContainerMp4,
                            &reason))
        return FailJob(callback, kJob, path, reason);
    video.outStream = writer.AddCopiedStream(video.Stream());
    sound.outStream = writer.AddCopiedStream(sound.Stream());
    if (video.outStream < 0 || sound.outStream < 0)
        return FailJob(callback, kJob, path, "the container takes no copy of the streams");
    // The container's duration is in units of AV_TIME_BASE, a million to the second. An unknown
    // one counts as 1 s, and the lower bound keeps the total above zero.
    const double total = std::max(
        1e-3, video.input->duration > 0 ? static_cast<double>(video.input->duration) / AV_TIME_BASE
                                        : 1.0);
    for (;;) {
        if (!KeepGoing(callback))
            return FinishJob(callback, kJobCancelled);
        const bool haveVideo = video.Fill();
        const bool haveSound = sound.Fill();
        if (!haveVideo && !haveSound)
            break;
        // The earlier packet goes first, so that the two streams stay interleaved.
        CopySource& next =
            !haveSound || (haveVideo && video.Seconds() <= sound.Seconds()) ? video : sound;
        // Read before the packet is written and released, as it comes from the packet's own time
        // stamps.
        const double seconds = next.Seconds();
        next.packet->stream_index = next.outStream;
        // Time stamps are still in the input's time base, so that goes along with the packet.
        if (!writer.WriteCopiedPacket(next.packet.get(), next.Stream()->time_base))
            return FailJob(callback, kJob, path, writer.Failure());
        av_packet_unref(next.packet.get());
        next.pending = false;
        // Only the picture moves the progress, as the total is the picture file's duration.
        if (callback && &next == &video)
            callback->Progress(std::min(seconds, total), total);
    }
    if (!writer.Finish())
        return FailJob(callback, kJob, path, writer.Failure());
    return FinishJob(callback, kJobDone);
}

} // namespace QorVE::impl
