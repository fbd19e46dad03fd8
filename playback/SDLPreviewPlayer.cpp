/*
 * Plays one media file in a host window. Load hands the file to an event thread, which opens it on
 * the engine's player service; Play starts reader threads that fill a picture queue and a sound
 * queue, waits for a pre-roll and sets the clock. The sound callback, or a timed thread when there
 * is no device, uses up the sound and moves the clock, and RenderFrame shows the pictures that
 * clock has reached. Seeks run while playback is stopped, passed from a command thread to the
 * event thread one at a time. Open comes before Load, Play and Seek, which otherwise do nothing.
 */
#include "playback/SDLPreviewPlayer.h"

#include "document/EngineCell.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/PlayOptions.h"
#include "engine_api/Sample.h"
#include "engine_api/StreamInfo.h"
#include "imaging/PixelRotation.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Clock.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Log.h"
#include "playback/SoundStartWait.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr UINT kEventUser = 0x8000;
constexpr UINT kEventRedraw = 0x8001;
constexpr UINT kEventFrameTick = 0x8002;
constexpr UINT kEventQuit = 0x100; // SDL_QUIT's number
constexpr int kCodeLoad = 0x8003;
constexpr int kCodeSeek = 0x8004;

// Larger pictures are asked for scaled down until both sides fit. A 3840 x 2160 file gets the
// factor 0.75 and comes as 2880 x 1620.
constexpr int kMaxPictureSide = 2880;
constexpr int kLargeVideoSide = 1920;
constexpr int kSoundRate = 44100;
constexpr int kSoundChannels = 2;
constexpr double kSoundBytesPerSecond = 176400.0; // 44100 x 2 channels x 2 bytes
// One mixing step: 256 stereo frames of 16-bit sound.
constexpr int kMixBufferBytes = 1024;
// How far a picture may lag behind the clock before DropLateFrames discards it unseen.
constexpr double kLateFrameSeconds = 0.5;

// Who holds each engine's one single-play service: a player that loads takes it over, and the
// previous holder is stopped.
std::mutex g_serviceLock;
// Guarded by g_serviceLock. That lock is also held across the service's open, its seeks and the
// read after a seek, so that ownership cannot change between the check and the call. An entry is
// made by TakeServiceOver and erased by the Close of the player that still owns it.
std::map<QorVE::QorVEPlayerService*, CSDLPreviewPlayer*> g_serviceOwners;

// The caller holds g_serviceLock.
bool IsServiceOwner(QorVE::QorVEPlayerService* service, const CSDLPreviewPlayer* player) {
    const auto it = g_serviceOwners.find(service);
    return service && it != g_serviceOwners.end() && it->second == player;
}

bool IsSideways(int rotation) {
    return rotation == 90 || rotation == 270;
}

// The pixel of a bottom-up source picture that lands at (x, y), counted from the top, of the
// picture turned clockwise by rotation.
const std::uint8_t* RotatedSource(const std::uint8_t* base, int stride, int width, int height,
                                  int rotation, int x, int y) {
    // TurnedFrom answers with a row counted from the top, while the source stores its bottom row
    // first, hence the flip: in a picture 100 rows high, row 0 from the top is stored row 99.
    // Pixels take 4 bytes.
    int sx = 0, sy = 0;
    TurnedFrom(rotation, width, height, x, y, &sx, &sy);
    return base + static_cast<ptrdiff_t>(height - 1 - sy) * stride + static_cast<ptrdiff_t>(sx) * 4;
}

} // namespace

// The unbounded first-in first-out queue behind the event thread. Wait blocks until something is
// there, and the order is kept, so a quit event is handled after everything pushed before it.
class CSDLPreviewPlayer::EventQueue {
public:
    void Push(Event event) {
        {
            const std::lock_guard guard(m_lock);
            m_events.push_back(std::move(event));
        }
        // Woken after the lock is left, so that the event thread does not run straight into a held
        // mutex.
        m_wake.notify_one();
    }
    Event Wait() {
        std::unique_lock lock(m_lock);
        m_wake.wait(lock, [this] { return !m_events.empty(); });
        Event event = std::move(m_events.front());
        m_events.pop_front();
        return event;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Event> m_events;
};

CSDLPreviewPlayer::CSDLPreviewPlayer() : m_mixBuffer(kMixBufferBytes, 0) {}

// Close joins the threads; destroying a std::thread that is still joinable would end the program.
CSDLPreviewPlayer::~CSDLPreviewPlayer() {
    Close();
}

double CSDLPreviewPlayer::Seconds(const CTimeStamp& t) {
    // A time without a usable rate is taken as 30 frames per second. Thousandths are parts of a
    // frame: 2 s and 15 frames at rate 30 give 2 + 15000 / 30000 = 2.5.
    const int rate = t.rate > 0 ? t.rate : 30;
    return t.seconds + (static_cast<double>(t.frames) * 1000.0 + t.thousandths) / (rate * 1000.0);
}

double CSDLPreviewPlayer::NowMs() const {
    return std::chrono::duration<double, std::milli>(CurrentClock().Now()).count();
}

// Does not wait for the host's thread, so the worker threads may call it. Without a host window
// the message is dropped.
void CSDLPreviewPlayer::Post(UINT message, WPARAM wParam, LPARAM lParam) const {
    if (m_host)
        PostMessage(m_host, message, wParam, lParam);
}

bool CSDLPreviewPlayer::Open(HWND host, QorVE::IQorVideoEngine* engine, int videoReader,
                             int rotation) {
    // The event queue doubles as the mark of an open player: it is made below once all checks have
    // passed, and Close resets it. A failed Open therefore leaves the player closed, with the
    // reason in m_errorCode.
    if (m_events) {
        LogError("preview", "the preview player is already open");
        return false;
    }
    m_host = host;
    m_engine = engine;
    m_videoReaderSwitch = videoReader ? 1 : 0;
    // Brings the angle into 0 to 359, negative ones too: -90 becomes 270 and 450 becomes 90.
    m_rotation = ((rotation % 360) + 360) % 360;
    if (!host || !IsWindow(host)) {
        m_errorCode = kPreviewErrorNoWindow;
        LogError("preview", "the preview player has no window to show in");
        return false;
    }
    if (!engine || !(m_service = engine->GetPlayerService())) {
        m_errorCode = kPreviewErrorNoEngine;
        LogError("preview", "the preview player has no engine");
        return false;
    }
    // SDL counts these: each player starts and quits the sound system once.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_errorCode = kPreviewErrorSoundSystem;
        LogError("preview", "the sound system cannot start: %s", SDL_GetError());
        return false;
    }
    m_soundSystem = true;
    // Taken back here for a player opened again after Close, since WaitForPreroll gives up at once
    // while it is set.
    m_closing = false;
    m_events = std::make_unique<EventQueue>();
    // The queue has to exist before this thread starts, because the thread waits on it straight
    // away.
    m_eventThread = std::thread([this] { EventThread(); });
    StartCommandThread();
    RECT client{};
    GetClientRect(m_host, &client);
    m_viewport = client;
    RenderFrame();
    return true;
}

// The callbacks and their contexts are read without a lock, some of them on the event thread, so
// they have to be set before the first Load.
void CSDLPreviewPlayer::SetCallbacks(const SDLPreviewCallbacks& callbacks) {
    m_callbacks = callbacks;
}

void CSDLPreviewPlayer::SetCallbackContexts(const SDLPreviewCallbackContexts& contexts) {
    m_contexts = contexts;
}

void CSDLPreviewPlayer::PushEvent(UINT type, int code, std::unique_ptr<SDLPreviewRequest> request) {
    if (m_events)
        m_events->Push(Event{type, code, std::move(request)});
}

// A momentary answer: the owner can change as soon as the lock is left. Code that acts on
// ownership keeps g_serviceLock and asks IsServiceOwner instead.
bool CSDLPreviewPlayer::OwnsService() const {
    const std::lock_guard guard(g_serviceLock);
    return IsServiceOwner(m_service, this);
}

void CSDLPreviewPlayer::TakeServiceOver() {
    if (!m_service)
        return;
    CSDLPreviewPlayer* previous = nullptr;
    {
        const std::lock_guard guard(g_serviceLock);
        // A service seen for the first time gets a null owner here, so there is then nobody to
        // stop.
        CSDLPreviewPlayer*& owner = g_serviceOwners[m_service];
        if (owner != this)
            previous = std::exchange(owner, this);
    }
    // Called after the lock is left. YieldService runs the previous owner's stopped callback, and
    // a callback that asked OwnsService would lock the same non-recursive mutex again.
    if (previous)
        previous->YieldService();
}

// Runs on the thread of the player that takes over. It returns when this player's readers have
// ended, so the new owner can close and reopen the service without a read of this player still
// going on.
void CSDLPreviewPlayer::YieldService() {
    Stop();
    ClearQueues();
    // The device too: some drivers open only one at a time.
    CloseAudioDevice();
    // Makes the next Play load m_path again, which takes the service back.
    m_serviceLost = true;
    // The host treats it as the end of its media: it stops and loads again before playing.
    if (!m_endReported.exchange(1))
        Post(kPreviewEndMessage);
}

// Returns before the file is open: the opening itself runs on the event thread, and the opened
// callback tells the result. The steps before it make sure that no reader of this player or of the
// previous owner is still using the service when it is closed.
void CSDLPreviewPlayer::Load(const std::wstring& path) {
    if (!m_events)
        return;
    Stop();
    TakeServiceOver();
    {
        // Waits for a seek of the previous owner that is still reading.
        const std::lock_guard ownership(g_serviceLock);
        m_service->Close();
    }
    // Samples of the previous file are never shown again, and must not count as pre-roll.
    ClearQueues();
    m_hasVideo = 0;
    m_hasSound = 0;
    m_errorCode = kPreviewErrorNone;
    m_serviceLost = false;
    m_path = path;
    // Set before the event is pushed, because the event thread clears it when the opening is over.
    // Meanwhile the readers idle and WaitForPreroll keeps waiting.
    m_openPending = 1;
    auto request = std::make_unique<SDLPreviewRequest>();
    request->path = path;
    PushEvent(kEventUser, kCodeLoad, std::move(request));
}

// Opens files and carries out seeks, one event after another, so that an open and a seek of this
// player do not overlap. The opened callback and the seek completion are called on this thread.
void CSDLPreviewPlayer::EventThread() {
    for (;;) {
        Event event = m_events->Wait();
        switch (event.type) {
        case kEventQuit:
            // Close has closed the sound device before it pushes the quit event, so the sound
            // system goes after its device.
            if (m_soundSystem) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                m_soundSystem = false;
            }
            return;
        case kEventRedraw:
            // Posted rather than sent: a blocking send would wait on a host thread that may
            // itself be waiting for this thread in Close.
        case kEventFrameTick:
            Post(kPreviewRenderMessage);
            break;
        case kEventUser:
            if (event.code == kCodeLoad && event.request) {
                const bool ok = OpenMedia(event.request->path);
                // Cleared after a failure as well, and after OpenMedia has set m_errorCode:
                // WaitForPreroll reads this flag first and the error second, so it cannot see a
                // finished opening without its error.
                m_openPending = 0;
                if (m_callbacks.opened)
                    m_callbacks.opened(m_contexts.context[0], ok ? 1 : 0);
            } else if (event.code == kCodeSeek && event.request) {
                // The completion is called even when the seek was refused, since the command
                // thread waits for it without a time limit.
                SeekToFrame(event.request->frameIndex);
                if (event.request->completion)
                    event.request->completion(this, event.request->frameIndex);
            }
            break;
        default:
            break;
        }
    }
}

void CSDLPreviewPlayer::CloseMediaInfo() {
    if (m_media) {
        m_media->Release();
        m_media = nullptr;
    }
}

// Finds the streams of the file, fixes picture size, frame rate and duration, prepares the surface
// and the sound device, and opens the service with these choices. On failure m_errorCode holds the
// reason, except when another player has taken the service meanwhile. Runs on the event thread.
bool CSDLPreviewPlayer::OpenMedia(const std::wstring& path) {
    CloseMediaInfo();
    m_frameRate = 30;
    if (path.empty() || !(m_media = m_engine->OpenMediaInfo(path.c_str(), 0))) {
        m_errorCode = kPreviewErrorOpen;
        LogError("preview", "the preview player cannot open the file");
        return false;
    }
    const QorVE::codecs::QorVEVideoStreamInfo* video = m_media->GetVideoStreamInfo();
    const QorVE::codecs::QorVEAudioStreamInfo* sound = m_media->GetAudioStreamInfo();
    m_hasVideo = video ? 1 : 0;
    m_hasSound = sound ? 1 : 0;
    if (!video && !sound) {
        m_errorCode = kPreviewErrorNoStreams;
        LogError("preview", "the file has neither pictures nor sound");
        return false;
    }

    QorVE::ComPtr<QorVE::options::QorVESinglePlayOption> option(QorVE::CreateSinglePlayOption(),
                                                                QorVE::kAdopt);
    option->SetSourcePath(path.c_str());
    int rate = 30;
    if (video) {
        m_videoWidth = std::max(1, video->GetWidth());
        m_videoHeight = std::max(1, video->GetHeight());
        // One factor for both sides keeps the aspect, so that what the engine delivers, the
        // surface and the copy between them agree.
        const float scale = std::min(float(kMaxPictureSide) / float(m_videoWidth),
                                     float(kMaxPictureSide) / float(m_videoHeight));
        // Sides are never enlarged, and a very thin picture keeps at least one pixel: at 10000 x 1
        // the factor 0.288 would round the height to 0.
        auto scaled = [scale](int side) {
            return scale < 1.0f ? std::max(1, int(std::lround(side * scale))) : side;
        };
        const int width = scaled(m_videoWidth);
        const int height = scaled(m_videoHeight);
        m_requestedSize = SIZE{width, height};
        // The surface has the turned size, while the engine is given the unturned one and the
        // angle: a 1920 x 1080 file at 90 degrees gets a surface of 1080 x 1920. CopyPicture
        // compares the two to see whether a picture still has to be turned.
        if (!CreateTexture(IsSideways(m_rotation) ? height : width,
                           IsSideways(m_rotation) ? width : height)) {
            m_errorCode = kPreviewErrorTexture;
            LogError("preview", "the picture surface of %d x %d cannot be made", width, height);
            return false;
        }
        option->SetWidth(width);
        option->SetHeight(height);
        option->SetAspectNumerator(video->GetAspectNumerator());
        option->SetAspectDenominator(video->GetAspectDenominator());
        option->SetRotation(m_rotation);
        option->SetFormatCode(21);
        // The size after scaling decides. A 3840 x 2160 file arrives as 2880 x 1620 and so plays
        // at 12 frames per second. Frame indexes, the duration, seek targets and the timer period
        // all count in this rate.
        rate = width > kLargeVideoSide || height > kLargeVideoSide ? 12 : 30;
        option->SetFrameRate(rate);
        m_frameRate = rate;
    } else {
        // A file without pictures has no surface, and m_surfaceFilled keeps RenderFrame from
        // presenting one.
        m_requestedSize = SIZE{};
        m_surface.Destroy();
        m_surfaceFilled = false;
    }
    if (sound) {
        // Without a device the opening goes on and m_hasSound stays set, because the silent sink
        // uses up the sound instead. WaitForPreroll does not take this error as a reason to give
        // up.
        if (!OpenAudioDevice(kSoundRate, kSoundChannels)) {
            m_errorCode = kPreviewErrorSoundDevice;
            LogWarning("preview", "no sound device: the file plays without sound");
        }
        option->SetBitsPerSample(16);
        option->SetChannels(kSoundChannels);
        option->SetSampleRate(kSoundRate);
    }

    const double videoSeconds = video ? video->GetDuration() : 0.0;
    const double soundSeconds = sound ? sound->GetDuration() : 0.0;
    const double longest = videoSeconds >= soundSeconds ? videoSeconds : soundSeconds;
    // The longer stream sets the duration, cut down to whole frames: 12.5 s at rate 30 becomes 12
    // s and 15 frames.
    const int whole = int(longest);
    const CTimeStamp duration(whole, int((longest - whole) * rate), 0, rate);
    {
        const std::lock_guard guard(m_clockLock);
        m_duration = duration;
    }
    option->SetPlayDuration(ToEngineTime(duration));
    // Indexes start at 0, so 12 s and 15 frames at rate 30 end with frame 374. For media shorter
    // than one frame this is -1, and the range reported below still reaches to 1.
    m_lastFrameIndex = duration.seconds * rate + duration.frames - 1;
    if (m_callbacks.rangeKnown)
        m_callbacks.rangeKnown(m_contexts.context[3], 0, std::max<INT32>(1, m_lastFrameIndex));
    option->SetStreams(video && sound ? QorVE::options::kStreamsBoth
                       : video        ? QorVE::options::kStreamsVideo
                                      : QorVE::options::kStreamsSound);

    // Load returned long before this point, so another player may have become the owner. The lock
    // is held from the check to the end of Open to keep that from happening in between.
    const std::lock_guard ownership(g_serviceLock);
    if (!IsServiceOwner(m_service, this)) {
        LogWarning("preview", "another preview took the player over before the file opened");
        return false;
    }
    const bool opened = m_service->Open(option.Get());
    if (!opened) {
        m_errorCode = kPreviewErrorOpen;
        LogError("preview", "the engine cannot play the file");
    }
    return opened;
}

// The new surface counts as empty until CopyPicture has filled it, so that nothing is presented
// from it before.
bool CSDLPreviewPlayer::CreateTexture(int width, int height) {
    m_surface.Destroy();
    m_surfaceFilled = false;
    return m_surface.Create(width, height);
}

// Opens the first listed device or the default one; if that fails, the silent sink is started and
// false is returned. The sound stays paused either way until Play releases it.
bool CSDLPreviewPlayer::OpenAudioDevice(int rate, int channels) {
    CloseAudioDevice();
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = std::uint8_t(channels);
    wanted.samples = 1024;
    wanted.callback = &CSDLPreviewPlayer::AudioCallback;
    wanted.userdata = this;
    // Some drivers list no devices yet play on their default one (named by null).
    const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    m_soundDevice = SDL_OpenAudioDevice(name, 0, &wanted, nullptr, 7);
    m_soundPaused = 1;
    if (m_soundDevice == 0) {
        LogWarning("preview", "the sound device cannot be opened: %s", SDL_GetError());
        StartSilentSink();
        return false;
    }
    return true;
}

// Ends whichever of the two is using up the sound, the device or the silent sink, and leaves the
// paused flag set for the next one.
void CSDLPreviewPlayer::CloseAudioDevice() {
    if (m_soundDevice != 0) {
        SDL_CloseAudioDevice(m_soundDevice);
        m_soundDevice = 0;
    }
    StopSilentSink();
    m_soundPaused = 1;
}

// Without a device the sound is still used up at its own pace, so that the clock, the
// positions and the end of the media come as they would with one.
void CSDLPreviewPlayer::StartSilentSink() {
    // A sink that still runs has to be joined first: assigning to a joinable std::thread ends the
    // program.
    StopSilentSink();
    m_silentSinkStop = false;
    m_silentSink = std::thread([this] {
        // The same block as the device asks for: 1024 frames of 4 bytes, one every 1024 / 44100 s,
        // about 23.2 ms.
        std::vector<std::uint8_t> buffer(4096);
        const auto period = std::chrono::microseconds(1024LL * 1000000 / kSoundRate);
        auto next = CurrentClock().Now();
        while (!m_silentSinkStop) {
            if (!m_soundPaused)
                AudioCallback(this, buffer.data(), int(buffer.size()));
            // Counted from the previous deadline and not from now, so the time the callback takes
            // does not add up to a drift.
            next += period;
            CurrentClock().SleepUntil(next);
        }
    });
}

void CSDLPreviewPlayer::StopSilentSink() {
    m_silentSinkStop = true;
    if (m_silentSink.joinable())
        m_silentSink.join();
}

// Measured by the time between first and last entry: more than 1 s is full for pictures above 1280
// x 720, more than 6 s otherwise. Before the streams are known it answers full, so the reader
// idles.
bool CSDLPreviewPlayer::SoundQueueFull() {
    if (!m_hasVideo && !m_hasSound)
        return true;
    const bool highDefinition = m_hasVideo && (m_videoWidth > 1280 || m_videoHeight > 720);
    const std::lock_guard guard(m_soundLock);
    return m_soundQueue.size() >= 2 &&
           Seconds(m_soundQueue.back().time) - Seconds(m_soundQueue.front().time) >
               (highDefinition ? 1.0 : 6.0);
}

// Full at more than 30 pictures above 1280 x 720, or more than 50 otherwise, or when the queue
// spans more than 3 s. At an even 30 frames per second the count comes first, since 51 pictures
// span about 1.7 s; the span limits files with sparse pictures.
bool CSDLPreviewPlayer::VideoQueueFull() {
    if (!m_hasVideo && !m_hasSound)
        return true;
    const bool highDefinition = m_hasVideo && (m_videoWidth > 1280 || m_videoHeight > 720);
    const std::lock_guard guard(m_videoLock);
    if (m_videoQueue.size() > (highDefinition ? 30u : 50u))
        return true;
    return m_videoQueue.size() >= 2 &&
           Seconds(m_videoQueue.back().time) - Seconds(m_videoQueue.front().time) > 3.0;
}

// Keeps the sound queue filled until m_stopped is set. A failed read marks the end of the stream,
// but the thread goes on trying every 10 ms and is ended by Stop.
void CSDLPreviewPlayer::SoundReaderThread() {
    while (!m_stopped) {
        // Reads before the file is open would only find the end.
        if (m_openPending || SoundQueueFull()) {
            Sleep(10);
            continue;
        }
        QorVE::EngineSampleRecord record{};
        if (!m_service->ReadSoundSample(&record) || !record.sample) {
            m_soundEnd = 1;
            Sleep(10);
            continue;
        }
        // The engine's read above runs outside this lock, so the sound callback can go on taking
        // samples while it lasts. Samples of another kind are not queued.
        const std::lock_guard guard(m_soundLock);
        if (record.sample->Kind() == QorVE::kSampleKindSound && m_hasSound)
            m_soundQueue.push_back({record.sample->Keep(), FromEngineTime(record.time)});
    }
}

// The counterpart of SoundReaderThread for pictures. RenderFrame takes m_videoEnd together with a
// nearly empty queue as the end of the pictures.
void CSDLPreviewPlayer::VideoReaderThread() {
    while (!m_stopped) {
        // Reads before the file is open would only find the end.
        if (m_openPending || VideoQueueFull()) {
            Sleep(10);
            continue;
        }
        QorVE::EngineSampleRecord record{};
        if (!m_service->ReadVideoSample(&record) || !record.sample) {
            m_videoEnd = 1;
            Sleep(10);
            continue;
        }
        const std::lock_guard guard(m_videoLock);
        if (record.sample->Kind() == QorVE::kSampleKindPicture && m_hasVideo)
            m_videoQueue.push_back({record.sample->Keep(), FromEngineTime(record.time)});
    }
}

// Gives the beat and nothing else: which picture is due is decided by the clock in RenderFrame.
// Rounding the period down, to 33 ms at rate 30 and 83 ms at rate 12, therefore does not make
// playback run fast.
void CSDLPreviewPlayer::FrameTimerThread() {
    const DWORD period = DWORD(1000 / std::max(1, m_frameRate.load()));
    while (!m_frameTimerStop) {
        PushEvent(kEventFrameTick, 0, nullptr);
        Sleep(period);
    }
    m_frameTimerStopped = 1;
}

void CSDLPreviewPlayer::Play() {
    if (!m_events)
        return;
    // Another player took the service since the last play, so the file is loaded again. That
    // opening is still pending when the code below runs, and WaitForPreroll waits for it.
    if (m_serviceLost.exchange(false))
        Load(m_path);
    // Entries left from a finished play would otherwise count as pre-roll and give the clock a
    // wrong start.
    if (m_endReported) {
        ClearQueues();
    }
    // Cleared before the readers start: an end flag left from the last play would make
    // WaitForPreroll take an empty queue as ready.
    m_videoEnd = 0;
    m_soundEnd = 0;
    m_videoDrained = 0;
    m_soundDrained = 0;
    m_endReported = 0;
    if (!m_stopped)
        return;
    // Waits for a seek in progress to finish, so that no seek moves the service while the readers
    // read from it. Stop starts the command thread again.
    EndCommandThread();
    // Has to change before the threads start, because the reader loops run while it is 0.
    m_stopped = 0;
    m_soundReader = std::thread([this] { SoundReaderThread(); });
    if (m_videoReaderSwitch)
        m_videoReader = std::thread([this] { VideoReaderThread(); });
    // The clock is reset after the pre-roll because it takes its start from the first queued
    // entries. The frame timer and the sound follow, so that neither meets a clock of the previous
    // play.
    WaitForPreroll();
    ResetClock();
    if (m_hasVideo) {
        m_frameTimerStop = false;
        m_frameTimerStopped = 0;
        m_frameTimer = std::thread([this] { FrameTimerThread(); });
    }
    if (m_hasSound) {
        if (m_soundDevice != 0)
            SDL_PauseAudioDevice(m_soundDevice, 0);
        // Cleared without a device too: the silent sink looks at this flag before each block.
        m_soundPaused = 0;
    }
    if (m_callbacks.started)
        m_callbacks.started(m_contexts.context[1]);
}

// Looks every 5 ms whether each running stream has its first entries: two, or one for media of at
// most a second. It also returns when the player closes or stops, when the file cannot be shown,
// or after kPrerollTimeoutMs, in which case playback starts with what is there.
void CSDLPreviewPlayer::WaitForPreroll() {
    const double deadline = NowMs() + kPrerollTimeoutMs;
    for (;;) {
        if (m_closing || m_stopped)
            return;
        const bool pending = m_openPending != 0;
        const int error = m_errorCode;
        if (!pending && (error == kPreviewErrorTexture || error == kPreviewErrorOpen ||
                         error == kPreviewErrorNoStreams))
            return;
        // A stream whose reader does not run can never fill.
        const bool video = m_hasVideo && m_videoReaderSwitch;
        const bool sound = m_hasSound != 0;
        if (!pending && !video && !sound)
            return;
        if (!pending) {
            CTimeStamp duration;
            {
                const std::lock_guard guard(m_clockLock);
                duration = m_duration;
            }
            const size_t minimum = Seconds(duration) > 1.0 ? 2 : 1;
            size_t videoCount = 0;
            size_t soundCount = 0;
            {
                const std::lock_guard guard(m_videoLock);
                videoCount = m_videoQueue.size();
            }
            {
                const std::lock_guard guard(m_soundLock);
                soundCount = m_soundQueue.size();
            }
            // A stream that ended early has all it will ever have.
            const bool videoReady = !video || videoCount >= minimum || m_videoEnd;
            const bool soundReady = !sound || soundCount >= minimum || m_soundEnd;
            if (videoReady && soundReady)
                return;
        }
        if (NowMs() >= deadline) {
            LogWarning("preview", "the first pictures and sound did not come in time");
            return;
        }
        Sleep(5);
    }
}

// Puts the clock at the first queued sound and picture. A start of -1 means that the stream has
// nothing queued.
void CSDLPreviewPlayer::ResetClock() {
    {
        const std::lock_guard guard(m_clockLock);
        m_soundStart = -1.0;
        m_videoStart = -1.0;
        m_clockReferenceMs = NowMs();
        m_secondsPlayed = 0.0;
        // Zero marks that no sound has been mixed since the reset; GetClock and AdvanceAudioClock
        // treat the time until the first mix separately.
        m_soundBytes = 0;
    }
    // The queue locks are taken with the clock lock released. RenderFrame reads the clock while it
    // holds m_videoLock, so taking the two in the opposite order here could deadlock.
    double soundStart = -1.0;
    {
        const std::lock_guard guard(m_soundLock);
        if (!m_soundQueue.empty() && m_soundQueue.front().sample)
            soundStart = m_soundQueue.front().sample->TimeSeconds();
    }
    double videoStart = -1.0;
    {
        const std::lock_guard guard(m_videoLock);
        if (!m_videoQueue.empty())
            videoStart = Seconds(m_videoQueue.front().time);
    }
    const std::lock_guard guard(m_clockLock);
    m_soundStart = soundStart;
    m_videoStart = videoStart;
}

// The media time in seconds. With sound it is the sound's start plus the sound mixed so far plus
// the time since the last mix: a start of 5.0, 352800 bytes mixed (2 s) and 10 ms since then read
// 7.01. Without sound it is the first picture's time plus the time since the reset.
double CSDLPreviewPlayer::GetClock() {
    const std::lock_guard guard(m_clockLock);
    const double base = m_hasSound ? m_soundStart + m_secondsPlayed : m_videoStart;
    if (m_hasSound && m_soundStart >= 0.0 && m_soundBytes == 0)
        return base + SecondsPastSoundStartWait(NowMs() - m_clockReferenceMs);
    return base + (NowMs() - m_clockReferenceMs) / 1000.0;
}

void CSDLPreviewPlayer::AdvanceAudioClock(int bytes) {
    const std::lock_guard guard(m_clockLock);
    // On the first mixed bytes the start takes over what GetClock had been adding while it waited,
    // so the clock does not fall back when the reference is renewed.
    if (m_soundBytes == 0 && bytes > 0 && m_soundStart >= 0.0)
        m_soundStart += SecondsPastSoundStartWait(NowMs() - m_clockReferenceMs);
    m_soundBytes += bytes;
    // Worked out from the total and not added up block by block, so rounding does not accumulate.
    // A block of 4096 bytes is worth about 0.0232 s.
    m_secondsPlayed = double(m_soundBytes) / kSoundBytesPerSecond;
    m_clockReferenceMs = NowMs();
}

// Called by SDL on its sound thread, or by the silent sink. The stream is zeroed first because
// mixing adds to what is there and SDL plays the whole buffer: where samples run out, silence is
// heard.
void CSDLPreviewPlayer::AudioCallback(void* user, std::uint8_t* stream, int length) {
    auto* self = static_cast<CSDLPreviewPlayer*>(user);
    SDL_memset(stream, 0, size_t(length));
    int remaining = length;
    while (remaining > 0 && !self->m_soundPaused) {
        const int filled = self->FillMixBuffer(std::min(kMixBufferBytes, remaining));
        if (filled <= 0)
            break;
        {
            const std::lock_guard guard(self->m_mixLock);
            SDL_MixAudioFormat(stream + (length - remaining), self->m_mixBuffer.data(),
                               AUDIO_S16SYS, Uint32(filled), SDL_MIX_MAXVOLUME);
        }
        remaining -= filled;
    }
    // Only bytes really mixed count, not the silence after them.
    self->AdvanceAudioClock(length - remaining);
}

// Copies up to the wanted bytes from the front of the sound queue, across sample borders, and
// returns how many it got. With 1024 wanted, 600 left in the first sample and 4000 in the second,
// it uses up the first, takes 424 from the second and leaves 3576 there.
int CSDLPreviewPlayer::FillMixBuffer(int wanted) {
    const std::lock_guard guard(m_soundLock);
    std::fill(m_mixBuffer.begin(), m_mixBuffer.end(), std::uint8_t{0});
    wanted = std::min<int>(wanted, int(m_mixBuffer.size()));
    // The end is noticed by the first call that finds the queue empty, after the last samples were
    // handed out. CheckEndOfMedia takes no lock, so it may be called with m_soundLock held.
    if (m_soundQueue.empty() && m_soundEnd) {
        m_soundDrained = 1;
        CheckEndOfMedia();
    }
    int filled = 0;
    while (filled < wanted && !m_soundQueue.empty()) {
        SDLPreviewEntry& entry = m_soundQueue.front();
        const UINT left = entry.sample ? entry.sample->Length() : 0;
        const UINT n = std::min<UINT>(UINT(wanted - filled), left);
        if (n > 0)
            std::memcpy(m_mixBuffer.data() + filled, entry.sample->Data(), n);
        filled += int(n);
        if (left - n > 0) {
            // The rest stays at the front for the next call; the loop then ends because the wanted
            // bytes are filled.
            entry.sample->SetRange(entry.sample->Offset() + n, left - n);
            continue;
        }
        if (entry.sample)
            entry.sample->SetRange(0, 0);
        // Without pictures nothing else reports the position, so each used-up sample posts its
        // own: 2 s and 15 frames at rate 30 are sent as second 2 and frame 75.
        if (!m_hasVideo) {
            const CTimeStamp& t = entry.time;
            Post(kPreviewSoundUsedMessage, WPARAM(t.seconds),
                 LPARAM(t.rate * t.seconds + t.frames));
        }
        if (entry.sample)
            entry.sample->Release();
        m_soundQueue.pop_front();
    }
    return filled;
}

// The media has ended when every stream the file has is drained. The sound callback and
// RenderFrame both come here, possibly at once.
void CSDLPreviewPlayer::CheckEndOfMedia() {
    if (m_endReported)
        return;
    bool ended = false;
    if (m_hasVideo && m_hasSound)
        ended = m_videoDrained && m_soundDrained;
    else if (m_hasVideo)
        ended = m_videoDrained != 0;
    else if (m_hasSound)
        ended = m_soundDrained != 0;
    // The exchange lets one caller through, so the end message is posted once until Play or a seek
    // clears the flag.
    if (ended && !m_endReported.exchange(1))
        Post(kPreviewEndMessage);
}

// The caller holds m_videoLock. Discards pictures from the front while they are more than half a
// second late: at clock 10.0 one for 9.4 goes and one for 9.6 stays. True means that the queue ran
// empty and there is nothing to show.
bool CSDLPreviewPlayer::DropLateFrames() {
    while (!m_videoQueue.empty()) {
        SDLPreviewEntry& entry = m_videoQueue.front();
        if (!entry.sample)
            return false;
        if (GetClock() - Seconds(entry.time) <= kLateFrameSeconds)
            return false;
        entry.sample->Release();
        m_videoQueue.pop_front();
        if (m_videoQueue.empty())
            return true;
    }
    return false;
}

// Copies a picture into the surface, which has its bottom row first like the source. It is turned
// pixel by pixel where the sizes show that it came unturned, copied in one piece where the layouts
// match, and otherwise copied row by row.
void CSDLPreviewPlayer::CopyPicture(QorVE::QorVEMediaSample* sample) {
    if (!sample || !sample->ReadOnlyPixels())
        return;
    std::uint8_t* texture = nullptr;
    int pitch = 0;
    int textureHeight = 0;
    if (!m_surface.Lock(&texture, &pitch, &textureHeight))
        return;
    const int textureWidth = pitch / 4;
    const int stride = sample->Pitch();
    const int height = sample->Height();
    const int width = sample->Width();
    const std::uint8_t* source = sample->ReadOnlyPixels();
    // At 90 or 270 degrees the swapped sides tell the cases apart: 1920 x 1080 for a surface of
    // 1080 x 1920 is turned here, while a sample already 1080 x 1920 is copied as it is.
    if (m_rotation != 0 && (m_rotation == 180 ? width == textureWidth && height == textureHeight
                                              : width == textureHeight && height == textureWidth)) {
        // The engine delivers pictures unturned: turn them while copying.
        for (int y = 0; y < textureHeight; ++y) {
            auto* row = texture + static_cast<ptrdiff_t>(textureHeight - 1 - y) * pitch;
            for (int x = 0; x < textureWidth; ++x)
                std::memcpy(row + x * 4,
                            RotatedSource(source, stride, width, height, m_rotation, x, y), 4);
        }
    } else if (stride == pitch && height == textureHeight) {
        // Bounded by the sample and by the surface, so neither is overrun when the sample holds
        // fewer bytes than its height suggests.
        std::memcpy(texture, source,
                    std::min<size_t>(sample->ByteLength(), size_t(pitch) * size_t(textureHeight)));
    } else {
        // The smaller row count and row length keep the copy inside both pictures.
        const int rows = std::min(textureHeight, height);
        const int bytes = std::min(pitch, stride);
        for (int i = 0; i < rows; ++i)
            std::memcpy(texture + static_cast<ptrdiff_t>(i) * pitch,
                        source + static_cast<ptrdiff_t>(i) * stride, size_t(bytes));
    }
    m_surface.Unlock();
    m_surfaceFilled = true;
}

// The largest centred rectangle with the picture's aspect, in the window size RenderFrame measured
// last. A 1000 x 500 picture in an 800 x 600 window gets 800 x 400 at y = 100; turned sideways its
// aspect is 0.5, and it gets 300 x 600 at x = 250. Empty without pictures or window area.
RECT CSDLPreviewPlayer::GetDestinationRect() const {
    if (!m_hasVideo || m_windowWidth <= 0 || m_windowHeight <= 0 || m_videoHeight <= 0)
        return RECT{};
    double aspect = double(m_videoWidth) / double(m_videoHeight);
    if (IsSideways(m_rotation))
        aspect = 1.0 / aspect;
    int width = m_windowWidth;
    int height = m_windowHeight;
    if (double(m_windowWidth) / double(m_windowHeight) >= aspect)
        width = int(height * aspect);
    else
        height = int(width / aspect);
    const int x = (m_windowWidth - width) / 2;
    const int y = (m_windowHeight - height) / 2;
    return RECT{x, y, x + width, y + height};
}

// Checks for the end of the pictures, copies the front picture into the surface if it is due,
// reports it and presents the surface. When no new picture is due the surface is presented again
// as it is, so the call also serves as a repaint.
void CSDLPreviewPlayer::RenderFrame() {
    if (!m_host || !IsWindow(m_host))
        return;
    RECT client{};
    GetClientRect(m_host, &client);
    m_windowWidth = client.right - client.left;
    m_windowHeight = client.bottom - client.top;
    const RECT dest = GetDestinationRect();

    bool videoEnded = false;
    {
        const std::lock_guard guard(m_videoLock);
        // One picture may remain at the end, because one whose index lies past m_lastFrameIndex is
        // shown below without leaving the queue.
        videoEnded = m_videoEnd && m_videoQueue.size() <= 1;
    }
    if (videoEnded) {
        m_videoDrained = 1;
        CheckEndOfMedia();
    }

    bool shown = false;
    CTimeStamp shownTime;
    {
        const std::lock_guard guard(m_videoLock);
        if (!m_videoQueue.empty()) {
            // While stopped the front picture, such as the one a seek has put there, is shown
            // without asking the clock and stays queued for later repaints. SeekToFrame itself
            // reports its position.
            if (m_stopped) {
                CopyPicture(m_videoQueue.front().sample);
                const std::lock_guard clock(m_clockLock);
                m_currentTime = m_videoQueue.front().time;
            } else {
                // Late pictures are dropped only while sound is still being used up.
                if (m_hasSound && !m_soundDrained && DropLateFrames())
                    return;
                SDLPreviewEntry& entry = m_videoQueue.front();
                if (GetClock() >= Seconds(entry.time)) {
                    CopyPicture(entry.sample);
                    shownTime = entry.time;
                    {
                        const std::lock_guard clock(m_clockLock);
                        m_currentTime = shownTime;
                    }
                    const INT32 index = m_frameRate * shownTime.seconds + shownTime.frames;
                    // The picture leaves the queue only while the frame timer runs and its index
                    // is within the media; otherwise it stays for the next repaint.
                    if (!m_frameTimerStopped && index <= m_lastFrameIndex) {
                        if (entry.sample)
                            entry.sample->Release();
                        m_videoQueue.pop_front();
                    }
                    shown = true;
                }
            }
        }
    }
    // Reported after m_videoLock is left: a callback that stops playback waits for the video
    // reader, which may itself need that lock.
    if (shown) {
        const INT32 index = m_frameRate * shownTime.seconds + shownTime.frames;
        if (m_callbacks.frameShown)
            m_callbacks.frameShown(m_contexts.context[4], index, 1);
        if (m_callbacks.secondsShown)
            m_callbacks.secondsShown(m_contexts.context[5], Seconds(shownTime));
        if (m_callbacks.framePresented)
            m_callbacks.framePresented(m_contexts.context[6], shownTime);
    }
    if (m_surfaceFilled && m_hasVideo)
        m_surface.Present(m_host, dest);
}

// While the frame timer runs, its next tick repaints the window anyway.
void CSDLPreviewPlayer::OnHostWindowChanged() {
    if (m_frameTimerStopped)
        PushEvent(kEventRedraw, 0, nullptr);
}

// The caller has set m_stopped before; otherwise the reader loops would not end and the join would
// wait forever.
void CSDLPreviewPlayer::JoinReaders() {
    if (m_soundReader.joinable())
        m_soundReader.join();
    if (m_videoReader.joinable())
        m_videoReader.join();
}

// Returns when the frame timer and both readers have ended. A player already stopped returns at
// once, so the stopped callback comes once per play.
void CSDLPreviewPlayer::Stop() {
    if (m_stopped)
        return;
    if (!m_commandThreadRunning)
        StartCommandThread();
    if (!m_soundPaused) {
        // Without a device this flag is all that halts the silent sink, whose thread goes on
        // ticking without taking sound.
        if (m_soundDevice == 0) {
            m_soundPaused = 1;
        } else if (SDL_GetAudioDeviceStatus(m_soundDevice) == SDL_AUDIO_PLAYING) {
            SDL_PauseAudioDevice(m_soundDevice, 1);
            m_soundPaused = 1;
        }
    }
    if (m_frameTimer.joinable()) {
        m_frameTimerStop = true;
        m_frameTimer.join();
    }
    m_stopped = 1;
    JoinReaders();
    if (m_callbacks.stopped)
        m_callbacks.stopped(m_contexts.context[1]);
}

// Stops playback, leaves the command to the command thread and returns without waiting for the
// picture. The player remains stopped afterwards.
void CSDLPreviewPlayer::Seek(INT32 frameIndex) {
    if (!m_events)
        return;
    Stop();
    {
        const std::lock_guard guard(m_commandLock);
        m_commands.push_back(SDLPreviewSeekCommand{0, frameIndex, 1});
        OutputDebugStringW(L"CSDLPreviewPlayer::Seek: a seek command is inserted\n");
    }
    m_commandWake.notify_one();
}

// The completion of a seek, called on the event thread to release the waiting command thread.
void CSDLPreviewPlayer::SignalCommandDone(CSDLPreviewPlayer* player, INT32) {
    {
        const std::lock_guard guard(player->m_commandDoneLock);
        player->m_commandDone = true;
    }
    player->m_commandDoneWake.notify_all();
}

void CSDLPreviewPlayer::StartCommandThread() {
    if (m_commandThreadRunning)
        return;
    m_commandThreadStop = false;
    m_commandThreadRunning = true;
    m_commandThread = std::thread([this] { CommandThread(); });
}

// The flag is set under m_commandLock, so the thread cannot miss it between its check and its
// sleep. The join waits out a seek already handed to the event thread, which must therefore still
// be running.
void CSDLPreviewPlayer::EndCommandThread() {
    if (!m_commandThreadRunning)
        return;
    {
        const std::lock_guard guard(m_commandLock);
        m_commandThreadStop = true;
    }
    m_commandWake.notify_all();
    if (m_commandThread.joinable())
        m_commandThread.join();
    m_commandThreadRunning = false;
}

// Passes on one seek at a time and waits until it is done. New seeks may be queued meanwhile, and
// only the last survives: if 10, 20 and 30 arrive while 5 runs, 30 is next.
void CSDLPreviewPlayer::CommandThread() {
    std::unique_lock lock(m_commandLock);
    while (!m_commandThreadStop) {
        m_commandWake.wait(lock, [this] { return m_commandThreadStop || !m_commands.empty(); });
        if (m_commandThreadStop)
            break;
        // Only the newest seek matters.
        while (m_commands.size() > 1)
            m_commands.pop_front();
        const SDLPreviewSeekCommand command = m_commands.front();
        // Released while the seek runs, so that Seek can add commands without blocking its caller.
        lock.unlock();
        {
            const std::lock_guard done(m_commandDoneLock);
            // Cleared before the event is pushed; cleared later, it could wipe out a completion
            // that came quickly and leave the wait below without an end.
            m_commandDone = false;
        }
        auto request = std::make_unique<SDLPreviewRequest>();
        request->kind = command.kind;
        request->frameIndex = command.frameIndex;
        request->flag = command.flag;
        request->completion = &CSDLPreviewPlayer::SignalCommandDone;
        PushEvent(kEventUser, kCodeSeek, std::move(request));
        {
            std::unique_lock done(m_commandDoneLock);
            m_commandDoneWake.wait(done, [this] { return m_commandDone; });
            m_commandDone = false;
        }
        lock.lock();
        Post(kPreviewRenderMessage);
        // Removes the command just done. It has stayed at the front during the seek, because Seek
        // only adds at the back.
        m_commands.pop_front();
    }
}

// Runs on the event thread. Moves the service to the frame, replaces the queues by that one
// picture, reports the position and the end of the media, and leaves the service at the frame
// after it. Frame 75 at rate 30 is 2 s and 15 frames.
void CSDLPreviewPlayer::SeekToFrame(INT32 frameIndex) {
    const int rate = std::max(1, m_frameRate.load());
    const CTimeStamp target(frameIndex / rate, frameIndex % rate, 0, rate);
    const double x = Seconds(target);
    const QorVE::VETimeStamp engineTarget = ToEngineTime(target);
    {
        const std::lock_guard ownership(g_serviceLock);
        if (!IsServiceOwner(m_service, this) || !m_service->Seek(&engineTarget)) {
            LogWarning("preview", "the seek to frame %d is refused", int(frameIndex));
            return;
        }
    }
    // There is no picture to read, so the old sound is dropped and the position is reported at
    // once, counted in thirtieths of a second: 2.5 s is frame 75.
    if (m_hasSound && !m_hasVideo) {
        ClearQueues();
        {
            const std::lock_guard guard(m_clockLock);
            m_secondsPlayed = 0.0;
        }
        const int whole = int(x);
        if (m_callbacks.frameShown)
            m_callbacks.frameShown(m_contexts.context[4], whole * 30 + int((x - whole) * 30), 1);
        if (m_callbacks.secondsShown)
            m_callbacks.secondsShown(m_contexts.context[5], x);
        return;
    }
    // The seek leaves the end of the media, so the host is told that an end reported earlier no
    // longer holds.
    if (m_endReported.exchange(0))
        Post(kPreviewEndClearedMessage);
    const CTimeStamp next = target.Plus(CTimeStamp(0, 1, 0, rate));
    CTimeStamp duration;
    {
        const std::lock_guard guard(m_clockLock);
        duration = m_duration;
    }
    // A seek to the last frame counts as the end: with 12 s and 15 frames at rate 30, the frame
    // after 374 is not before the duration, while the one after 373 is.
    if (!next.IsBefore(duration) && !m_endReported.exchange(1))
        Post(kPreviewEndMessage);
    if (!ReadFrameAfterSeek())
        return;
    if (m_callbacks.frameShown)
        m_callbacks.frameShown(m_contexts.context[4], frameIndex, 0);
    if (m_callbacks.secondsShown)
        m_callbacks.secondsShown(m_contexts.context[5], x);
    // The target picture has already been read and queued, so the service is moved on by one frame
    // and the next Play does not read it twice. Ownership is checked again because the lock was
    // not held during the callbacks.
    const QorVE::VETimeStamp engineNext = ToEngineTime(next);
    const std::lock_guard ownership(g_serviceLock);
    if (IsServiceOwner(m_service, this))
        m_service->Seek(&engineNext);
}

// Reads on until a picture comes, skipping samples of other kinds, and makes it the only queued
// entry. On failure the queues are left as they are, so the picture shown before remains
// available.
bool CSDLPreviewPlayer::ReadFrameAfterSeek() {
    QorVE::QorVEMediaSample* picture = nullptr;
    QorVE::VETimeStamp time;
    {
        // Another player's load may take the service over: it is read while it is still ours.
        const std::lock_guard ownership(g_serviceLock);
        if (!IsServiceOwner(m_service, this))
            return false;
        for (;;) {
            QorVE::EngineSampleRecord record{};
            if (!m_service->ReadVideoSample(&record) || !record.sample) {
                LogWarning("preview", "no picture follows the seek");
                return false;
            }
            if (record.sample->Kind() == QorVE::kSampleKindPicture) {
                picture = record.sample->Keep();
                time = record.time;
                break;
            }
        }
    }
    // Emptied only now that the new picture is in hand, with the service lock already released.
    ClearQueues();
    const std::lock_guard guard(m_videoLock);
    m_videoQueue.push_back({picture, FromEngineTime(time)});
    return true;
}

// Releases the samples the queues hold. The two locks are taken one after the other and not
// together, so callers must hold neither.
void CSDLPreviewPlayer::ClearQueues() {
    auto clear = [](std::list<SDLPreviewEntry>& queue) {
        for (SDLPreviewEntry& entry : queue)
            if (entry.sample)
                entry.sample->Release();
        queue.clear();
    };
    {
        const std::lock_guard guard(m_soundLock);
        clear(m_soundQueue);
    }
    const std::lock_guard guard(m_videoLock);
    clear(m_videoQueue);
}

// Ends the threads in the order they depend on each other: readers and timer, then the command
// thread, which needs the event thread to finish its seek, and the event thread last. A second
// call does nothing, and the player can be opened again afterwards.
void CSDLPreviewPlayer::Close() {
    if (!m_events)
        return;
    // Set first, so that a Play still waiting for its pre-roll gives up.
    m_closing = true;
    Stop();
    ClearQueues();
    EndCommandThread();
    {
        const std::lock_guard guard(m_commandLock);
        m_commands.clear();
    }
    CloseAudioDevice();
    m_surface.Destroy();
    m_surfaceFilled = false;
    PushEvent(kEventQuit, 0, nullptr);
    if (m_eventThread.joinable())
        m_eventThread.join();
    // A seek still running on the event thread may have queued a picture after the clear.
    ClearQueues();
    m_events.reset();
    {
        const std::lock_guard guard(g_serviceLock);
        // If another player has taken the service over, the media open there is not this player's
        // to close.
        if (IsServiceOwner(m_service, this)) {
            m_service->Close();
            g_serviceOwners.erase(m_service);
        }
    }
    // Released after the event thread has ended, because OpenMedia uses it there.
    CloseMediaInfo();
}

CTimeStamp CSDLPreviewPlayer::GetCurrentTime() const {
    const std::lock_guard guard(m_clockLock);
    return m_currentTime;
}

CTimeStamp CSDLPreviewPlayer::GetDuration() const {
    const std::lock_guard guard(m_clockLock);
    return m_duration;
}

// The size after scaling and turning, which can differ from the file's own picture size.
SIZE CSDLPreviewPlayer::GetTextureSize() const {
    return SIZE{m_surface.Width(), m_surface.Height()};
}
