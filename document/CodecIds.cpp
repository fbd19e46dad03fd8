/*
 * Turns a codec or container name into the engine's id by walking a fixed table from the top and
 * taking the first row equal to it but for case.
 */
#include "document/CodecIds.h"

#include "engine_api/FormatIds.h"

#include <array>

namespace {

struct CodecName {
    const wchar_t* name;
    UINT id;
};

// Looked up in this order.
constexpr std::array<CodecName, 11> kCodecs{{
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
}};

} // namespace

// The whole name has to match: "h264" finds its row, "H.264" finds none and gives 0.
UINT GetCodecIdByName(const CString& name) {
    for (const auto& codec : kCodecs)
        if (name.CompareNoCase(codec.name) == 0)
            return codec.id;
    return 0;
}
