/*
 * Records up to two sound sources into WAV files that share one time zero. The streams' handlers
 * queue blocks of samples, and TogglePause and Stop queue orders stamped with the clock; a single
 * worker thread drains both queues and alone drives the tracks once it runs. m_mutex guards just
 * those two queues. Start opens the tracks before it launches the worker, Stop only asks for the
 * end, and Wait joins the worker, after which the files are closed.
 */
#include "capture/audio/SoundCaptureSession.h"

#include "platform/dsound/DirectSoundCapture.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace {

// About 20 ms of 48000 Hz stereo: short enough that the tracks' times stay close.
constexpr std::size_t kFragmentBytes = 960 * 4;

// A null pointer gives an empty text; otherwise the text must end in a zero unit.
std::string TextOf(const std::uint16_t* text) {
    if (!text)
        return {};
    std::u16string units;
    for (const std::uint16_t* p = text; *p; ++p)
        units.push_back(static_cast<char16_t>(*p));
    return WideToUtf8(Utf16ToWide(units));
}

} // namespace

CSoundCaptureSession::CSoundCaptureSession(RecorderSettingsRecord& record) : m_record(record) {
    m_tracks[kMicrophone].role = "Microphone";
    m_tracks[kSystemSound].role = "SystemSound";
}

CSoundCaptureSession::~CSoundCaptureSession() {
    Wait();
}

// On failure track.clocked stays null, which is how the rest of the session knows to skip the
// track, including blocks its stream may have queued already.
bool CSoundCaptureSession::OpenTrack(int index, const std::string& source) {
    Track& track = m_tracks[index];
    SoundRecordHandlers handlers;
    handlers.data = [this, index](const std::uint8_t* data, std::size_t bytes, std::int64_t first) {
        // The samples are copied before the lock is taken, so the worker is held up only for the
        // push. An odd last byte is dropped.
        Chunk chunk{index, std::vector<std::int16_t>(bytes / 2), first};
        std::memcpy(chunk.frames.data(), data, chunk.frames.size() * 2);
        std::lock_guard lock(m_mutex);
        m_chunks.push_back(std::move(chunk));
        m_wake.notify_one();
    };
    track.stream = CSoundRecordStream::Open(
        source, SoundRecordFormat{CClockedTrack::kRate, CClockedTrack::kChannels, 16},
        kFragmentBytes, false, std::move(handlers));
    if (!track.stream)
        return false;
    const std::string folder = TextOf(m_record.tempFolder);
    auto file = std::make_unique<CWavTrackFile>(CClockedTrack::kRate, CClockedTrack::kChannels);
    // Takes the first free number: if Microphone-1.wav exists, Microphone-2.wav is tried. An error
    // other than EEXIST ends the search, so errno must be read straight after Create.
    for (int n = 1; n < 10000; ++n) {
        const std::string path = folder + "/" + track.role + "-" + std::to_string(n) + ".wav";
        if (file->Create(path)) {
            track.path = path;
            break;
        }
        if (errno != EEXIST)
            break;
    }
    if (track.path.empty()) {
        LogWarning("capture", "the %s track cannot be made in %s", track.role, folder.c_str());
        track.stream.reset();
        return false;
    }
    track.file = std::move(file);
    track.clocked = std::make_unique<CClockedTrack>(*track.file, m_startNs);
    LogInfo("capture", "recording %s from %s into %s", track.role, source.c_str(),
            track.path.c_str());
    return true;
}

void CSoundCaptureSession::Start() {
    if (m_started)
        return;
    m_started = true;
    // Read once before either source is opened, so both tracks line up; the time a source takes to
    // deliver its first frames becomes silence at the start of its track.
    m_startNs = SoundClockNowNs();
    m_lastPollNs = m_startNs;
    RecorderAudioBlock* sound = m_record.sound;
    bool systemTrack = false;
    if (sound && sound->recordMicrophone) {
        const std::optional<std::string> source =
            CaptureSourceNameForWaveIn(sound->microphoneDevice);
        if (!source)
            LogWarning("capture", "no microphone is numbered %d", sound->microphoneDevice);
        else
            OpenTrack(kMicrophone, *source);
    }
    if (sound && sound->recordSystemSound) {
        const std::optional<SoundServerState> server = ReadSoundServerState();
        if (!server || server->defaultSinkMonitor.empty())
            LogInfo("capture", "no output to record the system sound from");
        else
            systemTrack = OpenTrack(kSystemSound, server->defaultSinkMonitor);
    }
    // Set whenever no system track is running, whether it was not asked for, had no output to
    // record from or failed to open.
    if (sound && !systemTrack)
        sound->systemSoundAbsent = 1;
    // Started last, because the worker reads m_tracks without a lock. It runs even when no track
    // opened.
    m_worker = std::thread([this] { Run(); });
}

void CSoundCaptureSession::TogglePause() {
    if (!m_started || m_stopRequested)
        return;
    m_pausedByCaller = !m_pausedByCaller;
    std::lock_guard lock(m_mutex);
    // The time is stamped here, not when the worker gets to the order, so the cut falls at the
    // moment of the call.
    m_orders.push_back({m_pausedByCaller ? Command::Pause : Command::Resume, SoundClockNowNs()});
    m_wake.notify_one();
}

void CSoundCaptureSession::Stop() {
    if (!m_started || m_stopRequested)
        return;
    m_stopRequested = true;
    std::lock_guard lock(m_mutex);
    m_orders.push_back({Command::Stop, SoundClockNowNs()});
    m_wake.notify_one();
}

// Can be called repeatedly, and without Start: Stop then returns early and there is no thread to
// join.
void CSoundCaptureSession::Wait() {
    Stop();
    if (m_worker.joinable())
        m_worker.join();
}

void CSoundCaptureSession::Apply(const Order& order) {
    for (Track& track : m_tracks) {
        // A track that is ending is skipped so that a later Resume cannot revive a lost
        // microphone.
        if (!track.clocked || track.finished || track.ending)
            continue;
        if (order.command == Command::Resume)
            track.clocked->Resume(order.atNs);
        else
            track.clocked->Pause(order.atNs);
    }
    // Stop has paused the tracks above like a Pause; Run leaves its loop once those cuts are
    // settled.
    if (order.command == Command::Stop) {
        m_stopping = true;
        m_stopAtNs = order.atNs;
    }
}

void CSoundCaptureSession::EndTrack(Track& track, std::int64_t atNs) {
    track.stream.reset(); // no more input; never under m_mutex, which its thread takes
    // A paused track ends where it was paused, whatever atNs says.
    track.clocked->Finish(atNs);
    // Finish may still add silence or truncate, so the file is closed after it.
    track.file->Close();
    track.finished = true;
}

void CSoundCaptureSession::PollMicrophoneLost(std::int64_t nowNs) {
    Track& microphone = m_tracks[kMicrophone];
    if (!microphone.clocked || microphone.finished || microphone.ending ||
        !m_record.microphoneLostCallback || nowNs - m_lastPollNs < kLostPollNs)
        return;
    m_lastPollNs = nowNs;
    std::int32_t lost = 0;
    // Called on the worker thread with m_mutex free, so the streams can go on queuing blocks
    // meanwhile.
    m_record.microphoneLostCallback(&lost, m_record.microphoneLostContext);
    if (lost) {
        LogInfo("capture", "the microphone is lost: its track ends");
        // Pauses rather than ends the track, as sound captured before now may still be on its way.
        // If the track is already paused, the earlier cut stays.
        microphone.clocked->Pause(nowNs);
        microphone.ending = true;
    }
}

void CSoundCaptureSession::Run() {
    std::vector<Chunk> chunks;
    std::vector<Order> orders;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // The 50 ms limit keeps Tick and the microphone poll running when neither blocks nor
            // orders arrive.
            m_wake.wait_for(lock, std::chrono::milliseconds(50),
                            [&] { return !m_chunks.empty() || !m_orders.empty(); });
            chunks.swap(m_chunks);
            orders.swap(m_orders);
        }
        // Orders go before blocks, so that a block reaching past a new pause is trimmed by Feed
        // instead of being written whole.
        for (const Order& order : orders)
            Apply(order);
        orders.clear();
        for (const Chunk& chunk : chunks) {
            Track& track = m_tracks[chunk.track];
            if (track.clocked && !track.finished)
                track.clocked->Feed(chunk.frames.data(),
                                    chunk.frames.size() / CClockedTrack::kChannels, chunk.firstNs);
        }
        chunks.clear();
        const std::int64_t now = SoundClockNowNs();
        bool settled = true;
        for (Track& track : m_tracks) {
            if (!track.clocked || track.finished)
                continue;
            track.clocked->Tick(now);
            settled = settled && track.clocked->Settled();
            // A lost microphone's track ends once its input up to the loss came.
            if (track.ending && track.clocked->Settled())
                EndTrack(track, 0);
        }
        if (!m_stopping)
            PollMicrophoneLost(now);
        // Waits for the sound captured up to the stop. If a source has gone quiet, Tick closes its
        // segment 3 s after the stop, so Wait can take about that long.
        if (m_stopping && settled)
            break;
    }
    for (Track& track : m_tracks)
        if (track.clocked && !track.finished)
            EndTrack(track, m_stopAtNs);
}
