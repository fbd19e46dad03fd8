/*
 * Routes calls to one of two players, chosen by the interface of the option given to Open. Each
 * read method is bound to one player, while Seek and GetDuration use the graph if it is open and
 * the single-file player otherwise. Single pictures go through a kept decoder and touch neither
 * player.
 */
#include "engine/PlayerService.h"

#include "engine/MediaFile.h"
#include "engine/PictureOps.h"
#include "engine/VideoDecoder.h"
#include "engine_api/FormatIds.h"
#include "engine_api/PlayOptions.h"

#include <algorithm>
#include <cmath>

namespace QorVE::impl {

// Both players are closed before the option is looked at, so a null or unknown option, or a failed
// open, still ends the previous play.
bool PlayerService::Open(IQorVEUnknown* option) {
    single_.Close();
    graph_.Close();
    if (auto* single = dynamic_cast<options::QorVESinglePlayOption*>(option))
        return single_.Open(*single);
    if (auto* graph = dynamic_cast<options::QorVELayerPlayOption*>(option))
        return graph_.Open(*graph);
    return false;
}

void PlayerService::Close() {
    single_.Close();
    graph_.Close();
}

// Call this after Open, not before: SingleFilePlayer::Open clears the end.
void PlayerService::SetPlayEnd(const VETimeStamp* end) {
    std::optional<double> seconds;
    if (end)
        seconds = TimeStampToSeconds(*end);
    single_.SetPlayEnd(seconds);
    graph_.SetPlayEnd(seconds);
}

// Takes from the same queue as ReadVideoSample, so a picture read by one is not seen by the other.
bool PlayerService::NextFrame(EngineSampleRecord* record) {
    return single_.ReadVideo(record);
}

bool PlayerService::DecodeSingleFrame(LPCWSTR path, VETimeStamp time, int pixelFormat, SIZE* size,
                                      QorVEMediaSample** sample) {
    if (!sample || pixelFormat != kPixelFormatBgra32)
        return false;
    *sample = nullptr;
    const std::string file = WidePathToUtf8(path);
    KeptPictureDecoder::Loan loan = kept_.Take(file, time.rate, [&] {
        auto decoder = std::make_unique<VideoDecoder>();
        // One thread: frame threads would first fill their pipeline with pictures nobody asked
        // for, which for one picture costs about half the time.
        if (!decoder->Open(file, 0, 0, time.rate, 1))
            return std::unique_ptr<VideoDecoder>();
        decoder->SetOnePicturePerSeek(true);
        return decoder;
    });
    if (!loan.decoder)
        return false;
    VideoDecoder& decoder = *loan.decoder;
    PictureSize fitted = decoder.DisplaySize();
    // On entry size is the box: a 1920x1080 file in a 640x640 box gives 640x360. Null keeps the
    // display size.
    if (size)
        fitted = FitInto(fitted, {size->cx, size->cy});
    // Set on every call, since a reused decoder may still have the size of an earlier box.
    decoder.SetOutputSize(fitted.width, fitted.height);
    if (!decoder.Seek(TimeStampToSeconds(time)))
        return false;
    ComPtr<PictureSample> picture = decoder.Next();
    if (!picture)
        return false;
    // On return size holds the picture's real dimensions; a failed call leaves the box as it was.
    if (size) {
        size->cx = picture->Width();
        size->cy = picture->Height();
    }
    *sample = picture.Detach();
    // Only a decoder that delivered goes back for the file's next picture.
    kept_.Give(std::move(loan));
    return true;
}

VETimeStamp PlayerService::GetDuration() {
    if (graph_.IsOpen())
        return TimeStampFromSeconds(graph_.Duration(), graph_.TimeRate());
    return TimeStampFromSeconds(single_.Duration(), single_.TimeRate());
}

bool PlayerService::ReadVideoSample(EngineSampleRecord* record) {
    return single_.ReadVideo(record);
}

bool PlayerService::ReadSoundSample(EngineSampleRecord* record) {
    return single_.ReadSound(record);
}

bool PlayerService::ReadVideoFrameSet(EngineFrameSetRecord* record) {
    return graph_.ReadFrameSet(record);
}

bool PlayerService::ReadAudioSample(EngineFrameSetRecord* record) {
    return graph_.ReadSound(record);
}

bool PlayerService::Seek(const VETimeStamp* position) {
    if (!position)
        return false;
    if (graph_.IsOpen())
        return graph_.Seek(TimeStampToSeconds(*position));
    return single_.Seek(TimeStampToSeconds(*position));
}

} // namespace QorVE::impl
