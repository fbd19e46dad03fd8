// CProduceSettings: one production's output, as the produce wizard fills it and the produce
// graph reads it. A plain record, copied by value.
#pragma once

#include "platform/win/String.h"

struct CProduceSettings {
    CString container;  // the chosen profile's "FileExt" as written there ("mp4", "gif", ...)
    CString audioCodec; // "aac", "mp3", ...
    CString outputPath; // its extension decides whether the output is sound only
    CString videoCodec; // "h264", "vp8", ...
    CString frameRate;  // decimal frames per second, as the profile lists it ("29.97")
    // Set by whoever fills the record.
    int loopCount = 0;     // of an animated GIF; 0 loops forever
    int audioChannels = 0; // 6 for "5.1"
    int audioBitrate = 0;  // kbit/s
    int audioSampleRate = 0;
    int videoBitrate = 0; // kbit/s
    int width = 0;
    int height = 0;

    // Every field of the other record; a record copied onto itself stays as it is.
    void CopyFrom(const CProduceSettings& other) {
        if (&other != this)
            *this = other;
    }
};
