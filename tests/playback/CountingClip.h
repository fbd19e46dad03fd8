// The 320 x 240 clip of 90 numbered frames that the end-to-end playback tests play (the display
// area's size, so the scene draws each picture as it comes), written once per test program.
#pragma once

#include "document/EngineMediaProber.h"
#include "document/MediaInfo.h"
#include "engine_api/Engine.h"
#include "platform/win/TextConversion.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/win/TempFolder.h"

#include <memory>
#include <string>

struct CountingClip {
    std::string path;
    bool available = false;
    // Why the clip could not be written.
    std::string why;
};

inline const CountingClip& SharedCountingClip() {
    static TempFolder folder;
    static const CountingClip clip = [] {
        CountingClip written;
        written.path = folder.File("count.mp4");
        rf::testmedia::MediaSpec spec;
        spec.width = 320;
        spec.height = 240;
        spec.frameCount = 90;
        written.available = rf::testmedia::WriteMedia(written.path, spec, &written.why);
        return written;
    }();
    return clip;
}

// The video file probed by the main engine, as the media bin probes it; null when it does not
// probe.
inline std::unique_ptr<CVideoInfo> ProbeVideoFile(const std::string& path) {
    auto item = std::make_unique<CVideoInfo>(CString(Utf8ToWide(path).c_str()));
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    item->CMediaInfo::RefreshFileState();
    if (!item->ProbeWith(prober))
        return nullptr;
    return item;
}

// The clip's media item, checked and probed through the main engine; null when probing failed.
inline std::unique_ptr<CVideoInfo> ProbeCountingClip() {
    return ProbeVideoFile(SharedCountingClip().path);
}
