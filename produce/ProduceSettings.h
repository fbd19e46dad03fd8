// CProduceSettings: the output the produce wizard chose, as the produce graph reads it.
#pragma once

#include "platform/win/String.h"

struct CProduceSettings {
    CString formatName;     // "MP4", "WEBM", "MP3", ...
    CString audioCodecName; // "AAC", "MP3", ...
    CString outputPath;     // its extension decides whether the output is sound only
    CString videoCodecName; // "H264", "VP8", ...
    CString frameRate;      // decimal frames per second, as the wizard shows it ("29.97")
    int loopCount = 0;      // "OutputLoopCount" of the produce option group
    int audioChannels = 2;  // 6 for "5.1"
    int audioBitRate = 192; // kbit/s
    int audioSampleRate = 44100;
    int videoBitRate = 8000; // kbit/s
    int width = 1920;
    int height = 1080;
};
