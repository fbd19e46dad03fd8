// EngineFormatIds: the video engine's numeric ids of the codec and container names that produce
// settings hold, and the extra audio setting some output formats carry. Constant tables; any
// thread.
#pragma once

#include "platform/win/String.h"

#include <array>

struct EngineFormatId {
    const wchar_t* name;
    int engineId;
};

// Searched in this order; "MP3" names both the audio codec and the MP3 output, "GIFV" and
// "gif" both the animated GIF output.
extern const std::array<EngineFormatId, 12> EngineFormatIds;

struct FormatAudioOption {
    const wchar_t* name;
    int value;
};

// Output formats whose audio stream takes an additional setting (its meaning is the engine's).
extern const std::array<FormatAudioOption, 1> FormatAudioOptions;

// The engine id of a codec or container name, compared without regard to case; 0 when unknown
// (also for an empty name).
UINT GetCodecIdByName(const CString& name);
// The produce graph's lookup of the same table.
inline int LookupEngineFormatId(const CString& name) {
    return static_cast<int>(GetCodecIdByName(name));
}
// The additional audio setting of an output format name, compared without regard to case; 0
// when the format has none.
int GetFormatAudioOption(const CString& formatName);

// What a produce job asks of the engine for its three names, with the fallbacks for names the
// table does not know: H.264 video, AAC audio, an MP4 container.
struct ProduceEngineFormats {
    int videoCodecId;
    int audioCodecId;
    int audioOption; // 0: none
    int containerId;
};
ProduceEngineFormats ResolveProduceEngineFormats(const CString& videoCodec,
                                                 const CString& audioCodec,
                                                 const CString& outputFormat);
