// The working files the test capture libraries hand back when stopped: a short H.264 screen
// recording and a tone, made once per test program through the engine.
#pragma once

#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/win/TempFolder.h"

#include <string>

struct SessionMedia {
    std::string video;
    std::string wav;
    std::string reason;
};

inline const SessionMedia& SharedSessionMedia() {
    static const SessionMedia media = [] {
        SessionMedia m;
        static TempFolder folder;
        m.video = folder.File("screen.mp4");
        m.wav = folder.File("tone.wav");
        rf::testmedia::MediaSpec video;
        video.withSound = false;
        video.frameCount = 30;
        rf::testmedia::MediaSpec wav;
        wav.container = rf::testmedia::Container::Wav;
        wav.withVideo = false;
        wav.frameCount = 30;
        if (!rf::testmedia::WriteMedia(m.video, video, &m.reason) ||
            !rf::testmedia::WriteMedia(m.wav, wav, &m.reason))
            m.video.clear();
        return m;
    }();
    return media;
}
