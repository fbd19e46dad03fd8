// Fakes for the media bin and the project file tests: clips of each media kind, the factory
// that makes them, a prober, a recording window poster, a clock that never blocks and a
// scratch folder.
#pragma once

#include "TestElements.h"
#include "document/JsonRead.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfo.h"
#include "document/TAudio.h"
#include "document/TMedia.h"
#include "document/TrackElementFactory.h"
#include "platform/win/Clock.h"
#include "tests/platform/win/TempFolder.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// A media clip of one kind; stills have a free duration. Reads its source times back as the
// media clips do.
class TestMedia : public CTMedia {
public:
    TestMedia(CTContainer* parent, CTDocument* document, CMediaInfo* item, int type)
        : CTMedia(parent, document, item) {
        m_type = type;
    }
    int HasFreeDuration() const override { return m_type == kElementImage; }
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override {
        CTMedia::ReadJson(object, reporter, context, projectPath);
        m_inPoint = CTimeStamp::FromFrameCount(JsonInt(object, "internalbegintimestamp"));
        m_internalEnd =
            m_inPoint.Plus(CTimeStamp::FromFrameCount(JsonInt(object, "internalduration")));
        if (m_type == kElementAudio)
            m_separated = JsonBool(object, "seperatedFlag") ? 1 : 0;
    }
    void ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                    const CString& projectPath) override {
        ReadJson(object, reporter, context, projectPath);
    }
    void WriteJson(Json::Value& object, int fileNamesOnly) const override {
        CTMedia::WriteJson(object, fileNamesOnly);
        if (m_type == kElementAudio)
            object["seperatedFlag"] = m_separated != 0;
    }
    void GiveController(std::unique_ptr<CPropertyController> controller) {
        SetPropertyController(std::move(controller));
    }
    int m_separated = 0;
};

// A video clip whose speed factor is fixed, without a clip-speed property.
class SpeedMedia : public TestMedia {
public:
    SpeedMedia(CTDocument* document, CMediaInfo* item, double factor)
        : TestMedia(nullptr, document, item, kElementVideo), m_factor(factor) {}
    CTimeStamp ScaleBySpeed(const CTimeStamp& time, int multiply) const override {
        return ScaleTimeBySpeed(time, m_factor, multiply);
    }
    double m_factor;
};

// A clip that writes one extra integer key and reads it back (overlay "id", annotation type).
class TestKeyedClip : public CTElement {
public:
    TestKeyedClip(CTContainer* parent, CTDocument* document, int type, const char* key, int value)
        : CTElement(parent, document), m_key(key), m_value(value) {
        m_type = type;
    }
    void WriteJson(Json::Value& object, int isZip) const override {
        CTElement::WriteJson(object, isZip);
        if (m_key)
            object[m_key] = m_value;
    }
    const char* m_key;
    int m_value;
};

class FakeTrackFactory : public ITrackElementFactory {
public:
    std::shared_ptr<CTElement> CreateMediaElement(CTDocument* document, CTTrack* track,
                                                  CMediaInfo* item) override {
        const int type = item->GetKind() == kMediaKindVideo   ? kElementVideo
                         : item->GetKind() == kMediaKindAudio ? kElementAudio
                                                              : kElementImage;
        return std::make_shared<TestMedia>(track, document, item, type);
    }
    // The video item's sound part when it has one; the fake probers give none, so the clip
    // then plays the video item itself, whose path the sound part shares.
    std::shared_ptr<CTElement> CreateAudioElementFromMedia(CTDocument* document, CTTrack* track,
                                                           CMediaInfo* item) override {
        const auto* video = dynamic_cast<CVideoInfo*>(item);
        const std::shared_ptr<CAudioInfo> sound = video ? video->GetAudioInfo() : nullptr;
        return std::make_shared<CTAudio>(track, document, sound ? sound.get() : item);
    }
    std::shared_ptr<CTElement> CreateCaptionElement(CTDocument* document, CTTrack* track) override {
        return std::make_shared<TestKeyedClip>(track, document, kElementCaption, nullptr, 0);
    }
    // Two overlays in the library.
    std::shared_ptr<CTElement> CreateOverlayElement(CTDocument* document, CTTrack* track,
                                                    int id) override {
        if (id < 1 || id > 2)
            return {};
        return std::make_shared<TestKeyedClip>(track, document, kElementOverlay, "id", id);
    }
    // Annotation kinds 4 to 7.
    std::shared_ptr<CTElement> CreateAnnotationElement(CTDocument* document, CTTrack* track,
                                                       int type) override {
        if (type < 4 || type > 7)
            return {};
        return std::make_shared<TestKeyedClip>(track, document, kElementAnnotation,
                                               "annotationtype", type);
    }
};

// Every file probes as 10.5 s of 1920 x 1080 unless its name holds "broken".
class FakeProber : public IMediaProber {
public:
    bool Probe(const CMediaInfo& item, CMediaProbeResult& out) override {
        ++calls;
        {
            std::lock_guard<std::mutex> hold(lock);
            order.push_back(item.GetFileName());
        }
        if (item.GetFileName().Find(L"broken") >= 0)
            return false;
        out.duration = 10.5;
        out.width = 1920;
        out.height = 1080;
        return true;
    }
    // Every header reads (the import keeps every file); headers counts them.
    bool ReadHeader(const CMediaInfo&, CMediaProbeResult& out) override {
        ++headers;
        out.duration = 10.5;
        out.width = 1920;
        out.height = 1080;
        return true;
    }
    std::vector<CString> Order() const {
        std::lock_guard<std::mutex> hold(lock);
        return order;
    }
    std::atomic<int> calls{0};
    std::atomic<int> headers{0};
    mutable std::mutex lock;
    std::vector<CString> order;
};

struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingPoster : public IWindowPoster {
public:
    BOOL Exists(HWND window) override { return window != nullptr; }
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back({window, message, wParam, lParam});
        return TRUE;
    }
    std::vector<PostedMessage> Posted() const {
        std::lock_guard<std::mutex> hold(lock);
        return posted;
    }
    mutable std::mutex lock;
    std::vector<PostedMessage> posted;
};

// Sleeps end at once, so the loader's pauses cost nothing, while timed waits (the workers'
// polling) last until they are woken: the workers stay parked until they are stopped.
class SkippingClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override { return std::chrono::nanoseconds(m_now.load()); }
    void WaitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   std::chrono::nanoseconds) override {
        wake.wait(lock);
    }
    void SleepUntil(std::chrono::nanoseconds deadline) override { Jump(deadline); }

private:
    void Jump(std::chrono::nanoseconds deadline) {
        long long now = m_now.load();
        while (now < deadline.count() && !m_now.compare_exchange_weak(now, deadline.count())) {
        }
    }
    std::atomic<long long> m_now{0};
};

// A folder of its own under the temporary folder, removed with everything in it, including
// files that tests write there by path.
class ScratchFolder {
    TempFolder m_folder;

public:
    CString File(const std::string& name, size_t bytes = 16) {
        const std::string full = path + "/" + name;
        std::ofstream(full, std::ios::binary) << std::string(bytes, 'x');
        files.push_back(full);
        return CString(full.c_str());
    }
    CString Fifo(const std::string& name) {
        const std::string full = path + "/" + name;
        mkfifo(full.c_str(), 0600);
        files.push_back(full);
        return CString(full.c_str());
    }
    CString Path(const std::string& name) const { return CString((path + "/" + name).c_str()); }
    std::string path = m_folder.Path();
    std::vector<std::string> files;
};

// Installs the fakes for one test and removes them after.
class MediaTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        CMediaBinServices services;
        services.prober = prober;
        services.poster = poster;
        services.mainWindow = reinterpret_cast<HWND>(0x10);
        SetDefaultMediaBinServices(services);
        SetTrackElementFactory(&factory);
        clockOverride = std::make_unique<CClockOverride>(clock);
    }
    // Documents made by a test must be gone before this runs.
    void TearDown() override {
        clockOverride.reset();
        SetTrackElementFactory(nullptr);
        SetDefaultMediaBinServices(CMediaBinServices());
        ModelTest::TearDown();
    }
    std::shared_ptr<FakeProber> prober = std::make_shared<FakeProber>();
    std::shared_ptr<RecordingPoster> poster = std::make_shared<RecordingPoster>();
    FakeTrackFactory factory;
    ScratchFolder folder;
    SkippingClock clock;
    std::unique_ptr<CClockOverride> clockOverride;
};

// A probed video item of 10.5 s, and the usual placing of a clip of it.
class VideoClipTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        item = std::make_unique<CVideoInfo>(folder.File("clip.mp4", 1234));
        item->ProbeWith(*prober);
    }
    // 10 s to 15 s on the timeline, playing 2 s to 7 s of the file.
    static void Place(CTMedia& clip) {
        clip.SetBegin(CTimeStamp(10, 0));
        clip.SetEnd(CTimeStamp(15, 0));
        clip.SetInPoint(CTimeStamp(2, 0));
        clip.SetInternalEnd(CTimeStamp(7, 0));
    }
    std::unique_ptr<CVideoInfo> item;
};
