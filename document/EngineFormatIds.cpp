/*
 * Holds the tables that translate format names for the engine and resolves the names of a produce
 * profile into one set of ids. ResolveProduceEngineFormats looks up the video codec, the audio
 * codec and the container separately, and puts a default in place of each name that has no id.
 */
#include "document/EngineFormatIds.h"

#include "engine_api/FormatIds.h"

// Initialized at compile time, so the table can be read even while other static objects are being
// constructed.
constinit const std::array<EngineFormatId, 12> EngineFormatIds{{
    {L"H265", QorVE::kCodecH265},
    {L"H264", QorVE::kCodecH264},
    {L"MPEG4", QorVE::kCodecMpeg4},
    {L"VP8", QorVE::kCodecVp8},
    {L"AAC", QorVE::kCodecAac},
    {L"AC3", QorVE::kCodecAc3},
    {L"Vorbis", QorVE::kCodecVorbis},
    {L"MP4", QorVE::kContainerMp4},
    {L"WEBM", QorVE::kContainerWebm},
    {L"MP3", QorVE::kCodecMp3},
    {L"GIFV", QorVE::kOutputAnimatedGif},
    // The animated GIF profiles name their container by its file extension.
    {L"gif", QorVE::kOutputAnimatedGif},
}};

constinit const std::array<FormatAudioOption, 1> FormatAudioOptions{{
    {L"MP3", 8},
}};

UINT GetCodecIdByName(const CString& name) {
    for (const EngineFormatId& row : EngineFormatIds)
        if (name.CompareNoCase(row.name) == 0)
            return static_cast<UINT>(row.engineId);
    return 0;
}

// The output format decides, not the audio codec: "mp3" gives 8, and a name without a row gives 0.
int GetFormatAudioOption(const CString& formatName) {
    for (const FormatAudioOption& row : FormatAudioOptions)
        if (formatName.CompareNoCase(row.name) == 0)
            return row.value;
    return 0;
}

ProduceEngineFormats ResolveProduceEngineFormats(const CString& videoCodec,
                                                 const CString& audioCodec,
                                                 const CString& outputFormat) {
    // An id of 0 means not found, so no real format may use it. Each name falls back by itself: an
    // unknown video codec becomes H.264 whatever the container is.
    const auto orFallback = [](const CString& name, int fallback) {
        const int id = LookupEngineFormatId(name);
        return id != 0 ? id : fallback;
    };
    ProduceEngineFormats f{};
    f.videoCodecId = orFallback(videoCodec, QorVE::kCodecH264);
    f.audioCodecId = orFallback(audioCodec, QorVE::kCodecAac);
    f.audioOption = GetFormatAudioOption(outputFormat);
    f.containerId = orFallback(outputFormat, QorVE::kContainerMp4);
    return f;
}
