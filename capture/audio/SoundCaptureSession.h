// One recording of the sound library: the microphone and the system sound (the default
// output's monitor), each into a wave track that follows the clock, on a worker thread of the
// library that ends before Wait returns.
#pragma once

#include "capture/CaptureRecord.h"
#include "capture/audio/ClockedTrack.h"
#include "platform/dsound/SoundRecordStream.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSoundCaptureSession {
public:
    // How often the microphone-lost callback is asked.
    static constexpr std::int64_t kLostPollNs = 250'000'000;

    explicit CSoundCaptureSession(RecorderSettingsRecord& record);
    // Stops and waits when the recording still runs.
    ~CSoundCaptureSession();
    CSoundCaptureSession(const CSoundCaptureSession&) = delete;
    CSoundCaptureSession& operator=(const CSoundCaptureSession&) = delete;

    // The tracks' time 0 is now; opens the chosen sources and sets "system sound absent" in
    // the sound block when there is no system-sound track.
    void Start();
    void TogglePause();
    void Stop();
    // Returns once every track is complete and the worker has ended; the paths of the tracks
    // made, empty for those not made.
    void Wait();
    const std::string& MicrophonePath() const { return m_tracks[kMicrophone].path; }
    const std::string& SystemSoundPath() const { return m_tracks[kSystemSound].path; }

private:
    enum { kMicrophone = 0, kSystemSound = 1, kTrackCount = 2 };
    struct Track {
        const char* role = "";
        std::string path;
        std::unique_ptr<CWavTrackFile> file;
        std::unique_ptr<CClockedTrack> clocked;
        std::unique_ptr<CSoundRecordStream> stream;
        bool ending = false; // cut at the loss, waiting for its input up to then
        bool finished = false;
    };
    struct Chunk {
        int track;
        std::vector<std::int16_t> frames;
        std::int64_t firstNs;
    };
    enum class Command { Pause, Resume, Stop };
    struct Order {
        Command command;
        std::int64_t atNs;
    };

    bool OpenTrack(int index, const std::string& source);
    void Run();
    void Apply(const Order& order);
    void PollMicrophoneLost(std::int64_t nowNs);
    void EndTrack(Track& track, std::int64_t atNs);

    RecorderSettingsRecord& m_record;
    Track m_tracks[kTrackCount];
    std::int64_t m_startNs = 0;
    bool m_started = false;
    bool m_pausedByCaller = false;
    bool m_stopRequested = false;

    // Shared with the streams' threads and the worker.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Chunk> m_chunks;
    std::vector<Order> m_orders;

    // The worker's own.
    bool m_stopping = false;
    std::int64_t m_stopAtNs = 0;
    std::int64_t m_lastPollNs = 0;
    std::thread m_worker;
};
