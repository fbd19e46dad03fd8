// What the benchmarks' produce programs share: the editor's start-up for a production, media
// probed as the media bin probes them, a 1080p document, and the MP4 settings of the comparisons
// (H.264, AAC at 128 kbit/s, 48000 Hz stereo, 30 fps).
#pragma once

#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "effects/Direct2DManager.h"
#include "engine_api/Engine.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "produce/ProduceSettings.h"

#include <cstdio>
#include <memory>
#include <string>

namespace rfbench {

// The application, the picture factory, the drawing manager and the element factories.
inline void StartProduceProgram() {
    rf::mfc::test::EnsureApplication();
    CreateDIBFactory();
    CDirect2DManager::CreateInstance();
    InstallElementFactories();
}

// The media item of the file, probed by the main engine; null (with a line naming the program)
// when it does not probe.
inline std::unique_ptr<CVideoInfo> ProbedItem(const std::string& path, const char* program) {
    auto item = std::make_unique<CVideoInfo>(CString(Utf8ToWide(path).c_str()));
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    item->CMediaInfo::RefreshFileState();
    if (!item->ProbeWith(prober)) {
        std::fprintf(stderr, "%s: %s does not probe\n", program, path.c_str());
        return nullptr;
    }
    return item;
}

// A new document of a 1920 x 1080 canvas, made current.
inline void Start1080pDocument(CTDocument& document) {
    SetCurrentDocument(&document);
    document.NewDocument();
    document.GetCanvasSettings().width = 1920;
    document.GetCanvasSettings().height = 1080;
}

// MP4 at 1080p30 to the output; a video bit rate of 0 leaves x264 its own rate control.
inline CProduceSettings Mp4Settings(const std::string& output, int videoBitrate) {
    CProduceSettings settings;
    settings.container = L"MP4";
    settings.videoCodec = L"H264";
    settings.audioCodec = L"AAC";
    settings.outputPath = CString(Utf8ToWide(output).c_str());
    settings.frameRate = L"30";
    settings.width = 1920;
    settings.height = 1080;
    settings.videoBitrate = videoBitrate;
    settings.audioBitrate = 128;
    settings.audioSampleRate = 48000;
    settings.audioChannels = 2;
    return settings;
}

} // namespace rfbench
