// A clip with sound for the tests of the audio-stream base and of the waveform: the base with
// its controller, over a sound item probed at a chosen length.
#pragma once

#include "document/MediaInfo.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "engine_api/Engine.h"
#include "properties/AudioProperty.h"
#include "properties/PropertyController.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

class TestSoundClip : public CTAudioStream {
public:
    TestSoundClip(CTDocument* document, CMediaInfo* item, int freezeFrames = 0)
        : CTAudioStream(nullptr, document, item), m_freezeFrames(freezeFrames) {
        m_type = kElementAudio;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    ~TestSoundClip() override { StopWaveformWatcher(); }
    int SupportsFreezeFrame() const override { return m_freezeFrames; }

    // Timeline range and the media range it plays.
    void Span(CTimeStamp begin, CTimeStamp end, CTimeStamp in, CTimeStamp internalEnd) {
        m_begin = begin;
        m_end = end;
        m_inPoint = in;
        m_internalEnd = internalEnd;
    }
    // The clip's rectangle on the track view, in content coordinates.
    void Place(int x, int y, int width, int height) {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
    }
    CAudioProperty& Audio() const { return *GetAudioProperty(); }
    CPropertyController& Controller() const { return *GetPropertyController(); }

private:
    int m_freezeFrames;
};

// A prober that reports a sound of a fixed length.
class SoundProber : public IMediaProber {
public:
    explicit SoundProber(double seconds) : m_seconds(seconds) {}
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = m_seconds;
        out.hasAudio = true;
        return true;
    }

private:
    double m_seconds;
};

// A sound item probed at the given length over an empty file of its own.
class ProbedSound {
public:
    explicit ProbedSound(double seconds) {
        char name[] = "/tmp/rf_sound_clip_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        m_path = name;
        item = std::make_unique<CAudioInfo>(CString(m_path.c_str()));
        SoundProber prober(seconds);
        item->ProbeWith(prober);
    }
    ~ProbedSound() { unlink(m_path.c_str()); }
    ProbedSound(const ProbedSound&) = delete;
    ProbedSound& operator=(const ProbedSound&) = delete;

    std::unique_ptr<CAudioInfo> item;

private:
    std::string m_path;
};

// An engine whose peak decode appends the peaks it is given, then, when gated, holds until the
// test opens the gate.
class PeakEngine final : public QorVE::IQorVideoEngine {
public:
    bool GetHardwareEncoders(std::vector<QorVE::HardwareEncoderEntry>&) override { return false; }
    QorVE::QorVEPlayerService* GetPlayerService() override { return nullptr; }
    QorVE::QorVEMediaInfo* OpenMediaInfo(LPCWSTR, int) override { return nullptr; }
    bool GetFileMetadata(LPCWSTR, LPCWSTR, WCHAR*, UINT) override { return false; }
    bool DecodeAudioPeaks(LPCWSTR, INT32 count, QorVE::QorVETranscoderCallback* callback,
                          std::mutex* peakMutex, std::vector<INT32>* out) override {
        ++calls;
        askedCount = count;
        {
            std::lock_guard<std::mutex> hold(*peakMutex);
            out->insert(out->end(), peaks.begin(), peaks.end());
        }
        std::unique_lock<std::mutex> hold(gateMutex);
        gateChanged.wait(hold, [&] { return !gated; });
        return callback ? callback->Continue() : result;
    }
    QorVE::QorVEWebcamDevice* GetWebcamDevice() override { return nullptr; }
    QorVE::QorVETranscoder* GetTranscoder() override { return nullptr; }
    int GetModel() const override { return QorVE::kEngineModelMain; }
    void* GetEngineValue() override { return this; }

    void Open() {
        std::lock_guard<std::mutex> hold(gateMutex);
        gated = false;
        gateChanged.notify_all();
    }

    std::vector<INT32> peaks;
    bool result = true;
    std::atomic<int> calls{0};
    std::atomic<int> askedCount{0};
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool gated = false;
};
