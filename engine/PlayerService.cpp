#include "engine/PlayerService.h"

#include "engine/MediaFile.h"
#include "engine/VideoDecoder.h"
#include "engine_api/FormatIds.h"
#include "engine_api/PlayOptions.h"

#include <algorithm>
#include <cmath>

namespace QorVE::impl {

bool PlayerService::Open(IQorVEUnknown* option) {
    single_.Close();
    if (auto* single = dynamic_cast<options::QorVESinglePlayOption*>(option))
        return single_.Open(*single);
    return false;
}

void PlayerService::Close() {
    single_.Close();
}

void PlayerService::SetPlayEnd(const VETimeStamp* end) {
    if (end)
        single_.SetPlayEnd(TimeStampToSeconds(*end));
    else
        single_.SetPlayEnd(std::nullopt);
}

bool PlayerService::NextFrame(EngineSampleRecord* record) {
    return single_.ReadVideo(record);
}

bool PlayerService::DecodeSingleFrame(LPCWSTR path, VETimeStamp time, int pixelFormat, SIZE* size,
                                      QorVEMediaSample** sample) {
    if (!sample || pixelFormat != kPixelFormatBgra32)
        return false;
    *sample = nullptr;
    VideoDecoder probe;
    const std::string file = WidePathToUtf8(path);
    if (!probe.Open(file, 0, 0, time.rate))
        return false;
    int width = probe.SourceWidth();
    int height = probe.SourceHeight();
    if (size && size->cx > 0 && size->cy > 0 && (size->cx < width || size->cy < height)) {
        // Fitted into the box with the picture's shape kept; never enlarged.
        const double s =
            std::min(static_cast<double>(size->cx) / width, static_cast<double>(size->cy) / height);
        width = std::max(1, static_cast<int>(std::lround(width * s)));
        height = std::max(1, static_cast<int>(std::lround(height * s)));
    }
    VideoDecoder decoder;
    if (!decoder.Open(file, width, height, time.rate) || !decoder.Seek(TimeStampToSeconds(time)))
        return false;
    ComPtr<PictureSample> picture = decoder.Next();
    if (!picture)
        return false;
    if (size) {
        size->cx = picture->Width();
        size->cy = picture->Height();
    }
    *sample = picture.Detach();
    return true;
}

VETimeStamp PlayerService::GetDuration() {
    return TimeStampFromSeconds(single_.Duration(), single_.TimeRate());
}

bool PlayerService::ReadVideoSample(EngineSampleRecord* record) {
    return single_.ReadVideo(record);
}

bool PlayerService::ReadSoundSample(EngineSampleRecord* record) {
    return single_.ReadSound(record);
}

bool PlayerService::ReadVideoFrameSet(EngineFrameSetRecord*) {
    return false;
}

bool PlayerService::ReadAudioSample(EngineFrameSetRecord*) {
    return false;
}

bool PlayerService::Seek(const VETimeStamp* position) {
    return position && single_.Seek(TimeStampToSeconds(*position));
}

} // namespace QorVE::impl
