// The player service of one engine instance.
#pragma once

#include "engine/LayerPlayer.h"
#include "engine/SingleFilePlayer.h"
#include "engine_api/PlayerService.h"

namespace QorVE::impl {

class PlayerService final : public QorVEPlayerService {
public:
    PlayerService() = default;
    ~PlayerService() = default;

    bool Open(IQorVEUnknown* option) override;
    void Close() override;
    void SetPlayEnd(const VETimeStamp* end) override;
    bool NextFrame(EngineSampleRecord* record) override;
    bool DecodeSingleFrame(LPCWSTR path, VETimeStamp time, int pixelFormat, SIZE* size,
                           QorVEMediaSample** sample) override;
    VETimeStamp GetDuration() override;
    bool ReadVideoSample(EngineSampleRecord* record) override;
    bool ReadSoundSample(EngineSampleRecord* record) override;
    bool ReadVideoFrameSet(EngineFrameSetRecord* record) override;
    bool ReadAudioSample(EngineFrameSetRecord* record) override;
    bool Seek(const VETimeStamp* position) override;

private:
    SingleFilePlayer single_;
    LayerPlayer graph_;
};

} // namespace QorVE::impl
