// The player service of one engine instance: one single-file player and one graph player, of
// which the last Open made at most one open.
//
// Threads: every call may come from any thread; each player guards its state with locks of its
// own. Reads of one kind (pictures: NextFrame, ReadVideoSample, ReadVideoFrameSet; sound:
// ReadSoundSample, ReadAudioSample) come from one reader thread at a time, and each blocks
// until its next sample is decoded or the end is reached; the sample it gives stays the
// player's until the next read of the same kind or Close. Open and Close stop the previous
// player's read-ahead threads and block until they have ended; Seek waits for a read or a
// decode in progress. DecodeSingleFrame uses a decoder of its own, blocks for the decode and
// returns the picture with one reference held by the caller.
#pragma once

#include "engine/KeptPictureDecoder.h"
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
    KeptPictureDecoder kept_;
};

} // namespace QorVE::impl
